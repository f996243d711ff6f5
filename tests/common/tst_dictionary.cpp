// The dictionary schema and its read model on both backends: the key and
// description rules, one form's definition with its orphans skipped, and the
// code tables every installation gets.

#include "TestInstallation.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "SampleBusiness.h"
#include "common/dictionary/TableDictionary.h"

#include <QTest>

using DictionaryRows::field;

// Each slot runs once per backend row that initTestCase_data adds, and each data-driven slot takes
// its rows from the _data function of the same name, so every check below is repeated on both
// backends.
class TestDictionary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows added in initTestCase_data are global in QTest: every test function, including those
    // with their own _data rows, runs once for each of them.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void fieldTypeCodes_data();
    void fieldTypeCodes();
    void viewKinds_data();
    void viewKinds();
    void workflowRecipients_data();
    void workflowRecipients();

    void keyAndDescriptionFields();
    void fieldNameIsUniqueWithinATable();
    void formSkipsOrphansAndTakesTheMasterByOrder();
    void codeTablesAndNamedSql();
    void satellitesInOrder();
};

void TestDictionary::fieldTypeCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    // Every code in the list must round-trip. The invalid rows expect fromCode to reject lower
    // case, empty text, two characters and an unknown letter, so a code is exactly one upper-case
    // character from the set.
    for (const QChar c : FieldTypes::allCodes())
        QTest::newRow(qPrintable(QString(c))) << QString(c) << true;
    QTest::newRow("lower case") << QStringLiteral("n") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("two letters") << QStringLiteral("NA") << false;
    QTest::newRow("unknown") << QStringLiteral("X") << false;
}

void TestDictionary::fieldTypeCodes()
{
    QFETCH(QString, code);
    QFETCH(bool, valid);
    // fromCode gives an empty optional for an invalid code, so has_value() alone carries the row's
    // verdict.
    const std::optional<FieldType> type = FieldTypes::fromCode(code);
    QCOMPARE(type.has_value(), valid);
    // Only a valid code is turned back into text: for the row "N", code(fromCode("N")) must give
    // "N" again.
    if (valid)
        QCOMPARE(FieldTypes::code(*type), code);
    // These run in every row: the set holds exactly ten codes, so adding or removing a type code
    // means changing this count.
    QCOMPARE(FieldTypes::allCodes().size(), 10);
    QCOMPARE(FieldTypes::fromCode(QStringLiteral("F")), FieldType::Float);
}

void TestDictionary::viewKinds_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<ViewKind>("kind");
    // TIPO values are not contiguous: 1, 2, 3 and 5 have kinds, while 4, between them, falls to
    // Unknown.
    QTest::newRow("1") << 1 << ViewKind::Grid;
    QTest::newRow("2") << 2 << ViewKind::RecordView;
    QTest::newRow("3") << 3 << ViewKind::SubDetailGrid;
    QTest::newRow("5") << 5 << ViewKind::Container;
    QTest::newRow("4") << 4 << ViewKind::Unknown;
}

void TestDictionary::viewKinds()
{
    QFETCH(int, tipo);
    QFETCH(ViewKind, kind);
    QCOMPARE(viewKindOf(tipo), kind);
    // The lookup-type rule lives beside it: 1 is read as 2.
    QCOMPARE(FieldTypes::effectiveLookupType(1), 2);
    QCOMPARE(FieldTypes::effectiveLookupType(3), 3);
}

void TestDictionary::workflowRecipients_data()
{
    QTest::addColumn<QString>("destinatario");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("user");
    // recipientUser trims the text (" 12 " gives 12), gives an empty optional for empty text
    // (shown as -1 through value_or), and throws UserError for anything that is not a whole
    // number. The message names the step's ORDEM, 10, and the text as it was. The user column of
    // the error rows is never compared.
    QTest::newRow("number") << QStringLiteral(" 12 ") << QString() << qint64(12);
    QTest::newRow("empty") << QString() << QString() << qint64(-1);
    QTest::newRow("text") << QStringLiteral("GERENTE") << QStringLiteral(
        "O Destinatário do Passo 10 do Workflow Não é um Número de Usuário: GERENTE") << qint64(0);
    QTest::newRow("fraction") << QStringLiteral("1.5") << QStringLiteral(
        "O Destinatário do Passo 10 do Workflow Não é um Número de Usuário: 1.5") << qint64(0);
}

void TestDictionary::workflowRecipients()
{
    QFETCH(QString, destinatario);
    QFETCH(QString, error);
    QFETCH(qint64, user);
    WorkflowStepDef step;
    step.ordem = 10;
    step.destinatario = destinatario;
    // A row that expects an error but does not throw fails at the QVERIFY; a row that throws skips
    // the rest of the try and only compares the message.
    try {
        const std::optional<qint64> found = step.recipientUser();
        QVERIFY(error.isEmpty());
        QCOMPARE(found.value_or(-1), user);
    } catch (const UserError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestDictionary::keyAndDescriptionFields()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    TableDef t;
    t.tabela = QStringLiteral("CIDADES");
    // The fields are written in the order UF, CIDADE, NOME with ORDEM 30, 10, 20. The key is the
    // field with the lowest ORDEM (CIDADE, 10) and the description the next one (NOME, 20),
    // whatever the order of writing.
    t.fields << field(QStringLiteral("UF"), QStringLiteral("UF"), QStringLiteral("A"), 2)
             << field(QStringLiteral("CIDADE"), QStringLiteral("Cidade"), QStringLiteral("N"), 7, 0)
             << field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 60);
    t.fields[0].ordem = 30;
    t.fields[1].ordem = 10;
    t.fields[2].ordem = 20;
    DictionaryRows::writeTable(*dict, t);
    TableDictionary dictionary(*dict);
    QCOMPARE(dictionary.keyField(QStringLiteral("CIDADES"))->campo, QStringLiteral("CIDADE"));
    QCOMPARE(dictionary.descriptionField(QStringLiteral("CIDADES"))->campo, QStringLiteral("NOME"));
    // Fields come back sorted by ORDEM: CIDADE, NOME, UF. A field written without a decimal count
    // (NOME) reads back as nullopt, kept apart from an explicit 0 (CIDADE).
    const TableDef read = *dictionary.table(QStringLiteral("CIDADES"));
    QCOMPARE(read.keyField()->campo, QStringLiteral("CIDADE"));
    QCOMPARE(read.descriptionField()->campo, QStringLiteral("NOME"));
    QCOMPARE(read.fields.last().campo, QStringLiteral("UF"));
    // Field lookup on a TableDef ignores case: "nome" finds NOME.
    QCOMPARE(read.field(QStringLiteral("nome"))->titulo, QStringLiteral("Nome"));
    QCOMPARE(read.fields[1].decimal, std::nullopt);
    QCOMPARE(read.fields[0].decimal, 0);

    // Renumbering keeps the key while the first stays first; a field moved
    // before it becomes the key.
    dict->execute(QStringLiteral("UPDATE CAMPOS SET ORDEM = ORDEM * 10 WHERE TABELA = 'CIDADES'"));
    QCOMPARE(dictionary.keyField(QStringLiteral("CIDADES"))->campo, QStringLiteral("CIDADE"));
    dict->execute(QStringLiteral("UPDATE CAMPOS SET ORDEM = 5 WHERE TABELA = 'CIDADES' AND CAMPO = 'UF'"));
    QCOMPARE(dictionary.keyField(QStringLiteral("CIDADES"))->campo, QStringLiteral("UF"));
    QCOMPARE(dictionary.descriptionField(QStringLiteral("CIDADES"))->campo, QStringLiteral("CIDADE"));

    // No fields: no key, said so, never an empty name.
    TableDef empty;
    empty.tabela = QStringLiteral("VAZIA");
    DictionaryRows::writeTable(*dict, empty);
    // A table with no fields still exists, yet keyField and descriptionField return nothing
    // instead of a field with an empty name; table() returns a definition whose keyField is also
    // empty, while a table that was never written gives no definition at all.
    QVERIFY(dictionary.hasTable(QStringLiteral("VAZIA")));
    QVERIFY(!dictionary.keyField(QStringLiteral("VAZIA")));
    QVERIFY(!dictionary.descriptionField(QStringLiteral("VAZIA")));
    QVERIFY(!dictionary.table(QStringLiteral("VAZIA"))->keyField());
    QVERIFY(!dictionary.table(QStringLiteral("NAO_EXISTE")));

    // Several tables in one read: each its own fields in order and details,
    // a name in any case, one without fields, one that does not exist.
    dict->execute(QStringLiteral("INSERT INTO TABELAS_DETAIL (TABELA, ORDEM, DETAIL) VALUES ('CIDADES', 10, 'BAIRROS')"));
    // tables() accepts names in any case and keys the result by the stored name ("cidades" is
    // found as CIDADES). A missing table is left out, giving size 2. The field order UF, CIDADE,
    // NOME follows the ORDEM values 5, 100 and 300 set above.
    const QHash<QString, TableDef> several =
        dictionary.tables({QStringLiteral("cidades"), QStringLiteral("VAZIA"), QStringLiteral("NAO_EXISTE")});
    QCOMPARE(several.size(), 2);
    const TableDef cities = several.value(QStringLiteral("CIDADES"));
    QCOMPARE(cities.tabela, QStringLiteral("CIDADES"));
    QStringList order;
    for (const FieldDef &f : cities.fields)
        order << f.campo;
    QCOMPARE(order, (QStringList{"UF", "CIDADE", "NOME"}));
    QCOMPARE(cities.details.size(), 1);
    QCOMPARE(cities.details.first().detail, QStringLiteral("BAIRROS"));
    QVERIFY(several.contains(QStringLiteral("VAZIA")));
    QVERIFY(several.value(QStringLiteral("VAZIA")).fields.isEmpty());
    QVERIFY(several.value(QStringLiteral("VAZIA")).details.isEmpty());
}

void TestDictionary::fieldNameIsUniqueWithinATable()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    const QString insert = QStringLiteral("INSERT INTO CAMPOS (TABELA, ORDEM, CAMPO) VALUES (:T, :O, 'NOME')");
    // The same field name in two different tables is accepted; only a repeat within table A, even
    // at another ORDEM, is refused.
    dict->execute(insert, {{QStringLiteral("T"), QStringLiteral("A")}, {QStringLiteral("O"), 10}});
    dict->execute(insert, {{QStringLiteral("T"), QStringLiteral("B")}, {QStringLiteral("O"), 10}});
    try {
        dict->execute(insert, {{QStringLiteral("T"), QStringLiteral("A")}, {QStringLiteral("O"), 20}});
        QFAIL("a field name repeated within a table");
    } catch (const DatabaseError &e) {
        // Both backends must report the repeat as DbErrorKind::UniqueViolation, so callers can
        // test the kind instead of the backend's own error text.
        QCOMPARE(e.kind(), DbErrorKind::UniqueViolation);
    }
}

void TestDictionary::formSkipsOrphansAndTakesTheMasterByOrder()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    SampleBusiness::writeDictionary(*dict);
    // The form read back below under the name PEDIDOS comes from this entry of the sample forms.
    FormDef form = SampleBusiness::forms()[1];
    // Written details first: the master is still the lowest ORDEM.
    std::reverse(form.views.begin(), form.views.end());
    ViewDef orphanView;
    orphanView.ordem = 5;
    orphanView.tipo = 1;
    orphanView.tabela = QStringLiteral("SEM_TABELA");
    // The orphan view has ORDEM 5, below the real master's 10, and a table the dictionary does not
    // hold. Only because the reader drops it does the master stay at ORDEM 10.
    form.views.prepend(orphanView);
    ViewFieldDef orphanField;
    orphanField.field.campo = QStringLiteral("CAMPO_REMOVIDO");
    orphanField.ordemCampo = 15;
    // After the reverse and the prepend, index 1 holds what was the last view. Its extra field
    // CAMPO_REMOVIDO is not in CAMPOS and must be skipped, which keeps the item count at 5.
    form.views[1].fields.append(orphanField); // the items view
    WorkflowStepDef step;
    step.ordem = 10;
    step.destinatario = QStringLiteral("3");
    step.tipo = QStringLiteral("A");
    form.workflow << step;
    DictionaryRows::writeForm(*dict, form);

    const std::optional<FormDef> read = FormDictionary(*dict).form(QStringLiteral("PEDIDOS"));
    QVERIFY(read);
    // Two views remain: the orphan is gone and the reversed write order did not change which view
    // is the master.
    QCOMPARE(read->views.size(), 2);
    QCOMPARE(read->master()->ordem, 10);
    QCOMPARE(read->master()->tabela, QStringLiteral("PEDIDOS"));
    QCOMPARE(read->master()->kind(), ViewKind::RecordView);
    const ViewDef &items = read->views[1];
    QCOMPARE(items.tabela, QStringLiteral("PEDIDOS_ITENS"));
    QCOMPARE(items.fields.size(), 5);
    QStringList names;
    for (const ViewFieldDef &f : items.fields)
        names << f.field.campo;
    QCOMPARE(names, (QStringList{QStringLiteral("ITEM"), QStringLiteral("PEDIDO"), QStringLiteral("PRODUTO"),
                                 QStringLiteral("QUANTIDADE"), QStringLiteral("PRECO")}));
    QCOMPARE(items.fields[2].field.lookup, QStringLiteral("PRODUTOS"));
    QCOMPARE(items.fields[2].field.lookupType(), 4);
    // LARGURA of the lookup table's description field (PRODUTOS.DESCRICAO,
    // 60 characters), the width its grid column starts from.
    QCOMPARE(items.fields[2].larguraLookup, 420);
    // A field with no lookup table gets a lookup width of 0.
    QCOMPARE(items.fields[1].larguraLookup, 0);
    QCOMPARE(read->master()->fields[1].field.lookupType(), 2);
    QCOMPARE(read->functions.size(), 1);
    QCOMPARE(read->auxiliaries.first().parameterNames(), QStringList{QStringLiteral("CLIENTE")});
    // The workflow step written with the text "3" reads back as user 3.
    QCOMPARE(read->workflow.first().recipientUser(), 3);
    QCOMPARE(read->numid, 200002);
    // An unknown form name gives an empty optional, not an exception.
    QVERIFY(!FormDictionary(*dict).form(QStringLiteral("NENHUM")));
}

void TestDictionary::codeTablesAndNamedSql()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    // The seeded code tables: 61 integration types numbered up to 61, 5 lookup types and 4 view
    // types, present in every new installation.
    QCOMPARE(dict->selectValue(QStringLiteral("SELECT count(*) FROM TIPOS_INTEGRACOES")).toInt(), 61);
    QCOMPARE(dict->selectValue(QStringLiteral("SELECT MAX(TIPO) FROM TIPOS_INTEGRACOES")).toInt(), 61);
    QCOMPARE(dict->selectValue(QStringLiteral("SELECT count(*) FROM TIPOS_LOOKUP")).toInt(), 5);
    QCOMPARE(dict->select(QStringLiteral("SELECT TIPO FROM TIPOS_VISOES ORDER BY TIPO")).rowCount(), 4);
    dict->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, DESCRICAO, INSTRUCOES, CUSTOMIZADO) "
                                 "VALUES ('TOTAIS', 'Totais', 'SELECT 1', 'N')"));
    TableDictionary dictionary(*dict);
    // namedSql looks a routine up by its SQL name and returns its INSTRUCOES; an unknown name
    // gives an empty optional.
    QCOMPARE(dictionary.namedSql(QStringLiteral("TOTAIS")), QStringLiteral("SELECT 1"));
    QVERIFY(!dictionary.namedSql(QStringLiteral("OUTRA")));
    // The local dictionary's routines carry the same description and stamps.
    QVERIFY(dict->tableExists(QStringLiteral("QMZ_LOCAL_DICIONARIO"), QStringLiteral("INSTRUCOES_SQL")));
    // The insert succeeding shows the local dictionary's INSTRUCOES_SQL has DESCRICAO and
    // ULTIMA_ALTERACAO and takes a null stamp, through the same connection.
    dict->execute(QStringLiteral("INSERT INTO QMZ_LOCAL_DICIONARIO.INSTRUCOES_SQL (SQL, DESCRICAO, ULTIMA_ALTERACAO) "
                                 "VALUES ('LOCAL', 'Local', NULL)"));
}

void TestDictionary::satellitesInOrder()
{
    TEST_INSTALLATION(inst);
    auto dict = inst->openDictionary();
    Connection &c = *dict;
    // Rows go in out of ORDEM, and OUTRA gets rows at the same ORDEM values, so reading must both
    // sort and filter by TABELA.
    c.execute(QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 20, 'PESO')"));
    c.execute(QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 10, 'TOTAL')"));
    c.execute(QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('OUTRA', 10, 'X')"));
    const QString origin = QStringLiteral("INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO) "
                                          "VALUES (:T, :P, :O, 'PEDIDOS_ITENS', :C)");
    c.execute(origin, {{QStringLiteral("T"), QStringLiteral("PEDIDOS")}, {QStringLiteral("P"), 10}, {QStringLiteral("O"), 20},
                       {QStringLiteral("C"), QStringLiteral("DESCONTO")}});
    c.execute(origin, {{QStringLiteral("T"), QStringLiteral("PEDIDOS")}, {QStringLiteral("P"), 10}, {QStringLiteral("O"), 10},
                       {QStringLiteral("C"), QStringLiteral("PRECO")}});
    c.execute(origin, {{QStringLiteral("T"), QStringLiteral("PEDIDOS")}, {QStringLiteral("P"), 20}, {QStringLiteral("O"), 10},
                       {QStringLiteral("C"), QStringLiteral("PESO")}});
    // This origin shares ORDEM_TOTALIZACAO 10 with TOTAL, so origins must be matched on TABELA as
    // well as the total's ORDEM.
    c.execute(origin, {{QStringLiteral("T"), QStringLiteral("OUTRA")}, {QStringLiteral("P"), 10}, {QStringLiteral("O"), 10},
                       {QStringLiteral("C"), QStringLiteral("Y")}});
    c.execute(QStringLiteral("INSERT INTO TABELAS_DEPENDENTES (TABELA, ORDEM, DEPENDENTE) VALUES ('PEDIDOS', 20, 'NOTAS')"));
    c.execute(QStringLiteral("INSERT INTO TABELAS_DEPENDENTES (TABELA, ORDEM, DEPENDENTE) VALUES ('PEDIDOS', 10, 'ENTREGAS')"));
    c.execute(QStringLiteral("INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA, RETORNO) VALUES ('PEDIDOS', 10, 'BAIXA', 'S')"));
    c.execute(QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO, SQL) VALUES ('PEDIDOS', 10, 7, 'SELECT 1')"));

    TableDictionary dictionary(c);
    const QList<TotalDef> totals = dictionary.totals(QStringLiteral("PEDIDOS"));
    QCOMPARE(totals.size(), 2);
    // Totals come sorted by ORDEM (TOTAL 10, PESO 20); each total's origins are sorted by their
    // own ORDEM, giving PRECO (10) before DESCONTO (20).
    QCOMPARE(totals[0].campo, QStringLiteral("TOTAL"));
    QCOMPARE(totals[0].origins.size(), 2);
    QCOMPARE(totals[0].origins[0].campo, QStringLiteral("PRECO"));
    QCOMPARE(totals[0].origins[1].campo, QStringLiteral("DESCONTO"));
    QCOMPARE(totals[1].origins.size(), 1);
    QCOMPARE(totals[1].origins[0].campo, QStringLiteral("PESO"));
    QCOMPARE(dictionary.dependents(QStringLiteral("PEDIDOS")), (QStringList{QStringLiteral("ENTREGAS"), QStringLiteral("NOTAS")}));
    // A routine with RETORNO 'S' reports that its result is tested.
    QVERIFY(dictionary.routines(QStringLiteral("PEDIDOS")).first().testsResult());
    QCOMPARE(dictionary.integrations(QStringLiteral("PEDIDOS")).first().integracao, 7);
    // OUTRA has totals but no integration row, so its list is empty.
    QVERIFY(dictionary.integrations(QStringLiteral("OUTRA")).isEmpty());
}

QTEST_GUILESS_MAIN(TestDictionary)
#include "tst_dictionary.moc"
