// The program starts on the embedded default installation, creating it the
// first time and reusing it after, shows its main window and stops cleanly.

#include "app/start/DemoContent.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/start/Program.h"
#include "app/ui/start/SessionStart.h"
#include "app/ui/shell/TFMenu.h"
#include "common/db/NamedDatabases.h"
#include "common/install/Installation.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <QTimer>

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsCreatesAndReusesTheInstallation();
    void loginDrawnBeforeTheInstallationCheck_data();
    void loginDrawnBeforeTheInstallationCheck();
    void commandLine();
    void helpNamesEveryOption();
    void sqlEditorSpeaksPortuguese();
};

namespace {

// Runs the program until its main window is up, then closes it.
int runOnce(const Program::Options &options, QString *title)
{
    // Queued before Program::run, so it fires inside the program's own event loop; title is
    // written only if a visible TFMenu exists when it fires, and each such menu is closed.
    QTimer::singleShot(50, [title] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<TFMenu *>(w); menu && menu->isVisible()) {
                *title = menu->windowTitle();
                menu->close();
            }
        }
    });
    // The program's exit code; 0 is what the tests expect from a normal close.
    return Program::run(*qApp, options);
}

} // namespace

void TestProgram::startsCreatesAndReusesTheInstallation()
{
    // A fresh temporary folder, so the first run must create the installation under a home that
    // does not exist yet.
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("talvenor"));
    // --home consumes the next argument as the folder; only WEB is left as a program argument.
    const Program::Options options =
        Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home"), home, QStringLiteral("WEB")});
    QCOMPARE(options.arguments, QStringList{QStringLiteral("WEB")});

    QString title;
    QCOMPARE(runOnce(options, &title), 0);
    QCOMPARE(title, QStringLiteral("TALVENOR"));
    // The salt saved by the first start; finding it unchanged after the second start shows the
    // installation was reused rather than rebuilt.
    const QString salt = InstallationSettings::load(home).passwordSalt;
    QVERIFY(QFile::exists(Installation::embeddedServer(home) + QStringLiteral("/QMZ_CONFIG.db")));
    // The first start brought the demonstration shop with it.
    QVERIFY(!DemoContent::document().isEmpty());
    QVERIFY(!DemoContent::installInto(home, Installation::embeddedServer(home)));

    title.clear();
    QCOMPARE(runOnce(options, &title), 0);
    QCOMPARE(title, QStringLiteral("TALVENOR"));
    QCOMPARE(InstallationSettings::load(home).passwordSalt, salt);
}

void TestProgram::loginDrawnBeforeTheInstallationCheck_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("sound installation") << false << 0;
    QTest::newRow("damaged installation") << true << 1;
}

// A start on an installation made before draws the login first; the check
// runs before its activation, and a failure ends the start with its message.
void TestProgram::loginDrawnBeforeTheInstallationCheck()
{
    QFETCH(bool, damaged);
    QFETCH(int, exitCode);
    // Test mode keeps QSettings and standard paths apart from the user's own, and clear() drops
    // anything an earlier test stored.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("talvenor"));
    Installation::install(home);
    const ServerAddress server = ServerAddress::parse(Installation::embeddedServer(home));
    const QString dictionary = server.databaseFile(QStringLiteral("TALVENOR_DIC"));
    // The dictionary and its -wal and -shm companions are removed, then 2048 bytes of 'x' are
    // written, so the file exists but is not a database.
    if (damaged) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(dictionary + QLatin1String(suffix));
        QFile f(dictionary);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }

    // What the login window shows when each step runs.
    QStringList steps;
    bool loginDrawn = false;
    // Replaces the login step: the installation check is taken once, and without one the launcher
    // returns 0 at once.
    Program::setLoginLauncher([&](TFMenu &menu, const StartArguments &) {
        std::function<bool()> check = Program::takeInstallationCheck();
        if (!check)
            return 0;
        // Runs with the login window up: it records that the login was drawn and its environment
        // rows, queues a timer that records and accepts any message box the check opens, then runs
        // the check.
        return SessionStart::showLogin(menu, {}, [&, check] {
            auto *login = menu.findChild<TFAcesso *>();
            loginDrawn = login && login->isVisible();
            steps << QStringLiteral("check, %1 environment(s)")
                         .arg(login ? login->findChild<QTableWidget *>(QStringLiteral("cxGrid1"))->rowCount() : -1);
            QTimer::singleShot(0, [&steps] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    steps << box->text();
                    box->accept();
                }
            });
            const bool ok = check();
            if (ok) {
                // Only after a passing check: records the environments the activation has loaded,
                // then cancels the login so the run ends.
                QTimer::singleShot(0, [&, login] {
                    steps << QStringLiteral("activated, %1 environment(s)")
                                 .arg(login->findChild<QTableWidget *>(QStringLiteral("cxGrid1"))->rowCount());
                    login->cancelar();
                });
            }
            return ok;
        });
    });
    const int code = Program::run(*qApp, Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home"), home}));
    // Restored so later runs go back to the normal login.
    Program::setLoginLauncher({});
    QCOMPARE(code, exitCode);
    QVERIFY(loginDrawn);
    // The check was consumed: taking it again returns nothing.
    QCOMPARE(Program::takeInstallationCheck(), nullptr);
    if (damaged) {
        QCOMPARE(steps, (QStringList{QStringLiteral("check, 0 environment(s)"),
                                     QStringLiteral("Não Foi Possível Abrir o Banco de Dados %1: o arquivo não é um "
                                                    "banco de dados").arg(dictionary)}));
    } else {
        QCOMPARE(steps, (QStringList{QStringLiteral("check, 0 environment(s)"),
                                     QStringLiteral("activated, 1 environment(s)")}));
    }
}

// --home with no folder must throw UserError; --install takes the next argument as the server, and
// the other arguments keep their order, which makes this run one without windows.
void TestProgram::commandLine()
{
    try {
        Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home")});
        QFAIL("--home without a folder accepted");
    } catch (const UserError &) {
    }
    const Program::Options o = Program::parse({QStringLiteral("talvenor"), QStringLiteral("AUTO"),
                                               QStringLiteral("--install"), QStringLiteral("pg://h/d"),
                                               QStringLiteral("srv")});
    QCOMPARE(o.installServer, QStringLiteral("pg://h/d"));
    QCOMPARE(o.arguments, (QStringList{QStringLiteral("AUTO"), QStringLiteral("srv")}));
    QVERIFY(Program::runsWithoutWindows(o));
}

// `talvenor --help`, as a user runs it: every option, the forms a server
// takes, the system's own arguments and the first login.
void TestProgram::helpNamesEveryOption()
{
    // Runs the real binary named by TALVENOR_PROGRAM, waiting up to 60 seconds, and expects exit
    // code 0.
    QProcess program;
    program.start(qEnvironmentVariable("TALVENOR_PROGRAM"), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QString text = QString::fromUtf8(program.readAllStandardOutput());
    // Each needed text is also the failure message, so a missing one is named in the report.
    for (const char *needed : {"--home PASTA", "TALVENOR_HOME", "~/.local/share/talvenor", "--install SERVIDOR",
                               "--web", "--port PORTA", "-h, --help", "sqlite:PASTA", "pg://[usuário@]máquina[:porta]/banco",
                               "EMPRESA_FIXA EMPRESA", "AUTO SERVIDOR BANCO", "WEB SERVIDOR [ID]", "ADMIN", "MUDAR"})
        QVERIFY2(text.contains(QString::fromUtf8(needed)), needed);
}

void TestProgram::sqlEditorSpeaksPortuguese()
{
    // The application is set up before the editor is built, as the program does; the editor is
    // then expected to speak Portuguese.
    Program::setUpApplication(*qApp);
    SqlEditor editor;
    // QScintilla's own catalogue names the editor's styles.
    QCOMPARE(editor.scintilla()->lexer()->description(QsciLexerSQL::Keyword), QStringLiteral("Palavra Chave"));
    // Its menu is the editor's own, in Portuguese.
    std::unique_ptr<QMenu> menu(editor.createContextMenu());
    QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("&Desfazer"));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
