// A save cut short by the machine: a child process saves orders of five
// items one after another and is killed (SIGKILL) at random moments; after
// each restart every order is whole, with its five items, or absent, and
// every order the child reported saved is there.
//
// The same program is the child: started with "--saver ROOT SERVER COUNT"
// it saves COUNT orders through the form engine, printing each saved key.

#include "OrderEntry.h"
#include "RecordsFixture.h"

#include "common/Errors.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <signal.h>

class TestSaveReliability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void killedSavesLeaveWholeOrders();
};

namespace {

// Each order has items with quantities 1 to 5, so a whole order sums to 15.
constexpr int kItems = 5;


// The child saves the same order count times, with client 2 and five P1 lines. It prints each
// returned key and flushes, so a key the parent reads was saved before any kill.
int runSaver(const QString &root, const QString &server, int count)
{
    auto inst = TestInstallation::openExisting(root, server);
    SessionState session;
    session.settings = inst->settings();
    session.dados = inst->openData();
    session.dicionario = inst->openDictionary();
    OrderEntry::logInAsAdmin(session);
    OrderEntry entry(session);
    const QVariantMap header{{QStringLiteral("CLIENTE"), 2}, {QStringLiteral("TOTAL"), kItems}};
    std::vector<OrderEntry::Item> lines;
    for (int j = 1; j <= kItems; ++j)
        lines.push_back({QStringLiteral("P1"), j, 1});
    for (int i = 0; i < count; ++i) {
        std::printf("%s\n", qPrintable(entry.saveOrder(header, lines)));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

void TestSaveReliability::killedSavesLeaveWholeOrders()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
    // The seed is logged so that a failing run can be repeated with the same wait times.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);

    QStringList reported;
    int kills = 0;
    // Five rounds of 200 saves are killed after a random wait. The sixth saves 10 orders and must
    // finish with exit code 0.
    for (int round = 0; round < 6; ++round) {
        const bool last = round == 5;
        QProcess saver;
        saver.setProgram(QCoreApplication::applicationFilePath());
        saver.setArguments({QStringLiteral("--saver"), env.inst->root(), env.inst->serverText(),
                            QString::number(last ? 10 : 200)});
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start();
        QVERIFY(saver.waitForStarted());
        if (last) {
            QVERIFY(saver.waitForFinished(120000));
            QCOMPARE(saver.exitCode(), 0);
        } else {
            // Killed some way into its saves: after its first one, before its last.
            QVERIFY(saver.waitForReadyRead(60000));
            QTest::qWait(int(random.bounded(10, 400)));
            // A child that already finished all its saves must have exited with code 0.
            if (saver.state() == QProcess::Running) {
                ::kill(pid_t(saver.processId()), SIGKILL);
                ++kills;
                QVERIFY(saver.waitForFinished(30000));
            } else {
                QCOMPARE(saver.exitCode(), 0);
            }
        }
        // Keys come from killed children too, and every one of them must be present at the end.
        for (const QByteArray &line : saver.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                reported << QString::fromLatin1(line.trimmed());
        }
    }
    qInfo("%d children killed, %lld saves reported", kills, qlonglong(reported.size()));
    // Without at least one kill the test shows nothing about interrupted saves.
    QVERIFY(kills > 0);

    std::unique_ptr<Connection> reader = env.inst->openData();
    // Orders above 2 leave out the fixture's two. Each is returned with its item count and
    // quantity sum.
    const RowSet orders = reader->select(QStringLiteral(
        "SELECT P.PEDIDO, (SELECT COUNT(*) FROM PEDIDOS_ITENS I WHERE I.PEDIDO = P.PEDIDO) AS ITENS, "
        "(SELECT SUM(QUANTIDADE) FROM PEDIDOS_ITENS I WHERE I.PEDIDO = P.PEDIDO) AS QUANTIDADE "
        "FROM PEDIDOS P WHERE P.PEDIDO > 2 ORDER BY P.PEDIDO"));
    QStringList present;
    for (qsizetype i = 0; i < orders.rowCount(); ++i) {
        const QString key = QString::number(wholeOf(orders.value(i, 0)));
        present << key;
        QCOMPARE(wholeOf(orders.value(i, 1)), kItems);
        QCOMPARE(wholeOf(orders.value(i, 2)), 15);
    }
    for (const QString &key : std::as_const(reported))
        QVERIFY2(present.contains(key), qPrintable(key));
    // At least the last round's 10 orders exist.
    QVERIFY(present.size() >= 10);
    // The total item count equals five times the number of orders, so no item outlives its order.
    QCOMPARE(wholeOf(reader->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS"))),
             qint64(present.size()) * kItems);
}

int main(int argc, char **argv)
{
    // Started with exactly "--saver ROOT SERVER COUNT", the program runs as the child and not as
    // the test.
    if (argc == 5 && qstrcmp(argv[1], "--saver") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return runSaver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
        } catch (const std::exception &e) {
            // The forwarded error channel passes this to the parent's stderr. Exit code 1 fails
            // the last round's check.
            std::fprintf(stderr, "saver: %s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestSaveReliability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savereliability.moc"
