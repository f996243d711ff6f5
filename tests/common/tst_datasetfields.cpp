// Fields of the dataset: refusals of stray and invalid assignments, field
// validation with nested assignments and its rules switch, typed values and
// their texts, stored cells read back in any order, filters with bound
// values and a missing column at open.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"

#include <QTest>

using namespace DatasetFixture;

class TestDatasetFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs once for each backend row that TestInstallation adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void refusals_data();
    void refusals();
    void validationSeesNewValueAndRestoresOld();
    void nestedValidationsAndRulesSwitch();
    void typedFields_data();
    void typedFields();
    void storedCellsReadBackInAnyOrder();
    void filtersBindTheirValues();
    void missingColumnFailsAtOpen();
};

void TestDatasetFields::refusals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");

    // The expected message only has to be contained in the UserError's text.
    QTest::newRow("assignment while browsing") << "NOME=X" << false << "Modo de Edição ou Inclusão";
    QTest::newRow("identity is read-only") << "edit;CLIENTE=9" << false << "Não Pode Ser Modificado";
    QTest::newRow("read-only dataset refuses edit") << "edit" << true << "Somente Leitura";
    QTest::newRow("read-only dataset refuses insert") << "insert" << true << "Somente Leitura";
    QTest::newRow("read-only dataset refuses delete") << "delete" << true << "Somente Leitura";
    QTest::newRow("not a number") << "edit;VALOR=abc" << false << "Não é um Valor Numérico Válido";
    QTest::newRow("not a date") << "edit;DATA=31/02/2026" << false << "Não é uma Data Válida";
    // Only NOME is made required below, so this insert sets VALOR to 5 and posts with NOME empty.
    QTest::newRow("required field left empty") << "insert;VALOR=5;post" << false
                                               << "Campo \"Nome do Cliente\" Preenchimento Obrigatório...";
}

void TestDatasetFields::refusals()
{
    QFETCH(QString, script);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    // The dataset is built by hand so each field definition copied from clients() can be changed
    // before it is added.
    auto ds = std::make_unique<Dataset>(inst->data(), QStringLiteral("CLIENTES"));
    auto def = clients(inst->data());
    for (const auto &f : def->fields()) {
        FieldDefinition d = f->definition();
        // This also clears required on every other field, so only NOME can refuse a post.
        d.required = d.name == QLatin1String("NOME");
        ds->addField(d);
    }
    ds->setReadOnly(readOnly);
    ds->open();
    try {
        run(*ds, script);
        QFAIL("no refusal");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // After any refusal the buffer keeps only what was accepted. The required-field row is still
    // inserting with VALOR 5, and every other row expects client 1's stored VALOR of 10, untouched
    // by the refused step.
    QCOMPARE(ds->fieldByName(QStringLiteral("VALOR")).asInteger(), ds->state() == DatasetState::Insert ? 5 : 10);
    // Still one row, so no refused insert, delete or post reached the table.
    QCOMPARE(count(inst->data(), QStringLiteral("CLIENTES")), 1);
}

void TestDatasetFields::validationSeesNewValueAndRestoresOld()
{
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = clients(inst->data());
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    QStringList seen;
    // Each call records the new value, oldValue and whether the field reports it is validating.
    nome.setOnValidate([&seen](Field &f) {
        seen << f.asString() + QLatin1Char('/') + f.oldValue().toString()
                    + (f.isValidating() ? QStringLiteral("/validating") : QString());
        // Throwing UserError from the handler refuses the assignment.
        if (f.asString() == QLatin1String("RUIM"))
            throw UserError(QStringLiteral("Nome recusado"));
    });
    ds->open();
    ds->edit();
    nome.setValue(QStringLiteral("BOM"));
    // The refused "RUIM" is undone to "BOM", the last accepted value.
    QVERIFY_THROWS_EXCEPTION(UserError, nome.setValue(QStringLiteral("RUIM")));
    QCOMPARE(nome.asString(), QStringLiteral("BOM"));
    QVERIFY(!nome.isValidating());
    // oldValue is "Cliente 1" in both calls, not "BOM": it holds the value from before the edit,
    // not the previous assignment.
    QCOMPARE(seen, QStringList({QStringLiteral("BOM/Cliente 1/validating"),
                                QStringLiteral("RUIM/Cliente 1/validating")}));
    // The post writes "BOM", the last accepted value.
    ds->post();
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT NOME FROM CLIENTES")).toString(), QStringLiteral("BOM"));
}

void TestDatasetFields::nestedValidationsAndRulesSwitch()
{
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = clients(inst->data());
    // The test keeps a shared handle so it can turn the rules off after handing them to the
    // dataset.
    auto switches = std::make_shared<RuleSwitches>();
    ds->setRuleSwitches(switches);
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    Field &valor = ds->fieldByName(QStringLiteral("VALOR"));
    Field &obs = ds->fieldByName(QStringLiteral("OBS"));
    QStringList order;
    // NOME sets VALOR, whose rule sets OBS; a VALOR above 100 is refused and
    // the refusal reaches the outer assignment too.
    nome.setOnValidate([&](Field &f) {
        order << QStringLiteral("NOME");
        // "ABCD" gives 4 × 10 = 40. "ABCDEFGHIJKL" gives 12 × 10 = 120, which VALOR's rule
        // refuses.
        valor.setValue(f.asString().size() * 10);
        order << QStringLiteral("NOME done");
    });
    valor.setOnValidate([&](Field &f) {
        order << QStringLiteral("VALOR");
        // OBS is set before the check, so it changes even when VALOR is then refused.
        obs.setValue(QStringLiteral("valor %1").arg(f.asInteger()));
        if (f.asInteger() > 100)
            throw UserError(QStringLiteral("Valor alto"));
    });
    obs.setOnValidate([&](Field &) { order << QStringLiteral("OBS"); });
    ds->open();
    ds->edit();
    nome.setValue(QStringLiteral("ABCD"));
    // Validations nest depth first: OBS's runs inside VALOR's, and both finish before NOME's
    // handler resumes.
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("NOME,VALOR,OBS,NOME done"));
    QCOMPARE(valor.asInteger(), 40);
    QCOMPARE(obs.asString(), QStringLiteral("valor 40"));

    order.clear();
    QVERIFY_THROWS_EXCEPTION(UserError, nome.setValue(QStringLiteral("ABCDEFGHIJKL")));
    // There is no "NOME done", so the refusal left valor.setValue and NOME's handler unfinished.
    QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("NOME,VALOR,OBS"));
    // Both the outer NOME and the refused VALOR go back to their earlier values.
    QCOMPARE(nome.asString(), QStringLiteral("ABCD"));
    QCOMPARE(valor.asInteger(), 40);
    // The inner rule's own assignment had succeeded and stays.
    QCOMPARE(obs.asString(), QStringLiteral("valor 120"));

    order.clear();
    // With rules off, setValue runs no handler. NOME takes all 12 letters, and VALOR is not
    // recomputed from them.
    switches->rules = false;
    nome.setValue(QStringLiteral("ABCDEFGHIJKL"));
    QVERIFY(order.isEmpty());
    QCOMPARE(valor.asInteger(), 40);
}

void TestDatasetFields::typedFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("stored");

    // The columns are the typed text, displayText and the value read back. "1.234,5" takes '.' for
    // thousands and ',' for decimals, giving 1234.50 and a display of 1.234,50.
    QTest::newRow("money, Brazilian") << "VALOR" << "1.234,5" << "1.234,50" << "1234.50";
    // A lone '.' with no ',' is read as the decimal point: one tenth, shown as 0,10.
    QTest::newRow("money, plain") << "VALOR" << "0.1" << "0,10" << "0.10";
    // A whole amount reads back as "7" from Decimal's text, while the display still pads it to
    // 7,00.
    QTest::newRow("money, whole") << "VALOR" << "7" << "7,00" << "7";
    QTest::newRow("date") << "DATA" << "14/12/2026" << "14/12/2026" << "2026-12-14T00:00:00.000";
    QTest::newRow("date and time") << "DATA" << "14/12/2026 10:30:15" << "14/12/2026 10:30:15"
                                   << "2026-12-14T10:30:15.000";
    QTest::newRow("date and time, one digit each") << "DATA" << "01/02/2026 03:04:05" << "01/02/2026 03:04:05"
                                                   << "2026-02-01T03:04:05.000";
    // This date round-trips as an ordinary date. Its stored text is not empty, so the isNull check
    // below requires it to be non-null.
    QTest::newRow("30/12/1899") << "DATA" << "30/12/1899" << "30/12/1899" << "1899-12-30T00:00:00.000";
    // Empty text makes the field null, and both texts are empty.
    QTest::newRow("empty is null") << "VALOR" << "" << "" << "";
    QTest::newRow("memo") << "OBS" << "linha 1\nlinha 2" << "linha 1\nlinha 2" << "linha 1\nlinha 2";
}

void TestDatasetFields::typedFields()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, display);
    QFETCH(QString, stored);
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 1);
    auto ds = clients(inst->data());
    ds->open();
    ds->edit();
    // The lowercase name must still find the field.
    Field &f = ds->fieldByName(field.toLower());
    f.setAsString(typed);
    QCOMPARE(f.displayText(), display);
    // Posting, closing and reopening make the checks below read the table. f stays usable across
    // the reopen.
    ds->post();
    ds->close();
    ds->open();
    QCOMPARE(f.displayText(), display);
    const QVariant v = f.value();
    QString text;
    // The value's type picks the text: a date and time in ISO form with milliseconds, a Decimal by
    // its own toString, anything else by QVariant's.
    if (v.typeId() == QMetaType::QDateTime)
        text = v.toDateTime().toString(Qt::ISODateWithMs);
    else if (v.metaType() == QMetaType::fromType<Decimal>())
        text = v.value<Decimal>().toString();
    else
        text = v.toString();
    QCOMPARE(text, stored);
    // Numeric fields must also give, as a Decimal, exactly the stored amount.
    if (!stored.isEmpty() && f.isNumeric())
        QCOMPARE(f.asDecimal(), *Decimal::parsePlain(stored));
    QCOMPARE(f.isNull(), stored.isEmpty());
}

void TestDatasetFields::storedCellsReadBackInAnyOrder()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    // A null valor pointer stands for a NULL VALOR, and an invalid data for a NULL DATA.
    struct Stored
    {
        const char *nome;
        const char *valor;
        QDateTime data;
        QVariant obs;
    };
    const QDateTime morning(QDate(2026, 12, 14), QTime(10, 30, 15));
    // Texts repeated down a column, empty beside NULL, whole and fractional
    // amounts, dates with and without their time.
    const Stored stored[] = {
        {"S", "1.37", morning, QStringLiteral("x")},
        {"S", "1.37", morning, QStringLiteral("x")},
        {"", nullptr, QDateTime(), QVariant()},
        {"", "7", QDateTime(QDate(2026, 12, 14), QTime(0, 0)), QString(QLatin1String(""))},
        {"N", "2.5", QDateTime(QDate(2019, 2, 16), QTime(23, 30, 15)), QString(QLatin1String(""))},
        {"S", "-0.1", morning, QStringLiteral("linha 1\nlinha 2")},
    };
    // Each row is bound as named parameters; the amount goes through Decimal, and an invalid date
    // becomes a null QVariant.
    for (const Stored &row : stored)
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, VALOR, DATA, OBS) VALUES (:N, :V, :D, :O)"),
                  {{QStringLiteral("N"), QString::fromLatin1(row.nome)},
                   {QStringLiteral("V"), row.valor ? QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(row.valor)))
                                                   : QVariant()},
                   {QStringLiteral("D"), row.data.isValid() ? QVariant(row.data) : QVariant()},
                   {QStringLiteral("O"), row.obs}});
    // Each entry is NOME|VALOR|DATA|OBS, with "NULL" marking a null value. A date at midnight
    // shows without its time, and an empty NOME or OBS stays empty.
    const QStringList expected{
        QStringLiteral("S|1,37|14/12/2026 10:30:15|x"),
        QStringLiteral("S|1,37|14/12/2026 10:30:15|x"),
        QStringLiteral("|NULL|NULL|NULL"),
        QStringLiteral("|7,00|14/12/2026|"),
        QStringLiteral("N|2,50|16/02/2019 23:30:15|"),
        QStringLiteral("S|-0,10|14/12/2026 10:30:15|linha 1\nlinha 2"),
    };

    // Bottom up, the dates shown before any is read as a value.
    auto ds = clients(c);
    ds->open();
    QCOMPARE(ds->rowCount(), 6);
    // Only DATA (column 3) is shown for every row, bottom up, before any value is read. Null dates
    // must give empty text.
    for (int row = 5; row >= 0; --row)
        QCOMPARE(ds->textAt(row, 3, true), expected.at(row).section(QLatin1Char('|'), 2, 2).replace(
                                               QLatin1String("NULL"), QString()));
    for (int row = 5; row >= 0; --row) {
        QStringList texts;
        // Columns 1 to 4 are NOME, VALOR, DATA and OBS; column 0 is left out of the comparison.
        for (int f = 1; f <= 4; ++f)
            texts << (ds->valueAt(row, f).isNull() ? QStringLiteral("NULL") : ds->textAt(row, f, true));
        QCOMPARE(texts.join(QLatin1Char('|')), expected.at(row));
    }

    // Top down, as a loop reads its fields.
    ds->close();
    // Reopening makes the loop below read the rows again, not reuse the bottom-up pass.
    ds->open();
    Field &data = ds->fieldByName(QStringLiteral("DATA"));
    int row = 0;
    // row counts the steps so each record is checked against its own expected and stored entries.
    for (ds->first(); !ds->atEof(); ds->next(), ++row) {
        QStringList texts;
        for (int f = 1; f <= 4; ++f)
            texts << (ds->field(f).isNull() ? QStringLiteral("NULL") : ds->field(f).displayText());
        QCOMPARE(texts.join(QLatin1Char('|')), expected.at(row));
        // The null-date row must give back an invalid QDateTime.
        QCOMPARE(data.asDateTime(), stored[row].data);
    }
    // Six steps, so no row was skipped or read twice.
    QCOMPARE(row, 6);
    // Jumping back to row 1 from past the end must reload its cells.
    ds->moveTo(1);
    QCOMPARE(ds->fieldByName(QStringLiteral("VALOR")).asDecimal(), *Decimal::parsePlain(QStringLiteral("1.37")));
    QVERIFY(!ds->fieldByName(QStringLiteral("NOME")).isNull());
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("S"));
}

void TestDatasetFields::filtersBindTheirValues()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 5);
    // This sixth client gets CLIENTE 6, and its NOME holds a quote.
    c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('O''Brien')"));
    auto ds = clients(c);
    // nothing() renders as "1=2", which no row meets, so the open reads no rows.
    ds->setFilter(Filter::nothing());
    ds->open();
    QCOMPARE(ds->filterText(), QStringLiteral("1=2"));
    QVERIFY(ds->isEmpty());

    ds->setFilter(Filter::equals(QStringLiteral("NOME"), QStringLiteral("O'Brien")));
    // filterText shows the quote doubled, and exactly client 6 matches.
    QCOMPARE(ds->filterText(), QStringLiteral("NOME = 'O''Brien'"));
    QCOMPARE(ds->rowCount(), 1);
    QCOMPARE(ds->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 6);

    // A value that reads like SQL is only a value.
    ds->setFilter(Filter::equals(QStringLiteral("NOME"), QStringLiteral("x' OR '1'='1")));
    QVERIFY(ds->isEmpty());

    // where ANDs a term onto the filter. Client n holds VALOR n × 10 here, so client 3 with 30
    // passes >= 30.
    Filter range = Filter::equals(QStringLiteral("CLIENTE"), 3);
    range.where(QStringLiteral("VALOR"), Filter::Op::GreaterOrEqual, 30);
    ds->setFilter(range);
    QCOMPARE(ds->filterText(), QStringLiteral("CLIENTE = 3 AND VALOR >= 30"));
    QCOMPARE(ds->rowCount(), 1);

    // Setting the same filter again does not read; another one does.
    const qint64 before = ds->statementCount();
    Filter same = Filter::equals(QStringLiteral("CLIENTE"), 3);
    same.where(QStringLiteral("VALOR"), Filter::Op::GreaterOrEqual, 30);
    ds->setFilter(same);
    QCOMPARE(ds->statementCount(), before);
    // An empty Filter reads all six clients in one statement.
    ds->setFilter(Filter());
    QCOMPARE(ds->statementCount(), before + 1);
    QCOMPARE(ds->rowCount(), 6);

    // SQL in a column name is refused when the Filter is made, and SQL in a table name when the
    // Dataset is made.
    QVERIFY_THROWS_EXCEPTION(UserError, Filter::equals(QStringLiteral("NOME; DROP TABLE CLIENTES"), 1));
    QVERIFY_THROWS_EXCEPTION(UserError, Dataset(c, QStringLiteral("CLIENTES; DROP TABLE X")));

    // Alternatives: (CLIENTE = 1 OR (CLIENTE >= 4 AND VALOR < 50)) AND
    // VALOR > 5; one that holds for every row drops the term, and when none
    // can hold nothing matches.
    Filter later;
    // where returns the filter, so terms chain.
    later.where(QStringLiteral("CLIENTE"), Filter::Op::GreaterOrEqual, 4).where(QStringLiteral("VALOR"), Filter::Op::Less, 50);
    Filter any;
    any.anyOf({Filter::equals(QStringLiteral("CLIENTE"), 1), later}).where(QStringLiteral("VALOR"), Filter::Op::Greater, 5);
    QCOMPARE(any.text(), QStringLiteral("(CLIENTE = 1 OR (CLIENTE >= 4 AND VALOR < 50)) AND VALOR > 5"));
    ds->setFilter(any);
    // Client 1 (10 > 5) and client 4 (40 < 50) match. Client 5's 50 fails Less 50, and clients 2
    // and 3 are below 4.
    QCOMPARE(ds->rowCount(), 2);
    QCOMPARE(ds->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 1);
    ds->last();
    QCOMPARE(ds->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 4);
    // The empty Filter alternative holds for every row, so the whole anyOf term drops and the
    // filter is empty.
    QVERIFY(Filter().anyOf({Filter::equals(QStringLiteral("CLIENTE"), 1), Filter()}).isEmpty());
    // When every alternative matches nothing, the result matches nothing.
    QVERIFY(Filter().anyOf({Filter::nothing(), Filter::nothing()}).matchesNothing());
    // Alternatives that match nothing are dropped, and a lone survivor is written without
    // parentheses.
    QCOMPARE(Filter().anyOf({Filter::nothing(), Filter::equals(QStringLiteral("CLIENTE"), 2)}).text(),
             QStringLiteral("CLIENTE = 2"));

    // A layer beside the filter: the filter changes under it, and clearing
    // the layer leaves the filter.
    ds->setFilter(Filter().where(QStringLiteral("VALOR"), Filter::Op::Less, 45));
    // The named layer is ANDed with the filter. Contains finds "E 3" in "Cliente 3", so the match
    // ignores case here.
    ds->setFilterLayer(QStringLiteral("ESPECIAL"), Filter().where(QStringLiteral("NOME"), Filter::Op::Contains, QStringLiteral("E 3")));
    QCOMPARE(ds->rowCount(), 1);
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Cliente 3"));
    // The layer stays: VALOR < 25 keeps clients 1 and 2, neither containing "E 3", so nothing
    // matches.
    ds->setFilter(Filter().where(QStringLiteral("VALOR"), Filter::Op::Less, 25));
    QVERIFY(ds->isEmpty());
    // An empty Filter clears the layer. The base filter stays, and its text never included the
    // layer.
    ds->setFilterLayer(QStringLiteral("ESPECIAL"), Filter());
    QCOMPARE(ds->rowCount(), 2);
    QCOMPARE(ds->filterText(), QStringLiteral("VALOR < 25"));
}

void TestDatasetFields::missingColumnFailsAtOpen()
{
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    auto ds = clients(inst->data());
    // TELEFONE is not a column of the table.
    ds->addField({QStringLiteral("TELEFONE"), FieldKind::String, 20});
    try {
        ds->open();
        QFAIL("opened");
    } catch (const UserError &e) {
        // The whole message must match, not just a part of it.
        QCOMPARE(e.message(), QStringLiteral("TBCLIENTES: Campo 'TELEFONE' Não Encontrado..."));
    }
    // A failed open leaves the dataset inactive.
    QVERIFY(!ds->isActive());
}

QTEST_GUILESS_MAIN(TestDatasetFields)
#include "tst_datasetfields.moc"
