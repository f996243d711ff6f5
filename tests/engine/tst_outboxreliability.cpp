// Work for outside peers survives a program killed after its commit: a
// child process saves orders that post stock for two stores, hand the
// fiscal robot a command and write an XML file, and is killed (SIGKILL)
// right after a commit, before it sends what the commit queued, or at a
// random moment while sending or saving the next order. After the last
// child one drain sends what was left: each store holds exactly the
// movements of the committed orders, once; the robot received the command
// of every committed order, first in order, and none of an order that did
// not commit; the XML files are exactly those of the committed orders.
//
// The same program is the child: "--saver ROOT SERVER COUNT" saves COUNT
// orders, printing "COMMITTED <key>" after each commit and then waiting for
// a line on its input before it sends.

#include "RecordsFixture.h"
#include "SampleIntegrations.h"
#include "TestRobotServer.h"

#include "common/Errors.h"
#include "common/outbox/OutboxDelivery.h"
#include "engine/integration/IntegrationEngine.h"
#include "engine/integration/StoreStockSender.h"
#include "engine/records/FinalSave.h"
#include "engine/records/NfeRobotCall.h"
#include "engine/records/XmlFileSender.h"
#include "OrderEntry.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <signal.h>

class TestOutboxReliability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void killedAfterTheCommitLosesNothing();
};

namespace {

// Its XML file is named after the order; the first column of NFE_XML is
// also the robot's command, the text naming NFE_COMANDOS in a comment.
const QString kFinalSave = QStringLiteral(
    "CREATE TEMP TABLE NFE_XML (ARQUIVO VARCHAR(200), XML TEXT);\r\n"
    "INSERT INTO NFE_XML (ARQUIVO, XML) VALUES ('NF' || CAST(:PEDIDO AS VARCHAR(10)) || '.xml', '<nfe/>') "
    "-- NFE_COMANDOS");

OutboxDelivery delivery(const QString &root, const QString &owner)
{
    OutboxDelivery d(owner);
    d.registerSender(IntegrationEngine::kStoreStockKind, std::make_shared<StoreStockSender>(5));
    d.registerSender(FinalSave::kXmlFileKind,
                     std::make_shared<XmlFileSender>(QDir(root).filePath(QStringLiteral("NFE")), root));
    NfeRobotCall::Settings robot;
    robot.answerFolder = QDir(root).filePath(QStringLiteral("sessao"));
    robot.attemptPauseMs = 50;
    d.registerSender(FinalSave::kRobotKind, std::make_shared<NfeRobotCall>(QString(), 0, robot));
    return d;
}

int runSaver(const QString &root, const QString &server, int count)
{
    auto inst = TestInstallation::openExisting(root, server);
    SessionState session;
    session.installRoot = root;
    session.settings = inst->settings();
    session.dados = inst->openData();
    session.dicionario = inst->openDictionary();
    OrderEntry::logInAsAdmin(session);
    OrderEntry entry(session);
    FinalSave finalSave(*entry.ops);
    finalSave.setFiscalFolder(QDir(root).filePath(QStringLiteral("NFE")));
    QStringList queued;
    SaveServices &services = entry.save->services();
    services.runIntegrations = [&] { entry.ops->runIntegrations(nullptr, nullptr); };
    services.finalSave = [&](const QString &text) { return finalSave.run(text); };
    services.rolledBack = [&] { finalSave.rolledBack(); };
    services.committed = [&](const QStringList &rows) { queued << rows; };
    services.callRobot = [&] { queued << finalSave.robotRows(); };
    OutboxDelivery send = delivery(root, QStringLiteral("filho"));
    const std::vector<OrderEntry::Item> lines{{QStringLiteral("101"), 2, 10}, {QStringLiteral("102"), 3, 10}};
    for (int i = 0; i < count; ++i) {
        queued.clear();
        const QString key = entry.saveOrder({{QStringLiteral("CLIENTE"), 1}}, lines);
        std::printf("COMMITTED %s\n", qPrintable(key));
        std::fflush(stdout);
        std::string go;
        if (!std::getline(std::cin, go))
            return 0;
        send.pass(*session.dados, queued);
    }
    return 0;
}

} // namespace

void TestOutboxReliability::killedAfterTheCommitLosesNothing()
{
    auto installation = TestInstallation::forCurrentBackend();
    if (!installation)
        QSKIP("PostgreSQL não disponível neste teste");
    struct Env : RecordsEnv, SampleIntegrations
    {
        explicit Env(std::unique_ptr<TestInstallation> i)
            : RecordsEnv(std::move(i)), SampleIntegrations(session, inst->backend())
        {
        }
    } env(std::move(installation));
    env.makeStores();
    env.integrate({1, 4, 33});
    env.tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_GRAVACAO_FINAL"), kFinalSave);
    env.session.dicionario->execute(QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = 'DANFE' WHERE FORMULARIO = 'PEDIDOS'"));
    QTemporaryDir robotDir;
    TestRobotServer robot(robotDir.path());
    env.session.dados->execute(QStringLiteral("INSERT INTO PARAMETROS (NFE_IP, NFE_PORTA) VALUES ('127.0.0.1', :P)"),
                               {{QStringLiteral("P"), robot.port()}});

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    constexpr int kChildren = 4;
    constexpr int kSaves = 3;
    int betweenCommitAndSend = 0;
    int elsewhere = 0;
    for (int child = 0; child < kChildren; ++child) {
        const bool last = child == kChildren - 1;
        // The commit after which this child dies: before its send (even
        // children) or a moment after it began (odd ones).
        const int dieAfter = last ? 0 : int(random.bounded(1, kSaves + 1));
        QProcess saver;
        saver.setProgram(QCoreApplication::applicationFilePath());
        saver.setArguments({QStringLiteral("--saver"), env.inst->root(), env.inst->serverText(), QString::number(kSaves)});
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start();
        QVERIFY(saver.waitForStarted());
        int commits = 0;
        while (saver.state() == QProcess::Running) {
            if (!saver.canReadLine() && !saver.waitForReadyRead(60000))
                break;
            while (saver.canReadLine()) {
                const QByteArray line = saver.readLine().trimmed();
                if (!line.startsWith("COMMITTED "))
                    continue;
                ++commits;
                if (commits == dieAfter && child % 2 == 0) {
                    // Committed, nothing sent yet.
                    ::kill(pid_t(saver.processId()), SIGKILL);
                    ++betweenCommitAndSend;
                    break;
                }
                saver.write("go\n");
                if (commits == dieAfter) {
                    // Somewhere in the send or the next save.
                    QTest::qWait(int(random.bounded(0, 40)));
                    if (saver.state() == QProcess::Running) {
                        ::kill(pid_t(saver.processId()), SIGKILL);
                        ++elsewhere;
                    }
                    break;
                }
            }
            if (commits == dieAfter || saver.state() != QProcess::Running)
                break;
            if (commits == kSaves)
                saver.closeWriteChannel();
        }
        QVERIFY(saver.state() == QProcess::NotRunning || saver.waitForFinished(60000));
        if (last)
            QCOMPARE(saver.exitCode(), 0);
    }
    qInfo("%d children killed between a commit and its send, %d elsewhere", betweenCommitAndSend, elsewhere);
    QVERIFY(betweenCommitAndSend > 0);

    // The killed children's claims lapse; then one drain, as at the next start.
    env.session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET RESERVADO_ATE = NULL"));
    const QString root = env.inst->root();
    const QString fiscal = QDir(root).filePath(QStringLiteral("NFE"));
    XmlFileSender::removeOrphans(*env.session.dados, fiscal, 0);
    OutboxDelivery drain = delivery(root, QStringLiteral("teste"));
    while (!drain.pass(*env.session.dados).isEmpty()) {
    }
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO NOT IN ('ENVIADO', 'SUBSTITUIDO')")),
             0);

    const RowSet orders = env.session.dados->select(QStringLiteral("SELECT PEDIDO FROM PEDIDOS WHERE PEDIDO > 2 ORDER BY PEDIDO"));
    QStringList store5, store7, commands, files;
    for (qsizetype i = 0; i < orders.rowCount(); ++i) {
        const qint64 key = wholeOf(orders.value(i, 0));
        store5 << QStringLiteral("%1:101:2").arg(key);
        store7 << QStringLiteral("%1:102:3").arg(key);
        commands << QStringLiteral("NF%1.xml").arg(key);
        files << QStringLiteral("NF%1.xml").arg(key);
    }
    QVERIFY(orders.rowCount() >= kSaves);
    files.sort();
    const auto held = [&](int store) {
        const RowSet rows = env.store(store).data().select(QStringLiteral(
            "SELECT REG_MASTER_ORIGEM, PRODUTO, SAIDA FROM ESTOQUE_MOVIMENTOS ORDER BY REG_MASTER_ORIGEM, PRODUTO"));
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << QStringLiteral("%1:%2:%3")
                        .arg(wholeOf(rows.value(i, 0)))
                        .arg(wholeOf(rows.value(i, 1)))
                        .arg(wholeOf(rows.value(i, 2)));
        return list;
    };
    QCOMPARE(held(5), store5);
    QCOMPARE(held(7), store7);

    // Sent again only where a child died before marking what the robot
    // had answered; first arrivals in the order the orders committed.
    QStringList firsts;
    for (const QString &c : robot.commands())
        if (!firsts.contains(c))
            firsts << c;
    QCOMPARE(firsts, commands);

    QCOMPARE(QDir(fiscal).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--saver") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return runSaver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
        } catch (const UserError &e) {
            std::fprintf(stderr, "saver: %s\n", qPrintable(e.message()));
            return 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "saver: %s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestOutboxReliability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outboxreliability.moc"
