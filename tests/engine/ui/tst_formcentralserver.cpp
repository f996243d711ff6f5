// A field rule of the order window that runs on the central server, with
// that server out of reach: the user is asked whether to try again, every
// new try opens a new session with the central server, and giving up
// cancels the record being typed (a validation then says why, a routine
// closes the window). The central server is a second
// installation of the same backend, made unreachable (its folder moved
// away, or its PostgreSQL database closed to connections with its sessions
// ended) and then back.

#include "FormWindowEnv.h"
#include "SampleBusiness.h"

#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "common/Decimal.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "engine/ui/TFExecute.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

const QString kRetryQuestion = QStringLiteral("Não Foi Possível Acessar o Servidor Central, Tentar Novamente ?");

// The order window's session, with a central server of the same backend
// that blocks client 2 and gives client 1 a credit limit.
struct Env : FormWindowEnv
{
    std::unique_ptr<TestInstallation> central;
    QString centralFolder;
    QString centralDatabase;

    Env(std::unique_ptr<TestInstallation> installation, const QString &rule, const QString &sql)
        : FormWindowEnv(std::move(installation))
    {
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        session.dados->execute(
            QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                           "NAVEGACAO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        for (TableDef t : SampleBusiness::tables()) {
            if (t.tabela != QLatin1String("PEDIDOS"))
                continue;
            for (FieldDef &f : t.fields) {
                if (f.campo != QLatin1String("CLIENTE"))
                    continue;
                if (rule == QLatin1String("VALIDACAO"))
                    f.sqlValidacao = sql;
                else
                    f.sqlRotina = sql;
            }
            DictionaryRows::writeTable(*session.dicionario, t);
        }
        central = TestInstallation::create(inst->backend());
        Connection &c = central->data();
        c.execute(QStringLiteral("CREATE TABLE BLOQUEIOS (CLIENTE INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO BLOQUEIOS (CLIENTE) VALUES (2)"));
        c.execute(QStringLiteral("CREATE TABLE LIMITES (CLIENTE INTEGER, LIMITE NUMERIC(15,2))"));
        c.execute(QStringLiteral("INSERT INTO LIMITES (CLIENTE, LIMITE) VALUES (1, 77.5)"));
        session.dadosRemoto = central->openData();
        centralFolder = central->server().folder();
        centralDatabase = central->server().database();
    }

    ~Env() { session.executionLog.flush(); }

    // Out of reach: no new session can be opened, and the ones open end.
    void makeUnreachable()
    {
        if (central->backend() == Backend::Sqlite) {
            QVERIFY(QDir().rename(centralFolder, centralFolder + QStringLiteral(".fora")));
            return;
        }
        auto admin = TestInstallation::openPostgresAdmin();
        admin->execute(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(centralDatabase));
        const QString sessions = QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                "WHERE datname = :D");
        admin->selectValue(sessions, {{QStringLiteral("D"), centralDatabase}});
        QTRY_COMPARE(admin->selectValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = :D"),
                                        {{QStringLiteral("D"), centralDatabase}})
                         .toInt(),
                     0);
    }

    void makeReachable()
    {
        if (central->backend() == Backend::Sqlite) {
            if (QDir(centralFolder + QStringLiteral(".fora")).exists())
                QVERIFY(QDir().rename(centralFolder + QStringLiteral(".fora"), centralFolder));
            return;
        }
        TestInstallation::openPostgresAdmin()->execute(
            QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(centralDatabase));
    }
};

void click(TFExecute &w, const char *button)
{
    QToolButton *b = w.toolButton(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types `client` into the order's client editor and leaves it.
void typeClient(TFExecute &w, const QString &client)
{
    auto *edit = qobject_cast<QLineEdit *>(w.control(QStringLiteral("EDT10_CLIENTE")));
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, client);
    QTest::keyClick(edit, Qt::Key_Tab);
}

} // namespace

class TestFormCentralServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void unreachableCentralServer_data();
    void unreachableCentralServer();
};

void TestFormCentralServer::unreachableCentralServer_data()
{
    QTest::addColumn<QString>("rule"); // VALIDACAO or ROTINA, on the order's client
    // The window reached the central server once before it went away
    // (a database closed under its session: PostgreSQL only).
    QTest::addColumn<bool>("reachedBefore");
    // Answered OK once the server is back; else Cancel while it is away.
    QTest::addColumn<bool>("retry");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<bool>("windowCloses");
    // The new order is still being typed afterwards (the window stays).
    QTest::addColumn<bool>("inserting");
    // The order's total afterwards; empty: not looked at.
    QTest::addColumn<QString>("total");

    const QString validation = QStringLiteral("VALIDACAO");
    const QString routine = QStringLiteral("ROTINA");
    const QStringList blocked{QStringLiteral("Cliente Bloqueado no Central...")};
    QTest::newRow("validação: de volta, tenta de novo")
        << validation << false << true << "2" << blocked << false << true << QString();
    const QStringList tryLater{QStringLiteral("Tente Mais Tarde quando a Internet Estiver Funcionando...")};
    QTest::newRow("validação: nunca alcançado, desiste")
        << validation << false << false << "1" << tryLater << false << false << QString();
    QTest::newRow("validação: caiu, desiste") << validation << true << false << "2" << tryLater << false << false
                                              << QString();
    QTest::newRow("validação: caiu, de volta, tenta de novo")
        << validation << true << true << "2" << blocked << false << true << QString();
    QTest::newRow("rotina: de volta, tenta de novo")
        << routine << false << true << "1" << QStringList() << false << true << QStringLiteral("77.5");
    QTest::newRow("rotina: nunca alcançado, desiste")
        << routine << false << false << "1" << QStringList() << true << false << QString();
    QTest::newRow("rotina: caiu, desiste")
        << routine << true << false << "1" << QStringList() << true << false << QString();
}

void TestFormCentralServer::unreachableCentralServer()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, rule);
    QFETCH(bool, reachedBefore);
    QFETCH(bool, retry);
    QFETCH(QString, client);
    QFETCH(QStringList, reported);
    QFETCH(bool, windowCloses);
    QFETCH(bool, inserting);
    QFETCH(QString, total);
    if (reachedBefore && backend == QLatin1String("sqlite"))
        QSKIP("an open embedded file stays readable wherever its folder goes");
    TEST_INSTALLATION(inst);
    const bool validating = rule == QLatin1String("VALIDACAO");
    Env env(std::move(inst), rule,
            validating ? QStringLiteral("--SERVIDOR_REMOTO\nSELECT 'Cliente Bloqueado no Central...' FROM BLOQUEIOS "
                                        "WHERE CLIENTE = :CLIENTE")
                       : QStringLiteral("--SERVIDOR_REMOTO\nSELECT LIMITE AS TOTAL FROM LIMITES WHERE CLIENTE = :CLIENTE"));
    auto reachable = qScopeGuard([&env] { env.makeReachable(); });
    auto w = env.open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    FormSession &form = w->session();
    Dataset &master = form.model().masterDataSet();

    click(*w, "SpeedButton1");
    QCOMPARE(form.mode(), QLatin1Char('I'));
    if (reachedBefore) {
        // A client the rule lets through, on the central server.
        typeClient(*w, validating ? QStringLiteral("1") : QStringLiteral("2"));
        QCOMPARE(env.reported, QStringList());
    }
    env.makeUnreachable();

    QStringList asked;
    QTimer::singleShot(0, [&] {
        TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
        QTRY_VERIFY(dialog.isVisible());
        asked << dialog.Label1->text();
        if (retry)
            env.makeReachable();
        QTest::mouseClick(retry ? dialog.btnSim : dialog.btnNao, Qt::LeftButton);
    });
    typeClient(*w, client);

    QCOMPARE(asked, QStringList{kRetryQuestion});
    QCOMPARE(env.reported, reported);
    if (windowCloses) {
        // Its records went with it: the operation was discarded unasked.
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(!form.operationPending());
    } else {
        // Given up or not, the window stays with its operation open.
        QTRY_COMPARE(master.state() == DatasetState::Insert, inserting);
        QVERIFY(w->isVisible());
        QVERIFY(form.operationPending());
        QCOMPARE(form.mode(), QLatin1Char('I'));
    }
    if (!total.isEmpty())
        QCOMPARE(Decimal::fromVariant(master.fieldByName(QStringLiteral("TOTAL")).value()),
                 Decimal::parsePlain(total));
    // Nothing of the order reached the table.
    QCOMPARE(env.inst->openData()->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")).toInt(), 2);
}

QTEST_MAIN(TestFormCentralServer)
#include "tst_formcentralserver.moc"
