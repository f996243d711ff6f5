// The fiscal robot's client against a stand-in robot on a loopback port:
// the request it makes, the robot each company's commands go to, the order
// kept while a robot is down, the re-posts of a cut connection, the answer
// file of each session, and the key kept out of every message.

#include "TestInstallation.h"
#include "TestRobotServer.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/outbox/Outbox.h"
#include "common/outbox/OutboxDelivery.h"
#include "engine/records/FinalSave.h"
#include "engine/records/NfeRobotCall.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestNfeRobotCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows: Qt runs every test slot once per backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void commandsReachTheirRobotInOrder();
    void eachCompanyItsRobot();
    void aRobotDownKeepsTheCommands();
    void aCutConnectionIsPostedAgainTwice();
    void badAddresses_data();
    void badAddresses();
};

namespace {

const QString kKey = QStringLiteral("K7x9Q2z");

// Per-test fixture; lines gathers every message that the client or the delivery reports, so tests
// can search them for kKey.
struct Env
{
    std::unique_ptr<TestInstallation> inst;
    // Bound to inst->data() in the constructor, which works only because inst is declared, and so
    // initialised, before this reference.
    Connection &data;
    // Holds the answer folders and the robot servers' folders; removed with the fixture.
    QTemporaryDir dir;
    QStringList lines;

    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation)), data(inst->data()) {}

    void robotAt(const QString &address, int port)
    {
        // Cleared first so that PARAMETROS has exactly one row and the robot address is never
        // ambiguous.
        data.execute(QStringLiteral("DELETE FROM PARAMETROS"));
        data.execute(QStringLiteral("INSERT INTO PARAMETROS (NFE_IP, NFE_PORTA) VALUES (:IP, :PORTA)"),
                     {{QStringLiteral("IP"), address}, {QStringLiteral("PORTA"), port}});
    }

    // Commands saved for `company`, committed together.
    QStringList queue(const QStringList &commands, const QString &company = QString())
    {
        // Returned ids let a test restrict a pass to exactly these entries.
        QStringList ids;
        // One transaction, so every command of the call commits together or none does.
        Transaction t(data);
        for (const QString &c : commands)
            ids << Outbox::write(data, {FinalSave::kRobotKind, company, {1, 2, QStringLiteral("10")}, NfeRobotCall::content(c)});
        t.commit();
        return ids;
    }

    std::shared_ptr<NfeRobotCall> client(const QString &address, int port, const QString &session = QStringLiteral("1"))
    {
        NfeRobotCall::Settings s;
        s.secureKey = kKey;
        // Each session gets its own subfolder, so answer(session) reads only that session's last
        // reply.
        s.answerFolder = dir.filePath(session);
        // Short pause keeps retry tests quick; aRobotDownKeepsTheCommands builds its own Settings
        // to get the installation's timing.
        s.attemptPauseMs = 50;
        auto c = std::make_shared<NfeRobotCall>(address, port, s);
        c->message = [this](const QString &line) { lines << line; };
        return c;
    }

    QList<OutboxDelivery::Attempt> pass(const std::shared_ptr<NfeRobotCall> &robot, const QStringList &only = {})
    {
        // A fresh delivery per pass, owned by "teste", with only the robot kind registered.
        OutboxDelivery delivery(QStringLiteral("teste"));
        delivery.registerSender(FinalSave::kRobotKind, robot);
        delivery.message = [this](const QString &line) { lines << line; };
        // With an empty only list every pending entry is considered; the first pass of
        // commandsReachTheirRobotInOrder sends all three this way.
        return delivery.pass(data, only);
    }

    QStringList states()
    {
        // Ordered by ENVIO so positions match the order in which queue wrote the commands.
        const RowSet rows = data.select(QStringLiteral("SELECT SITUACAO FROM FILA_ENVIOS ORDER BY ENVIO"));
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << rows.value(i, 0).toString();
        return list;
    }

    QByteArray answer(const QString &session = QStringLiteral("1"))
    {
        QFile f(dir.filePath(session + QStringLiteral("/ultimo_retorno.xml")));
        // A missing file yields an empty array, which fails any comparison with an expected
        // answer.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const QString kSent = QStringLiteral("ENVIADO");
const QString kPending = QStringLiteral("PENDENTE");

} // namespace

void TestNfeRobotCall::commandsReachTheirRobotInOrder()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TestRobotServer robot(env.dir.filePath(QStringLiteral("robo")));
    env.robotAt(QStringLiteral("127.0.0.1"), robot.port());
    // The second command carries non-ASCII text, & and =, to prove it reaches the robot unchanged.
    env.queue({QStringLiteral("C1"), QStringLiteral("C2 ção&x=1"), QStringLiteral("C3")});

    auto client = env.client(QStringLiteral("127.0.0.1"), robot.port());
    env.pass(client);
    QCOMPARE(robot.commands(), (QStringList{"C1", "C2 ção&x=1", "C3"}));
    // The first recorded request, as the test server captured it: path, form fields and headers.
    const QJsonObject first = robot.requests().value(0);
    QCOMPARE(first.value(QStringLiteral("path")).toString(), QStringLiteral("/TEST"));
    QCOMPARE(first.value(QStringLiteral("fields")).toObject().value(QStringLiteral("FUNCAO")).toString(),
             QStringLiteral("NFE"));
    QCOMPARE(first.value(QStringLiteral("headers")).toObject().value(QStringLiteral("RobotSecureKey")).toString(), kKey);
    // The address in PARAMETROS is the client's: one connection for all.
    QCOMPARE(robot.connections(), 1);
    QCOMPARE(env.states(), (QStringList{kSent, kSent, kSent}));
    // Each reply overwrites the file, so after C1..C3 it holds only C3's answer.
    QCOMPARE(env.answer(), QByteArray("<retorno><registro>C3</registro></retorno>\r\n"));

    // Answered: never sent again.
    env.pass(client);
    QCOMPARE(robot.commands().size(), 3);

    // Another session's answer goes to its own folder.
    env.queue({QStringLiteral("C4")});
    env.pass(env.client(QStringLiteral("127.0.0.1"), robot.port(), QStringLiteral("2")));
    QCOMPARE(env.answer(QStringLiteral("2")), QByteArray("<retorno><registro>C4</registro></retorno>\r\n"));
    // Session 2's reply went to its own folder; session 1's file still holds C3.
    QCOMPARE(env.answer(), QByteArray("<retorno><registro>C3</registro></retorno>\r\n"));
    for (const QString &line : std::as_const(env.lines))
        QVERIFY(!line.contains(kKey));
}

// Company 7 has its own robot row; company 8's row has an empty address, so it and the
// company-less command fall back to PARAMETROS.
void TestNfeRobotCall::eachCompanyItsRobot()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TestRobotServer general(env.dir.filePath(QStringLiteral("geral")));
    TestRobotServer own(env.dir.filePath(QStringLiteral("propria")));
    env.robotAt(QStringLiteral("127.0.0.1"), general.port());
    env.data.execute(QStringLiteral("INSERT INTO EMPRESAS_USUARIAS (EMPRESA_USUARIA, NFE_IP, NFE_PORTA) VALUES "
                                    "(7, '127.0.0.1', :P)"),
                     {{QStringLiteral("P"), own.port()}});
    env.data.execute(QStringLiteral("INSERT INTO EMPRESAS_USUARIAS (EMPRESA_USUARIA, NFE_IP, NFE_PORTA) VALUES "
                                    "(8, '', 9)"));
    env.queue({QStringLiteral("E7")}, QStringLiteral("7"));
    env.queue({QStringLiteral("E8")}, QStringLiteral("8"));
    env.queue({QStringLiteral("SEM")});
    // Empty address and port 0: the client must take the robot from each command's company or from
    // PARAMETROS.
    env.pass(env.client(QString(), 0));
    QCOMPARE(own.commands(), QStringList{QStringLiteral("E7")});
    QCOMPARE(general.commands(), (QStringList{QStringLiteral("E8"), QStringLiteral("SEM")}));
}

void TestNfeRobotCall::aRobotDownKeepsTheCommands()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TestRobotServer robot(env.dir.filePath(QStringLiteral("robo")));
    // Port kept before stop so the client targets the same, now closed, port.
    const int port = robot.port();
    env.robotAt(QStringLiteral("127.0.0.1"), port);
    robot.stop();

    // Five attempts one second apart, as the installation runs it.
    NfeRobotCall::Settings real;
    real.secureKey = kKey;
    // Default Settings without answerFolder or pause, as the installation runs it.
    auto client = std::make_shared<NfeRobotCall>(QStringLiteral("127.0.0.1"), port, real);
    const QStringList first = env.queue({QStringLiteral("A1"), QStringLiteral("A2")});
    QElapsedTimer clock;
    clock.start();
    const auto attempts = env.pass(client, first);
    // Five attempts one second apart leave four pauses, so at least 4000 ms; 9000 ms bounds slack
    // for connection failures.
    QVERIFY2(clock.elapsed() >= 4000 && clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    // The second waits behind the first: one attempt only.
    QCOMPARE(attempts.size(), 1);
    QCOMPARE(NfeRobotCall::failureMessage(attempts),
             QStringLiteral("Não Foi Possível Conectar no Servidor de NF-e no Endereço 127.0.0.1 Porta:%1\r\n"
                            "Verifique se o Robô de NF-e Está Ativo\r\n"
                            "e se Seu Computador Está Acessando a Rede Local\r\n"
                            "O Registro Foi Gravado e os Comandos Serão Reenviados Automaticamente.")
                 .arg(port));
    // The user-facing failure text must not leak the secure key.
    QVERIFY(!NfeRobotCall::failureMessage(attempts).contains(kKey));
    QCOMPARE(env.states(), (QStringList{kPending, kPending}));

    // Back up: the next save's command goes after the pending ones.
    robot.start();
    // Only B1 is named, yet A1 and A2 still reach the robot first, in their order.
    const QStringList next = env.queue({QStringLiteral("B1")});
    env.pass(env.client(QStringLiteral("127.0.0.1"), port), next);
    QCOMPARE(robot.commands(), (QStringList{"A1", "A2", "B1"}));
    QCOMPARE(env.states(), (QStringList{kSent, kSent, kSent}));
    // An unrestricted pass afterwards sends nothing again.
    env.pass(env.client(QStringLiteral("127.0.0.1"), port));
    QCOMPARE(robot.commands().size(), 3);
    // Stored errors from the failed attempts must not hold the key either.
    const RowSet errors = env.data.select(QStringLiteral("SELECT ULTIMO_ERRO FROM FILA_ENVIOS"));
    for (qsizetype i = 0; i < errors.rowCount(); ++i)
        QVERIFY(!errors.value(i, 0).toString().contains(kKey));
}

void TestNfeRobotCall::aCutConnectionIsPostedAgainTwice()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TestRobotServer robot(env.dir.filePath(QStringLiteral("robo")));
    env.robotAt(QStringLiteral("127.0.0.1"), robot.port());
    // More cuts are queued than the client will use, so every post this pass is cut.
    robot.cutNext(5);
    const QStringList ids = env.queue({QStringLiteral("X1")});
    auto client = env.client(QStringLiteral("127.0.0.1"), robot.port());
    const auto attempts = env.pass(client, ids);
    // One post plus two re-posts: three arrivals, then the entry is left for retry.
    QCOMPARE(robot.commands(), (QStringList{"X1", "X1", "X1"}));
    QCOMPARE(attempts.value(0).result.outcome, OutboxResult::Outcome::Retry);
    QCOMPARE(env.states(), QStringList{kPending});

    // Cuts stop; the next pass posts once more, a fourth arrival, and the entry is marked sent.
    robot.cutNext(0);
    env.pass(client, ids);
    QCOMPARE(robot.commands().size(), 4);
    QCOMPARE(env.states(), QStringList{kSent});
}

void TestNfeRobotCall::badAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    // A value with spaces, a semicolon and a slash, to check it is quoted back verbatim rather
    // than used.
    QTest::newRow("malformed") << QStringLiteral("robo;rm -rf /");
}

void TestNfeRobotCall::badAddresses()
{
    QFETCH(QString, address);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.robotAt(address, 222);
    const QStringList ids = env.queue({QStringLiteral("Z1")});
    const auto attempts = env.pass(env.client(address, 222), ids);
    // The message starts with the address as stored, even when empty, followed by the port.
    QVERIFY(NfeRobotCall::failureMessage(attempts).startsWith(
        QStringLiteral("Não Foi Possível Conectar no Servidor de NF-e no Endereço ") + address + QStringLiteral(" Porta:222")));
    // A command that cannot be delivered stays pending instead of being dropped.
    QCOMPARE(env.states(), QStringList{kPending});
}

// Test entry point with no GUI application.
QTEST_GUILESS_MAIN(TestNfeRobotCall)
#include "tst_nferobotcall.moc"
