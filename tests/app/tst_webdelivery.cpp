// Web mode's delivery without a browser: the launcher's server command and
// who may connect, the launcher's run against a stand-in for Xpra, the
// hand-over of a produced file (name asked, session folder, nothing left
// behind) and Xpra's file transfer called the way it answers.

#include "app/start/WebLauncher.h"
#include "app/ui/shell/WebDelivery.h"
#include "app/ui/shell/XpraDelivery.h"
#include "app/ui/start/Program.h"
#include "common/Errors.h"
#include "common/install/InstallationSettings.h"
#include "common/session/SessionState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cerrno>

namespace {

// Answers the next modal dialog with `answer`, or cancels it when `answer`
// is null; records the dialog's title, label and proposed text.
void answerNextInput(const QString &answer, QStringList *seen, QList<QPointer<QInputDialog>> *dialogs = nullptr)
{
    // Polls like the login tests' helper but acts only on a QInputDialog, so other modal widgets
    // keep it waiting; a null answer rejects, while an empty but non-null string is accepted as
    // typed.
    QTimer::singleShot(0, [answer, seen, dialogs] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            answerNextInput(answer, seen, dialogs);
            return;
        }
        *seen << dialog->windowTitle() << dialog->labelText() << dialog->textValue();
        // Kept through QPointer, so a test can tell afterwards whether the dialog still exists.
        if (dialogs)
            dialogs->append(dialog);
        if (answer.isNull()) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(answer);
        dialog->accept();
    });
}

// Keeps what it was handed: the file's bytes at hand-over time and the name.
class RecordingDelivery : public WebDelivery
{
public:
    // The browser size is not used by these tests, so the answer is ignored.
    void setBrowserSizeAnswer(std::function<QSize()>) override {}
    // Reads the bytes during the call, because deliver removes the file afterwards and the tests
    // then check that nothing is left.
    void download(const QString &localFile, const QString &name) override
    {
        QFile f(localFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        handed << std::make_pair(localFile, name);
        bytes = f.readAll();
    }
    QList<std::pair<QString, QString>> handed;
    QByteArray bytes;
};

// Prepends a sh shebang and gives owner-only read, write and execute; returns an empty path when
// the file cannot be created.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n" + body.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Drops empty lines; a missing file gives an empty list.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Whether a process of that id still runs (a zombie has ended).
bool running(qint64 pid)
{
    // Signal 0 only checks that the process exists; a pid of 0 or below never counts as running.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter comes right after the last ')' and a space, because the command name in
    // parentheses may itself contain spaces or ')'; for "123 (sleep) S ..." it reads S, and Z
    // means a zombie, which has already ended.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

qint64 pidIn(const QString &path)
{
    QFile f(path);
    // Gives 0 when the file is missing, which running treats as no process.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Recurses into folders and lists only files, so an empty result still allows empty folders to
    // remain.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries)
        files << (e.isDir() ? filesUnder(e.filePath()) : QStringList{e.filePath()});
    return files;
}

} // namespace

class TestWebDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whoMayConnect_data();
    void whoMayConnect();
    void serverCommand();
    void launcherRunsTheServer_data();
    void launcherRunsTheServer();
    void launcherRefusesAnOpenAddressWithoutPassword();
    void launcherLeavesNothingRunning_data();
    void launcherLeavesNothingRunning();
    void launcherCommandLine_data();
    void launcherCommandLine();
    void clientPage();
    void serverStartsOnlyTheProgram();
    void downloadName_data();
    void downloadName();
    void deliverAsksAndLeavesNothing_data();
    void deliverAsksAndLeavesNothing();
    void deliverUnderItsOwnName();
    void fileNameQuestionOutlivesItsAnswer();
    void xpraSendsUnderTheName();
    void xpraFailureIsReported();
};

void TestWebDelivery::whoMayConnect_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("expectedPort");
    // Port 0 means the settings' port, 14500 here; a given port is kept as it is.
    QTest::newRow("loopback, settings' port") << QStringLiteral("127.0.0.1") << QString() << 0 << true << 14500;
    QTest::newRow("localhost, port given") << QStringLiteral("localhost") << QString() << 18000 << true << 18000;
    QTest::newRow("loopback network") << QStringLiteral("127.8.9.10") << QString() << 0 << true << 14500;
    // Not a valid address, so it is refused with the same non-local message as a real remote
    // address.
    QTest::newRow("not an address") << QStringLiteral("127.0.0.1.5") << QString() << 0 << false << 0;
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << QString() << 0 << true << 14500;
    QTest::newRow("empty means loopback") << QString() << QString() << 0 << true << 14500;
    QTest::newRow("every address, no password") << QStringLiteral("0.0.0.0") << QString() << 0 << false << 0;
    QTest::newRow("network address, no password") << QStringLiteral("192.168.0.10") << QString() << 0 << false << 0;
    QTest::newRow("host name, no password") << QStringLiteral("loja.example") << QString() << 0 << false << 0;
    QTest::newRow("every address, password") << QStringLiteral("0.0.0.0") << QStringLiteral("s3gredo") << 0 << true
                                             << 14500;
}

void TestWebDelivery::whoMayConnect()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(bool, starts);
    QFETCH(int, expectedPort);
    InstallationSettings settings;
    settings.webBindAddress = address;
    settings.webPassword = password;
    try {
        // plan throws UserError for a non-local address without a password; rows marked as
        // starting must not reach the catch.
        const WebLauncher::Plan plan = WebLauncher::plan(settings, port);
        QVERIFY(starts);
        QCOMPARE(plan.port, expectedPort);
        QCOMPARE(plan.bindAddress, address.isEmpty() ? QStringLiteral("127.0.0.1") : address);
    } catch (const UserError &e) {
        QVERIFY(!starts);
        QCOMPARE(e.message(), QStringLiteral("O Endereço %1 Não é Local: Informe WebPassword no Arquivo de "
                                             "Configuração da Instalação...")
                                  .arg(address));
    }
}

void TestWebDelivery::serverCommand()
{
    WebLauncher::Plan plan;
    plan.program = QStringLiteral("/opt/talvenor/talvenor");
    plan.home = QStringLiteral("/srv/loja 1");
    plan.server = QStringLiteral("/srv/loja 1/dados");
    // The apostrophe tests the quoting: each word is wrapped in single quotes and an inner quote
    // becomes '"'"', so O'BRIEN turns into 'O'"'"'BRIEN'.
    plan.id = QStringLiteral("O'BRIEN");
    // An IPv6 address is written in brackets before the port in --bind-tcp.
    plan.bindAddress = QStringLiteral("::1");
    plan.port = 14600;
    plan.socketDir = QStringLiteral("/tmp/w/sockets");
    plan.clientDir = QStringLiteral("/tmp/w/www");
    const QStringList args = WebLauncher::xpraArguments(plan);
    QCOMPARE(args.value(0), QStringLiteral("start"));
    QVERIFY(args.contains(QStringLiteral("--bind-tcp=[::1]:14600")));
    QVERIFY(args.contains(QStringLiteral("--html=/tmp/w/www")));
    QVERIFY(args.contains(QStringLiteral("--socket-dir=/tmp/w/sockets")));
    QVERIFY(args.contains(QStringLiteral("--exit-with-children=yes")));
    QVERIFY(args.contains(QStringLiteral("--terminate-children=yes")));
    QVERIFY(args.contains(QStringLiteral("--start-new-commands=no")));
    QVERIFY(args.contains(QStringLiteral("--daemon=no")));
    // No display command given: Xpra's own.
    QVERIFY(args.filter(QStringLiteral("--xvfb")).isEmpty());
    // Xpra splits the child command into words the way a POSIX shell does.
    QVERIFY(args.contains(QStringLiteral("--start-child='/opt/talvenor/talvenor' '--home' '/srv/loja 1' 'WEB' "
                                         "'/srv/loja 1/dados' 'O'\"'\"'BRIEN'")));
    // Without a password file, no argument may set any authentication.
    for (const QString &a : args)
        QVERIFY2(!a.contains(QLatin1String("-auth=")), qPrintable(a));

    // displayWithoutKeyRepeat appends -r to the display command given.
    plan.displayCommand = WebLauncher::displayWithoutKeyRepeat(QStringLiteral("Xvfb -screen 0 800x600x24 -auth $XAUTHORITY"));
    QVERIFY(WebLauncher::xpraArguments(plan).contains(
        QStringLiteral("--xvfb=Xvfb -screen 0 800x600x24 -auth $XAUTHORITY -r")));
    // Without one in the settings the display is still started without it.
    QVERIFY(WebLauncher::displayWithoutKeyRepeat(QString()).endsWith(QStringLiteral(" -auth $XAUTHORITY -r")));
    plan.displayCommand.clear();

    // The same password file guards both the TCP and the websocket listeners.
    plan.passwordFile = QStringLiteral("/tmp/w/senha");
    const QStringList withPassword = WebLauncher::xpraArguments(plan);
    QVERIFY(withPassword.contains(QStringLiteral("--tcp-auth=file:filename=/tmp/w/senha")));
    QVERIFY(withPassword.contains(QStringLiteral("--ws-auth=file:filename=/tmp/w/senha")));
}

void TestWebDelivery::launcherRunsTheServer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedAuth");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << QString() << QString();
    QTest::newRow("open address with password") << QStringLiteral("0.0.0.0") << QStringLiteral("s3 gredo'")
                                                << QStringLiteral("600 s3 gredo'");
}

void TestWebDelivery::launcherRunsTheServer()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, expectedAuth);
    // The run needs Xpra's installed HTML5 client to build the page it serves, so the test is
    // skipped on machines without it.
    if (WebLauncher::installedClient().isEmpty())
        QSKIP("Xpra's HTML5 client is not installed");
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("args"));
    const QString auth = dir.filePath(QStringLiteral("auth"));
    const QString www = dir.filePath(QStringLiteral("www"));
    // Stands in for Xpra: notes its arguments, the password file as it sees
    // it and the page it would serve, then ends as the program would.
    const QString xpra = writeScript(
        dir, QStringLiteral("xpra"),
        QStringLiteral("for a in \"$@\"; do echo \"$a\" >> '%1'; case \"$a\" in\n"
                       "  --tcp-auth=file:filename=*) f=\"${a#--tcp-auth=file:filename=}\";"
                       " printf '%s %s' \"$(stat -c %a \"$f\")\" \"$(cat \"$f\")\" > '%2';;\n"
                       "  --html=*) cp -rL \"${a#--html=}\" '%3';;\n"
                       "esac; done\nexit 3\n")
            .arg(record, auth, www));
    InstallationSettings settings;
    settings.webBindAddress = address;
    settings.webPassword = password;
    WebLauncher::Plan plan = WebLauncher::plan(settings, 0);
    plan.xpra = xpra;
    plan.program = QStringLiteral("/opt/talvenor/talvenor");
    plan.home = dir.path();
    plan.server = QStringLiteral("srv");
    // 3 is the script's exit code, so run returns the server's own status.
    QCOMPARE(WebLauncher::run(plan, settings), 3);

    const QStringList args = readLines(record);
    QVERIFY(args.contains(QStringLiteral("--bind-tcp=%1:14500").arg(address)));
    // The display Xpra starts does not repeat keys by itself.
    QVERIFY2(args.filter(QStringLiteral("--xvfb=")).value(0).endsWith(QStringLiteral(" -r")), qPrintable(args.join(' ')));
    // Mode 600 (owner read and write only) and the password exactly as configured, spaces and
    // apostrophe kept; the loopback row writes no password file, so its record is empty.
    QCOMPARE(readLines(auth).join(QLatin1Char('\n')), expectedAuth);
    // The private folder (sockets, client, password) goes with the server.
    const QString socketArg = args.filter(QStringLiteral("--socket-dir=")).value(0);
    QVERIFY(!socketArg.isEmpty());
    // mid(13) drops the 13 characters of "--socket-dir=", leaving the folder, which must be gone
    // once run returns.
    QVERIFY(!QFileInfo::exists(socketArg.mid(13)));
    // The page served carries the download fix, after the helpers it changes.
    QFile page(www + QStringLiteral("/index.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(page.readAll().contains("js/Utilities.js\"></script>\n<script type=\"text/javascript\" "
                                    "src=\"talvenor-download.js\"></script>"));
    QVERIFY(QFileInfo::exists(www + QStringLiteral("/talvenor-download.js")));
    QVERIFY(QFileInfo::exists(www + QStringLiteral("/js/Client.js")));
}

void TestWebDelivery::launcherRefusesAnOpenAddressWithoutPassword()
{
    InstallationSettings settings;
    settings.webBindAddress = QStringLiteral("0.0.0.0");
    WebLauncher::Plan plan;
    // The plan is filled by hand, skipping plan's own check, so run itself has to refuse the open
    // address.
    plan.xpra = QStringLiteral("/bin/false");
    plan.bindAddress = settings.webBindAddress;
    plan.port = 14500;
    QVERIFY_THROWS_EXCEPTION(UserError, WebLauncher::run(plan, settings));
}

void TestWebDelivery::launcherLeavesNothingRunning_data()
{
    // How the stand-in for Xpra behaves once it started its display and,
    // unless it is stopped before, its program.
    QTest::addColumn<QString>("server");
    // When the test stops the launcher: "" never, else once that process runs.
    QTest::addColumn<QString>("stopOnce");
    QTest::newRow("server ends on an error of its own") << QStringLiteral("exit 1") << QString();
    QTest::newRow("launcher stopped while serving")
        << QStringLiteral("trap 'exit 0' TERM; while :; do sleep 0.1; done") << QStringLiteral("program");
    QTest::newRow("launcher stopped while the server starts") << QString() << QStringLiteral("display");
}

void TestWebDelivery::launcherLeavesNothingRunning()
{
    QFETCH(QString, server);
    QFETCH(QString, stopOnce);
    if (WebLauncher::installedClient().isEmpty())
        QSKIP("Xpra's HTML5 client is not installed");
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // Xpra starts its display in a process group of its own; a server that
    // ends without stopping what it started leaves the display and the
    // program behind.
    const QString body =
        QStringLiteral("D='%1'\n"
                       "echo $$ > \"$D/server.pid\"\n"
                       "setsid sh -c 'echo $$ > \"$1/display.pid.new\"; mv \"$1/display.pid.new\" \"$1/display.pid\"; "
                       "exec sleep 300' sh \"$D\" &\n"
                       "while [ ! -s \"$D/display.pid\" ]; do sleep 0.05; done\n")
            .arg(dir.path());
    const QString started =
        QStringLiteral("sh -c 'echo $$ > \"$1/program.pid.new\"; mv \"$1/program.pid.new\" \"$1/program.pid\"; "
                       "exec sleep 300' sh \"$D\" &\n"
                       "while [ ! -s \"$D/program.pid\" ]; do sleep 0.05; done\n");
    // Stopped while starting: the program never comes.
    const QString rest = server.isEmpty() ? QStringLiteral("sleep 300\n") : started + server + QLatin1Char('\n');
    QVERIFY(!writeScript(dir, QStringLiteral("bin/xpra"), body + rest).isEmpty());

    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script's folder comes first in PATH, so the program started below runs it under the name
    // xpra.
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    launcher.setProcessEnvironment(env);
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    // The real program binary, named by an environment variable, is started in web mode on port
    // 14599.
    launcher.start(qEnvironmentVariable("TALVENOR_PROGRAM"),
                   {QStringLiteral("--home"), dir.filePath(QStringLiteral("home")), QStringLiteral("--web"),
                    QStringLiteral("--port"), QStringLiteral("14599")});
    QVERIFY(launcher.waitForStarted());
    const QStringList names{QStringLiteral("server"), QStringLiteral("display"), QStringLiteral("program")};
    // One 60-second budget covers both the wait for the stage to start and the wait for the
    // launcher to end.
    QDeadlineTimer deadline(60000);
    if (!stopOnce.isEmpty()) {
        const QString waited = dir.filePath(stopOnce + QStringLiteral(".pid"));
        // Waits until the stage's pid file appears, the budget runs out, or the launcher ends by
        // itself.
        while (!QFileInfo::exists(waited) && !deadline.hasExpired() && launcher.state() == QProcess::Running)
            QTest::qWait(20);
        QVERIFY2(QFileInfo::exists(waited), launcher.readAll().constData());
        ::kill(static_cast<pid_t>(launcher.processId()), SIGTERM);
    }
    // At least 1 ms is passed, since an expired deadline gives 0 and a negative value would mean
    // waiting without limit.
    const bool ended = launcher.waitForFinished(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    QStringList left;
    // Every survivor is killed before the assertions, so a failing row leaves no process behind.
    for (const QString &name : names) {
        const qint64 pid = pidIn(dir.filePath(name + QStringLiteral(".pid")));
        if (running(pid)) {
            left << name;
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    if (!ended)
        launcher.kill();
    QVERIFY2(ended, launcher.readAll().constData());
    QCOMPARE(left, QStringList());
    // The display always started; the program started in every row except the one stopped while
    // the display started.
    QVERIFY(pidIn(dir.filePath(QStringLiteral("display.pid"))) > 0);
    QCOMPARE(pidIn(dir.filePath(QStringLiteral("program.pid"))) > 0, stopOnce != QLatin1String("display"));
}

void TestWebDelivery::launcherCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("web");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("rest");
    // Port 0 when --port is absent; only the arguments after the options are kept.
    QTest::newRow("web alone") << QStringList{QStringLiteral("--web")} << true << 0 << QStringList();
    QTest::newRow("web with port, server and id")
        << QStringList{QStringLiteral("--web"), QStringLiteral("--port"), QStringLiteral("15000"),
                       QStringLiteral("srv"), QStringLiteral("42")}
        << true << 15000 << QStringList{QStringLiteral("srv"), QStringLiteral("42")};
    // An uppercase WEB is an ordinary argument, not the web option, so the program runs with
    // windows.
    QTest::newRow("desktop") << QStringList{QStringLiteral("WEB"), QStringLiteral("srv")} << false << 0
                             << QStringList{QStringLiteral("WEB"), QStringLiteral("srv")};
}

void TestWebDelivery::launcherCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, web);
    QFETCH(int, port);
    QFETCH(QStringList, rest);
    const Program::Options o = Program::parse(QStringList{QStringLiteral("talvenor")} + arguments);
    QCOMPARE(o.web, web);
    QCOMPARE(o.webPort, port);
    QCOMPARE(o.arguments, rest);
    QCOMPARE(Program::runsWithoutWindows(o), web);

    // 0, 70000 (beyond 65535) and a non-number are each refused as a port.
    for (const QString &bad : {QStringLiteral("0"), QStringLiteral("70000"), QStringLiteral("x")}) {
        QVERIFY_THROWS_EXCEPTION(UserError, Program::parse({QStringLiteral("talvenor"), QStringLiteral("--web"),
                                                            QStringLiteral("--port"), bad}));
    }
}

void TestWebDelivery::clientPage()
{
    const QString page = QStringLiteral("<head>\n<script src=\"js/Utilities.js\"></script>\n"
                                        "<script src=\"js/Client.js\"></script>\n</head>");
    // The download script's tag goes right after the Utilities.js line, before Client.js.
    QCOMPARE(WebLauncher::clientPage(page),
             QStringLiteral("<head>\n<script src=\"js/Utilities.js\"></script>\n"
                            "<script type=\"text/javascript\" src=\"talvenor-download.js\"></script>\n"
                            "<script src=\"js/Client.js\"></script>\n</head>"));
    // A page without that line gives an empty string rather than the page unchanged.
    QCOMPARE(WebLauncher::clientPage(QStringLiteral("<head></head>")), QString());
}

void TestWebDelivery::serverStartsOnlyTheProgram()
{
    const QString settings = QStringLiteral("# comment = start\nstart-env = GDK_BACKEND=x11\n"
                                            "start = /etc/X11/Xsession true\nstart-child=xterm\n"
                                            "start-new-commands = yes\n  start-on-connect = xclock\nxvfb = Xvfb\n");
    // Lines whose key is start, start-child or start-on-connect go, with or without spaces around
    // = and with leading spaces; start-env, start-new-commands, comments and other keys stay.
    QCOMPARE(WebLauncher::withoutStartCommands(settings),
             QStringLiteral("# comment = start\nstart-env = GDK_BACKEND=x11\nstart-new-commands = yes\nxvfb = Xvfb\n"));
}

void TestWebDelivery::downloadName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("Relatório Março.pdf") << QStringLiteral("Relatório Março.pdf");
    // Only the last path component is kept, for / as well as \, so a typed name cannot reach
    // outside the session folder.
    QTest::newRow("folders dropped") << QStringLiteral("../../etc/passwd") << QStringLiteral("passwd");
    QTest::newRow("windows folders") << QStringLiteral("C:\\QMZ\\saida.xls") << QStringLiteral("saida.xls");
    QTest::newRow("control characters") << QStringLiteral("a\nb\t.pdf") << QStringLiteral("ab.pdf");
    // A folder alone, .. or blanks give an empty name.
    QTest::newRow("only a folder") << QStringLiteral("dados/") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QString();
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
}

void TestWebDelivery::downloadName()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(WebDelivery::downloadName(typed), expected);
}

void TestWebDelivery::deliverAsksAndLeavesNothing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("typed name") << QStringLiteral("Vendas.pdf") << QStringLiteral("pdf")
                                << QStringLiteral("ARQUIVO.PDF") << QStringLiteral("Vendas.pdf");
    QTest::newRow("proposed kept") << QStringLiteral("ARQUIVO.XLS") << QStringLiteral("xls")
                                   << QStringLiteral("ARQUIVO.XLS") << QStringLiteral("ARQUIVO.XLS");
    QTest::newRow("empty answer cancels") << QString() << QStringLiteral("doc") << QStringLiteral("ARQUIVO.DOC")
                                          << QString();
    QTest::newRow("cancelled") << QStringLiteral("<cancel>") << QStringLiteral("pdf") << QStringLiteral("ARQUIVO.PDF")
                               << QString();
}

void TestWebDelivery::deliverAsksAndLeavesNothing()
{
    QFETCH(QString, answer);
    QFETCH(QString, extension);
    QFETCH(QString, proposed);
    QFETCH(QString, expectedName);
    QTemporaryDir root;
    SessionState session;
    session.installRoot = root.path();
    session.options.setEdit(1, QStringLiteral("../maria"));
    RecordingDelivery delivery;
    QStringList seen;
    // <cancel> becomes a null answer, which rejects the dialog; the null row becomes an empty
    // string, which is accepted and then treated by deliver as a cancel.
    answerNextInput(answer == QLatin1String("<cancel>") ? QString() : answer.isNull() ? QStringLiteral("") : answer,
                    &seen);
    int writes = 0;
    // The writer must run once, only after a name is accepted, and never on a cancel.
    const bool delivered = delivery.deliver(nullptr, session, extension, [&writes](const QString &path) {
        ++writes;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("conteudo\xff");
    });
    // Title, label, then the proposal: ARQUIVO plus the extension in capitals.
    QCOMPARE(seen, (QStringList{QStringLiteral("Nome do Arquivo"), QStringLiteral("Informe o Nome Desejado"),
                                proposed}));
    QCOMPARE(delivered, !expectedName.isEmpty());
    QCOMPARE(writes, delivered ? 1 : 0);
    if (delivered) {
        QCOMPARE(delivery.handed.size(), 1);
        const QString folder = delivery.sessionFolder(root.path());
        QVERIFY(folder.startsWith(root.filePath(QStringLiteral("web/sessao-"))));
        // The local name is arquivo_ plus the first edit option with each of the characters ., .
        // and / replaced by _: "../maria" becomes "___maria", hence four underscores in a row.
        QCOMPARE(delivery.handed.first().first, folder + QStringLiteral("/arquivo____maria.") + extension);
        QCOMPARE(delivery.handed.first().second, expectedName);
        QCOMPARE(delivery.bytes, QByteArray("conteudo\xff"));
    } else {
        QVERIFY(delivery.handed.isEmpty());
    }
    // Whether delivered or cancelled, no file stays under the installation root.
    QCOMPARE(filesUnder(root.path()), QStringList());
}

void TestWebDelivery::deliverUnderItsOwnName()
{
    QTemporaryDir root;
    SessionState session;
    session.installRoot = root.path();
    session.options.setEdit(1, QStringLiteral("JOAO"));
    RecordingDelivery delivery;
    // No question: the document has a name.
    QVERIFY(delivery.deliver(
        nullptr, session, QString(),
        [](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("doc");
        },
        QStringLiteral("C:\\QMZ\\Contrato 12.docx")));
    QCOMPARE(delivery.handed.size(), 1);
    // The name is known, so no question is asked; the local file takes the extension of the given
    // name.
    QVERIFY(delivery.handed.first().first.endsWith(QStringLiteral("/arquivo_JOAO.docx")));
    QCOMPARE(delivery.handed.first().second, QStringLiteral("Contrato 12.docx"));
    QCOMPARE(filesUnder(root.path()), QStringList());
}

void TestWebDelivery::fileNameQuestionOutlivesItsAnswer()
{
    QTemporaryDir root;
    SessionState session;
    session.installRoot = root.path();
    session.options.setEdit(1, QStringLiteral("JOAO"));
    QWidget owner;
    QList<QPointer<QInputDialog>> dialogs;
    QStringList seen;
    {
        RecordingDelivery delivery;
        for (const QString &answer : {QStringLiteral("Um.pdf"), QStringLiteral("Dois.xls")}) {
            answerNextInput(answer, &seen, &dialogs);
            // The extension proposed comes from each answer, so the two rounds propose PDF, then
            // XLS.
            QVERIFY(delivery.deliver(&owner, session, QFileInfo(answer).suffix(), [](const QString &path) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }));
            // Closed, and still there: its window is not destroyed just
            // after the server was told it closed.
            QCOMPARE(dialogs.size(), seen.size() / 3);
            QVERIFY(dialogs.last());
            QVERIFY(!dialogs.last()->isVisible());
        }
        QCOMPARE(delivery.handed.value(1).second, QStringLiteral("Dois.xls"));
    }
    // One question for the session, proposing each file's own extension.
    QCOMPARE(dialogs.size(), 2);
    // The same dialog is reused for the whole session, and it outlives the delivery object that
    // asked.
    QCOMPARE(dialogs.at(0).data(), dialogs.at(1).data());
    QCOMPARE(seen.at(2), QStringLiteral("ARQUIVO.PDF"));
    QCOMPARE(seen.at(5), QStringLiteral("ARQUIVO.XLS"));
    // The window that owns it takes it away.
    QVERIFY(dialogs.at(0));
    // Its parent is the window passed to deliver, which deletes it when the window goes.
    QCOMPARE(dialogs.at(0)->parentWidget(), &owner);
}

void TestWebDelivery::xpraSendsUnderTheName()
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("args"));
    const QString outbox = dir.filePath(QStringLiteral("outbox"));
    QVERIFY(QDir().mkpath(outbox));
    // Stands in for `xpra control`: reads the file before it answers, as Xpra does.
    const QString xpra = writeScript(dir, QStringLiteral("xpra"),
                                     QStringLiteral("printf '%s\\n' \"$@\" > '%1'; cp \"$4\" '%2/'\n").arg(record, outbox));
    const QString produced = dir.filePath(QStringLiteral("arquivo_MARIA.pdf"));
    QFile f(produced);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF\xff");
    f.close();

    XpraDelivery delivery(QStringLiteral("socket:///tmp/x/vm-3"), xpra);
    delivery.download(produced, QStringLiteral("Vendas de Março.pdf"));
    const QStringList args = readLines(record);
    QCOMPARE(args.size(), 6);
    QCOMPARE(args.mid(0, 3), (QStringList{QStringLiteral("control"), QStringLiteral("socket:///tmp/x/vm-3"),
                                          QStringLiteral("send-file")}));
    // The file passed is a copy carrying the typed name, so the browser receives it under that
    // name.
    QCOMPARE(QFileInfo(args.at(3)).fileName(), QStringLiteral("Vendas de Março.pdf"));
    // The last two arguments are passed exactly as "0" and "*".
    QCOMPARE(args.mid(4), (QStringList{QStringLiteral("0"), QStringLiteral("*")}));
    QFile sent(outbox + QStringLiteral("/Vendas de Março.pdf"));
    QVERIFY(sent.open(QIODevice::ReadOnly));
    QCOMPARE(sent.readAll(), QByteArray("%PDF\xff"));
    // The copy under the typed name went after the hand-over; the produced
    // file is its producer's.
    QVERIFY(!QFileInfo::exists(args.at(3)));
    QVERIFY(QFileInfo::exists(produced));

    // The one-argument form sends a file under its own name.
    delivery.download(produced);
    // Without a name, the produced file itself is passed, under its own name.
    QCOMPARE(QFileInfo(readLines(record).value(3)).fileName(), QStringLiteral("arquivo_MARIA.pdf"));
}

void TestWebDelivery::xpraFailureIsReported()
{
    QTemporaryDir dir;
    const QString produced = dir.filePath(QStringLiteral("a.pdf"));
    QFile f(produced);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Xpra's answer when no browser is connected.
    const QString xpra =
        writeScript(dir, QStringLiteral("xpra"), QStringLiteral("echo 'no clients found matching: *'; exit 127\n"));
    // The same failure is expected when the command does not exist at all.
    for (const QString &command : {xpra, dir.filePath(QStringLiteral("sem-xpra"))}) {
        XpraDelivery delivery(QStringLiteral(":7"), command);
        try {
            delivery.download(produced, QStringLiteral("Saida.pdf"));
            QFAIL("a failed hand-over was taken for a delivery");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("Não Foi Possível Enviar o Arquivo Saida.pdf ao Navegador..."));
        }
    }
    // No folder for the renamed copies is left behind after either failure.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestWebDelivery)
#include "tst_webdelivery.moc"
