// The program's start shows the real login window, and a session that logs
// in leaves the main window filled and its connections traced.

#include "TestInstallation.h"

#include "dialogs/ErrorReporter.h"
#include "app/ui/login/LoginMessages.h"
#include "app/ui/start/SessionStart.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/login/TFAcesso_Web.h"
#include "app/ui/start/Program.h"
#include "app/ui/shell/TFMenu.h"
#include "common/install/PasswordDigest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// ADMIN with a password the login takes without asking for a change, and
// the login's messages collected: a message box would wait for a click no
// one makes.
void prepareLogin(TestInstallation &inst, QStringList &shown)
{
    QSettings().clear();
    LoginMessages::error = LoginMessages::warning = LoginMessages::information =
        [&shown](QWidget *, const QString &text) { shown << text; };
    inst.data().execute(QStringLiteral("UPDATE USUARIOS SET SENHA = :S WHERE LOGIN = 'ADMIN'"),
                        {{QStringLiteral("S"), passwordDigest(QStringLiteral("Forte#2026"), inst.settings().passwordSalt)}});
}

void setAdminPassword(Connection &data, const QString &salt)
{
    data.execute(QStringLiteral("UPDATE USUARIOS SET SENHA = :S WHERE LOGIN = 'ADMIN'"),
                 {{QStringLiteral("S"), passwordDigest(QStringLiteral("Forte#2026"), salt)}});
}

// One start of the whole program with `--home home`, as its main starts it.
// `answer` gets the login window once its activation has run; when it logs
// in, the main window's server panel is read and the window closed.
struct ProgramRun
{
    QString offeredServer; // what the login's server field held
    QString serverPanel;   // the main window's status bar, panel 4
    int exitCode = -1;

    ProgramRun(const QString &home, const std::function<void(TFAcesso &)> &answer)
    {
        Program::setLoginLauncher([](TFMenu &menu, const StartArguments &) {
            return SessionStart::showLogin(menu, {}, Program::takeInstallationCheck());
        });
        QTimer loginWatch;
        QObject::connect(&loginWatch, &QTimer::timeout, [&] {
            auto *login = qobject_cast<TFAcesso *>(QApplication::activeModalWidget());
            // The table is made just before the activation runs, in one go.
            if (!login || !login->findChild<QTableWidget *>(QStringLiteral("cxGrid1")))
                return;
            loginWatch.stop();
            offeredServer = login->edit(3)->text();
            answer(*login);
        });
        QTimer menuWatch;
        QObject::connect(&menuWatch, &QTimer::timeout, [&] {
            TFMenu *menu = TFMenu::instance();
            if (!menu || !menu->isVisible())
                return;
            menuWatch.stop();
            serverPanel = menu->panel(4)->text();
            menu->close();
        });
        loginWatch.start(10);
        menuWatch.start(10);
        exitCode = Program::run(*qApp, Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home"), home}));
        Program::setLoginLauncher({});
    }
};

void logInAsAdmin(TFAcesso &login, const QString &server)
{
    login.edit(3)->setText(server);
    login.findChild<QPushButton *>(QStringLiteral("cxButton3"))->click();
    login.edit(1)->setText(QStringLiteral("ADMIN"));
    login.edit(2)->setText(QStringLiteral("Forte#2026"));
    login.findChild<QPushButton *>(QStringLiteral("cxButton2"))->click();
}

} // namespace

class TestSessionStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void loginFillsTheSession();
    void webArgumentInAnyCase_data();
    void webArgumentInAnyCase();
    void eachHomeKeepsItsOwnLogin();
};

void TestSessionStart::loginFillsTheSession()
{
    TEST_INSTALLATION(inst);
    QStringList shown;
    prepareLogin(*inst, shown);
    TFMenu menu;
    menu.session().installRoot = inst->root();
    menu.session().settings = inst->settings();

    int attempts = 0;
    auto typeAndConfirm = [&] {
        ++attempts;
        auto *login = menu.findChild<TFAcesso *>(QStringLiteral("FAcesso"));
        QVERIFY(login && login->isVisible());
        login->edit(3)->setText(inst->server().text());
        login->findChild<QPushButton *>(QStringLiteral("cxButton3"))->click();
        login->edit(1)->setText(QStringLiteral("ADMIN"));
        login->edit(2)->setText(QStringLiteral("Forte#2026"));
        login->findChild<QPushButton *>(QStringLiteral("cxButton2"))->click();
    };
    QTimer::singleShot(0, typeAndConfirm);
    QCOMPARE(SessionStart::showLogin(menu, {}), 1);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
    QCOMPARE(attempts, 1);
    QVERIFY(menu.session().dados);
    QCOMPARE(menu.session().user.userId(), 1);
    QCOMPARE(menu.panel(3)->text(), QStringLiteral("Usuário:ADMIN"));

    // The session's statements reach the SQL trace.
    QStringList lines;
    QObject owner;
    menu.session().sqlTrace.setSink(&owner, [&lines](const QString &line) { lines << line; });
    menu.session().dados->selectValue(QStringLiteral("SELECT count(*) FROM USUARIOS"));
    QVERIFY(lines.join(QLatin1Char('\n')).contains(QStringLiteral("SELECT count(*) FROM USUARIOS")));

    // Shown again, the window of a session already in closes by itself
    // (the automatic login's path), and it is the same window.
    QCOMPARE(SessionStart::showLogin(menu, {}), 1);
    QCOMPARE(menu.findChildren<TFAcesso *>().size(), 1);
}

void TestSessionStart::webArgumentInAnyCase_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("WEB") << "WEB";
    QTest::newRow("web") << "web";
    QTest::newRow("Web") << "Web";
}

void TestSessionStart::webArgumentInAnyCase()
{
    QFETCH(QString, word);
    TEST_INSTALLATION(inst);
    QStringList shown;
    prepareLogin(*inst, shown);
    TFMenu menu;
    menu.session().settings = inst->settings();
    Program::Options options;
    options.home = inst->root();
    options.arguments = {word, inst->server().text(), QStringLiteral("TALVENOR")};
    // The program's own launcher, as the program's main sets it.
    Program::setLoginLauncher([&options](TFMenu &m, const StartArguments &) {
        return SessionStart::showLogin(m, options.arguments);
    });
    QString loginClass;
    std::function<void()> answer = [&] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d) {
            QTimer::singleShot(10, answer);
            return;
        }
        loginClass = QString::fromLatin1(d->metaObject()->className());
        if (!qobject_cast<TFAcesso_Web *>(d)) {
            d->close();
            return;
        }
        d->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("ADMIN"));
        d->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("Forte#2026"));
        d->findChild<QPushButton *>(QStringLiteral("Confirmar"))->click();
    };
    QTimer::singleShot(0, answer);
    Program::start(menu, options);
    Program::setLoginLauncher({});
    QVERIFY(menu.isWebMode());
    QCOMPARE(loginClass, QStringLiteral("TFAcesso_Web"));
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
    QCOMPARE(menu.loginResult(), 1);
    // The web login closed and stays, hidden: under Xpra a window destroyed
    // just after it closed can end the server.
    const auto *web = menu.findChild<TFAcesso_Web *>();
    QVERIFY(web);
    QVERIFY(!web->isVisible());
}

// Two installations on one machine: `--home B` must offer B's server, never
// the one the user last logged into from A, or the same password would
// silently work in A's data.
void TestSessionStart::eachHomeKeepsItsOwnLogin()
{
    TEST_INSTALLATION(inst);
    QStringList shown;
    prepareLogin(*inst, shown);
    QStringList reported;
    ErrorReporter::setHandler([&reported](const UserError &e) { reported << e.message(); });
    const QString homeA = inst->root();
    const QString serverA = inst->serverText();
    QTemporaryDir dir;
    // A folder that holds no installation yet: the first start makes one.
    const QString homeB = dir.filePath(QStringLiteral("loja"));
    const QString serverB = Installation::embeddedServer(homeB);

    const ProgramRun first(homeA, [&](TFAcesso &login) { logInAsAdmin(login, serverA); });
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.serverPanel, serverA);

    const ProgramRun other(homeB, [&](TFAcesso &login) {
        // Another installation's server: no login there, the comparison below says why.
        if (login.edit(3)->text() != serverB) {
            login.cancelar();
            return;
        }
        setAdminPassword(TestInstallation::openExisting(homeB, serverB)->data(),
                         InstallationSettings::load(homeB).passwordSalt);
        logInAsAdmin(login, login.edit(3)->text());
    });
    QCOMPARE(other.offeredServer, serverB);
    QCOMPARE(other.exitCode, 0);
    QCOMPARE(other.serverPanel, serverB);

    // Back in A, A's server again.
    const ProgramRun again(homeA, [](TFAcesso &login) { login.cancelar(); });
    QCOMPARE(again.offeredServer, serverA);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
    ErrorReporter::setHandler({});
}

QTEST_MAIN(TestSessionStart)
#include "tst_sessionstart.moc"
