#include "app/start/WebLauncher.h"

#include "common/Errors.h"
#include "common/install/InstallationSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gServerPid = 0;
volatile std::sig_atomic_t gStopRequested = 0;

// Stopping the launcher stops the server, which stops the program. A stop
// that comes before the server runs waits for it.
extern "C" void forwardStop(int)
{
    gStopRequested = 1;
    if (gServerPid > 0)
        ::kill(static_cast<pid_t>(gServerPid), SIGTERM);
}

// How long a stopped server, and then what it leaves, may take to end
// before it is killed.
constexpr int kServerStopMs = 8000;
constexpr int kLeftoverStopMs = 3000;

// While the server runs: the launcher adopts whatever the server leaves
// behind (its display lives in a process group of its own, out of reach of
// a signal to the launcher's), and signals reach the launcher's handler.
class Supervision
{
public:
    Supervision()
    {
        gStopRequested = 0;
        gServerPid = 0;
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        struct sigaction stop = {};
        stop.sa_handler = forwardStop;
        sigemptyset(&stop.sa_mask);
        for (int i = 0; i < 3; ++i)
            sigaction(kSignals[i], &stop, &mPrevious[i]);
    }
    ~Supervision()
    {
        gServerPid = 0;
        for (int i = 0; i < 3; ++i)
            sigaction(kSignals[i], &mPrevious[i], nullptr);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    Supervision(const Supervision &) = delete;
    Supervision &operator=(const Supervision &) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction mPrevious[3] = {};
};

// Reaps the processes the launcher adopted that have ended.
void reapAdopted(const QList<qint64> &processes)
{
    for (const qint64 pid : processes)
        ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
}

// Ends everything still running below the launcher: a polite stop first,
// then a kill, and waits until each is gone.
void endLeftovers()
{
    const qint64 self = ::getpid();
    QList<qint64> left = WebLauncher::descendantsOf(self);
    for (const int signal : {SIGTERM, SIGKILL}) {
        for (const qint64 pid : left)
            ::kill(static_cast<pid_t>(pid), signal);
        QElapsedTimer waited;
        waited.start();
        while (!left.isEmpty() && waited.elapsed() < kLeftoverStopMs) {
            reapAdopted(left);
            left = WebLauncher::descendantsOf(self);
            if (!left.isEmpty())
                QThread::msleep(20);
        }
        if (left.isEmpty())
            return;
    }
}

// Xpra's system settings, in the order it reads them.
const QStringList kSystemSettings = {QStringLiteral("/etc/xpra"), QStringLiteral("/usr/local/etc/xpra")};

// Commands a server starts besides its child.
const QStringList kStartKeys = {
    QStringLiteral("start"),
    QStringLiteral("start-child"),
    QStringLiteral("start-after-connect"),
    QStringLiteral("start-child-after-connect"),
    QStringLiteral("start-on-connect"),
    QStringLiteral("start-child-on-connect"),
    QStringLiteral("start-on-last-client-exit"),
    QStringLiteral("start-child-on-last-client-exit"),
};

// Xpra's HTML5 client as Debian installs it.
const QStringList kClientFolders = {QStringLiteral("/usr/share/xpra/www"), QStringLiteral("/usr/local/share/xpra/www")};

// The client of Xpra 3 hands a download's bytes to the browser as text,
// which stores every byte above 127 as two: a PDF arrives damaged. Given as
// bytes, it arrives as sent.
const char kDownloadAsBytes[] = R"(// Downloads keep their bytes.
(function () {
  var save = Utilities.saveFile;
  Utilities.saveFile = function (filename, data, options) {
    if (typeof data === 'string') {
      var bytes = new Uint8Array(data.length);
      for (var i = 0; i < data.length; ++i)
        bytes[i] = data.charCodeAt(i) & 0xff;
      data = bytes;
    }
    return save.call(this, filename, data, options);
  };
})();
)";

void writeOwnerOnly(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(content) != content.size())
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2...").arg(path, file.errorString()));
}

} // namespace

QString WebLauncher::installedClient()
{
    for (const QString &folder : kClientFolders) {
        if (QFileInfo::exists(folder + QStringLiteral("/index.html")))
            return folder;
    }
    return {};
}

QString WebLauncher::clientPage(const QString &installedPage)
{
    const QString script = QStringLiteral("<script type=\"text/javascript\" src=\"talvenor-download.js\"></script>");
    QString page = installedPage;
    // After the helpers it changes, before the client that calls them.
    const QString anchor = QStringLiteral("js/Utilities.js\"></script>");
    const qsizetype at = page.indexOf(anchor);
    if (at >= 0) {
        page.insert(at + anchor.size(), QLatin1Char('\n') + script);
        return page;
    }
    return {};
}

void WebLauncher::prepareClient(const QString &installed, const QString &target)
{
    const QString failure = QStringLiteral("O Cliente HTML5 do Xpra em %1 Não Pôde Ser Preparado...").arg(installed);
    QFile page(installed + QStringLiteral("/index.html"));
    if (!page.open(QIODevice::ReadOnly))
        throw UserError(failure);
    const QString changed = clientPage(QString::fromUtf8(page.readAll()));
    if (changed.isEmpty() || !QDir().mkpath(target))
        throw UserError(failure);
    // Everything else is the installed client itself.
    const QFileInfoList entries = QDir(installed).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != QLatin1String("index.html") &&
            !QFile::link(entry.absoluteFilePath(), target + QLatin1Char('/') + entry.fileName()))
            throw UserError(failure);
    }
    writeOwnerOnly(target + QStringLiteral("/index.html"), changed.toUtf8());
    writeOwnerOnly(target + QStringLiteral("/talvenor-download.js"), QByteArray(kDownloadAsBytes));
}

QString WebLauncher::withoutStartCommands(const QString &settingsText)
{
    QStringList kept;
    for (const QString &line : settingsText.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (!line.contains(QLatin1Char('=')) || !kStartKeys.contains(key))
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

QStringList WebLauncher::prepareSettings(const QString &target, QString *displayCommand)
{
    QStringList folders;
    for (const QString &system : kSystemSettings) {
        if (!QFileInfo(system).isDir())
            continue;
        const QString copy = target + QLatin1Char('/') + QString::number(folders.size());
        QStringList relatives;
        QDirIterator files(system, {QStringLiteral("*.conf")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            relatives << QDir(system).relativeFilePath(files.next());
        // Xpra reads its included settings in name order; the last value wins.
        relatives.sort();
        for (const QString &relative : std::as_const(relatives)) {
            QFile in(system + QLatin1Char('/') + relative);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(in.readAll());
            const QString out = copy + QLatin1Char('/') + relative;
            if (!QDir().mkpath(QFileInfo(out).absolutePath()))
                throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(QFileInfo(out).absolutePath()));
            writeOwnerOnly(out, withoutStartCommands(text).toUtf8());
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                if (displayCommand && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("xvfb"))
                    *displayCommand = line.section(QLatin1Char('='), 1).trimmed();
            }
        }
        folders << copy;
    }
    return folders;
}

QString WebLauncher::displayWithoutKeyRepeat(const QString &configured)
{
    QString command = configured.trimmed();
    if (command.isEmpty())
        command = QStringLiteral("Xvfb +extension Composite -screen 0 5760x2560x24+32 -dpi 96 -nolisten tcp -noreset "
                                 "-auth $XAUTHORITY");
    // The X server's own switch; the client's key presses are then the only ones.
    return command + QStringLiteral(" -r");
}

QList<qint64> WebLauncher::descendantsOf(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(pid);
    }
    QList<qint64> found = children.value(root);
    for (qsizetype i = 0; i < found.size(); ++i)
        found += children.value(found.at(i));
    return found;
}

QString WebLauncher::noPasswordMessage(const QString &address)
{
    return QStringLiteral("O Endereço %1 Não é Local: Informe WebPassword no Arquivo de Configuração da "
                          "Instalação...")
        .arg(address);
}

bool WebLauncher::isLoopback(const QString &address)
{
    if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || address == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.isEmpty() || part.size() > 3 || !part.at(0).isDigit())
            return false;
    }
    return parts.first() == QLatin1String("127");
}

WebLauncher::Plan WebLauncher::plan(const InstallationSettings &settings, int port)
{
    Plan p;
    p.bindAddress = settings.webBindAddress.trimmed();
    if (p.bindAddress.isEmpty())
        p.bindAddress = QStringLiteral("127.0.0.1");
    p.port = port > 0 ? port : settings.webPort;
    if (p.port <= 0 || p.port > 65535)
        throw UserError(QStringLiteral("Porta Inválida para o Servidor Web: %1...").arg(p.port));
    if (!isLoopback(p.bindAddress) && settings.webPassword.isEmpty())
        throw UserError(noPasswordMessage(p.bindAddress));
    return p;
}

QString WebLauncher::quoted(const QString &argument)
{
    QString out = argument;
    out.replace(QLatin1Char('\''), QLatin1String("'\"'\"'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QStringList WebLauncher::childCommand(const Plan &plan)
{
    QStringList command{plan.program, QStringLiteral("--home"), plan.home, QStringLiteral("WEB"), plan.server};
    if (!plan.id.isEmpty())
        command << plan.id;
    return command;
}

QStringList WebLauncher::xpraArguments(const Plan &plan)
{
    QStringList child;
    for (const QString &a : childCommand(plan))
        child << quoted(a);
    QString bindHost = plan.bindAddress;
    if (bindHost.contains(QLatin1Char(':')))
        bindHost = QLatin1Char('[') + bindHost + QLatin1Char(']');
    QStringList args{
        QStringLiteral("start"),
        QStringLiteral("--daemon=no"),
        QStringLiteral("--bind-tcp=%1:%2").arg(bindHost).arg(plan.port),
        QStringLiteral("--html=") + plan.clientDir,
        QStringLiteral("--socket-dir=") + plan.socketDir,
        QStringLiteral("--socket-dirs=") + plan.socketDir,
        QStringLiteral("--start-child=") + child.join(QLatin1Char(' ')),
        QStringLiteral("--exit-with-children=yes"),
        QStringLiteral("--terminate-children=yes"),
        QStringLiteral("--start-new-commands=no"),
        QStringLiteral("--file-transfer=yes"),
        QStringLiteral("--open-files=no"),
        QStringLiteral("--open-url=no"),
        QStringLiteral("--printing=no"),
        QStringLiteral("--mdns=no"),
        QStringLiteral("--pulseaudio=no"),
        QStringLiteral("--speaker=off"),
        QStringLiteral("--microphone=off"),
        QStringLiteral("--webcam=no"),
        QStringLiteral("--notifications=no"),
        QStringLiteral("--systemd-run=no"),
        QStringLiteral("--dbus-launch="),
        QStringLiteral("--dbus-control=no"),
        QStringLiteral("--dbus-proxy=no"),
    };
    if (!plan.displayCommand.isEmpty())
        args << QStringLiteral("--xvfb=") + plan.displayCommand;
    if (!plan.passwordFile.isEmpty()) {
        // The browser's connection starts on the TCP socket and becomes a
        // websocket there; both kinds ask for the password.
        const QString auth = QStringLiteral("file:filename=") + plan.passwordFile;
        args << QStringLiteral("--tcp-auth=") + auth << QStringLiteral("--ws-auth=") + auth;
    }
    return args;
}

int WebLauncher::run(Plan plan, const InstallationSettings &settings)
{
    // From the start: a stop that comes while the server is being prepared
    // is kept for it.
    const Supervision supervision;
    // Unix socket paths are short: the private folder goes under /tmp, not
    // under the install root.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/talvenor-web-XXXXXX"));
    if (!folder.isValid())
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta Temporária do Servidor Web..."));
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    plan.socketDir = folder.filePath(QStringLiteral("sockets"));
    if (!QDir().mkpath(plan.socketDir))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(plan.socketDir));
    const QString installed = installedClient();
    if (installed.isEmpty())
        throw UserError(QStringLiteral("O Cliente HTML5 do Xpra Não Foi Encontrado: Instale o Pacote xpra..."));
    plan.clientDir = folder.filePath(QStringLiteral("www"));
    prepareClient(installed, plan.clientDir);
    if (!isLoopback(plan.bindAddress) || !settings.webPassword.isEmpty()) {
        if (settings.webPassword.isEmpty())
            throw UserError(noPasswordMessage(plan.bindAddress));
        plan.passwordFile = folder.filePath(QStringLiteral("senha"));
        writeOwnerOnly(plan.passwordFile, settings.webPassword.toUtf8());
    }

    // Debian's settings start an X session beside the child, and its
    // fallback may open a terminal, in the browser, for whoever connects.
    QString configuredDisplay;
    const QStringList settingsFolders = prepareSettings(folder.filePath(QStringLiteral("xpra")), &configuredDisplay);
    if (plan.displayCommand.isEmpty())
        plan.displayCommand = displayWithoutKeyRepeat(configuredDisplay);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XPRA_SYSTEM_CONF_DIRS"), settingsFolders.join(QLatin1Char(':')));
    server.setProcessEnvironment(env);
    // A launcher killed outright still takes the server with it.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    if (gStopRequested)
        return 1;
    server.start(plan.xpra, xpraArguments(plan));
    if (!server.waitForStarted(-1))
        throw UserError(QStringLiteral("Não Foi Possível Iniciar o Servidor Web (%1): %2...")
                            .arg(plan.xpra, server.errorString()));
    gServerPid = static_cast<std::sig_atomic_t>(server.processId());
    if (gStopRequested)
        ::kill(static_cast<pid_t>(gServerPid), SIGTERM);
    QElapsedTimer sinceStop;
    while (server.state() != QProcess::NotRunning && !server.waitForFinished(100)) {
        if (!gStopRequested)
            continue;
        if (!sinceStop.isValid())
            sinceStop.start();
        else if (sinceStop.elapsed() > kServerStopMs)
            ::kill(static_cast<pid_t>(server.processId()), SIGKILL);
    }
    gServerPid = 0;
    // Whatever the way the server ended (stopped, its program gone, or an
    // error of its own), nothing it started outlives it.
    endLeftovers();
    return server.exitStatus() == QProcess::NormalExit ? server.exitCode() : 1;
}
