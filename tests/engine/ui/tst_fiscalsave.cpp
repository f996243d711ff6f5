// A fiscal record saved in the real order window, end to end: its final save
// returns an XML file (and, the window printing "DANFE", its first column as
// robot commands); after the commit the file is in the fiscal folder, the
// command has reached the stand-in robot and the robot's answer is in the
// session's own folder. With the robot down the record is saved, the user
// is told, and the command goes once the robot is back.

#include "FormWindowEnv.h"
#include "TestRobotServer.h"

#include "common/Decimal.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"
#include "engine/records/NfeRobotCall.h"
#include "engine/records/SaveSenders.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

class TestFiscalSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void savedFiscalRecordReachesFileAndRobot();
};

namespace {

void click(QWidget *window, const char *button)
{
    auto *b = window->findChild<QToolButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

qint64 wholeOf(const QVariant &value)
{
    return Decimal::fromVariant(value).value_or(Decimal()).toInt64();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestFiscalSave::savedFiscalRecordReachesFileAndRobot()
{
    TEST_INSTALLATION(inst);
    FormWindowEnv env(std::move(inst));
    SessionState &s = env.session;
    s.user.load(s.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    s.dados->execute(QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = 1 AND FORMULARIO = 'PEDIDOS'"));
    s.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                    "EXCLUSAO, NAVEGACAO, CANCELAMENTO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S')"));
    s.installRoot = env.inst->root();
    s.sessionId = QStringLiteral("4600012345");
    s.settings.robotSecureKey = QStringLiteral("K7x9Q2z");
    TestRobotServer robot(QDir(env.inst->root()).filePath(QStringLiteral("robo")));
    s.dados->execute(QStringLiteral("INSERT INTO PARAMETROS (NFE_IP, NFE_PORTA) VALUES ('127.0.0.1', :P)"),
                     {{QStringLiteral("P"), robot.port()}});
    s.dicionario->execute(QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = 'DANFE' WHERE FORMULARIO = 'PEDIDOS'"));
    s.dicionario->execute(QStringLiteral(
        "UPDATE TABELAS SET SQL_GRAVACAO_FINAL = :S WHERE TABELA = 'PEDIDOS'"),
        {{QStringLiteral("S"),
          QStringLiteral("-- NFE_COMANDOS recebe a primeira coluna\r\n"
                         "CREATE TEMP TABLE NFE_XML (ARQUIVO VARCHAR(100), XML TEXT);\r\n"
                         "INSERT INTO NFE_XML (ARQUIVO, XML) SELECT 'C:\\QMZ\\NFE\\NF' || PEDIDO || '.xml', "
                         "'<nfe><pedido>' || PEDIDO || '</pedido></nfe>' FROM PEDIDOS WHERE PEDIDO = :PEDIDO")}});
    s.outbox = std::make_unique<OutboxDrainer>(*s.dados, s.dataApplicationName());
    SaveSenders::registerWith(s, QStringLiteral("ADMIN"));
    s.outbox->start();

    auto w = env.open();
    click(w.get(), "SpeedButton1");
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    click(w.get(), "SpeedButton3");
    QCOMPARE(env.reported, QStringList{});
    QCOMPARE(readAll(QDir(s.installRoot).filePath(QStringLiteral("NFE/NF3.xml"))),
             QByteArray("<nfe><pedido>3</pedido></nfe>"));
    QCOMPARE(robot.commands(), QStringList{QStringLiteral("C:\\QMZ\\NFE\\NF3.xml")});
    const QString answers = QDir(UserFiles::folder(s.installRoot, QStringLiteral("ADMIN"))).filePath(s.sessionId);
    QCOMPARE(readAll(answers + QStringLiteral("/ultimo_retorno.xml")),
             QByteArray("<retorno><registro>C:\\QMZ\\NFE\\NF3.xml</registro></retorno>\r\n"));


    // The robot down: the record is saved and the user told; the command
    // goes when the robot is back.
    robot.stop();
    click(w.get(), "SpeedButton8");
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    click(w.get(), "SpeedButton3");
    QCOMPARE(env.reported.size(), 1);
    QVERIFY(env.reported.value(0).endsWith(NfeRobotCall::kUnreachableLine));
    QVERIFY(!w->session().operationPending());
    QCOMPARE(wholeOf(s.dados->selectValue(QStringLiteral("SELECT CLIENTE FROM PEDIDOS WHERE PEDIDO = 3"))), 1);
    robot.start();
    const QString pending =
        s.dados->selectValue(QStringLiteral("SELECT IDENTIFICADOR FROM FILA_ENVIOS WHERE SITUACAO = 'PENDENTE'")).toString();
    QCOMPARE(s.outbox->sendNow({pending}, 20000).size(), 1);
    QCOMPARE(robot.commands().size(), 2);
    s.outbox.reset();
}

QTEST_MAIN(TestFiscalSave)
#include "tst_fiscalsave.moc"
