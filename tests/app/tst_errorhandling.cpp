// The global handler in the application's event dispatch, driven through
// real events, timers and MDI windows; and the SQL trace in the debug
// window.

#include "TestInstallation.h"

#include "app/ui/shell/TFDebug.h"
#include "app/ui/start/TalvenorApplication.h"
#include "common/session/SessionState.h"
#include "common/log/ExecutionKeyProperty.h"
#include "common/log/SecretStatementScope.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

class TestErrorHandling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void init();
    void exceptionsStopAtTheDispatch();
    void errorWhileTheErrorWindowIsOpen();
    void keyOfTheActiveWindow();
    void traceInTheDebugWindow();

private:
    QStringList mShown;
};

namespace {

// A window whose event handler fails the way a button click would.
class Failing : public QObject
{
public:
    std::function<void()> failure;

    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            failure();
        return QObject::event(e);
    }
};

} // namespace

void TestErrorHandling::init()
{
    mShown.clear();
    TalvenorApplication::instance()->errorHandler().setPresenter([this](const QString &m) { mShown << m; });
}

void TestErrorHandling::exceptionsStopAtTheDispatch()
{
    Failing target;
    target.failure = [] { throw UserError(QStringLiteral("Acesso Restrito...")); };
    QEvent click(QEvent::User);
    QVERIFY(!QCoreApplication::sendEvent(&target, &click));
    QCOMPARE(mShown, QStringList{QStringLiteral("Acesso Restrito...")});

    target.failure = [] { throw SilentAbort(); };
    QCoreApplication::sendEvent(&target, &click);
    QCOMPARE(mShown.size(), 1);

    // A timer's slot runs in the dispatch too; the loop goes on after it.
    bool after = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("falha no timer"); });
    QTimer::singleShot(5, [&after] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(mShown.last(), QStringLiteral("falha no timer"));

    QVERIFY(!TalvenorApplication::guard([] { throw UserError(QStringLiteral("na partida")); }));
    QCOMPARE(mShown.last(), QStringLiteral("na partida"));
    QVERIFY(TalvenorApplication::guard([] {}));
}

void TestErrorHandling::errorWhileTheErrorWindowIsOpen()
{
    // The error window runs a modal loop; a timer that fails inside it must
    // not open a second window on top of the first.
    ErrorHandler &handler = TalvenorApplication::instance()->errorHandler();
    handler.setPresenter([this](const QString &m) {
        mShown << m;
        QTimer::singleShot(0, [] { throw UserError(QStringLiteral("segunda")); });
        QEventLoop modal;
        QTimer::singleShot(30, &modal, &QEventLoop::quit);
        modal.exec();
    });
    Failing target;
    target.failure = [] { throw UserError(QStringLiteral("primeira")); };
    QEvent click(QEvent::User);
    QCoreApplication::sendEvent(&target, &click);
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
    QCOMPARE(TalvenorApplication::activeExecutionKey(), QStringLiteral("0"));

    auto *form = new QWidget;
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
    area->setActiveSubWindow(formChild);

    // A form's button fails: the message log gets the form's key.
    TEST_INSTALLATION(inst);
    SessionState session;
    session.dados = inst->openData();
    session.configureExecutionLog();
    ErrorHandler &handler = TalvenorApplication::instance()->errorHandler();
    handler.setLog(&session.executionLog);
    Failing target;
    target.failure = [] { throw UserError(QStringLiteral("Cliente Bloqueado...")); };
    QEvent click(QEvent::User);
    QCoreApplication::sendEvent(&target, &click);
    area->setActiveSubWindow(cubeChild);
    QCoreApplication::sendEvent(&target, &click);
    handler.setLog(nullptr);
    session.executionLog.flush();
    const RowSet rows = inst->data().select(
        QStringLiteral("SELECT CHAVE, MENSAGEM FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS ORDER BY REGISTRO"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toLongLong(), 812);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Cliente Bloqueado..."));
    QCOMPARE(rows.value(1, 0).toLongLong(), 0);
}

void TestErrorHandling::traceInTheDebugWindow()
{
    TEST_INSTALLATION(inst);
    SessionState session;
    session.settings = inst->settings();
    session.dados = inst->openData();
    session.sqlTrace.attach(*session.dados);
    auto window = session.dados->clone();

    session.dados->selectValue(QStringLiteral("SELECT 1"));
    QVERIFY(!session.sqlTrace.isOn());

    auto *debug = new TFDebug(session.sqlTrace);
    QCOMPARE(debug->windowTitle(), QStringLiteral("Debug"));
    QCOMPARE(debug->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!debug->Memo1->tabChangesFocus());
    session.dados->selectValue(QStringLiteral("SELECT count(*) FROM USUARIOS WHERE LOGIN = :LOGIN"),
                               {{QStringLiteral("LOGIN"), QStringLiteral("ADMIN")}});
    window->selectValue(QStringLiteral("select hashbytes('SHA1', 'x')"));
    {
        SecretStatementScope secret;
        window->selectValue(QStringLiteral("SELECT :P"), {{QStringLiteral("P"), QStringLiteral("senha-do-joao")}});
    }
    session.dados->selectValue(QStringLiteral("SELECT :S"), {{QStringLiteral("S"), session.settings.passwordSalt}});
    QCOMPARE(debug->Memo1->toPlainText().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("SELECT count(*) FROM USUARIOS WHERE LOGIN = :LOGIN"),
                          QStringLiteral("CONTEUDO CRYPTOGRAFADO"), QStringLiteral("CONTEUDO CRYPTOGRAFADO"),
                          QStringLiteral("CONTEUDO CRYPTOGRAFADO")}));

    delete debug;
    QVERIFY(!session.sqlTrace.isOn());
    session.dados->selectValue(QStringLiteral("SELECT 2"));
}

int main(int argc, char *argv[])
{
    TalvenorApplication app(argc, argv);
    TestErrorHandling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorhandling.moc"
