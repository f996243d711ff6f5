// The global handler in the application's event dispatch, driven through
// real events, timers and MDI windows; its logs before, during and after a
// session; and the SQL trace in the debug window.

#include "TestInstallation.h"

#include "app/login/LoginService.h"
#include "app/login/PreLoginLog.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/shell/TFDebug.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/start/SessionStart.h"
#include "app/ui/start/TalvenorApplication.h"
#include "common/install/PasswordDigest.h"
#include "common/session/SessionState.h"
#include "common/log/ExecutionKeyProperty.h"
#include "common/log/SecretStatementScope.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

class TestErrorHandling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: Qt Test runs every test function below once for each row that
    // TestInstallation::addBackendRows adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void init();
    void exceptionsStopAtTheDispatch();
    void errorWhileTheErrorWindowIsOpen();
    void keyOfTheActiveWindow();
    void logsOfASession_data();
    void logsOfASession();
    void traceInTheDebugWindow();

private:
    // Messages handed to the presenter, in the order they arrived.
    QStringList mShown;
};

namespace {

// A window whose event handler fails the way a button click would.
class Failing : public QObject
{
public:
    // Called when a QEvent::User arrives; what it throws leaves event() and reaches the
    // application's dispatch. An empty std::function would throw std::bad_function_call, so each
    // test sets it before sending.
    std::function<void()> failure;

    bool event(QEvent *e) override
    {
        // Only User events call failure; any other event goes to QObject::event untouched.
        if (e->type() == QEvent::User)
            failure();
        return QObject::event(e);
    }
};

} // namespace

void TestErrorHandling::init()
{
    // init runs before every test function, so each starts with an empty record and with a
    // presenter that only appends the text instead of opening a window; this also replaces the
    // modal presenter that errorWhileTheErrorWindowIsOpen installs.
    mShown.clear();
    TalvenorApplication::instance()->errorHandler().setPresenter([this](const QString &m) { mShown << m; });
}

void TestErrorHandling::exceptionsStopAtTheDispatch()
{
    Failing target;
    target.failure = [] { throw UserError(QStringLiteral("Acesso Restrito...")); };
    QEvent click(QEvent::User);
    // The exception stops at the dispatch: the test expects sendEvent to return false and the
    // message to reach the presenter exactly once.
    QVERIFY(!QCoreApplication::sendEvent(&target, &click));
    QCOMPARE(mShown, QStringList{QStringLiteral("Acesso Restrito...")});

    // SilentAbort is handled without presenting anything, so mShown keeps its single entry.
    target.failure = [] { throw SilentAbort(); };
    QCoreApplication::sendEvent(&target, &click);
    QCOMPARE(mShown.size(), 1);

    // A timer's slot runs in the dispatch too; the loop goes on after it.
    bool after = false;
    // The 0 ms timer fires before the 5 ms one; QTRY_VERIFY spins the event loop until after is
    // true, which proves the loop survived the throw. The runtime_error's what() text is what gets
    // shown.
    QTimer::singleShot(0, [] { throw std::runtime_error("falha no timer"); });
    QTimer::singleShot(5, [&after] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(mShown.last(), QStringLiteral("falha no timer"));

    // guard runs a callable outside the event loop: it returns false after presenting a thrown
    // error and true when nothing was thrown.
    QVERIFY(!TalvenorApplication::guard([] { throw UserError(QStringLiteral("na partida")); }));
    QCOMPARE(mShown.last(), QStringLiteral("na partida"));
    QVERIFY(TalvenorApplication::guard([] {}));
}

void TestErrorHandling::errorWhileTheErrorWindowIsOpen()
{
    // The error window runs a modal loop; a timer that fails inside it must
    // not open a second window on top of the first.
    ErrorHandler &handler = TalvenorApplication::instance()->errorHandler();
    // This presenter opens its own nested loop, like a modal error window, and queues a failing
    // timer that fires inside that loop.
    handler.setPresenter([this](const QString &m) {
        mShown << m;
        QTimer::singleShot(0, [] { throw UserError(QStringLiteral("segunda")); });
        QEventLoop modal;
        // Ends the nested loop after 30 ms, so no user is needed to close it.
        QTimer::singleShot(30, &modal, &QEventLoop::quit);
        modal.exec();
    });
    Failing target;
    target.failure = [] { throw UserError(QStringLiteral("primeira")); };
    QEvent click(QEvent::User);
    QCoreApplication::sendEvent(&target, &click);
    // Only "primeira" was recorded: the "segunda" thrown while presenting did not reach the
    // presenter.
    QCOMPARE(mShown, QStringList{QStringLiteral("primeira")});
    QVERIFY(!handler.isPresenting());
}

void TestErrorHandling::keyOfTheActiveWindow()
{
    QMainWindow menu;
    auto *area = new QMdiArea(&menu);
    menu.setCentralWidget(area);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // With no sub window at all, the active key is "0".
    QCOMPARE(TalvenorApplication::activeExecutionKey(), QStringLiteral("0"));

    auto *form = new QWidget;
    // The key is set on the inner widget; activating its QMdiSubWindow is enough for
    // activeExecutionKey to report it.
    ExecutionKeyProperty::set(form, QStringLiteral("812"));
    auto *cube = new QWidget; // cube and dashboard windows carry no key
    QMdiSubWindow *formChild = area->addSubWindow(form);
    QMdiSubWindow *cubeChild = area->addSubWindow(cube);
    formChild->show();
    cubeChild->show();

    area->setActiveSubWindow(formChild);
    QCOMPARE(TalvenorApplication::activeExecutionKey(), QStringLiteral("812"));
    area->setActiveSubWindow(cubeChild);
    QCOMPARE(TalvenorApplication::activeExecutionKey(), QStringLiteral("0"));
    // The form is made active again, so the first failure below is logged with key 812.
    area->setActiveSubWindow(formChild);

    // A form's button fails: the message log gets the form's key.
    TEST_INSTALLATION(inst);
    SessionState session;
    session.dados = inst->openData();
    session.configureExecutionLog();
    ErrorHandler &handler = TalvenorApplication::instance()->errorHandler();
    // The handler writes to the session's log only while it is set; setLog(nullptr) below leaves
    // it no pointer to this local session after the function returns.
    handler.setLog(&session.executionLog);
    Failing target;
    target.failure = [] { throw UserError(QStringLiteral("Cliente Bloqueado...")); };
    QEvent click(QEvent::User);
    QCoreApplication::sendEvent(&target, &click);
    // The second failure happens with the keyless cube active, so it is logged with key 0.
    area->setActiveSubWindow(cubeChild);
    QCoreApplication::sendEvent(&target, &click);
    handler.setLog(nullptr);
    // Flushes buffered entries so the SELECT below can see both rows.
    session.executionLog.flush();
    const RowSet rows = inst->data().select(
        QStringLiteral("SELECT CHAVE, MENSAGEM FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS ORDER BY REGISTRO"));
    QCOMPARE(rows.rowCount(), 2);
    // Rows ordered by REGISTRO: first the form's failure (812), then the cube's (0).
    QCOMPARE(rows.value(0, 0).toLongLong(), 812);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Cliente Bloqueado..."));
    QCOMPARE(rows.value(1, 0).toLongLong(), 0);
}

void TestErrorHandling::logsOfASession_data()
{
    // False points the address at port 1 of the local host, where nothing answers.
    QTest::addColumn<bool>("reachable");  // the server typed answers
    QTest::addColumn<QString>("password");
    // Empty means the login succeeds and nothing is shown.
    QTest::addColumn<QString>("logged"); // in the environment's message log, else in the user's file
    QTest::newRow("wrong password") << true << "errada" << "Login ou Senha Inválida...";
    QTest::newRow("no server there") << false << "" << "Nao Foi Possivel Conectar ao Servidor de Banco de Dados...";
    QTest::newRow("logged in") << true << "Forte#2026" << "";
}

void TestErrorHandling::logsOfASession()
{
    QFETCH(bool, reachable);
    QFETCH(QString, password);
    QFETCH(QString, logged);
    TEST_INSTALLATION(inst);
    // Removes the login options that earlier rows stored, so each row starts the window from the
    // same defaults.
    QSettings().clear();
    // Gives ADMIN a digest of "Forte#2026" with the installation's salt, so that password logs in
    // and "errada" is refused.
    inst->data().execute(QStringLiteral("UPDATE USUARIOS SET SENHA = :S WHERE LOGIN = 'ADMIN'"),
                         {{QStringLiteral("S"), passwordDigest(QStringLiteral("Forte#2026"), inst->settings().passwordSalt)}});
    TalvenorApplication &app = *TalvenorApplication::instance();
    SessionStart::connectErrorHandling(app);
    // Set after connectErrorHandling, so the recording presenter is the one in effect, whatever
    // that call installs.
    app.errorHandler().setPresenter([this](const QString &m) { mShown << m; });
    // The pre-login log file under the install root for the account running the process.
    const QString userFile = PreLoginLog::filePath(inst->root(), LoginService::processAccountName());
    const auto messages = [&] {
        return inst->data()
            .selectValue(QStringLiteral("SELECT count(*) FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS"))
            .toLongLong();
    };
    {
        // As the program holds them: the session's logs go before its window.
        auto menu = std::make_unique<TFMenu>();
        menu->session().installRoot = inst->root();
        menu->session().settings = inst->settings();
        // Built after menu, so it is destroyed before menu when the block ends; both are gone for
        // the checks after the block.
        const SessionStart::SessionLogs logs(*menu);
        // Queued before showLogin, so it runs inside the login window's loop: it types the server
        // (edit 3), presses cxButton3 to connect, then types user and password and presses
        // cxButton2; if the window is still open, cxButton1 is pressed so showLogin returns.
        QTimer::singleShot(0, [&] {
            auto *login = menu->findChild<TFAcesso *>(QStringLiteral("FAcesso"));
            // QVERIFY returns from this lambda only, not from the test function.
            QVERIFY(login);
            login->edit(3)->setText(reachable ? inst->server().text() : QStringLiteral("pg://talvenor@127.0.0.1:1/nenhum"));
            login->findChild<QPushButton *>(QStringLiteral("cxButton3"))->click();
            if (reachable) {
                login->edit(1)->setText(QStringLiteral("ADMIN"));
                login->edit(2)->setText(password);
                login->findChild<QPushButton *>(QStringLiteral("cxButton2"))->click();
            }
            if (login->isVisible())
                login->findChild<QPushButton *>(QStringLiteral("cxButton1"))->click();
        });
        const int result = SessionStart::showLogin(*menu, {});
        // showLogin gives 1 after a successful login and 2 otherwise.
        QCOMPARE(result, logged.isEmpty() ? 1 : 2);
        QCOMPARE(mShown, logged.isEmpty() ? QStringList() : QStringList{logged});
        // Reachable server, refused login: the message goes to the environment's log with key 0
        // and the typed user, and no user file is written.
        if (!logged.isEmpty() && reachable) {
            const RowSet rows = inst->data().select(
                QStringLiteral("SELECT CHAVE, MENSAGEM, USUARIO FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS"));
            QCOMPARE(rows.rowCount(), 1);
            QCOMPARE(rows.value(0, 0).toLongLong(), 0);
            QCOMPARE(rows.value(0, 1).toString(), logged);
            QCOMPARE(rows.value(0, 2).toString(), QStringLiteral("ADMIN"));
            QVERIFY(!QFile::exists(userFile));
        } else if (!logged.isEmpty()) {
            // Unreachable server: nothing reaches the database log; the message goes to the user's
            // file, which grants no group or other read.
            QCOMPARE(messages(), 0);
            QFile file(userFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(file.readAll()).contains(logged));
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        } else {
            // In the session, its own log takes the errors.
            app.errorHandler().handle(std::make_exception_ptr(UserError(QStringLiteral("Cliente Bloqueado..."))));
            menu->session().executionLog.flush();
            QCOMPARE(messages(), 1);
        }
    }
    // The session is over: an error is still shown, and written nowhere.
    const qint64 before = messages();
    // QFileInfo reports 0 for a missing file, so the size comparison also holds when the file was
    // never written.
    const qint64 fileSize = QFileInfo(userFile).size();
    mShown.clear();
    app.errorHandler().handle(std::make_exception_ptr(UserError(QStringLiteral("Depois da Sessão..."))));
    QCOMPARE(mShown, QStringList{QStringLiteral("Depois da Sessão...")});
    QCOMPARE(messages(), before);
    QCOMPARE(QFileInfo(userFile).size(), fileSize);
}

void TestErrorHandling::traceInTheDebugWindow()
{
    TEST_INSTALLATION(inst);
    SessionState session;
    session.settings = inst->settings();
    session.dados = inst->openData();
    // Statements of session.dados reach the trace; by the expected text below, so do those of the
    // clone made after attaching.
    session.sqlTrace.attach(*session.dados);
    auto window = session.dados->clone();

    session.dados->selectValue(QStringLiteral("SELECT 1"));
    // Without a debug window the trace is off and "SELECT 1" is not recorded.
    QVERIFY(!session.sqlTrace.isOn());

    // While this window exists the trace is on; statements run from here on appear in Memo1, one
    // per line.
    auto *debug = new TFDebug(session.sqlTrace);
    QCOMPARE(debug->windowTitle(), QStringLiteral("Debug"));
    QCOMPARE(debug->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!debug->Memo1->tabChangesFocus());
    session.dados->selectValue(QStringLiteral("SELECT count(*) FROM USUARIOS WHERE LOGIN = :LOGIN"),
                               {{QStringLiteral("LOGIN"), QStringLiteral("ADMIN")}});
    // Expected below as "CONTEUDO CRYPTOGRAFADO" rather than its text.
    window->selectValue(QStringLiteral("select hashbytes('SHA1', 'x')"));
    {
        // Statements run inside this scope are masked too.
        SecretStatementScope secret;
        window->selectValue(QStringLiteral("SELECT :P"), {{QStringLiteral("P"), QStringLiteral("senha-do-joao")}});
    }
    // A statement whose parameter is the installation's password salt is masked as well.
    session.dados->selectValue(QStringLiteral("SELECT :S"), {{QStringLiteral("S"), session.settings.passwordSalt}});
    // Only the first statement appears in clear text, and without its parameter's value; the three
    // after it are masked.
    QCOMPARE(debug->Memo1->toPlainText().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("SELECT count(*) FROM USUARIOS WHERE LOGIN = :LOGIN"),
                          QStringLiteral("CONTEUDO CRYPTOGRAFADO"), QStringLiteral("CONTEUDO CRYPTOGRAFADO"),
                          QStringLiteral("CONTEUDO CRYPTOGRAFADO")}));

    delete debug;
    // Deleting the window turns the trace off; the next statement runs with nowhere to write.
    QVERIFY(!session.sqlTrace.isOn());
    session.dados->selectValue(QStringLiteral("SELECT 2"));
}

int main(int argc, char *argv[])
{
    // Built before the test object, so TalvenorApplication::instance() is valid in every test
    // function.
    TalvenorApplication app(argc, argv);
    TestErrorHandling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorhandling.moc"
