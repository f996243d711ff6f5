// Reading on while the next block is already on its way: a server may
// produce the block a scrolling dataset reads next before it is asked for,
// and no other work on the connection may tell the difference. Statements,
// transactions, savepoints and other datasets on the same connection see
// the rows as they are when they run; a block that fails, fails where it is
// read, and costs the transaction nothing until then.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"

#include <QElapsedTimer>
#include <QTest>

using namespace DatasetFixture;

namespace {

const int kClients = 300;

void addAllClients(Connection &c)
{
    createTables(c);
    addClients(c, kClients);
}

// The key and name of every row the dataset holds, "12=Cliente 12".
QStringList rowsOf(Dataset &ds)
{
    QStringList rows;
    for (int i = 0; i < ds.rowCount(); ++i)
        rows << ds.valueAt(i, 0).toString() + QLatin1Char('=') + ds.valueAt(i, 1).toString();
    return rows;
}

QStringList readToTheEnd(Dataset &ds)
{
    while (ds.fetchMore() > 0) {
    }
    return rowsOf(ds);
}

// Clients first..last as addClients() wrote them, with `changes` applied
// ("100=Novo" renames, "100=" removes).
QStringList expectedRows(int first, int last, const QStringList &changes = {})
{
    QStringList rows;
    for (int i = first; i <= last; ++i) {
        QString row = QStringLiteral("%1=Cliente %1").arg(i);
        for (const QString &change : changes) {
            if (change.section(QLatin1Char('='), 0, 0).toInt() == i)
                row = change.section(QLatin1Char('='), 1).isEmpty() ? QString() : change;
        }
        if (!row.isEmpty())
            rows << row;
    }
    return rows;
}

// The server reads a view in key order and stops at each block's end, as it
// does on a table too large to sort whole, so that a row that fails or
// waits is reached only by the block that holds it.
void readInKeyOrder(Connection &c, const QString &backend)
{
    if (backend == QLatin1String("postgres")) {
        c.execute(QStringLiteral("SET enable_seqscan = off"));
        c.execute(QStringLiteral("SET enable_bitmapscan = off"));
    }
}

// The clients through a view whose VALOR is `valor`.
std::unique_ptr<Dataset> clientsThrough(Connection &c, const QString &view, const QString &valor)
{
    c.execute(QStringLiteral("CREATE VIEW %1 AS SELECT CLIENTE, NOME, %2 AS VALOR FROM CLIENTES").arg(view, valor));
    auto ds = std::make_unique<Dataset>(c, view);
    ds->addField({QStringLiteral("CLIENTE"), FieldKind::Identity});
    ds->addField({QStringLiteral("NOME"), FieldKind::String, 60});
    ds->addField({QStringLiteral("VALOR"), FieldKind::Number});
    return ds;
}

// The rows of a test that reads outside a transaction and in one.
void transactionRows()
{
    QTest::addColumn<bool>("transaction");
    QTest::newRow("outside a transaction") << false;
    QTest::newRow("in a transaction") << true;
}

// The clients through a view (PostgreSQL's) in which client 130 takes
// `seconds` to read, opened and with its second block read: the block after
// that one holds client 130 and is still being made on the server.
std::unique_ptr<Dataset> slowClientsReadingAhead(Connection &c, int seconds, bool transaction)
{
    // Not volatile, or the server would read the whole view before sorting it.
    c.execute(QStringLiteral("CREATE FUNCTION ESPERA(S INTEGER) RETURNS INTEGER LANGUAGE plpgsql STABLE "
                             "AS 'BEGIN PERFORM pg_sleep(S); RETURN 0; END'"));
    auto slow = clientsThrough(c, QStringLiteral("CLIENTES_LENTOS"),
                               QStringLiteral("ESPERA(CASE WHEN CLIENTE = 130 THEN %1 ELSE 0 END)").arg(seconds));
    readInKeyOrder(c, QStringLiteral("postgres"));
    if (transaction)
        c.begin();
    slow->open();
    slow->fetchMore();
    return slow;
}

// What the server shows of the session `pid` (`column` of
// pg_stat_activity: "query", the last statement it began; "wait_event"),
// asked from another session.
QString activityOf(Connection &other, qint64 pid, const QString &column)
{
    return other
        .selectValue(QStringLiteral("SELECT %1 FROM pg_stat_activity WHERE pid = :PID").arg(column),
                     {{QStringLiteral("PID"), pid}})
        .toString();
}

void addProduct(Connection &c)
{
    c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Gravado')"));
}

QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return QStringLiteral("<sem erro>");
}

} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void statementsBetweenBlocks_data();
    void statementsBetweenBlocks();
    void twoDatasetsOnOneConnection_data();
    void twoDatasetsOnOneConnection();
    void closedWhileABlockIsAhead_data();
    void closedWhileABlockIsAhead();
    void aFailingBlockFailsWhereItIsRead_data();
    void aFailingBlockFailsWhereItIsRead();
    void serverLostWhileABlockIsAhead_data();
    void serverLostWhileABlockIsAhead();
    void aSlowBlockNobodyWantsIsCancelled_data();
    void aSlowBlockNobodyWantsIsCancelled();
};

void TestReadAhead::statementsBetweenBlocks_data()
{
    // What runs on the connection after the dataset has read its second
    // block (the one after it is then on its way, rows 51 to 150), as
    // statements separated by ';'; the transaction, when there is one, is
    // begun before the dataset opens. "begin", "commit", "rollback",
    // "savepoint", "undo" (rollback to that savepoint and release it),
    // "rename" (client 100 to "Novo"), "remove" (client 100), "add" (client
    // 301), "count" (counts the clients, which must be all of them).
    QTest::addColumn<bool>("transaction");
    QTest::addColumn<QString>("between");
    // The rows read on to the end, as changes to expectedRows().
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("last");

    QTest::newRow("a read") << false << "count" << QStringList() << kClients;
    QTest::newRow("a rename") << false << "rename" << QStringList{"100=Novo"} << kClients;
    QTest::newRow("a removal") << false << "remove" << QStringList{"100="} << kClients;
    QTest::newRow("an addition") << false << "add" << QStringList() << kClients + 1;
    QTest::newRow("in a transaction, a rename") << true << "rename" << QStringList{"100=Novo"} << kClients;
    QTest::newRow("in a transaction, a read and a removal")
        << true << "count;remove" << QStringList{"100="} << kClients;
    QTest::newRow("a transaction begun and rolled back") << false << "begin;rename;rollback" << QStringList()
                                                         << kClients;
    QTest::newRow("a transaction begun") << false << "begin" << QStringList() << kClients;
    QTest::newRow("a transaction begun, a rename") << false << "begin;rename" << QStringList{"100=Novo"}
                                                   << kClients;
    QTest::newRow("in a transaction, a commit, a removal")
        << true << "commit;remove" << QStringList{"100="} << kClients;
    QTest::newRow("in a transaction, a rename undone to a savepoint")
        << true << "savepoint;rename;undo" << QStringList() << kClients;
    QTest::newRow("in a transaction, a savepoint, a removal") << true << "savepoint;remove" << QStringList{"100="}
                                                              << kClients;
}

void TestReadAhead::statementsBetweenBlocks()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(bool, transaction);
    QFETCH(QString, between);
    QFETCH(QStringList, changes);
    QFETCH(int, last);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    addAllClients(c);
    if (transaction)
        c.begin();
    auto ds = clients(c);
    ds->open();
    QCOMPARE(ds->fetchMore(), 25);
    if (backend == QLatin1String("postgres") && transaction) {
        // The next block is on its way, guarded in the transaction.
        auto other = inst->openData();
        QTRY_COMPARE(activityOf(*other, c.serverProcessId(), QStringLiteral("query")),
                     QStringLiteral("RELEASE SAVEPOINT TALVENOR_AHEAD"));
    }
    const SqlParams client100{{QStringLiteral("ID"), 100}};
    for (const QString &step : between.split(QLatin1Char(';'))) {
        if (step == QLatin1String("begin"))
            c.begin();
        else if (step == QLatin1String("commit"))
            c.commit();
        else if (step == QLatin1String("rollback"))
            c.rollback();
        else if (step == QLatin1String("savepoint"))
            c.savepoint(QStringLiteral("ANTES"));
        else if (step == QLatin1String("undo")) {
            c.rollbackToSavepoint(QStringLiteral("ANTES"));
            c.releaseSavepoint(QStringLiteral("ANTES"));
        } else if (step == QLatin1String("rename"))
            c.execute(QStringLiteral("UPDATE CLIENTES SET NOME = 'Novo' WHERE CLIENTE = :ID"), client100);
        else if (step == QLatin1String("remove"))
            c.execute(QStringLiteral("DELETE FROM CLIENTES WHERE CLIENTE = :ID"), client100);
        else if (step == QLatin1String("add"))
            addClients(c, 1);
        else if (step == QLatin1String("count"))
            QCOMPARE(count(c, QStringLiteral("CLIENTES")), qint64(kClients));
        else
            QFAIL(qPrintable(step));
    }
    QStringList expected = expectedRows(1, last, changes);
    if (last > kClients)
        expected.last() = QStringLiteral("%1=Cliente 1").arg(last);
    QCOMPARE(readToTheEnd(*ds), expected);
    // The connection is as sound as before: the transaction ends as asked,
    // and what it wrote reads back.
    if (c.inTransaction())
        c.commit();
    QVERIFY(!c.inTransaction());
    auto again = clients(c);
    again->open();
    QCOMPARE(readToTheEnd(*again), expected);
}

void TestReadAhead::twoDatasetsOnOneConnection_data()
{
    transactionRows();
}

void TestReadAhead::twoDatasetsOnOneConnection()
{
    QFETCH(bool, transaction);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    addAllClients(c);
    if (transaction)
        c.begin();
    // Two grids on one window's connection, scrolled in turns: each one's
    // reads come between the other's blocks.
    auto all = clients(c);
    auto upper = clients(c);
    upper->setFilter(Filter().where(QStringLiteral("CLIENTE"), Filter::Op::Greater, 140));
    all->open();
    upper->open();
    bool more = true;
    while (more) {
        more = all->fetchMore() > 0;
        more = upper->fetchMore() > 0 || more;
    }
    QCOMPARE(rowsOf(*all), expectedRows(1, kClients));
    QCOMPARE(rowsOf(*upper), expectedRows(141, kClients));
    QCOMPARE(c.inTransaction(), transaction);
    if (transaction)
        c.commit();
    QCOMPARE(count(c, QStringLiteral("CLIENTES")), qint64(kClients));
}

void TestReadAhead::closedWhileABlockIsAhead_data()
{
    QTest::addColumn<bool>("transaction");
    // Also the connection goes, with the block still on its way.
    QTest::addColumn<bool>("dropConnection");
    QTest::newRow("closed") << false << false;
    QTest::newRow("closed in a transaction") << true << false;
    QTest::newRow("closed with its connection") << false << true;
    QTest::newRow("closed with its connection, in a transaction") << true << true;
}

void TestReadAhead::closedWhileABlockIsAhead()
{
    QFETCH(bool, transaction);
    QFETCH(bool, dropConnection);
    TEST_INSTALLATION(inst);
    addAllClients(inst->data());
    std::unique_ptr<Connection> c = inst->openData();
    if (transaction)
        c->begin();
    auto ds = clients(*c);
    ds->open();
    QCOMPARE(ds->fetchMore(), 25);
    ds->close();
    ds.reset();
    if (dropConnection) {
        c.reset();
        c = inst->openData();
    } else {
        QCOMPARE(c->inTransaction(), transaction);
        QCOMPARE(count(*c, QStringLiteral("CLIENTES")), qint64(kClients));
        c->execute(QStringLiteral("DELETE FROM CLIENTES WHERE CLIENTE = 1"));
        if (transaction)
            c->commit();
    }
    QVERIFY(!c->inTransaction());
    auto again = clients(*c);
    again->open();
    QCOMPARE(readToTheEnd(*again), expectedRows(dropConnection ? 1 : 2, kClients));
}

void TestReadAhead::aFailingBlockFailsWhereItIsRead_data()
{
    transactionRows();
}

void TestReadAhead::aFailingBlockFailsWhereItIsRead()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(bool, transaction);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    addAllClients(c);
    // Client 130 on cannot be read: the absolute value of the smallest
    // 64-bit integer overflows on both servers.
    auto failing = clientsThrough(
        c, QStringLiteral("CLIENTES_FALHOS"),
        QStringLiteral("abs(CASE WHEN CLIENTE >= 130 THEN -9223372036854775807 - 1 ELSE CLIENTE END)"));
    Dataset &ds = *failing;
    readInKeyOrder(c, backend);
    if (transaction)
        c.begin();
    ds.open();
    // Rows 26 to 50 read well; the block after them (51 to 150) fails, and
    // nothing says so yet.
    QCOMPARE(ds.fetchMore(), 25);
    QCOMPARE(ds.rowCount(), 50);
    addProduct(c);
    QCOMPARE(c.inTransaction(), transaction);
    if (transaction)
        c.commit();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT DESCRICAO FROM PRODUTOS")).toString(), QStringLiteral("Gravado"));
    // The failure comes where the rows are read.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ds.fetchMore());
    QCOMPARE(ds.rowCount(), 50);
    QCOMPARE(ds.valueAt(49, 0).toLongLong(), 50);
}

void TestReadAhead::serverLostWhileABlockIsAhead_data()
{
    QTest::addColumn<bool>("transaction");
    QTest::addColumn<bool>("endWithCommit");
    QTest::newRow("outside a transaction") << false << false;
    QTest::newRow("in a transaction, ended by commit") << true << true;
    QTest::newRow("in a transaction, ended by rollback") << true << false;
}

void TestReadAhead::serverLostWhileABlockIsAhead()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("postgres"))
        QSKIP("an embedded installation has no server to lose");
    QFETCH(bool, transaction);
    QFETCH(bool, endWithCommit);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    addAllClients(c);
    auto slow = slowClientsReadingAhead(c, 30, transaction);
    QCOMPARE(slow->rowCount(), 50);
    const qint64 pid = c.serverProcessId();
    auto other = inst->openData();
    QTRY_COMPARE(activityOf(*other, pid, QStringLiteral("wait_event")), QStringLiteral("PgSleep"));
    QVERIFY(other->selectValue(QStringLiteral("SELECT pg_terminate_backend(CAST(:PID AS INTEGER))"),
                               {{QStringLiteral("PID"), pid}})
                .toBool());

    const auto write = [&c] { addProduct(c); };
    if (transaction) {
        // The transaction went with the session: nothing more runs in it,
        // its commit fails and its rollback is quiet.
        const QString gone = QStringLiteral("A Transação em Andamento Foi Desfeita Porque a Conexão com o Servidor de "
                                            "Banco de Dados Foi Perdida...");
        QCOMPARE(failureOf(write), gone);
        QVERIFY(c.inTransaction());
        if (endWithCommit)
            QCOMPARE(failureOf([&c] { c.commit(); }), gone);
        else
            c.rollback();
        QVERIFY(!c.inTransaction());
    }
    // Outside a transaction nothing was lost: the next statement runs on a
    // new session.
    write();
    QCOMPARE(count(c, QStringLiteral("PRODUTOS")), qint64(1));
    QVERIFY(c.serverProcessId() != pid);
}

void TestReadAhead::aSlowBlockNobodyWantsIsCancelled_data()
{
    transactionRows();
}

void TestReadAhead::aSlowBlockNobodyWantsIsCancelled()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("postgres"))
        QSKIP("SQLite reads nothing ahead");
    QFETCH(bool, transaction);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    addAllClients(c);
    auto slow = slowClientsReadingAhead(c, 300, transaction);
    QCOMPARE(slow->rowCount(), 50);
    const qint64 pid = c.serverProcessId();
    auto other = inst->openData();
    QTRY_COMPARE(activityOf(*other, pid, QStringLiteral("wait_event")), QStringLiteral("PgSleep"));
    // The statement that comes instead does not wait five minutes for
    // rows nobody asked for, and the transaction is as it was.
    QElapsedTimer waited;
    waited.start();
    addProduct(c);
    QVERIFY2(waited.elapsed() < 60000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(activityOf(*other, pid, QStringLiteral("wait_event")) != QLatin1String("PgSleep"));
    QCOMPARE(c.inTransaction(), transaction);
    if (transaction)
        c.commit();
    QCOMPARE(count(c, QStringLiteral("PRODUTOS")), qint64(1));
    QCOMPARE(c.serverProcessId(), pid);
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
