// The lock monitor on a real server: a second session holding a row lock
// blocks a third; the monitor sees the pair, keeps one history row for it
// however often it looks, and ends the blocker when asked. On the embedded
// database there is nothing to monitor. "Criar Indice" joins plain
// identifiers only.

#include "RowLockScenario.h"
#include "TestInstallation.h"

#include "app/diagnostics/LockMonitor.h"
#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/session/SessionState.h"

#include <QTest>

// Every slot runs once per backend row that initTestCase_data adds.
class TestLockMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void availableOnTheServerOnly();
    void blockingSeenRecordedAndEnded();
    void indexNames_data();
    void indexNames();
};

namespace {

// Copies the installation's settings, server name and both database names into the session that
// LockMonitor::connect reads.
void setUpSession(SessionState &session, TestInstallation &inst)
{
    session.settings = inst.settings();
    session.serverName = inst.server().text();
    session.dataDatabase = inst.environment().dataDatabase;
    session.dictionaryDatabase = inst.environment().dictionaryDatabase;
    session.options.setEdit(1, QStringLiteral("ADMIN"));
}

// A snapshot of the lock history tables: the row count, the first row's TEMPO and the count of
// recorded objects.
struct History
{
    int rows = 0;
    double minutes = 0;
    int tables = 0;
};

History historyOf(Connection &c)
{
    History h;
    const RowSet rows = c.select(QStringLiteral("SELECT TEMPO FROM LOG_LOCKS"));
    h.rows = int(rows.rowCount());
    // When there are no history rows, minutes stays 0.
    if (h.rows > 0)
        h.minutes = Decimal::fromVariant(rows.value(0, 0))->toDouble();
    h.tables = c.selectValue(QStringLiteral("SELECT COUNT(*) FROM LOG_LOCKS_OBJETOS")).toInt();
    return h;
}

} // namespace

void TestLockMonitor::availableOnTheServerOnly()
{
    TEST_INSTALLATION(inst);
    QCOMPARE(LockMonitor::isAvailable(inst->data()), inst->backend() == Backend::Postgres);
}

void TestLockMonitor::blockingSeenRecordedAndEnded()
{
    TEST_INSTALLATION(inst);
    // The embedded backend skips the rest of this test. Only availableOnTheServerOnly covers it.
    if (inst->backend() != Backend::Postgres)
        QSKIP("the embedded database has no sessions to monitor");
    SessionState session;
    setUpSession(session, *inst);
    // Tried in order; the test server takes any.
    session.settings.lockMonitorPasswords = {QStringLiteral("primeira"), QStringLiteral("segunda")};
    auto connection = LockMonitor::connect(session);
    QVERIFY(connection);
    LockMonitor monitor(*connection);

    // Nothing blocked: no pair and no history.
    QVERIFY(monitor.refresh().isEmpty());
    QCOMPARE(historyOf(*connection).rows, 0);

    // The scenario leaves the holder session owning a row lock, with the waiter's update blocked
    // on it.
    RowLockScenario lock(*inst);
    const qint64 holderId = lock.holderId;
    const qint64 waiterId = lock.waiterId;

    // Allows up to 10 s for exactly one blocking pair to show up.
    QTRY_COMPARE_WITH_TIMEOUT(int(monitor.currentPairs().size()), 1, 10000);
    const LockPair pair = monitor.currentPairs().first();
    QCOMPARE(pair.blockedId, waiterId);
    QCOMPARE(pair.blockingId, holderId);
    // The waiter's statement sets V to 2, and the holder's sets V to 1.
    QVERIFY2(pair.blockedQuery.contains(QStringLiteral("SET V = 2")), qPrintable(pair.blockedQuery));
    QVERIFY2(pair.blockingQuery.contains(QStringLiteral("SET V = 1")), qPrintable(pair.blockingQuery));
    QVERIFY2(pair.blockedStation.contains(QStringLiteral("KOLMARI-DB 3")), qPrintable(pair.blockedStation));
    QVERIFY2(pair.blockingStation.contains(QStringLiteral("KOLMARI-DB 2")), qPrintable(pair.blockingStation));

    // Three looks at the same blocking: one history row, waiting longer
    // each time, its table written once.
    double last = -1;
    // Three looks, 1.3 s apart. Each must update the same history row with a larger TEMPO.
    // Starting `last` at -1 lets a first value of 0 pass.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(int(monitor.refresh().size()), 1);
        const History h = historyOf(*connection);
        QCOMPARE(h.rows, 1);
        QVERIFY2(h.minutes > last, qPrintable(QString::number(h.minutes)));
        last = h.minutes;
        QCOMPARE(h.tables, 1);
        // The pause makes the recorded waiting time grow between looks.
        QTest::qWait(1300);
    }
    // In the history row, SPID_A is the waiter and SPID_B the holder.
    const RowSet row = monitor.history();
    QCOMPARE(row.value(0, QStringLiteral("SPID_A")).toLongLong(), waiterId);
    QCOMPARE(row.value(0, QStringLiteral("SPID_B")).toLongLong(), holderId);
    // Tables are looked up by the row's DATA_HORA and the waiter's id. There must be exactly one:
    // TRAVA, qualified by the data schema and compared in upper case.
    const RowSet tables = monitor.historyTables(row.value(0, QStringLiteral("DATA_HORA")).toDateTime(), waiterId);
    QCOMPARE(int(tables.rowCount()), 1);
    QCOMPARE(tables.value(0, 0).toString().toUpper(), inst->data().schemaOf(inst->environment().dataDatabase).toUpper()
                                                           + QStringLiteral(".TRAVA"));

    // Ending the blocker lets the blocked statement through.
    monitor.killBlocker(pair.blockingId);
    lock.waitForWaiter();
    QCOMPARE(lock.waiterError, QString());
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT V FROM TRAVA WHERE ID = 1")).toInt(), 2);
    QVERIFY(monitor.refresh().isEmpty());
    // After the blocking ends, the history keeps its single row.
    QCOMPARE(historyOf(*connection).rows, 1);

    // Its own server's index.
    QVERIFY(monitor.createIndex(QStringLiteral("trava"), QStringLiteral("v, id")));
    QCOMPARE(connection
                 ->selectValue(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_trava_99'"))
                 .toString()
                 .toUpper()
                 .contains(QStringLiteral("(V, ID)")),
             true);
    // Blank fields make createIndex return false.
    QVERIFY(!monitor.createIndex(QStringLiteral("TRAVA"), QStringLiteral("  ")));
}

void TestLockMonitor::indexNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("sqlite"); // empty: nothing to do; "!": refused
    QTest::addColumn<QString>("postgres");

    const QString refused = QStringLiteral("!");
    // SQLite puts the schema on the index name, while Postgres puts it on the table.
    QTest::newRow("one field") << QStringLiteral("T") << QStringLiteral("A")
                               << QStringLiteral("CREATE INDEX IF NOT EXISTS DADOS.IX_T_99 ON T (A)")
                               << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_T_99 ON DADOS.T (A)");
    QTest::newRow("two fields") << QStringLiteral("T") << QStringLiteral("A,B")
                                << QStringLiteral("CREATE INDEX IF NOT EXISTS DADOS.IX_T_99 ON T (A, B)")
                                << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_T_99 ON DADOS.T (A, B)");
    // Blanks around names are trimmed and names are upper-cased.
    QTest::newRow("spaces and case") << QStringLiteral(" clientes ") << QStringLiteral(" nome , cidade ")
                                     << QStringLiteral("CREATE INDEX IF NOT EXISTS DADOS.IX_CLIENTES_99 ON CLIENTES "
                                                       "(NOME, CIDADE)")
                                     << QStringLiteral("CREATE INDEX IF NOT EXISTS IX_CLIENTES_99 ON DADOS.CLIENTES "
                                                       "(NOME, CIDADE)");
    QTest::newRow("no table") << QString() << QStringLiteral("A") << QString() << QString();
    QTest::newRow("no fields") << QStringLiteral("T") << QStringLiteral("   ") << QString() << QString();
    // Every row from here on holds something other than plain identifiers, and both backends must
    // refuse it.
    QTest::newRow("statement in the table") << QStringLiteral("x;drop") << QStringLiteral("A") << refused << refused;
    QTest::newRow("blank in the table") << QStringLiteral("a b") << QStringLiteral("A") << refused << refused;
    QTest::newRow("quote in the table") << QStringLiteral("T'") << QStringLiteral("A") << refused << refused;
    QTest::newRow("quoted table") << QStringLiteral("\"T\"") << QStringLiteral("A") << refused << refused;
    QTest::newRow("qualified table") << QStringLiteral("S.T") << QStringLiteral("A") << refused << refused;
    QTest::newRow("statement in a field") << QStringLiteral("T") << QStringLiteral("A); DROP TABLE T; --") << refused
                                          << refused;
    QTest::newRow("blank in a field") << QStringLiteral("T") << QStringLiteral("a b") << refused << refused;
    QTest::newRow("empty field") << QStringLiteral("T") << QStringLiteral("A,,B") << refused << refused;
    QTest::newRow("quote in a field") << QStringLiteral("T") << QStringLiteral("A,'B'") << refused << refused;
    // IX_ + 59 letters + _99 would be cut by the server.
    QTest::newRow("index name too long") << QString(59, QLatin1Char('T')) << QStringLiteral("A") << refused << refused;
}

void TestLockMonitor::indexNames()
{
    QFETCH(QString, table);
    QFETCH(QString, fields);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QFETCH_GLOBAL(QString, backend);
    const bool onPostgres = backend == QLatin1String("postgres");
    // The expected statement comes from the column for the current global backend row.
    const QString expected = onPostgres ? postgres : sqlite;
    const SqlDialect &dialect = SqlDialect::forBackend(onPostgres ? Backend::Postgres : Backend::Sqlite);
    try {
        // Refusal comes as a thrown UserError. An empty result means there is nothing to do.
        const QString sql = LockMonitor::indexStatement(dialect, QStringLiteral("DADOS"), table, fields);
        // Without an exception, the text must match exactly. For a "!" row this comparison fails,
        // so a refused input that does not throw is caught here.
        QCOMPARE(sql, expected);
    } catch (const UserError &e) {
        // A UserError only passes on rows marked "!". Anywhere else it fails and shows the error's
        // message.
        QVERIFY2(expected == QLatin1String("!"), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestLockMonitor)
#include "tst_lockmonitor.moc"
