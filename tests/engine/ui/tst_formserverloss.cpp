// The order window losing its PostgreSQL server in the middle of a new
// order: the transaction went with the server, and so does the window's
// operation, so the next insert is not refused as if the lost one were
// still open. While the server is away the next insert or edit says it
// cannot be reached; once it is back the insert goes on with the client
// still shown, and the order is saved.
//
// The server is the test command's second cluster, which this program alone
// stops and starts (it holds the cluster's lock in CTest).

#include "FormWindowEnv.h"

#include "dialogs/SharedDialogs.h"
#include "common/session/SessionState.h"
#include "engine/ui/TFExecute.h"

#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

// What the user reads when the server is away: no new session could be
// opened, or the one in use was found gone.
bool saysServerIsAway(const QString &message)
{
    return message.startsWith(QStringLiteral("Não Foi Possível Conectar ao Servidor PostgreSQL"))
           || message.startsWith(QStringLiteral("A Conexão com o Servidor de Banco de Dados Foi Perdida"));
}

// Stops or starts the test command's restartable cluster.
bool controlServer(const char *action)
{
    return QProcess::execute(qEnvironmentVariable("TALVENOR_TEST_PG_CTL"), {QString::fromLatin1(action)}) == 0;
}

void click(TFExecute &w, const char *button)
{
    QToolButton *b = w.toolButton(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

class TestFormServerLoss : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup() { ErrorReporter::setHandler({}); }
    void newOrderAcrossARestart();
};

void TestFormServerLoss::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("TALVENOR_TEST_PG_CTL")) {
        if (qEnvironmentVariableIsSet("TALVENOR_REQUIRE_PG"))
            QFAIL("TALVENOR_REQUIRE_PG is set but TALVENOR_TEST_PG_CTL is not");
        QSKIP("no restartable PostgreSQL cluster");
    }
    // Every installation of this program lives on the cluster it restarts.
    qputenv("TALVENOR_TEST_PG", qgetenv("TALVENOR_TEST_PG_RESTARTABLE"));
}

void TestFormServerLoss::newOrderAcrossARestart()
{
    FormWindowEnv env(TestInstallation::create(Backend::Postgres));
    bool stopped = false;
    // The cluster is up again whatever the test finds, before the
    // installation drops its database.
    auto running = qScopeGuard([&stopped] {
        if (stopped)
            controlServer("start");
    });
    SessionState &session = env.session;
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    session.dados->execute(
        QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                       "NAVEGACAO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
    auto w = env.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FormSession &form = w->session();
    Dataset &master = form.model().masterDataSet();
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    QVERIFY(client);

    click(*w, "SpeedButton1");
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);
    QCOMPARE(env.reported, QStringList());

    QVERIFY(controlServer("stop"));
    stopped = true;
    click(*w, "SpeedButton3");
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(saysServerIsAway(env.reported.first()), qPrintable(env.reported.first()));
    // The lost operation is over; what was typed is still shown.
    QVERIFY(!form.operationPending());
    QCOMPARE(form.mode(), QLatin1Char('N'));
    QCOMPARE(client->text(), QStringLiteral("2"));

    // Still away: a new insert or edit says so, and opens nothing.
    for (const char *button : {"SpeedButton1", "SpeedButton8"}) {
        env.reported.clear();
        click(*w, button);
        QCOMPARE(env.reported.size(), 1);
        QVERIFY2(saysServerIsAway(env.reported.first()), qPrintable(button + (": " + env.reported.first())));
        QVERIFY(!form.operationPending());
    }

    QVERIFY(controlServer("start"));
    stopped = false;
    env.reported.clear();
    click(*w, "SpeedButton1");
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(form.mode(), QLatin1Char('I'));
    QVERIFY(form.operationPending());
    QCOMPARE(client->text(), QStringLiteral("2"));
    click(*w, "SpeedButton3");
    QCOMPARE(env.reported, QStringList());
    QVERIFY(!form.operationPending());
    QCOMPARE(master.state(), DatasetState::Browse);

    // Read back on a connection of its own: the two sample orders and this one.
    const RowSet orders =
        env.inst->openData()->select(QStringLiteral("SELECT CLIENTE FROM PEDIDOS ORDER BY PEDIDO"));
    QCOMPARE(orders.rowCount(), 3);
    QCOMPARE(orders.value(2, 0).toInt(), 2);
    QVERIFY(w->close());
}

QTEST_MAIN(TestFormServerLoss)
#include "tst_formserverloss.moc"
