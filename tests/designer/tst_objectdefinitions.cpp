// The object designer's pages of queries, reports, cubes and dashboards
// without widgets, on both backends: a new object with its detail rows
// (the object stored with its first detail), the code checks, the first
// row "Descrição" appends, the save's settling of pending rows, the
// measures' S/N flags, the delete of an object with every detail table of
// its kind, each row logged, what each kind hands to the packages, a
// query's columns and parameters derived from its SQL, and a report's
// layout waiting beside its row until the save stores both.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/CubeDefinitions.h"
#include "designer/DashboardDefinitions.h"
#include "designer/DesignerWrites.h"
#include "designer/QueryDefinitions.h"
#include "designer/ReportDefinitions.h"

#include <QTest>

class TestObjectDefinitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void newObjectsAndTheirChecks_data() { kinds_data(); }
    void newObjectsAndTheirChecks();
    void deleteTakesEveryDetail_data() { kinds_data(); }
    void deleteTakesEveryDetail();
    void saveSettlesTheFirstList();
    void measureFlags_data();
    void measureFlags();
    void deriveColumns();
    void reportLayoutWaitsForTheSave();

private:
    static void kinds_data();
};

namespace {

const QString kLogin = QStringLiteral("ANA");

qint64 count(Connection &c, const QString &sql, const SqlParams &params = {})
{
    return c.selectValue(sql, params).toLongLong();
}

QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

std::unique_ptr<ObjectDefinitions> makeKind(const QString &kind, DesignerWrites &writes)
{
    std::unique_ptr<ObjectDefinitions> out;
    if (kind == QLatin1String("query"))
        out = std::make_unique<QueryDefinitions>(writes);
    else if (kind == QLatin1String("report"))
        out = std::make_unique<ReportDefinitions>(writes);
    else if (kind == QLatin1String("cube"))
        out = std::make_unique<CubeDefinitions>(writes);
    else
        out = std::make_unique<DashboardDefinitions>(writes);
    out->open();
    return out;
}

// A new object of code `code`, its description left, saved.
void newObject(ObjectDefinitions &d, const QString &code)
{
    d.newObject();
    d.objects().fieldByName(d.objects().keyFields().first()->name()).setValue(code);
    d.objects().fieldByName(QStringLiteral("DESCRICAO")).setValue(code + QStringLiteral(" (teste)"));
    d.descriptionLeft();
}

} // namespace

// Per kind: whether "Descrição" appends a first row and the column a
// first-list row needs, the blank-code message, the delete question, the
// packages' tables, and the detail tables a delete clears (with the column
// that numbers their rows).
void TestObjectDefinitions::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("appendsFirst");
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("blankMessage");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("packageTables");
    QTest::addColumn<QStringList>("detailTables");
    QTest::newRow("query") << "query" << true << "CAMPO" << "Informe o Código da Consulta Antes de Gravar..."
                           << "Confirme a Exclusão\r\nda Consulta"
                           << QStringList{"CONSULTAS", "CONSULTAS_NIVEIS", "CONSULTAS_CAMPOS", "CONSULTAS_PARAMS"}
                           << QStringList{"CONSULTAS_CAMPOS:ORDEM", "CONSULTAS_PARAMS:ORDEM", "CONSULTAS_NIVEIS:ORDEM"};
    QTest::newRow("report") << "report" << true << "PARAMETRO" << "Informe o Código do Relatório Antes de Gravar..."
                            << "Confirme a Exclusão\r\ndo Relatório" << QStringList{"RELATORIOS", "RELATORIOS_PARAMS"}
                            << QStringList{"RELATORIOS_PARAMS:ORDEM"};
    QTest::newRow("cube") << "cube" << false << "CAMPO" << "Informe o Código do Cubo Antes de Gravar..."
                          << "Confirme a Exclusão\r\ndo Cubo"
                          << QStringList{"CUBOS", "CUBOS_PARAMS", "DIMENSOES", "MEDIDAS"}
                          << QStringList{"DIMENSOES:DIMENSAO:CAMPO", "MEDIDAS:MEDIDA:CAMPO", "CUBOS_PARAMS:ORDEM"};
    QTest::newRow("dashboard") << "dashboard" << false << "DESCRICAO" << "Informe o Código do Painel Antes de Gravar..."
                               << "Confirme a Exclusão\r\ndo Painel" << QStringList{}
                               << QStringList{"DASHBOARD_OBJETOS:ORDEM"};
}

// A new object: a blank code and a code taken are refused with their
// sentence and the row stays in Insert; "Descrição" appends the first row
// where the kind asks; a detail posted first stores the object with it,
// stamped (and numbered where the kind has a NUMID), its details numbered
// 10 and then 20.
void TestObjectDefinitions::newObjectsAndTheirChecks()
{
    QFETCH(QString, kind);
    QFETCH(bool, appendsFirst);
    QFETCH(QString, required);
    QFETCH(QString, blankMessage);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    auto d = makeKind(kind, writes);
    const QString table = DesignerPages::masterTable(d->page());
    const QString code = DesignerPages::codeColumn(d->page());
    dictionary->execute(QStringLiteral("INSERT INTO %1 (%2, DESCRICAO) VALUES ('VENDAS', 'Vendas')").arg(table, code));

    d->newObject();
    QCOMPARE(d->objects().state(), DatasetState::Insert);
    QCOMPARE(messageOf([&] { d->save(); }), blankMessage);
    d->objects().fieldByName(code).setValue(QStringLiteral("VENDAS"));
    const QString taken = messageOf([&] { d->save(); });
    QVERIFY2(taken.endsWith(QStringLiteral(" VENDAS Já Existe: Informe Outro Código...")), qPrintable(taken));
    QCOMPARE(d->objects().state(), DatasetState::Insert);

    d->objects().fieldByName(code).setValue(QStringLiteral("NOVO"));
    d->objects().fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Novo"));
    d->descriptionLeft();
    Dataset &first = *d->details().first();
    QCOMPARE(first.state(), appendsFirst ? DatasetState::Insert : DatasetState::Browse);
    if (!appendsFirst)
        first.append();
    first.fieldByName(required).setValue(QStringLiteral("A"));
    first.post();
    QCOMPARE(d->objects().state(), DatasetState::Browse);
    QCOMPARE(count(*dictionary,
                   QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'NOVO' AND LOGIN_CRIACAO = 'ANA'").arg(table, code)),
             1LL);
    if (kind == QLatin1String("cube") || kind == QLatin1String("dashboard"))
        QVERIFY(!dictionary->selectValue(QStringLiteral("SELECT NUMID FROM %1 WHERE %2 = 'NOVO'").arg(table, code)).isNull());
    first.append();
    first.fieldByName(required).setValue(QStringLiteral("B"));
    d->save();
    const QString number = first.keyFields().last()->name();
    QCOMPARE(dictionary
                 ->select(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'NOVO' ORDER BY %1").arg(number, first.table(), code))
                 .rows()
                 .size(),
             2);
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 = 'NOVO'").arg(number, first.table(), code)),
             20LL);
    QCOMPARE(d->currentCode(), QStringLiteral("NOVO"));
    QCOMPARE(d->currentDescription(), QStringLiteral("Novo"));
}

// The delete takes the object and every row of each detail table of its
// kind, each row logged as deleted, and leaves another object's rows.
void TestObjectDefinitions::deleteTakesEveryDetail()
{
    QFETCH(QString, kind);
    QFETCH(QString, question);
    QFETCH(QStringList, packageTables);
    QFETCH(QStringList, detailTables);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    auto d = makeKind(kind, writes);
    QCOMPARE(d->deleteQuestion(), question);
    QCOMPARE(d->packageTables(), packageTables);
    const QString table = DesignerPages::masterTable(d->page());
    const QString code = DesignerPages::codeColumn(d->page());
    for (const char *object : {"X1", "X2"}) {
        dictionary->execute(QStringLiteral("INSERT INTO %1 (%2, DESCRICAO) VALUES (:C, 'x')").arg(table, code),
                            {{QStringLiteral("C"), QString::fromLatin1(object)}});
        for (const QString &detail : std::as_const(detailTables)) {
            // A third part names a text column of the audit key, filled.
            const QString named = detail.section(QLatin1Char(':'), 2);
            for (int n : {10, 20}) {
                SqlParams values{{QStringLiteral("C"), QString::fromLatin1(object)}, {QStringLiteral("N"), n}};
                if (!named.isEmpty())
                    values.set(QStringLiteral("T"), QStringLiteral("F%1").arg(n));
                dictionary->execute(QStringLiteral("INSERT INTO %1 (%2, %3%4) VALUES (:C, :N%5)")
                                        .arg(detail.section(QLatin1Char(':'), 0, 0), code, detail.section(QLatin1Char(':'), 1, 1),
                                             named.isEmpty() ? QString() : QStringLiteral(", ") + named,
                                             named.isEmpty() ? QString() : QStringLiteral(", :T")),
                                    values);
            }
        }
    }
    d->showCode(QStringLiteral("X1"));
    QCOMPARE(d->currentCode(), QStringLiteral("X1"));
    d->deleteObject();
    QVERIFY(d->objects().isEmpty());
    QStringList tables = detailTables;
    tables << table;
    for (const QString &detail : std::as_const(tables)) {
        const QString t = detail.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'X1'").arg(t, code)), 0LL);
        QVERIFY(count(*dictionary, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'X2'").arg(t, code)) > 0);
        QCOMPARE(count(*dictionary,
                       QStringLiteral("SELECT count(DISTINCT OBJETO) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO "
                                      "WHERE TABELA = :T AND ATUAL = :D AND OBJETO LIKE 'X1%'"),
                       {{QStringLiteral("T"), t}, {QStringLiteral("D"), QStringLiteral("EXCLUSÃO")}}),
                 t == table ? 1LL : 2LL);
    }
}

// At save the first list's open row is posted when its required column is
// filled, cancelled when appended and untouched, refused with a message
// when it has content without it (the row stays in edit).
void TestObjectDefinitions::saveSettlesTheFirstList()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    QueryDefinitions q(writes);
    q.open();
    newObject(q, QStringLiteral("Q1"));
    QCOMPARE(q.columns().state(), DatasetState::Insert);
    q.save();
    QCOMPARE(q.columns().state(), DatasetState::Browse);
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM CONSULTAS WHERE CONSULTA = 'Q1'")), 1LL);
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM CONSULTAS_CAMPOS WHERE CONSULTA = 'Q1'")), 0LL);

    q.columns().append();
    q.columns().fieldByName(QStringLiteral("TITULO")).setValue(QStringLiteral("Cliente"));
    QCOMPARE(messageOf([&] { q.save(); }), QStringLiteral("Informe o Campo (Coluna \"Campo\") Antes de Gravar..."));
    QCOMPARE(q.columns().state(), DatasetState::Insert);
    QVERIFY(q.hasUnsavedWork());
    q.columns().fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("CLIENTE"));
    q.save();
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT TITULO FROM CONSULTAS_CAMPOS WHERE CONSULTA = 'Q1'")).toString(),
             QStringLiteral("Cliente"));
    QVERIFY(!q.hasUnsavedWork());

    ReportDefinitions r(writes);
    r.open();
    newObject(r, QStringLiteral("R1"));
    r.parameters().fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Data"));
    QCOMPARE(messageOf([&] { r.save(); }),
             QStringLiteral("Informe o Parâmetro (Coluna \"Parâmetro\") Antes de Gravar..."));
    QCOMPARE(count(*dictionary, QStringLiteral("SELECT count(*) FROM RELATORIOS WHERE RELATORIO = 'R1'")), 0LL);
    r.discardPending();
    QVERIFY(!r.hasUnsavedWork());
    QCOMPARE(r.objects().state(), DatasetState::Browse);
}

void TestObjectDefinitions::measureFlags_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("S") << "S" << true;
    QTest::newRow("N") << "N" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("X") << "X" << false;
    QTest::newRow("lower s") << "s" << false;
}

// Each of the four S/N columns of a measure takes S, N or nothing; another
// value is refused with the message and the old value stays.
void TestObjectDefinitions::measureFlags()
{
    QFETCH(QString, value);
    QFETCH(bool, taken);
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    CubeDefinitions c(writes);
    c.open();
    newObject(c, QStringLiteral("C1"));
    c.measures().append();
    for (const char *flag : {"PERCENTUAL", "PERCENTUAL_GRUPO", "RANK", "ACUMULADO"}) {
        Field &f = c.measures().fieldByName(QString::fromLatin1(flag));
        f.setValue(QStringLiteral("N"));
        const QString message = messageOf([&] { f.setValue(value); });
        QCOMPARE(message, taken ? QString() : QStringLiteral("Utilize: S=Sim, N=Não..."));
        QCOMPARE(f.asString(), taken ? value : QStringLiteral("N"));
    }
}

// "CODIGO" read straight from table A takes its field's title and format,
// the computed N none, at ORDEM 10 and 20; the parameter is listed once
// however often the derive runs; a text that writes leaves nothing written;
// an SQL that fails leaves the columns as they were.
void TestObjectDefinitions::deriveColumns()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    auto data = inst->openData();
    FieldDef codigo = DictionaryRows::field(QStringLiteral("CODIGO"), QStringLiteral("Código"), QStringLiteral("N"), 10, 0);
    codigo.ordem = 10;
    codigo.formatacao = QStringLiteral("000");
    DictionaryRows::writeTable(*dictionary, DictionaryRows::table(QStringLiteral("A"), QStringLiteral("A"), 0, {codigo}));
    data->execute(QStringLiteral("CREATE TABLE A (CODIGO INTEGER)"));
    data->execute(QStringLiteral("INSERT INTO A (CODIGO) VALUES (1)"));
    DesignerWrites writes(*dictionary, kLogin);
    QueryDefinitions q(writes);
    q.open();
    newObject(q, QStringLiteral("Q1"));
    q.columns().cancel();
    q.objects().fieldByName(QStringLiteral("SQL")).setValue(
        QStringLiteral("SELECT CODIGO, CODIGO * 2 AS N FROM A WHERE CODIGO = :COD"));
    const auto rows = [&](const QString &table, const QString &columns) {
        QStringList out;
        const RowSet stored = dictionary->select(
            QStringLiteral("SELECT %1 FROM %2 WHERE CONSULTA = 'Q1' ORDER BY ORDEM").arg(columns, table));
        for (const QVariantList &r : stored.rows()) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            out << cells.join(QLatin1Char(':'));
        }
        return out.join(QLatin1Char(' '));
    };
    const QString columns = QStringLiteral("ORDEM, CAMPO, TITULO, FORMATACAO");
    const QString derived = QStringLiteral("10:CODIGO:Código:000 20:N::");
    q.deriveColumns(*data);
    QCOMPARE(rows(QStringLiteral("CONSULTAS_CAMPOS"), columns), derived);
    QCOMPARE(rows(QStringLiteral("CONSULTAS_PARAMS"), QStringLiteral("ORDEM, PARAMETRO")), QStringLiteral("10:COD"));
    QCOMPARE(q.columns().rowCount(), 2);
    q.deriveColumns(*data);
    QCOMPARE(rows(QStringLiteral("CONSULTAS_CAMPOS"), columns), derived);
    QCOMPARE(rows(QStringLiteral("CONSULTAS_PARAMS"), QStringLiteral("ORDEM, PARAMETRO")), QStringLiteral("10:COD"));

    q.objects().edit();
    q.objects().fieldByName(QStringLiteral("SQL")).setValue(
        QStringLiteral("INSERT INTO A (CODIGO) VALUES (5);\nSELECT CODIGO FROM A"));
    q.deriveColumns(*data);
    QCOMPARE(rows(QStringLiteral("CONSULTAS_CAMPOS"), columns), QStringLiteral("10:CODIGO:Código:000"));
    QCOMPARE(count(*data, QStringLiteral("SELECT count(*) FROM A")), 1LL);

    q.objects().edit();
    q.objects().fieldByName(QStringLiteral("SQL")).setValue(QStringLiteral("SELECT NADA FROM A"));
    QVERIFY(!messageOf([&] { q.deriveColumns(*data); }).isEmpty());
    QCOMPARE(rows(QStringLiteral("CONSULTAS_CAMPOS"), columns), QStringLiteral("10:CODIGO:Código:000"));
    QCOMPARE(q.columns().rowCount(), 1);
    QVERIFY(!data->inTransaction());
    QVERIFY(!dictionary->inTransaction());
}

// The designer's layout waits beside the report row until the save: stored
// with a new report in the same save, kept waiting when the save is
// refused, dropped by a discard, and stamped into an existing report.
void TestObjectDefinitions::reportLayoutWaitsForTheSave()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    DesignerWrites writes(*dictionary, kLogin);
    ReportDefinitions d(writes);
    d.open();
    const auto stored = [&] {
        return dictionary
            ->selectValue(QStringLiteral("SELECT PARAMETROS FROM RELATORIOS WHERE RELATORIO = 'NOVO'"))
            .toByteArray();
    };
    const QByteArray first("{\"first\": 1}");
    const QByteArray second("{\"second\": 2}");

    newObject(d, QStringLiteral("NOVO"));
    d.setLayout(first);
    QVERIFY(d.hasUnsavedWork());
    QCOMPARE(d.layout(), first);
    d.save();
    QVERIFY(!d.hasPendingLayout());
    QCOMPARE(stored(), first);
    QCOMPARE(d.layout(), first);

    newObject(d, QStringLiteral("NOVO"));
    d.setLayout(second);
    QCOMPARE(messageOf([&] { d.save(); }), QStringLiteral("O Relatório NOVO Já Existe: Informe Outro Código..."));
    QVERIFY(d.hasPendingLayout());
    QCOMPARE(stored(), first);
    d.discardPending();
    QVERIFY(!d.hasPendingLayout());
    QVERIFY(!d.hasUnsavedWork());

    d.showCode(QStringLiteral("NOVO"));
    dictionary->execute(QStringLiteral("UPDATE RELATORIOS SET ULTIMA_ALTERACAO = NULL WHERE RELATORIO = 'NOVO'"));
    d.setLayout(second);
    QCOMPARE(d.objects().state(), DatasetState::Edit);
    d.save();
    QCOMPARE(stored(), second);
    QVERIFY(!dictionary->selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM RELATORIOS WHERE RELATORIO = 'NOVO'"))
                 .isNull());
}

QTEST_MAIN(TestObjectDefinitions)
#include "tst_objectdefinitions.moc"
