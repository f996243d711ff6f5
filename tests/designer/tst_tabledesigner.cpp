// The table designer's rules on both backends: the field rules and the
// attributes a typed name brings, numbering, renumbering, copying and
// deleting a table, the audit keys and the atomicity of each write with its
// audit, the stamps of a save, the search, and the free SQL prompts.

#include "RefusedWrites.h"
#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/ApplyTableDdl.h"
#include "designer/ObjectNumber.h"
#include "designer/SqlTrial.h"
#include "designer/TableDesigner.h"

#include <QTest>

using Getter = Dataset &(TableDesigner::*)() const;
// Registers the pointer-to-member type with QMetaType, so auditKeys_data can add a column of it
// and auditKeys can read it back with QFETCH; the same nine rows then drive one test body across
// nine of the designer's datasets.
Q_DECLARE_METATYPE(Getter)

class TestTableDesigner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest repeats every test function below once for each global row added here, so each rule is
    // checked on every backend that addBackendRows lists.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    // fieldRules takes one row of fieldRules_data at a time: a column, a typed value, and the
    // message expected, where an empty message means the value is accepted.
    void fieldRules_data();
    void fieldRules();
    void newFieldDefaultsAndRefusedRows();
    void typedNameInheritsAttributes();
    void numbersNewRowsAtPost();
    void renumbersInTwoPasses();
    void failedRenumberKeepsTheOldNumbers();
    void copiesStructure();
    void deletesTheTableWithItsSatellites();
    // Each row of auditKeys_data names a dataset getter, the column to fill, and the audit object
    // keys expected after a post and after a remove.
    void auditKeys_data();
    void auditKeys();
    void failedPostLeavesNoAudit();
    void failedAuditKeepsTheWrite();
    void savesStampOnlyWhatChanged();
    void search_data();
    void search();
    void restrictsToAListOfTables();
    void objectNumber_data();
    void objectNumber();
    void prompts_data();
    void prompts();
    void listsTheDataTablesOnly();
};

namespace {

// Renders a table's field rows as ORDEM=CAMPO pairs in ORDEM order, joined by blanks, for example
// "10=COR 20=NOME", so one string compare checks both the numbers and their order; a table with no
// fields gives an empty string.
QString campos(Connection &c, const QString &table)
{
    // Filled one entry per CAMPOS row, so a duplicate or a missing field shows up directly in the
    // joined string.
    QStringList out;
    const RowSet rows = c.select(QStringLiteral("SELECT ORDEM, CAMPO FROM CAMPOS WHERE TABELA = :T ORDER BY ORDEM"),
                                 {{QStringLiteral("T"), table}});
    for (const QVariantList &r : rows.rows())
        out << r.at(0).toString() + QLatin1Char('=') + r.at(1).toString();
    return out.join(QLatin1Char(' '));
}

// Reads the first cell of a one-value query as qint64; the default empty params serve the queries
// that carry no placeholder.
qint64 count(Connection &c, const QString &sql, const SqlParams &params = {})
{
    return c.selectValue(sql, params).toLongLong();
}

// Counts every row of the audit log; the tests read it before and after an action and compare, so
// only the difference matters, never the absolute count.
qint64 logRows(Connection &c)
{
    return count(c, QStringLiteral("SELECT count(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
}

// TABELA/OBJETO/ATUAL of every audit row (ATUAL only for "EXCLUSÃO"), in order.
QStringList logObjects(Connection &c)
{
    QStringList out;
    // Keeps only deletion rows, and DISTINCT folds several audit rows for one object into one
    // entry; ORDER BY lets the result be compared with a sorted list as a whole.
    const RowSet rows = c.select(QStringLiteral("SELECT DISTINCT TABELA, OBJETO, ATUAL FROM "
                                                "QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE ATUAL = :D ORDER BY TABELA, OBJETO"),
                                 {{QStringLiteral("D"), QStringLiteral("EXCLUSÃO")}});
    // Each entry reads as table/object, for example "CAMPOS/PEDIDOS.CODIGO".
    for (const QVariantList &r : rows.rows())
        out << r.at(0).toString() + QLatin1Char('/') + r.at(1).toString();
    return out;
}

// Writes a dictionary table whose title equals its name, with 0 in the slot that objectNumber
// fills with a taken NUMID, and with the given fields.
void writeTable(Connection &dictionary, const QString &name, const QList<FieldDef> &fields)
{
    DictionaryRows::writeTable(dictionary, DictionaryRows::table(name, name, 0, fields));
}

// Builds a field whose title equals its name, then sets ORDEM by hand, so each test fixes the
// numbers it later expects: field("COR", 10) is stored as 10=COR.
FieldDef field(const QString &campo, int ordem, const QString &tipo = QStringLiteral("A"), int tamanho = 10)
{
    FieldDef f = DictionaryRows::field(campo, campo, tipo, tamanho, 0);
    f.ordem = ordem;
    return f;
}

// A designer on `table`, opened.
std::unique_ptr<TableDesigner> designerOn(Connection &dictionary, const QString &table)
{
    // The login passed here is what a save writes into LOGIN_CRIACAO and LOGIN_ALTERACAO, as
    // savesStampOnlyWhatChanged and failedAuditKeepsTheWrite expect.
    auto designer = std::make_unique<TableDesigner>(dictionary, QStringLiteral("ANA"));
    // open comes before openTable here and in every test that builds a designer; openTable on a
    // name with no dictionary row returns false and leaves the table row in Insert state, which
    // typedNameInheritsAttributes relies on for PEDIDOS.
    designer->open();
    designer->openTable(table);
    return designer;
}

// Fills the four columns a field row needs, with size 10, and posts the row, so the next save of
// the designer finds a posted row to write.
void appendField(TableDesigner &d, const QString &campo, const QString &tipo = QStringLiteral("A"))
{
    // A reference to the designer's own fields dataset, so the append and post act on the rows the
    // save writes.
    Dataset &f = d.fields();
    f.append();
    f.fieldByName(QStringLiteral("CAMPO")).setValue(campo);
    f.fieldByName(QStringLiteral("TITULO")).setValue(campo);
    f.fieldByName(QStringLiteral("TIPO")).setValue(tipo);
    f.fieldByName(QStringLiteral("TAMANHO")).setValue(10);
    f.post();
}

// Returns the message of a UserError thrown by action, or an empty string when it returns
// normally; any other exception escapes and fails the test, so an empty result means the action
// was accepted.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// The three refused TIPO rows show that the check is case-sensitive and takes exactly one
// character: "n" and "NA" are refused, while "F", "+" and "R" are accepted.
void TestTableDesigner::fieldRules_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // Taken from the designer, so these rows hold however that message is worded; the same goes
    // for the required and editable messages below.
    const QString type = TableDesigner::typeMessage();
    QTest::newRow("lower-case type") << "TIPO" << "n" << type;
    QTest::newRow("empty type") << "TIPO" << "" << type;
    QTest::newRow("two letters") << "TIPO" << "NA" << type;
    QTest::newRow("float type") << "TIPO" << "F" << "";
    QTest::newRow("auto-number type") << "TIPO" << "+" << "";
    QTest::newRow("row version") << "TIPO" << "R" << "";
    // REQUERIDO takes only upper-case "S" or "N"; a lower-case "s" is refused like any other
    // letter.
    QTest::newRow("required lower-case") << "REQUERIDO" << "s" << TableDesigner::requiredMessage();
    QTest::newRow("required other") << "REQUERIDO" << "X" << TableDesigner::requiredMessage();
    QTest::newRow("required no") << "REQUERIDO" << "N" << "";
    // EDITAVEL also refuses an empty value, unlike a field the user never touches, which a new row
    // fills with "S".
    QTest::newRow("editable other") << "EDITAVEL" << "Y" << TableDesigner::editableMessage();
    QTest::newRow("editable empty") << "EDITAVEL" << "" << TableDesigner::editableMessage();
    QTest::newRow("editable no") << "EDITAVEL" << "N" << "";
}

// Checks each rule at the moment the value is typed, through setValue, and not at post or save.
void TestTableDesigner::fieldRules()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // One numeric field gives the designer a current row to edit; its TIPO "N" is the value a
    // refused TIPO must leave in place.
    writeTable(*dictionary, QStringLiteral("CORES"), {field(QStringLiteral("COR"), 10, QStringLiteral("N"))});
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    Dataset &f = d->fields();
    f.edit();
    Field &target = f.fieldByName(column);
    const QVariant before = target.value();
    // A refused value throws from setValue itself; messageOf catches it, and the result is
    // compared with the row's message.
    QCOMPARE(messageOf([&] { target.setValue(value); }), message);
    QVERIFY(f.isEditing());
    // A refusal keeps the value from before, so "n" typed over "N" leaves "N"; an accepted value
    // is stored as typed.
    QCOMPARE(target.value(), message.isEmpty() ? QVariant(value) : before);
}

// Covers the defaults of a new field row and the refusals a save makes before it writes anything.
void TestTableDesigner::newFieldDefaultsAndRefusedRows()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"), {field(QStringLiteral("COR"), 10, QStringLiteral("N"))});
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    Dataset &f = d->fields();

    // An appended row nobody typed in is dropped by the save, unwritten.
    f.append();
    // A new row starts with TAMANHO 0, DECIMAL 0 and LINHAS 1, and the two S flags below, so a row
    // typed with only a name still passes the REQUERIDO and EDITAVEL rules.
    QCOMPARE(f.fieldByName(QStringLiteral("TAMANHO")).value(), QVariant(0LL));
    QCOMPARE(f.fieldByName(QStringLiteral("DECIMAL")).value(), QVariant(0LL));
    QCOMPARE(f.fieldByName(QStringLiteral("LINHAS")).value(), QVariant(1LL));
    QCOMPARE(f.fieldByName(QStringLiteral("REQUERIDO")).asString(), QStringLiteral("S"));
    QCOMPARE(f.fieldByName(QStringLiteral("EDITAVEL")).asString(), QStringLiteral("S"));
    // TABELA is filled from the table the designer has open, so the user never types it.
    QCOMPARE(f.fieldByName(QStringLiteral("TABELA")).asString(), QStringLiteral("CORES"));
    // The untouched row is dropped, so CAMPOS still holds only 10=COR and the dataset leaves its
    // editing state.
    d->save();
    QVERIFY(!f.isEditing());
    QCOMPARE(campos(*dictionary, QStringLiteral("CORES")), QStringLiteral("10=COR"));

    // A row with content and no name is refused and keeps what was typed.
    f.append();
    // Only TITULO is typed; CAMPO stays empty, which is what the save refuses.
    f.fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Descrição"));
    QCOMPARE(messageOf([&] { d->save(); }), QStringLiteral("Informe o Nome do Campo (Coluna \"Campo\") Antes de Gravar..."));
    // After a refusal the same row stays in Insert with its text, so the lines below correct it
    // and save again without re-typing.
    QCOMPARE(f.state(), DatasetState::Insert);
    QCOMPARE(f.fieldByName(QStringLiteral("TITULO")).asString(), QStringLiteral("Descrição"));

    // A duplicate name in any letter case, and a name the DDL cannot join.
    f.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("cor"));
    QCOMPARE(messageOf([&] { d->save(); }), QStringLiteral("O Campo cor Já Existe na Tabela CORES..."));
    f.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("DESCRICAO; DROP"));
    // Checked with startsWith because the message goes on after the quoted name.
    QVERIFY(messageOf([&] { d->save(); }).startsWith(QStringLiteral("Nome de Campo \"DESCRICAO; DROP\" Inválido")));
    QCOMPARE(f.state(), DatasetState::Insert);
    // Once the name is valid the row is written with 20, ten past the highest ORDEM, 10.
    f.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("DESCRICAO"));
    d->save();
    QCOMPARE(campos(*dictionary, QStringLiteral("CORES")), QStringLiteral("10=COR 20=DESCRICAO"));
}

// Typing a known field name copies that field's attributes into the new row from one other table's
// definition of it.
void TestTableDesigner::typedNameInheritsAttributes()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // Written first, but "BETA" sorts after "ALFA": the source is the first by
    // table name, whatever order the rows were stored in.
    FieldDef beta = field(QStringLiteral("CLIENTE"), 10, QStringLiteral("A"), 40);
    beta.titulo = QStringLiteral("Cliente Beta");
    writeTable(*dictionary, QStringLiteral("BETA"), {field(QStringLiteral("CODIGO"), 5), beta});
    // The expected source: type N, size 10, a lookup, and REQUERIDO N; its FORMATACAO and PADRAO
    // are empty.
    FieldDef alfa = field(QStringLiteral("CLIENTE"), 20, QStringLiteral("N"), 10);
    alfa.titulo = QStringLiteral("Cliente");
    alfa.lookup = QStringLiteral("CLIENTES");
    alfa.formatacao = QString();
    alfa.padrao = QString();
    alfa.requerido = QStringLiteral("N");
    writeTable(*dictionary, QStringLiteral("ALFA"), {field(QStringLiteral("ALFA"), 10), alfa});
    // A source value the rules refuse is left out.
    FieldDef odd = field(QStringLiteral("ESTRANHO"), 10, QStringLiteral("x"), 3);
    // AAA sorts before ALFA but holds no CLIENTE, so it cannot be the source for that name.
    writeTable(*dictionary, QStringLiteral("AAA"), {odd});

    // PEDIDOS has no dictionary row, so the designer starts on a new table.
    auto d = designerOn(*dictionary, QStringLiteral("PEDIDOS"));
    Dataset &f = d->fields();
    f.append();
    f.fieldByName(QStringLiteral("FORMATACAO")).setValue(QStringLiteral("###"));
    f.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("CLIENTE"));
    QCOMPARE(f.fieldByName(QStringLiteral("TIPO")).asString(), QStringLiteral("N"));
    QCOMPARE(f.fieldByName(QStringLiteral("TAMANHO")).value(), QVariant(10LL));
    QCOMPARE(f.fieldByName(QStringLiteral("LOOKUP")).asString(), QStringLiteral("CLIENTES"));
    QCOMPARE(f.fieldByName(QStringLiteral("LARGURA")).value(), QVariant(70LL));
    QCOMPARE(f.fieldByName(QStringLiteral("TITULO")).asString(), QStringLiteral("Cliente"));
    QCOMPARE(f.fieldByName(QStringLiteral("REQUERIDO")).asString(), QStringLiteral("N"));
    QCOMPARE(f.fieldByName(QStringLiteral("FORMATACAO")).asString(), QStringLiteral("###"));

    // Typing a second name over the first copies again from the new source.
    f.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("ESTRANHO"));
    // TIPO stays N from CLIENTE, because ESTRANHO's "x" is refused and left out, while its size 3
    // and width 21 are taken.
    QCOMPARE(f.fieldByName(QStringLiteral("TIPO")).asString(), QStringLiteral("N"));
    QCOMPARE(f.fieldByName(QStringLiteral("TAMANHO")).value(), QVariant(3LL));
    QCOMPARE(f.fieldByName(QStringLiteral("LARGURA")).value(), QVariant(21LL));
}

// Numbers come from the dictionary at the moment of writing, not at append, so two sessions never
// take the same number.
void TestTableDesigner::numbersNewRowsAtPost()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"), {field(QStringLiteral("COR"), 10)});
    // A second connection gives a session independent of the first on the same dictionary.
    auto other = inst->openDictionary();
    auto first = designerOn(*dictionary, QStringLiteral("CORES"));
    auto second = designerOn(*other, QStringLiteral("CORES"));
    // Both rows are new before either is written: each takes its number
    // when it is written.
    for (TableDesigner *d : {first.get(), second.get()}) {
        // If numbers were taken at append, both rows would see 10 as the highest and both would
        // take 20; taken at save, NOME gets 20 and SIGLA then sees 20 and gets 30.
        d->fields().append();
        d->fields().fieldByName(QStringLiteral("CAMPO")).setValue(d == first.get() ? QStringLiteral("NOME")
                                                                                    : QStringLiteral("SIGLA"));
    }
    first->save();
    second->save();
    QCOMPARE(campos(*dictionary, QStringLiteral("CORES")), QStringLiteral("10=COR 20=NOME 30=SIGLA"));

    // Origin rows are numbered within their parent.
    Dataset &totals = first->totals();
    // The totals rows of CORES start empty, so the first posted row takes 10.
    totals.append();
    totals.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("NOME"));
    totals.post();
    QCOMPARE(totals.fieldByName(QStringLiteral("ORDEM")).value(), QVariant(10LL));
    Dataset &origins = first->totalOrigins();
    // Each origin row is posted on its own, so the second sees the first and takes 20; both carry
    // the parent's ORDEM 10 as ORDEM_TOTALIZACAO.
    for (const char *name : {"ITENS", "SERVICOS"}) {
        origins.append();
        origins.fieldByName(QStringLiteral("TABELA_ORIGEM")).setValue(QString::fromLatin1(name));
        origins.post();
    }
    const RowSet rows = dictionary->select(QStringLiteral(
        "SELECT TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM FROM TOTALIZACAO_ORIGEM ORDER BY ORDEM"));
    // Exactly the two posted origins exist, which also shows that post writes to the dictionary
    // without a save.
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("CORES"));
    QCOMPARE(rows.value(0, 1).toInt(), 10);
    QCOMPARE(rows.value(0, 2).toInt(), 10);
    QCOMPARE(rows.value(1, 2).toInt(), 20);
}

// Renumbering spaces the current table's fields by ten in their present order: 5, 7 and 100 become
// 10, 20 and 30.
void TestTableDesigner::renumbersInTwoPasses()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"),
               {field(QStringLiteral("COR"), 5), field(QStringLiteral("NOME"), 7), field(QStringLiteral("SIGLA"), 100)});
    // OUTRA shares the number 5 with COR, so its unchanged 5=X shows that only the open table is
    // renumbered.
    writeTable(*dictionary, QStringLiteral("OUTRA"), {field(QStringLiteral("X"), 5)});
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    const qint64 logBefore = logRows(*dictionary);
    // Writes at once, without waiting for a save.
    d->renumberFields();
    QCOMPARE(campos(*dictionary, QStringLiteral("CORES")), QStringLiteral("10=COR 20=NOME 30=SIGLA"));
    QCOMPARE(campos(*dictionary, QStringLiteral("OUTRA")), QStringLiteral("5=X"));
    // After the rewrite the dataset is back on its first row, COR.
    QCOMPARE(d->fields().fieldByName(QStringLiteral("CAMPO")).asString(), QStringLiteral("COR"));
    // One audit row per field, three and not six, although renumbering runs two passes.
    QCOMPARE(logRows(*dictionary) - logBefore, 3);
    // The audit pairs each field's number from before the renumbering with its final number, here
    // 100 and 30 for SIGLA.
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE "
                                               "OBJETO = 'CORES.SIGLA' AND ANTERIOR = '100' AND ATUAL = '30'")),
             1);
    // The designer counts the renumbering as a change, so the next save stamps the table row, as
    // savesStampOnlyWhatChanged shows for an edited field.
    QVERIFY(d->hasUnsavedChanges());
}

// A refusal in the middle of renumbering undoes both passes together, along with their audit rows.
void TestTableDesigner::failedRenumberKeepsTheOldNumbers()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"),
               {field(QStringLiteral("COR"), 5), field(QStringLiteral("NOME"), 7), field(QStringLiteral("SIGLA"), 100)});
    // The server refuses the second field's final number, half-way through
    // the second pass.
    RefusedWrites::refuse(*dictionary, QStringLiteral("UPDATE"), QStringLiteral("CAMPOS"), QStringLiteral("NEW.ORDEM = 20"));
    // The designer is opened after the refusal is set up, so the renumbering below meets it.
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    const qint64 logBefore = logRows(*dictionary);
    // The failure reaches the caller as a UserError; only its presence matters here, not its text.
    QVERIFY(!messageOf([&] { d->renumberFields(); }).isEmpty());
    // Every field keeps its number from before, although the first pass and part of the second had
    // already run.
    QCOMPARE(campos(*dictionary, QStringLiteral("CORES")), QStringLiteral("5=COR 7=NOME 100=SIGLA"));
    QCOMPARE(logRows(*dictionary), logBefore);
    // No transaction is left open on the connection after the failure.
    QVERIFY(!dictionary->inTransaction());
}

// Copies another table's field rows, keeping their numbers, into the open table, or refuses the
// whole copy.
void TestTableDesigner::copiesStructure()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    FieldDef nome = field(QStringLiteral("NOME"), 20, QStringLiteral("A"), 60);
    nome.help = QStringLiteral("ajuda");
    nome.linhas = 3;
    nome.sqlCalculo = QStringLiteral("SELECT 1");
    // CODIGO takes type "+", and NOME carries a help text, three lines and a SQL_CALCULO, to show
    // which attributes the copy keeps.
    writeTable(*dictionary, QStringLiteral("MODELO"), {field(QStringLiteral("CODIGO"), 10, QStringLiteral("+")), nome});
    writeTable(*dictionary, QStringLiteral("VAZIA"), {});
    // CHEIA holds "nome" in lower case at 40 and OUTRO at 30, so only MODELO's NOME collides, by
    // name, while its numbers 10 and 20 are free.
    writeTable(*dictionary, QStringLiteral("CHEIA"), {field(QStringLiteral("OUTRO"), 30), field(QStringLiteral("nome"), 40)});

    auto d = designerOn(*dictionary, QStringLiteral("VAZIA"));
    const qint64 logBefore = logRows(*dictionary);
    // The copy keeps the source numbers, 10 and 20, rather than renumbering.
    d->copyStructure(QStringLiteral("MODELO"));
    QCOMPARE(campos(*dictionary, QStringLiteral("VAZIA")), QStringLiteral("10=CODIGO 20=NOME"));
    // The designer's fields dataset shows the copied rows at once.
    QCOMPARE(d->fields().rowCount(), 2);
    const RowSet copied = dictionary->select(QStringLiteral(
        "SELECT TAMANHO, SQL_CALCULO, HELP, LINHAS FROM CAMPOS WHERE TABELA = 'VAZIA' AND CAMPO = 'NOME'"));
    // TAMANHO and SQL_CALCULO come through, while HELP and LINHAS come out null in the copy.
    QCOMPARE(copied.value(0, 0).toInt(), 60);
    QCOMPARE(copied.value(0, 1).toString(), QStringLiteral("SELECT 1"));
    QVERIFY(copied.value(0, 2).isNull());
    QVERIFY(copied.value(0, 3).isNull());
    // A copy adds no audit rows.
    QCOMPARE(logRows(*dictionary), logBefore);

    // A collision on a name (any case) refuses the whole copy.
    auto onFull = designerOn(*dictionary, QStringLiteral("CHEIA"));
    // The message names the table and the colliding field; CHEIA's rows stay exactly as they were.
    QCOMPARE(messageOf([&] { onFull->copyStructure(QStringLiteral("MODELO")); }),
             QStringLiteral("A Tabela CHEIA Já Tem o Campo NOME ou a Sua Ordem: Nenhum Campo Foi Copiado..."));
    QCOMPARE(campos(*dictionary, QStringLiteral("CHEIA")), QStringLiteral("30=OUTRO 40=nome"));
    // And so does a copy onto itself, whose every number collides.
    QVERIFY(!messageOf([&] { d->copyStructure(QStringLiteral("VAZIA")); }).isEmpty());
    QCOMPARE(campos(*dictionary, QStringLiteral("VAZIA")), QStringLiteral("10=CODIGO 20=NOME"));
}

// Deleting a table removes its rows from every satellite table, logs each removal, and leaves the
// data table alone.
void TestTableDesigner::deletesTheTableWithItsSatellites()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();
    // Two tables with the same satellites, so the rows left for OUTRA show that the deletion keys
    // on the current table.
    for (const QString &t : {QStringLiteral("PEDIDOS"), QStringLiteral("OUTRA")}) {
        writeTable(*dictionary, t, {field(QStringLiteral("CODIGO"), 10, QStringLiteral("N")), field(QStringLiteral("NOME"), 20)});
        ApplyTableDdl(*dictionary, *data).run(t);
        // One parameter set for the whole loop; each statement below binds :T to the table being
        // built.
        const SqlParams p{{QStringLiteral("T"), t}};
        // One row in each satellite table, every one numbered 10.
        for (const char *sql :
             {"INSERT INTO TABELAS_DETAIL (TABELA, ORDEM, DETAIL) VALUES (:T, 10, 'ITENS')",
              "INSERT INTO TABELAS_DEPENDENTES (TABELA, ORDEM, DEPENDENTE) VALUES (:T, 10, 'NOTAS')",
              "INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA, RETORNO) VALUES (:T, 10, 'R1', 'S')",
              "INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES (:T, 10, 'TOTAL')",
              "INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO) VALUES (:T, 10, 10, 'ITENS', 'VALOR')",
              "INSERT INTO RATEIOS (TABELA, ORDEM, CAMPO) VALUES (:T, 10, 'RATEIO')",
              "INSERT INTO RATEIOS_ORIGEM (TABELA, ORDEM_RATEIO, ORDEM, TABELA_ORIGEM, CAMPO) VALUES (:T, 10, 10, 'CENTROS', 'VALOR')",
              "INSERT INTO ATUALIZACOES (TABELA, ORDEM, ATUALIZACAO) VALUES (:T, 10, 'ESTOQUE')",
              "INSERT INTO ATUALIZACOES_CAMPOS (TABELA, ORDEM_ATUALIZACAO, ORDEM, CAMPO_DESTINO) VALUES (:T, 10, 10, 'SALDO')",
              "INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL) VALUES (:T, 10, 1, 'SELECT 1')"})
            dictionary->execute(QString::fromLatin1(sql), p);
    }
    auto d = designerOn(*dictionary, QStringLiteral("PEDIDOS"));
    d->deleteTable();
    const QStringList satellites = {"TABELAS", "CAMPOS", "TABELAS_DETAIL", "TABELAS_DEPENDENTES", "TABELAS_ROTINAS",
                                    "TOTALIZACAO", "TOTALIZACAO_ORIGEM", "RATEIOS", "RATEIOS_ORIGEM", "ATUALIZACOES",
                                    "ATUALIZACOES_CAMPOS", "INTEGRACOES"};
    // Each table is searched by its TABELA column, for PEDIDOS, which must be empty, and for
    // OUTRA, which must still hold rows.
    for (const QString &t : satellites) {
        const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE TABELA = :T").arg(t);
        QVERIFY2(count(*dictionary, sql, {{QStringLiteral("T"), QStringLiteral("PEDIDOS")}}) == 0, qPrintable(t));
        QVERIFY2(count(*dictionary, sql, {{QStringLiteral("T"), QStringLiteral("OUTRA")}}) > 0, qPrintable(t));
    }
    // The deletion is audited per object with different keys: fields by name, details, dependents,
    // routines, totals and apportionments by their name column, origins by TABELA_ORIGEM, and
    // updates, their fields and integrations by ORDEM.
    QCOMPARE(logObjects(*dictionary),
             (QStringList{"ATUALIZACOES/PEDIDOS.10", "ATUALIZACOES_CAMPOS/PEDIDOS.10", "CAMPOS/PEDIDOS.CODIGO",
                          "CAMPOS/PEDIDOS.NOME", "INTEGRACOES/PEDIDOS.10", "RATEIOS/PEDIDOS.RATEIO",
                          "RATEIOS_ORIGEM/PEDIDOS.CENTROS", "TABELAS/PEDIDOS", "TABELAS_DEPENDENTES/PEDIDOS.NOTAS",
                          "TABELAS_DETAIL/PEDIDOS.ITENS", "TABELAS_ROTINAS/PEDIDOS.R1", "TOTALIZACAO/PEDIDOS.TOTAL",
                          "TOTALIZACAO_ORIGEM/PEDIDOS.ITENS"}));
    // The designer deletes dictionary rows only; the table created by ApplyTableDdl is still
    // there.
    QVERIFY(data->tableExists(QStringLiteral("TALVENOR"), QStringLiteral("PEDIDOS")));
    // The designer is left on no table, with an empty fields dataset.
    QVERIFY(d->currentTable().isEmpty());
    QVERIFY(d->fields().isEmpty());
}

void TestTableDesigner::auditKeys_data()
{
    // The getter picks the dataset, column and value fill the new row, and the two keys are the
    // OBJETO values expected in the log after a post and after a remove.
    QTest::addColumn<Getter>("dataset");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("saveKey");
    QTest::addColumn<QString>("deleteKey");
    QTest::newRow("fields") << Getter(&TableDesigner::fields) << "CAMPO" << "SIGLA" << "CORES.SIGLA" << "CORES.SIGLA";
    // A posted detail is logged by its name alone, but a removed one by table and name.
    QTest::newRow("details") << Getter(&TableDesigner::details) << "DETAIL" << "ITENS" << "ITENS" << "CORES.ITENS";
    QTest::newRow("dependents") << Getter(&TableDesigner::dependents) << "DEPENDENTE" << "NOTAS" << "CORES.NOTAS"
                                << "CORES.NOTAS";
    QTest::newRow("routines") << Getter(&TableDesigner::routines) << "ROTINA" << "R1" << "CORES.R1" << "CORES.R1";
    QTest::newRow("totals") << Getter(&TableDesigner::totals) << "CAMPO" << "TOTAL" << "CORES.TOTAL" << "CORES.TOTAL";
    QTest::newRow("apportionments") << Getter(&TableDesigner::apportionments) << "CAMPO" << "RATEIO" << "CORES.RATEIO"
                                    << "CORES.RATEIO";
    // Updates and integrations are keyed by ORDEM, 10 being the first number of an empty child
    // table.
    QTest::newRow("updates") << Getter(&TableDesigner::updates) << "ATUALIZACAO" << "ESTOQUE" << "CORES.10"
                             << "CORES.10";
    QTest::newRow("integrations") << Getter(&TableDesigner::integrations) << "COMPLEMENTO" << "X" << "CORES.10"
                                  << "CORES.10";
    // Named SQL carries no table prefix in either key.
    QTest::newRow("named sql") << Getter(&TableDesigner::namedSql) << "SQL" << "ROTINA_X" << "ROTINA_X" << "ROTINA_X";
}

// A post and a remove each log under a single table and object pair, and neither leaves a
// transaction open.
void TestTableDesigner::auditKeys()
{
    QFETCH(Getter, dataset);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, saveKey);
    QFETCH(QString, deleteKey);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"), {field(QStringLiteral("COR"), 10)});
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    // Calls the row's getter through its member pointer on this designer.
    Dataset &ds = (d.get()->*dataset)();
    // Only the named SQL row runs a search for its own value before appending to that dataset.
    if (&ds == &d->namedSql())
        d->searchNamedSql(value);
    // Empties the log, so the audit rows seen next come from this post alone.
    dictionary->execute(QStringLiteral("DELETE FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
    ds.append();
    ds.fieldByName(column).setValue(value);
    ds.post();
    // The dataset's own table must equal the audit row's TABELA, for example the CAMPOS rows
    // logged for fields.
    const QString table = ds.table();
    auto objects = [&] {
        QStringList out;
        const RowSet rows = dictionary->select(QStringLiteral("SELECT DISTINCT TABELA, OBJETO FROM "
                                                              "QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
        for (const QVariantList &r : rows.rows())
            out << r.at(0).toString() + QLatin1Char('/') + r.at(1).toString();
        return out;
    };
    // DISTINCT collapses repeated rows, so exactly one table and object pair proves the key and
    // rules out a second object.
    QCOMPARE(objects(), QStringList{table + QLatin1Char('/') + saveKey});
    dictionary->execute(QStringLiteral("DELETE FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));
    // remove writes and logs at once, with no save.
    ds.remove();
    QCOMPARE(objects(), QStringList{table + QLatin1Char('/') + deleteKey});
    QVERIFY(!dictionary->inTransaction());
}

// A post that the server refuses writes no audit row, keeps the row for another try, and leaves no
// transaction open.
void TestTableDesigner::failedPostLeavesNoAudit()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"), {field(QStringLiteral("COR"), 10)});
    // Takes ORDEM 10 in advance, so a new detail typed with 10 collides.
    dictionary->execute(QStringLiteral("INSERT INTO TABELAS_DETAIL (TABELA, ORDEM, DETAIL) VALUES ('CORES', 10, 'A')"));
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    const qint64 logBefore = logRows(*dictionary);
    Dataset &details = d->details();
    details.append();
    details.fieldByName(QStringLiteral("ORDEM")).setValue(10);
    details.fieldByName(QStringLiteral("DETAIL")).setValue(QStringLiteral("B"));
    // The collision is reported as a UserError and not left to escape.
    QVERIFY(!messageOf([&] { details.post(); }).isEmpty());
    QCOMPARE(details.state(), DatasetState::Insert);
    QCOMPARE(logRows(*dictionary), logBefore);
    QVERIFY(!dictionary->inTransaction());
    // The same row, with its number changed, is then accepted.
    details.fieldByName(QStringLiteral("ORDEM")).setValue(20);
    details.post();
    QVERIFY(logRows(*dictionary) > logBefore);

    // A number the designer read for a write that failed is read again by
    // the next attempt.
    RefusedWrites::refuse(*dictionary, QStringLiteral("INSERT"), QStringLiteral("TABELAS_DETAIL"),
                 QStringLiteral("NEW.DETAIL = 'FALHA'"));
    // ORDEM is left empty here, so the designer reads the next number itself during post.
    details.append();
    details.fieldByName(QStringLiteral("DETAIL")).setValue(QStringLiteral("FALHA"));
    QVERIFY(!messageOf([&] { details.post(); }).isEmpty());
    // The number read for the failed write is cleared: the first try read the highest ORDEM, 20,
    // and took 30, and that 30 is gone now.
    QVERIFY(details.fieldByName(QStringLiteral("ORDEM")).isNull());
    // Another writer takes 30 in between; a kept 30 would collide on the next post.
    dictionary->execute(QStringLiteral("INSERT INTO TABELAS_DETAIL (TABELA, ORDEM, DETAIL) VALUES ('CORES', 30, 'C')"));
    details.fieldByName(QStringLiteral("DETAIL")).setValue(QStringLiteral("D"));
    details.post();
    // The retry reads again and sees 30, so it takes 40.
    QCOMPARE(details.fieldByName(QStringLiteral("ORDEM")).value(), QVariant(40LL));
    QVERIFY(!dictionary->inTransaction());
}

// Logging never stops the work it logs: without its log table, every kind
// of write still goes through, whole.
void TestTableDesigner::failedAuditKeepsTheWrite()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("CORES"), {field(QStringLiteral("COR"), 10), field(QStringLiteral("NOME"), 20)});
    auto d = designerOn(*dictionary, QStringLiteral("CORES"));
    // Dropped through the data connection, so the dictionary session keeps running with no log
    // table behind it.
    inst->data().execute(QStringLiteral("DROP TABLE QMZ_LOG_DICIONARIO.LOG_DICIONARIO"));

    Dataset &f = d->fields();
    f.first();
    f.edit();
    f.fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Cor"));
    f.post();
    appendField(*d, QStringLiteral("TOM"));
    d->details().append();
    d->details().fieldByName(QStringLiteral("DETAIL")).setValue(QStringLiteral("CORES_ITENS"));
    d->details().post();
    d->save();
    QVERIFY(!dictionary->inTransaction());
    QCOMPARE(campos(*dictionary, QStringLiteral("CORES")), QStringLiteral("10=COR 20=NOME 30=TOM"));
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT TITULO FROM CAMPOS WHERE TABELA = 'CORES' AND ORDEM = 10"))
                 .toString(),
             QStringLiteral("Cor"));
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM TABELAS_DETAIL WHERE TABELA = 'CORES'")), 1);
    // The save still stamps the table row with the designer's login.
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT LOGIN_ALTERACAO FROM TABELAS WHERE TABELA = 'CORES'"))
                 .toString(),
             QStringLiteral("ANA"));
    // Deletion also goes through without a log table.
    d->deleteTable();
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM CAMPOS WHERE TABELA = 'CORES'")), 0);
}

// Stamps the creation on the first save, the change only when something changed, and keeps NUMID
// fixed.
void TestTableDesigner::savesStampOnlyWhatChanged()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    TableDesigner d(*dictionary, QStringLiteral("ANA"));
    d.open();
    // MARCAS does not exist, so openTable returns false and the table row waits in Insert for the
    // first save.
    QVERIFY(!d.openTable(QStringLiteral("MARCAS")));
    QCOMPARE(d.tables().state(), DatasetState::Insert);
    appendField(d, QStringLiteral("MARCA"), QStringLiteral("+"));
    // The first save inserts the table row, filling DATA_CRIACAO and LOGIN_CRIACAO and leaving
    // ULTIMA_ALTERACAO null.
    d.save();
    const QString stamps = QStringLiteral("SELECT DATA_CRIACAO, LOGIN_CRIACAO, ULTIMA_ALTERACAO, LOGIN_ALTERACAO, "
                                          "NUMID FROM TABELAS WHERE TABELA = 'MARCAS'");
    RowSet row = dictionary->select(stamps);
    QCOMPARE(row.rowCount(), 1);
    QVERIFY(!row.value(0, 0).isNull());
    QCOMPARE(row.value(0, 1).toString(), QStringLiteral("ANA"));
    QVERIFY(row.value(0, 2).isNull());
    const qint64 numid = row.value(0, 4).toLongLong();
    QVERIFY(numid >= ObjectNumber::kFirst && numid <= ObjectNumber::kLast);

    // Saving again with nothing changed writes nothing.
    const qint64 logBefore = logRows(*dictionary);
    // With nothing changed no audit rows are written, and the change stamp stays null.
    d.save();
    QCOMPARE(logRows(*dictionary), logBefore);
    QVERIFY(dictionary->select(stamps).value(0, 2).isNull());

    // A changed field stamps the table row at the next save, once.
    Dataset &f = d.fields();
    // Only the field row is edited, yet the save stamps the table row's change columns.
    f.edit();
    f.fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Marca"));
    d.save();
    row = dictionary->select(stamps);
    QVERIFY(!row.value(0, 2).isNull());
    QCOMPARE(row.value(0, 3).toString(), QStringLiteral("ANA"));
    QCOMPARE(row.value(0, 4).toLongLong(), numid);
    const qint64 logAfter = logRows(*dictionary);
    // A second save after the stamp finds nothing new and logs nothing.
    d.save();
    QCOMPARE(logRows(*dictionary), logAfter);

    // Reopening a table by name finds it in any letter case.
    QVERIFY(d.openTable(QStringLiteral("marcas")));
    QCOMPARE(d.currentTable(), QStringLiteral("MARCAS"));
    QCOMPARE(d.fields().rowCount(), 1);

    // A bad table name is refused before anything is written.
    const qint64 tables = count(*dictionary, QStringLiteral("SELECT count(*) FROM TABELAS"));
    // A name with a blank starts a new table, but save refuses the name before any row is
    // inserted, as the unchanged TABELAS count shows.
    QVERIFY(!d.openTable(QStringLiteral("MARCAS NOVAS")));
    QVERIFY(messageOf([&] { d.save(); }).startsWith(QStringLiteral("Nome de Tabela \"MARCAS NOVAS\" Inválido")));
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM TABELAS")), tables);
}

// Each row gives a search text and the tables it must list, sorted.
void TestTableDesigner::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");
    // An empty text lists nothing rather than everything.
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("prefix") << "PED" << QStringList{"PEDIDOS", "PEDIDOS_ITENS"};
    QTest::newRow("lower case") << "pedidos" << QStringList{"PEDIDOS", "PEDIDOS_ITENS"};
    // A blank works as a wildcard between the parts, so "PED ITE" finds PEDIDOS_ITENS but not
    // PEDIDOS.
    QTest::newRow("blank as wildcard") << "PED ITE" << QStringList{"PEDIDOS_ITENS"};
    // The match ignores case on the stored side too: "CLI" finds "Clientes".
    QTest::newRow("stored lower case") << "CLI" << QStringList{"Clientes"};
    // A quote in the text finds nothing, and raises no error, since an uncaught throw would fail
    // the test.
    QTest::newRow("a quote") << "O'X" << QStringList();
    // With the installation's own tables of users, grants, parameters and company.
    QTest::newRow("everything") << "%"
                                << QStringList{"Clientes",           "EMPRESA_LOCAL",        "PARAMETROS",
                                               "PEDIDOS",            "PEDIDOS_ITENS",        "PRODUTOS",
                                               "USUARIOS",           "USUARIOS_CONSULTAS",   "USUARIOS_CUBOS",
                                               "USUARIOS_DETAIL",    "USUARIOS_FORMULARIOS", "USUARIOS_MASTER",
                                               "USUARIOS_PAINEIS",   "USUARIOS_RELATORIOS"};
}

// The expected list is compared after sorting, because the search makes no promise of order here.
void TestTableDesigner::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    for (const char *t : {"PEDIDOS", "PEDIDOS_ITENS", "PRODUTOS", "Clientes"})
        writeTable(*dictionary, QString::fromLatin1(t), {});
    TableDesigner d(*dictionary, QStringLiteral("ANA"));
    d.open();
    // Before any search the designer lists no tables.
    QVERIFY(d.listedTables().isEmpty());
    d.search(text);
    QStringList got = d.listedTables();
    // Sorted without regard to case, so "Clientes" falls among the upper-case names as it does in
    // the expected lists.
    got.sort(Qt::CaseInsensitive);
    QCOMPARE(got, listed);
}

// Restricting lists exactly the named tables that exist, sorted, whatever order they were given
// in.
void TestTableDesigner::restrictsToAListOfTables()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    for (const char *t : {"PEDIDOS", "PEDIDOS_ITENS", "PRODUTOS"})
        writeTable(*dictionary, QString::fromLatin1(t), {});
    TableDesigner d(*dictionary, QStringLiteral("ANA"));
    d.open();
    // PEDIDOS_ITENS is left out, so names match whole, not as prefixes; the third name matches no
    // table and widens nothing.
    d.restrictTo({QStringLiteral("PRODUTOS"), QStringLiteral("PEDIDOS"), QStringLiteral("X' OR 1=1 --")});
    QCOMPARE(d.listedTables(), (QStringList{"PEDIDOS", "PRODUTOS"}));
    // An empty list lists nothing, not every table.
    d.restrictTo({});
    QVERIFY(d.listedTables().isEmpty());
}

// The expected numbers fit a weekday digit from 1 for Sunday to 7 for Saturday times 100000, plus
// the seconds since midnight: 5 s on Sunday gives 100005, 3600 s on Monday gives 203600, and 86399
// s on Saturday gives 786399.
void TestTableDesigner::objectNumber_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<qint64>("number");
    QTest::newRow("sunday") << QDateTime(QDate(2026, 12, 13), QTime(0, 0, 5)) << qint64(100005);
    QTest::newRow("saturday") << QDateTime(QDate(2026, 12, 19), QTime(23, 59, 59)) << qint64(786399);
    QTest::newRow("monday") << QDateTime(QDate(2026, 12, 14), QTime(1, 0, 0)) << qint64(203600);
}

// Checks the number from the clock alone, then the next free one when numbers are taken.
void TestTableDesigner::objectNumber()
{
    QFETCH(QDateTime, when);
    QFETCH(qint64, number);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    QCOMPARE(ObjectNumber::fromClock(when), number);
    // TABELAS holds no row with this NUMID yet, so next returns the clock's number unchanged.
    QCOMPARE(ObjectNumber::next(*dictionary, QStringLiteral("TABELAS"), when), number);
    // A number taken steps on to the next free one, wrapping at the end.
    for (qint64 taken : {number, number == ObjectNumber::kLast ? ObjectNumber::kFirst : number + 1}) {
        // Each taken number becomes the NUMID of a table named after it, for example T100005 with
        // NUMID 100005.
        TableDef t = DictionaryRows::table(QStringLiteral("T%1").arg(taken), QString(), taken, {});
        DictionaryRows::writeTable(*dictionary, t);
    }
    // For 100005 the numbers 100005 and 100006 are taken, so next gives 100007; at kLast, kLast
    // and kFirst are taken and it gives kFirst + 1.
    const qint64 expected = number == ObjectNumber::kLast ? ObjectNumber::kFirst + 1 : number + 2;
    QCOMPARE(ObjectNumber::next(*dictionary, QStringLiteral("TABELAS"), when), expected);
}

// Each row gives the cancel policy, the answers in order, the names expected to be asked, and the
// result expected.
void TestTableDesigner::prompts_data()
{
    QTest::addColumn<int>("onCancel");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("result");
    // The policy is kept as int in the data table and turned back into SqlTrial::OnCancel when the
    // SQL is run.
    const int skip = int(SqlTrial::OnCancel::SkipQuietly);
    const int stop = int(SqlTrial::OnCancel::Stop);
    // "<cancel>" cancels that prompt; the result is the single cell, or
    // "<nothing>" / the error's message.
    QTest::newRow("stored text, both confirmed") << skip << QStringList{"3", "4"} << QStringList{"A", "B"} << "7";
    // SkipQuietly turns a cancel into no result, and no later prompt is asked.
    QTest::newRow("stored text, first cancelled") << skip << QStringList{"<cancel>"} << QStringList{"A"} << "<nothing>";
    QTest::newRow("stored text, second cancelled") << skip << QStringList{"3", "<cancel>"} << QStringList{"A", "B"}
                                                   << "<nothing>";
    // Stop turns a cancel into a UserError carrying this message.
    QTest::newRow("free SQL, cancelled") << stop << QStringList{"<cancel>"} << QStringList{"A"}
                                         << "Operação Cancelada...";
    // 1 + 1 + 1 * 0 = 2.
    QTest::newRow("free SQL, confirmed") << stop << QStringList{"1", "1"} << QStringList{"A", "B"} << "2";
}

void TestTableDesigner::prompts()
{
    QFETCH(int, onCancel);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, result);
    TEST_INSTALLATION(inst);
    auto data = inst->openData();
    SqlTrial trial(*data, QStringLiteral("ANA"));
    QStringList seen;
    // Records each name asked, in order, and answers from the list by position; "<cancel>" returns
    // nullopt, which is how a prompt is cancelled.
    auto prompt = [&](const QString &name, const QString &) -> std::optional<QString> {
        seen << name;
        const QString answer = answers.value(seen.size() - 1);
        if (answer == QLatin1String("<cancel>"))
            return std::nullopt;
        return answer;
    };
    // A literal, a comment and a cast hold no parameter; :A is asked once.
    const QString sql = QStringLiteral("SELECT CAST(:A AS INTEGER) + CAST(:B AS INTEGER) + CAST(:A AS INTEGER) * 0 "
                                       "AS TOTAL, ':X' AS T -- :Y\n");
    QString got;
    try {
        // An empty optional means the run was skipped after a cancel; a UserError reports a stop.
        const std::optional<RowSet> rows = trial.run(sql, SqlTrial::OnCancel(onCancel), prompt);
        got = rows ? rows->value(0, 0).toString() : QStringLiteral("<nothing>");
    } catch (const UserError &e) {
        got = e.message();
    }
    // The names are asked in order of their first appearance, and none from the literal or the
    // comment.
    QCOMPARE(seen, asked);
    QCOMPARE(got, result);
    // Only a run whose first prompt was answered has a value for A to offer again.
    if (answers.first() != QLatin1String("<cancel>")) {
        // The typed value is offered again.
        QCOMPARE(trial.lastValue(QStringLiteral("A")), answers.first());
    }
}

// SqlTrial lists only the tables of the data connection, sorted.
void TestTableDesigner::listsTheDataTablesOnly()
{
    TEST_INSTALLATION(inst);
    auto data = inst->openData();
    auto dictionary = inst->openDictionary();
    writeTable(*dictionary, QStringLiteral("MARCAS"), {field(QStringLiteral("MARCA"), 10, QStringLiteral("N"))});
    // Creates MARCAS in the data database, so it must show up in the list.
    ApplyTableDdl(*dictionary, *data).run(QStringLiteral("MARCAS"));
    SqlTrial trial(*data, QStringLiteral("ANA"));
    const QStringList tables = trial.userTables();
    QVERIFY(tables.contains(QStringLiteral("MARCAS")));
    QVERIFY(tables.contains(QStringLiteral("USUARIOS")));
    // The dictionary's and the logs' tables are other databases.
    QVERIFY(!tables.contains(QStringLiteral("CAMPOS")));
    QVERIFY(!tables.contains(QStringLiteral("LOG_DICIONARIO")));
    // No table whose name starts with SQLITE_ is listed, on any backend.
    for (const QString &t : tables)
        QVERIFY2(!t.startsWith(QStringLiteral("SQLITE_")), qPrintable(t));
    // Compares the list with a sorted copy, so it must come back already sorted.
    QStringList sorted = tables;
    sorted.sort();
    QCOMPARE(tables, sorted);
    QCOMPARE(SqlTrial::resultLines(data->select(QStringLiteral("SELECT 'ABC, ' UNION ALL SELECT 'X'"))),
             (QStringList{QString(), QStringLiteral("ABC"), QString()}));
}

QTEST_MAIN(TestTableDesigner)
#include "tst_tabledesigner.moc"
