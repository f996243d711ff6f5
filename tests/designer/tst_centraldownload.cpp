// The update download between two real dictionaries (a central and a local
// installation) on both backends: each mode against local and central
// dates and the customised flag, for forms and for tables; a replaced
// object comes back with the central details only while its functions stay;
// local-only objects; "Novos Objetos" twice; the selected object, also when
// the central dictionary lacks it; a central column the local table lacks
// refused before anything changes; the central server lost in the middle.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "designer/CentralDownload.h"

#include <QTest>

using Mode = CentralDownload::Mode;
// Registering the enum as a metatype lets QTest's `addColumn<Mode>` and `QFETCH` carry it through
// the data table as a QVariant.
Q_DECLARE_METATYPE(CentralDownload::Mode)

class TestCentralDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows make every test function below run once for each backend row that
    // `TestInstallation::addBackendRows` adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void modeTable_data();
    void modeTable();
    void newObjectsTwiceAndLocalOnlyObjects();
    void selectedObject();
    void refusesAnUnknownCentralColumn();
    void refusesANewerCentralSchema();
    void lostCentralServerLeavesObjectsWhole();
};

namespace {

// Fixed reference moment for the date rows: "earlier" is one day before it, "later" one second
// after it, and "same" is this exact value, milliseconds included.
const QDateTime kDay(QDate(2025, 5, 10), QTime(12, 0, 0, 250));

// Two separate installations, each with an open dictionary connection. Members are destroyed in
// reverse order of declaration, so both connections close before their installations go.
struct Pair
{
    std::unique_ptr<TestInstallation> centralInst;
    std::unique_ptr<TestInstallation> localInst;
    std::unique_ptr<Connection> central;
    std::unique_ptr<Connection> local;
};

// Returns null only when the central installation cannot be created for the current backend; the
// local one is then created without a further check.
std::unique_ptr<Pair> makePair()
{
    auto p = std::make_unique<Pair>();
    p->centralInst = TestInstallation::forCurrentBackend();
    if (!p->centralInst)
        return nullptr;
    p->localInst = TestInstallation::forCurrentBackend();
    p->central = p->centralInst->openDictionary();
    p->local = p->localInst->openDictionary();
    return p;
}

// Declares `var` and, when no installation pair could be made, skips the current test through
// `QSKIP`, which returns from the calling function.
#define PAIR(var)                                                                                                      \
    auto var = makePair();                                                                                             \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");

// Inserts the form header with the given date and customised flag, either of which may be a null
// QVariant bound as SQL NULL. Then, for each order in `views`, it adds one VISOES row on CLIENTES
// and one CAMPOS_VISOES row, so `objectOf` later lists exactly those orders.
void addForm(Connection &c, const QString &form, const QString &description, const QVariant &changed,
             const QVariant &customised, const QList<int> &views)
{
    c.execute(QStringLiteral("INSERT INTO FORMULARIOS (FORMULARIO, DESCRICAO, ULTIMA_ALTERACAO, CUSTOMIZADO) "
                             "VALUES (:F, :D, :U, :C)"),
              {{QStringLiteral("F"), form}, {QStringLiteral("D"), description}, {QStringLiteral("U"), changed},
               {QStringLiteral("C"), customised}});
    for (const int v : views) {
        c.execute(QStringLiteral("INSERT INTO VISOES (FORMULARIO, ORDEM, TABELA) VALUES (:F, :O, 'CLIENTES')"),
                  {{QStringLiteral("F"), form}, {QStringLiteral("O"), v}});
        c.execute(QStringLiteral("INSERT INTO CAMPOS_VISOES (FORMULARIO, ORDEM_VISAO, ORDEM_CAMPO, CAMPO) "
                                 "VALUES (:F, :O, 10, 'NOME')"),
                  {{QStringLiteral("F"), form}, {QStringLiteral("O"), v}});
    }
}

// Inserts the table header, then one CAMPOS row per order, named "C" plus the order; for example,
// order 20 gives field C20.
void addTable(Connection &c, const QString &table, const QString &description, const QVariant &changed,
              const QVariant &customised, const QList<int> &fields)
{
    c.execute(QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO, ULTIMA_ALTERACAO, CUSTOMIZADO) VALUES (:T, :D, :U, :C)"),
              {{QStringLiteral("T"), table}, {QStringLiteral("D"), description}, {QStringLiteral("U"), changed},
               {QStringLiteral("C"), customised}});
    for (const int f : fields)
        c.execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, ORDEM, CAMPO) VALUES (:T, :O, :C)"),
                  {{QStringLiteral("T"), table}, {QStringLiteral("O"), f}, {QStringLiteral("C"), QStringLiteral("C%1").arg(f)}});
}

// "description: details" of one object, or "-" when it is missing.
QString objectOf(Connection &c, bool isTable, const QString &code)
{
    // Forms are checked through their VISOES rows and tables through their CAMPOS rows, keyed by
    // FORMULARIO or TABELA respectively.
    const QString master = isTable ? QStringLiteral("TABELAS") : QStringLiteral("FORMULARIOS");
    const QString key = isTable ? QStringLiteral("TABELA") : QStringLiteral("FORMULARIO");
    const QString detail = isTable ? QStringLiteral("CAMPOS") : QStringLiteral("VISOES");
    const SqlParams p{{QStringLiteral("K"), code}};
    const RowSet m = c.select(QStringLiteral("SELECT DESCRICAO FROM %1 WHERE %2 = :K").arg(master, key), p);
    const RowSet d = c.select(QStringLiteral("SELECT ORDEM FROM %1 WHERE %2 = :K ORDER BY ORDEM").arg(detail, key), p);
    QStringList orders;
    for (qsizetype i = 0; i < d.rowCount(); ++i)
        orders << d.value(i, 0).toString();
    // Details are read even when the header is missing. A form with description "central" and
    // views 10 and 20 gives "central: 10,20"; an object with neither header nor details gives "-:
    // ".
    return (m.isEmpty() ? QStringLiteral("-") : m.firstValue().toString()) + QStringLiteral(": ") + orders.join(QLatin1Char(','));
}

} // namespace

// Each row gives the kind, the mode, the local and central ULTIMA_ALTERACAO values, the local
// CUSTOMIZADO value, and whether the local object must end up replaced. The central flag is always
// 'N' in `modeTable`.
void TestCentralDownload::modeTable_data()
{
    QTest::addColumn<bool>("isTable");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QVariant>("localDate");
    QTest::addColumn<QVariant>("centralDate");
    QTest::addColumn<QVariant>("customised");
    QTest::addColumn<bool>("replaced");
    const QVariant earlier = kDay.addDays(-1);
    const QVariant later = kDay.addSecs(1);
    const QVariant same = kDay;
    // A null QVariant, so it is bound as SQL NULL both for the dates and for the flag.
    const QVariant none;
    const QVariant s = QStringLiteral("S");
    const QVariant n = QStringLiteral("N");
    for (const bool isTable : {false, true}) {
        const char *k = isTable ? "table" : "form";
        // Tables follow the forms' rules: the rows where a rule turns.
        auto row = [&](const char *name, Mode mode, const QVariant &local, const QVariant &central, const QVariant &custom,
                       bool replaced) {
            // Only these seven names are also added for tables, which gives 12 form rows and 7
            // table rows. Every row name is prefixed with "form:" or "table:".
            static const QList<QByteArray> kTableRows{"changed: older, N", "changed: empty local, N",
                                                      "changed: older, empty central", "changed: older, NULL",
                                                      "except customised: NULL", "except customised: S",
                                                      "without exception: S"};
            if (!isTable || kTableRows.contains(name))
                QTest::addRow("%s: %s", k, name) << isTable << mode << local << central << custom << replaced;
        };
        // The object already exists locally, so New leaves it alone whatever the dates are.
        row("new: older, N", Mode::New, earlier, same, n, false);
        // In these rows NewAndChanged replaces only a strictly older local date, and a null local
        // date counts as older. A null central date, or a local flag of 'S' or NULL, keeps the
        // local object.
        row("changed: older, N", Mode::NewAndChanged, earlier, same, n, true);
        row("changed: equal, N", Mode::NewAndChanged, same, same, n, false);
        row("changed: later, N", Mode::NewAndChanged, later, same, n, false);
        row("changed: empty local, N", Mode::NewAndChanged, none, same, n, true);
        row("changed: older, empty central", Mode::NewAndChanged, earlier, none, n, false);
        row("changed: older, S", Mode::NewAndChanged, earlier, same, s, false);
        row("changed: older, NULL", Mode::NewAndChanged, earlier, same, none, false);
        // AllExceptCustomised ignores the dates, since even a later local object is replaced. It
        // treats a NULL flag as not customised and keeps only 'S'.
        row("except customised: later, N", Mode::AllExceptCustomised, later, same, n, true);
        row("except customised: NULL", Mode::AllExceptCustomised, later, same, none, true);
        row("except customised: S", Mode::AllExceptCustomised, earlier, same, s, false);
        // AllWithoutException replaces even a customised, newer local object whose central date is
        // null.
        row("without exception: S", Mode::AllWithoutException, later, none, s, true);
    }
}

void TestCentralDownload::modeTable()
{
    QFETCH(bool, isTable);
    QFETCH(Mode, mode);
    QFETCH(QVariant, localDate);
    QFETCH(QVariant, centralDate);
    QFETCH(QVariant, customised);
    QFETCH(bool, replaced);
    PAIR(p);
    // The same code exists on both sides. Central details are 10 and 20, local details 10 and 30,
    // so a replacement shows as "central: 10,20".
    const QString code = QStringLiteral("OBJ_TESTE");
    if (isTable) {
        addTable(*p->central, code, QStringLiteral("central"), centralDate, QStringLiteral("N"), {10, 20});
        addTable(*p->local, code, QStringLiteral("local"), localDate, customised, {10, 30});
    } else {
        addForm(*p->central, code, QStringLiteral("central"), centralDate, QStringLiteral("N"), {10, 20});
        addForm(*p->local, code, QStringLiteral("local"), localDate, customised, {10, 30});
        // Only the local form gets a FUNCOES row; the last check expects it to survive whether or
        // not the form was replaced.
        p->local->execute(QStringLiteral("INSERT INTO FUNCOES (FORMULARIO, ORDEM, DESCRICAO) VALUES (:F, 10, 'função')"),
                          {{QStringLiteral("F"), code}});
    }

    CentralDownload download(*p->central, *p->local);
    // The empty string is the selection argument; it is not used by these non-Selected modes.
    const CentralDownload::Result result = isTable ? download.runTables(mode, CentralDownload::TablePage::Tables, QString())
                                                   : download.runObjects(mode, DesignerPage::Forms, QString());
    QCOMPARE(objectOf(*p->local, isTable, code), replaced ? QStringLiteral("central: 10,20") : QStringLiteral("local: 10,30"));
    const QString line = (isTable ? QStringLiteral("Tabela:") : QStringLiteral("Formulário:")) + code;
    // The result line is the kind label joined to the code with no space, and it must appear
    // exactly when the object was replaced.
    QCOMPARE(result.lines.contains(line), replaced);
    // Every mode in this table must ask to show the list, whereas `selectedObject` expects false
    // for Selected.
    QVERIFY(result.showList);
    if (!isTable)
        QCOMPARE(p->local->selectValue(QStringLiteral("SELECT COUNT(*) FROM FUNCOES WHERE FORMULARIO = :F"),
                                       {{QStringLiteral("F"), code}})
                     .toInt(),
                 1);
}

void TestCentralDownload::newObjectsTwiceAndLocalOnlyObjects()
{
    PAIR(p);
    addForm(*p->central, QStringLiteral("NOVO"), QStringLiteral("central"), kDay, QStringLiteral("N"), {10});
    // CRM tab 7 exists only centrally and tab 5 only locally.
    p->central->execute(QStringLiteral("INSERT INTO CRM_PARAMS (ORDEM, TITULO) VALUES (7, 'Aba central')"));
    p->local->execute(QStringLiteral("INSERT INTO CRM_PARAMS (ORDEM, TITULO) VALUES (5, 'Aba local')"));
    addForm(*p->local, QStringLiteral("SO_LOCAL"), QStringLiteral("local"), kDay, QStringLiteral("N"), {10});
    // A VISOES row for NOVO with no local header; after the New run, only the central view 10 may
    // remain.
    p->local->execute(QStringLiteral("INSERT INTO VISOES (FORMULARIO, ORDEM, TABELA) VALUES ('NOVO', 90, 'X')"));

    QList<std::pair<int, int>> steps;
    // The progress callback records each (position, maximum) pair it receives.
    CentralDownload download(*p->central, *p->local, [&steps](int position, int maximum) { steps << std::pair(position, maximum); });
    const CentralDownload::Result first = download.runObjects(Mode::New, DesignerPage::Forms, QString());
    QVERIFY(first.lines.contains(QStringLiteral("Formulário:NOVO")));
    QVERIFY(first.lines.contains(QStringLiteral("CRM:7")));
    // A missing object's stray details are replaced with it.
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("NOVO")), QStringLiteral("central: 10"));
    // Progress must start at 0 and end at the maximum, with one call per step; for example, a
    // maximum of 4 needs the 5 calls 0 to 4.
    QCOMPARE(steps.first().first, 0);
    QCOMPARE(steps.last().first, steps.last().second);
    QCOMPARE(steps.size(), steps.last().second + 1);

    // A second New run finds nothing missing, so it reports no lines but still asks to show the
    // list.
    const CentralDownload::Result second = download.runObjects(Mode::New, DesignerPage::Forms, QString());
    QCOMPARE(second.lines, QStringList());
    QVERIFY(second.showList);
    // NewAndChanged must leave the local-only form and the local-only CRM tab 5 untouched.
    download.runObjects(Mode::NewAndChanged, DesignerPage::Forms, QString());
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("SO_LOCAL")), QStringLiteral("local: 10"));
    QCOMPARE(p->local->selectValue(QStringLiteral("SELECT TITULO FROM CRM_PARAMS WHERE ORDEM = 5")).toString(),
             QStringLiteral("Aba local"));

    // "Sem Excessão" removes a local-only object whole; CRM tabs stay.
    download.runObjects(Mode::AllWithoutException, DesignerPage::Forms, QString());
    // "-: " shows that both the header and the views of SO_LOCAL are gone; the next check covers
    // CAMPOS_VISOES as well.
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("SO_LOCAL")), QStringLiteral("-: "));
    QCOMPARE(p->local->selectValue(QStringLiteral("SELECT COUNT(*) FROM CAMPOS_VISOES WHERE FORMULARIO = 'SO_LOCAL'")).toInt(), 0);
    // Both CRM tabs 5 and 7 must still exist after the full run.
    QCOMPARE(p->local->selectValue(QStringLiteral("SELECT COUNT(*) FROM CRM_PARAMS WHERE ORDEM IN (5, 7)")).toInt(), 2);
}

void TestCentralDownload::selectedObject()
{
    PAIR(p);
    addForm(*p->central, QStringLiteral("ESCOLHIDO"), QStringLiteral("central"), kDay, QStringLiteral("N"), {10, 20});
    addForm(*p->central, QStringLiteral("OUTRO"), QStringLiteral("central"), kDay, QStringLiteral("N"), {10});
    // Local ESCOLHIDO carries the same date but is customised 'S'.
    addForm(*p->local, QStringLiteral("ESCOLHIDO"), QStringLiteral("local"), kDay, QStringLiteral("S"), {30});
    addForm(*p->local, QStringLiteral("SO_LOCAL"), QStringLiteral("local"), kDay, QStringLiteral("N"), {30});
    addTable(*p->central, QStringLiteral("TAB_A"), QStringLiteral("central"), kDay, QStringLiteral("N"), {10});
    // This SQL text exists only centrally; it is expected only from the tables-page run below.
    p->central->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('ROTINA_NOVA', 'SELECT 1')"));

    CentralDownload download(*p->central, *p->local);
    // Even a customised object is replaced when selected; no other kind moves.
    CentralDownload::Result r = download.runObjects(Mode::Selected, DesignerPage::Forms, QStringLiteral("ESCOLHIDO"));
    QCOMPARE(r.lines, QStringList{QStringLiteral("Formulário:ESCOLHIDO")});
    // A Selected run does not ask to show the list.
    QVERIFY(!r.showList);
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("ESCOLHIDO")), QStringLiteral("central: 10,20"));
    // OUTRO exists only centrally, yet it is not copied by a Selected run on another object.
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("OUTRO")), QStringLiteral("-: "));

    r = download.runObjects(Mode::Selected, DesignerPage::Forms, QStringLiteral("SO_LOCAL"));
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("SO_LOCAL")), QStringLiteral("local: 30"));
    // The notice names the object and says the local copy was kept; the text must match exactly.
    QCOMPARE(r.notices, QStringList{QStringLiteral("O Objeto SO_LOCAL Não Existe no Dicionário Central: o Objeto Local Foi Mantido...")});
    // On the Dashboards page, an unknown code yields no lines.
    QCOMPARE(download.runObjects(Mode::Selected, DesignerPage::Dashboards, QStringLiteral("X")).lines, QStringList());

    // On the tables page the selected table comes with every missing named text.
    r = download.runTables(Mode::Selected, CentralDownload::TablePage::Tables, QStringLiteral("TAB_A"));
    // The selected table's line comes first, followed by each missing SQL text's line.
    QCOMPARE(r.lines, (QStringList{QStringLiteral("Tabela:TAB_A"), QStringLiteral("Rotina:ROTINA_NOVA")}));
    QCOMPARE(p->local->selectValue(QStringLiteral("SELECT INSTRUCOES FROM INSTRUCOES_SQL WHERE SQL = 'ROTINA_NOVA'")).toString(),
             QStringLiteral("SELECT 1"));
}

void TestCentralDownload::refusesAnUnknownCentralColumn()
{
    PAIR(p);
    addForm(*p->central, QStringLiteral("NOVO"), QStringLiteral("central"), kDay, QStringLiteral("N"), {10});
    addForm(*p->local, QStringLiteral("VELHO"), QStringLiteral("local"), kDay, QStringLiteral("N"), {10});
    // The column is added only to the central CAMPOS_VISOES, with a text type taken from the
    // central dialect, so the local table has no matching column to receive it.
    p->central->execute(QStringLiteral("ALTER TABLE CAMPOS_VISOES ADD COLUMN COR %1")
                            .arg(p->central->dialect().columnType(ColumnType::Text, 10)));
    CentralDownload download(*p->central, *p->local);
    // A UserError naming the column is expected before anything changes: VELHO must stay local and
    // NOVO must stay absent.
    try {
        download.runObjects(Mode::AllWithoutException, DesignerPage::Forms, QString());
        QFAIL("the download copied into a table without the column");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("A Coluna COR da Tabela CAMPOS_VISOES")), qPrintable(e.message()));
    }
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("VELHO")), QStringLiteral("local: 10"));
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("NOVO")), QStringLiteral("-: "));
}

void TestCentralDownload::refusesANewerCentralSchema()
{
    PAIR(p);
    addForm(*p->central, QStringLiteral("NOVO"), QStringLiteral("central"), kDay, QStringLiteral("N"), {10});
    // Moves the central schema version one step past the local one.
    p->central->execute(QStringLiteral("UPDATE VERSAO_ESQUEMA SET VERSAO = VERSAO + 1"));
    CentralDownload download(*p->central, *p->local);
    try {
        download.runObjects(Mode::New, DesignerPage::Forms, QString());
        QFAIL("the download read a newer dictionary");
    } catch (const UserError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("O Dicionário Central Está numa Versão Mais Nova")),
                 qPrintable(e.message()));
    }
    // Nothing may be copied once the newer schema is refused.
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("NOVO")), QStringLiteral("-: "));
}

// The central server stops answering in the middle of a run: what was
// replaced is whole, what was not is as it was.
void TestCentralDownload::lostCentralServerLeavesObjectsWhole()
{
    PAIR(p);
    // Three forms exist on both sides with equal dates and flag 'N'; central views are 10 and 20,
    // local views are 30.
    for (const char *form : {"F1", "F2", "F3"}) {
        addForm(*p->central, QString::fromLatin1(form), QStringLiteral("central"), kDay, QStringLiteral("N"), {10, 20});
        addForm(*p->local, QString::fromLatin1(form), QStringLiteral("local"), kDay, QStringLiteral("N"), {30});
    }
    // The central side's views of F2 cannot be read: the copy of F2 fails
    // after its local rows were deleted.
    p->central->setStatementObserver([](const QString &sql, const SqlParams &params) {
        // The observer is invoked for each central statement. It throws only for a SELECT on
        // VISOES whose KEY parameter is F2.
        if (sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("FROM VISOES"))
            && params.value(QStringLiteral("KEY")).toString() == QLatin1String("F2"))
            throw DatabaseError(DbErrorKind::ConnectionFailed, QStringLiteral("Conexão perdida"));
    });
    CentralDownload download(*p->central, *p->local);
    try {
        // AllWithoutException would replace all three forms; the error must propagate out of the
        // run unchanged.
        download.runObjects(Mode::AllWithoutException, DesignerPage::Forms, QString());
        QFAIL("the download went on without its server");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("Conexão perdida"));
    }
    // F1 must be whole from central, while F2 must be back to its local rows despite their earlier
    // deletion, and F3 untouched.
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("F1")), QStringLiteral("central: 10,20"));
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("F2")), QStringLiteral("local: 30"));
    QCOMPARE(objectOf(*p->local, false, QStringLiteral("F3")), QStringLiteral("local: 30"));
    // No local transaction may be left open after the exception.
    QVERIFY(!p->local->inTransaction());
}

// A QCoreApplication is enough here, since no widgets are created.
QTEST_GUILESS_MAIN(TestCentralDownload)
#include "tst_centraldownload.moc"
