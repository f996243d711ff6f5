// The login, the web login and a second user's authorization refuse a
// login or password with a control character or longer than it can be,
// through their real widgets offscreen on both backends: the message names
// the field, nobody is logged in or authorizes (on PostgreSQL a NUL would
// have ended the login at the server, and "MARIA" followed by a NUL was
// MARIA), and the same window then accepts the texts corrected.

#include "PerBackend.h"

#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/login/TFAcesso_Web.h"
#include "app/ui/login/TFAutorizacao.h"
#include "common/install/PasswordDigest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Collects the text of every message the login windows would have shown, through the hooks set in
// initTestCase; init empties it, so a comparison sees only the current row's messages.
QStringList shown;

// The credentials of user 2 as Env stores them; each row spoils one of the two fields, and the
// corrected text put back afterwards is this same value.
const QString kLogin = QStringLiteral("MARIA");
const QString kPassword = QStringLiteral("Forte#1");

// Built once per backend through PerBackend and kept for every row: it adds user 2, active, and
// grants it the PEDIDOS form, which the authorization rows then request.
struct Env
{
    std::unique_ptr<TestInstallation> inst;

    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        // The password goes in as its digest under the installation's own salt, so the windows
        // compare against exactly what the program itself would have stored.
        inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, SENHA, ATIVO) VALUES (2, :L, :S, 'S')"),
                             {{QStringLiteral("L"), kLogin},
                              {QStringLiteral("S"), passwordDigest(kPassword, inst->settings().passwordSalt)}});
        inst->data().execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (2, 'PEDIDOS')"));
    }
};

// Keeps one Env per backend row across all data rows; cleanupTestCase clears it once at the end.
PerBackend<Env> environments;

// Puts `text` in the field as a paste does: keys never type a control
// character.
void paste(QWidget *w, const char *field, const QString &text)
{
    auto *edit = w->findChild<QLineEdit *>(QString::fromLatin1(field));
    QVERIFY2(edit, field);
    edit->clear();
    // QLineEdit::insert keeps the field's maximum length, so the 100000-character rows reach the
    // window cut to that length at most, which is still far beyond the limits the messages name.
    edit->insert(text);
}

void click(QWidget *w, const char *button)
{
    auto *b = w->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs `action` on the next modal dialog that opens.
void onNextModal(std::function<void(QWidget *)> action)
{
    // A zero-delay timer fires once the event loop turns, which happens inside the dialog's own
    // modal loop; while no modal widget is active yet, it re-arms itself, so it polls until one
    // opens.
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            onNextModal(action);
            return;
        }
        action(modal);
    });
}

} // namespace

class TestTypedLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void initTestCase();
    void init();
    void cleanupTestCase() { environments.clear(); }
    void refused_data();
    void refused();
};

void TestTypedLogin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("talvenor-testes"));
    QCoreApplication::setApplicationName(QStringLiteral("talvenor-testes"));
    // The four hooks record the text instead of opening a box, so no row blocks waiting on a
    // dialog; question also answers no.
    LoginMessages::error = [](QWidget *, const QString &t) { shown << t; };
    LoginMessages::warning = LoginMessages::error;
    LoginMessages::information = LoginMessages::error;
    LoginMessages::question = [](QWidget *, const QString &t) {
        shown << t;
        return false;
    };
}

void TestTypedLogin::init()
{
    shown.clear();
    // Forgets any server or login a previous row left in the settings (kept apart from the user's
    // own by test mode), so every window starts empty.
    QSettings().clear();
}

void TestTypedLogin::refused_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString loginControl = QStringLiteral("O Usuário Contém Caracteres de Controle, que Não São Aceitos...");
    const QString loginLong = QStringLiteral("O Usuário Excede o Tamanho Máximo de 50 Caracteres...");
    const QString passwordControl = QStringLiteral("A Senha Contém Caracteres de Controle, que Não São Aceitos...");
    const QString passwordLong = QStringLiteral("A Senha Excede o Tamanho Máximo de 255 Caracteres...");
    // Every window gets the same eight cases, 24 rows in all, each named "window: case".
    for (const char *window : {"login", "web login", "authorization"}) {
        const QString w = QString::fromLatin1(window);
        const auto row = [&](const char *name, const char *field, const QString &text, const QString &message) {
            QTest::addRow("%s: %s", window, name) << w << QString::fromLatin1(field) << text << message;
        };
        row("login followed by a NUL", "Edit1", kLogin + QChar(0), loginControl);
        row("NUL inside the login", "Edit1", QStringLiteral("MA") + QChar(0) + QStringLiteral("RIA"), loginControl);
        row("tab in the login", "Edit1", kLogin + QLatin1Char('\t'), loginControl);
        row("line break in the login", "Edit1", kLogin + QLatin1Char('\n'), loginControl);
        // 51 is one character over the 50 the login message names; the password limit is 255.
        row("login of 51", "Edit1", QString(51, QLatin1Char('M')), loginLong);
        row("login of 100000", "Edit1", QString(100000, QLatin1Char('M')), loginLong);
        // The NUL is followed by another character, so the control character is caught wherever it
        // sits, not only at the end.
        row("NUL in the password", "Edit2", kPassword + QChar(0) + QLatin1Char('x'), passwordControl);
        row("password of 100000", "Edit2", QString(100000, QLatin1Char('x')), passwordLong);
    }
}

void TestTypedLogin::refused()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    PER_BACKEND(env, environments);
    // The valid text for whichever field this row spoiled; the second attempt must succeed with
    // it.
    const QString corrected = field == QLatin1String("Edit1") ? kLogin : kPassword;
    SessionState session;
    session.installRoot = env->inst->root();
    session.settings = env->inst->settings();

    // requestAuthorization runs its dialog modally and returns only when it closes, so both
    // attempts are made from the onNextModal callback inside that loop.
    if (window == QLatin1String("authorization")) {
        session.dados = env->inst->openData();
        bool refusedShown = false;
        onNextModal([&](QWidget *d) {
            paste(d, "Edit1", kLogin);
            paste(d, "Edit2", kPassword);
            paste(d, qPrintable(field), text);
            click(d, "Confirmar");
            // The first confirmation must leave the dialog open with exactly the expected message;
            // it is recorded in a flag because a QVERIFY here would only return from the lambda.
            refusedShown = d->isVisible() && shown == QStringList{message};
            shown.clear();
            paste(d, qPrintable(field), corrected);
            click(d, "Confirmar");
        });
        const AuthorizationResult r = TFAutorizacao::requestAuthorization(session, QStringLiteral("PEDIDOS"));
        QVERIFY(refusedShown);
        QCOMPARE(shown, QStringList());
        // User 2 shows the corrected second attempt is the one that authorized.
        QCOMPARE(r.user, 2);
        return;
    }

    const bool web = window == QLatin1String("web login");
    const QString server = env->inst->server().text();
    // With these arguments the login runs in web mode; TFAcesso_Web is built over it and shown in
    // its place, while loginResult is still read from login.
    TFAcesso login(session, web ? QStringList{QStringLiteral("WEB"), server, QStringLiteral("TALVENOR")} : QStringList{});
    TFAcesso_Web webLogin(login);
    QDialog *shownWindow = web ? static_cast<QDialog *>(&webLogin) : &login;
    shownWindow->show();
    if (!web) {
        // On the desktop login the server must be filled in and confirmed through cxButton3 before
        // the login and password fields are used.
        paste(&login, "Edit3", server);
        click(&login, "cxButton3");
    }
    const char *button = web ? "Confirmar" : "cxButton2";
    paste(shownWindow, "Edit1", kLogin);
    paste(shownWindow, "Edit2", kPassword);
    paste(shownWindow, qPrintable(field), text);
    click(shownWindow, button);
    QCOMPARE(shown, QStringList{message});
    // A refused attempt leaves loginResult at 2 and no user in the session; the accepted one below
    // gives 1 and user 2.
    QCOMPARE(login.loginResult(), 2);
    QCOMPARE(session.user.userId(), 0);
    // The window stays open, so the correction is typed into the same window, not into a new one.
    QVERIFY(shownWindow->isVisible());

    // Corrected, the same window logs in.
    shown.clear();
    paste(shownWindow, qPrintable(field), corrected);
    click(shownWindow, button);
    QCOMPARE(shown, QStringList());
    QCOMPARE(login.loginResult(), 1);
    QCOMPARE(session.user.userId(), 2);
}

QTEST_MAIN(TestTypedLogin)
#include "tst_typedlogin.moc"
