// What a commit promises once it returns: a form window's session (whose
// saves write the change log) commits with the data file's full durability
// on every file it writes, the change log's included; only the sessions
// that append the execution log's rows commit without waiting for the disk.

#include "TestInstallation.h"

#include "common/db/NamedDatabases.h"
#include "common/log/ExecutionLogWriter.h"

#include <QTest>

namespace {

// The durability a session's commits have on `database` (SQLite: the
// synchronous level, 2 is FULL and 1 NORMAL; PostgreSQL: the session's
// synchronous_commit).
QString durabilityOf(Connection &c, const QString &database)
{
    if (c.backend() == Backend::Sqlite)
        return c.selectValue(QStringLiteral("PRAGMA %1.synchronous").arg(c.schemaOf(database))).toString();
    return c.selectValue(QStringLiteral("SELECT current_setting('synchronous_commit')")).toString();
}

// PostgreSQL's durability as its administrator set it, which a session
// keeps unless it sets its own.
QString serverDurability(Connection &c)
{
    return c.selectValue(QStringLiteral("SELECT reset_val FROM pg_settings WHERE name = 'synchronous_commit'"))
        .toString();
}

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void commitsAreDurableButTheExecutionLogs();
};

void TestDurability::commitsAreDurableButTheExecutionLogs()
{
    QFETCH_GLOBAL(QString, backend);
    TEST_INSTALLATION(inst);
    const bool sqlite = backend != QLatin1String("postgres");
    Connection &window = inst->data();
    const std::unique_ptr<Connection> clone = window.clone();
    const std::unique_ptr<Connection> logWriter = Connection::open(ExecutionLogWriter::paramsFor(window.params()));
    const QString durable = sqlite ? QStringLiteral("2") : serverDurability(window);
    const QString fast = sqlite ? QStringLiteral("1") : QStringLiteral("off");
    for (Connection *c : {&window, clone.get()}) {
        QCOMPARE(durabilityOf(*c, window.params().database), durable);
        QCOMPARE(durabilityOf(*c, NamedDatabases::kLogData), durable);
    }
    QCOMPARE(durabilityOf(*logWriter, NamedDatabases::kLogData), fast);
}

QTEST_GUILESS_MAIN(TestDurability)
#include "tst_durability.moc"
