// The program's start shows the real login window, and a session that logs
// in leaves the main window filled and its connections traced.

#include "TestInstallation.h"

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

} // namespace

class TestSessionStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void loginFillsTheSession();
    void webArgumentInAnyCase_data();
    void webArgumentInAnyCase();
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

QTEST_MAIN(TestSessionStart)
#include "tst_sessionstart.moc"
