#include "app/ui/start/Program.h"

#include "app/start/DemoContent.h"
#include "app/start/WebLauncher.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WindowCatalogue.h"
#include "app/ui/shell/XpraDelivery.h"
#include "app/ui/start/SessionStart.h"
#include "app/ui/start/TalvenorApplication.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFErro.h"
#include "dialogs/TFFamilias_Produtos_Encartes.h"
#include "dialogs/TFFamilias_Produtos_Progressivo.h"
#include "dialogs/TFImpressoras.h"
#include "dialogs/TFTarefa.h"
#include "common/Errors.h"
#include "common/db/NamedDatabases.h"
#include "common/install/Installation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTextStream>
#include <QThreadPool>
#include <QTranslator>

#include <utility>

namespace {

void say(const QString &text)
{
    QTextStream(stdout) << text << Qt::endl;
}

void complain(const QString &text);

// A new embedded installation starts with the demonstration shop; without
// it the program still works, so a failure is only reported.
void installDemoContent(const QString &root, const QString &server)
{
    try {
        if (DemoContent::installInto(root, server))
            say(QStringLiteral("Conteúdo de demonstração instalado."));
    } catch (const std::exception &e) {
        complain(QStringLiteral("Não Foi Possível Instalar o Conteúdo de Demonstração: ") + QString::fromUtf8(e.what()));
    }
}

void complain(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

QString createdMessage(const QString &root, const Installation::Result &result)
{
    QStringList lines;
    if (result.createdSettings)
        lines << QStringLiteral("Instalação criada em %1.").arg(root);
    if (result.createdEnvironment)
        lines << QStringLiteral("Ambiente criado no servidor %1.").arg(result.server);
    if (result.createdAdmin)
        lines << QStringLiteral("Usuário ADMIN criado; a senha inicial é a de AdminInitialPassword em %1 "
                                "(padrão MUDAR) e a troca é exigida no primeiro acesso.")
                     .arg(InstallationSettings::filePath(root));
    return lines.join(QLatin1Char('\n'));
}

Program::LoginLauncher &loginLauncher()
{
    static Program::LoginLauncher launcher;
    return launcher;
}

Program::StartObserver &startObserver()
{
    static Program::StartObserver observer;
    return observer;
}

// The shared dialogs among the start windows; the others come from the factory.
QWidget *createStartDialog(const QString &className)
{
    if (className == QLatin1String("TFErro"))
        return &SharedDialogs::get<TFErro>();
    if (className == QLatin1String("TFTarefa"))
        return &SharedDialogs::get<TFTarefa>();
    if (className == QLatin1String("TFImpressoras"))
        return &SharedDialogs::get<TFImpressoras>();
    if (className == QLatin1String("TFFamilias_Produtos_Encartes"))
        return &SharedDialogs::get<TFFamilias_Produtos_Encartes>();
    if (className == QLatin1String("TFFamilias_Produtos_Progressivo"))
        return &SharedDialogs::get<TFFamilias_Produtos_Progressivo>();
    return nullptr;
}

// Creates or upgrades the embedded installation and says what it made; a
// new one gets the demonstration shop. Throws UserError.
Installation::Result installEmbedded(const QString &root)
{
    const Installation::Result result = Installation::install(root);
    const QString text = createdMessage(root, result);
    if (!text.isEmpty())
        say(text);
    if (result.createdEnvironment)
        installDemoContent(root, result.server);
    return result;
}

// Whether the install root already holds an embedded installation; its
// check and upgrade can then wait until the login is drawn.
bool installedBefore(const QString &root)
{
    const ServerAddress embedded = ServerAddress::parse(Installation::embeddedServer(root));
    return QFileInfo::exists(InstallationSettings::filePath(root))
           && QFileInfo::exists(embedded.databaseFile(NamedDatabases::kConfig));
}

// installEmbedded for a start with windows: a failure is reported on the
// error output and in a message box. Runs once; later calls repeat the answer.
class StartInstallation
{
public:
    explicit StartInstallation(QString root) : mRoot(std::move(root)) {}

    bool run()
    {
        if (!mRan) {
            mRan = true;
            try {
                installEmbedded(mRoot);
            } catch (const UserError &e) {
                mFailed = true;
                complain(e.message());
                QMessageBox::critical(nullptr, QStringLiteral("TALVENOR"), e.message());
            }
        }
        return !mFailed;
    }

private:
    QString mRoot;
    bool mRan = false;
    bool mFailed = false;
};

std::function<bool()> &pendingInstallationCheck()
{
    static std::function<bool()> check;
    return check;
}

// The main window's own widgets and the long-lived start windows, in their
// order. None is needed to draw the login (each shared dialog is made on its
// first use anyway), so they are made just after the login window is first
// drawn, while the user types, or when the login is over if it never drew a
// window (an automatic login).
//
// Until then Qt's painting keeps to one helper thread: it splits large fills
// over the global thread pool, and for the first paint of a login-sized
// window starting those threads costs more than the fills themselves.
class StartWindows : public QObject
{
public:
    explicit StartWindows(TFMenu &menu) : mMenu(menu), mPoolThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        qApp->installEventFilter(this);
    }
    ~StartWindows() override
    {
        qApp->removeEventFilter(this);
        restorePool();
    }

    void makeNow()
    {
        if (mMade)
            return;
        mMade = true;
        qApp->removeEventFilter(this);
        restorePool();
        mMenu.buildWindow();
        for (const QString &className : Program::startWindows())
            make(className);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !mScheduled) {
            mScheduled = true;
            // Later than the paint's own turn of the loop, so that the
            // window reaches the screen first.
            QTimer::singleShot(kAfterFirstPaintMs, this, [this] { makeNow(); });
        }
        return false;
    }

private:
    static constexpr int kAfterFirstPaintMs = 20;

    void restorePool()
    {
        if (mPoolThreads > 0)
            QThreadPool::globalInstance()->setMaxThreadCount(std::exchange(mPoolThreads, 0));
    }

    void make(const QString &className)
    {
        QWidget *window = createStartDialog(className);
        // Windows of later parts are made by their own creators; the login
        // windows come through the login launcher instead.
        if (!window && mMenu.factory().has(className)) {
            const OpenRequest request = OpenRequest::forWindow(className, {}, OpenRequest::Mode::Detached);
            window = qobject_cast<QWidget *>(mMenu.open(request));
            // They live as long as the program: the main window owns them.
            if (window && !window->parent())
                window->setParent(&mMenu, window->windowFlags());
        }
        if (window && startObserver())
            startObserver()(className, window);
    }

    TFMenu &mMenu;
    int mPoolThreads;
    bool mScheduled = false;
    bool mMade = false;
};

} // namespace

const QStringList &Program::startWindows()
{
    static const QStringList names = {
        QStringLiteral("TFAcesso"),      QStringLiteral("TFAcesso_Web"),  QStringLiteral("TFErro"),
        QStringLiteral("TFVersao"),      QStringLiteral("TFTRP"),         QStringLiteral("TFRTRP"),
        QStringLiteral("TFTRPObjetos"),  QStringLiteral("TFTarefa"),      QStringLiteral("TFImpressoras"),
        QStringLiteral("TFFamilias_Produtos_Encartes"), QStringLiteral("TFFamilias_Produtos_Progressivo"),
    };
    return names;
}

void Program::setLoginLauncher(LoginLauncher launcher)
{
    loginLauncher() = std::move(launcher);
}

void Program::setStartObserver(StartObserver observer)
{
    startObserver() = std::move(observer);
}

void Program::start(TFMenu &menu, const Options &options)
{
    menu.session().installRoot = options.home;
    registerProgramWindows(menu.factory());
    const StartArguments arguments = StartArguments::parse(options.arguments);
    menu.setWebMode(arguments.web);
    StartWindows windows(menu);
    const int result = loginLauncher() ? loginLauncher()(menu, arguments) : 0;
    windows.makeNow();
    menu.setLoginResult(result);
    if (result == 1)
        menu.fillStatusBar();
}

Program::Options Program::parse(const QStringList &arguments)
{
    Options o;
    o.home = qEnvironmentVariable("TALVENOR_HOME");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--home") || a == QLatin1String("--install") || a == QLatin1String("--port")) {
            if (i + 1 >= arguments.size())
                throw UserError(QStringLiteral("Parâmetro %1 sem valor...").arg(a));
            const QString value = arguments.at(++i);
            if (a == QLatin1String("--port")) {
                bool ok = false;
                o.webPort = value.toInt(&ok);
                if (!ok || o.webPort <= 0 || o.webPort > 65535)
                    throw UserError(QStringLiteral("Porta Inválida para o Servidor Web: %1...").arg(value));
            } else {
                (a == QLatin1String("--home") ? o.home : o.installServer) = value;
            }
        } else if (a == QLatin1String("--web")) {
            o.web = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.showHelp = true;
        } else {
            o.arguments << a;
        }
    }
    if (o.home.isEmpty())
        o.home = Installation::defaultRoot();
    o.home = QDir(o.home).absolutePath();
    return o;
}

void Program::setUpApplication(QApplication &app)
{
    app.setApplicationName(QStringLiteral("talvenor"));
    app.setOrganizationName(QStringLiteral("talvenor"));
    app.setApplicationDisplayName(QStringLiteral("TALVENOR"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setApplicationVersion(QStringLiteral(TALVENOR_VERSION));
    // Numbers, money and dates are Brazilian whatever the machine says.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Qt's own dialogs, and the context menu of the SQL editors (QScintilla,
    // whose file is named in lower case, which a load by locale misses).
    for (const QString &file : {QStringLiteral("qtbase_pt_BR"), QStringLiteral("qscintilla_pt_br")}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            app.installTranslator(translator);
        else
            delete translator;
    }
}

bool Program::runsWithoutWindows(const Options &options)
{
    return options.showHelp || options.web || !options.installServer.isEmpty();
}

int Program::runWebLauncher(const Options &options, const QString &program)
{
    try {
        const Installation::Result result = installEmbedded(options.home);
        const InstallationSettings settings = InstallationSettings::load(options.home);
        WebLauncher::Plan plan = WebLauncher::plan(settings, options.webPort);
        plan.program = program;
        plan.home = options.home;
        plan.server = options.arguments.value(0, result.server);
        plan.id = options.arguments.value(1);
        say(QStringLiteral("Servidor web em http://%1:%2/").arg(plan.bindAddress).arg(plan.port));
        return WebLauncher::run(plan, settings);
    } catch (const UserError &e) {
        complain(e.message());
        return 1;
    }
}

int Program::runWithoutWindows(const Options &options)
{
    if (options.showHelp) {
        say(helpText());
        return 0;
    }
    if (options.web)
        return runWebLauncher(options, QCoreApplication::applicationFilePath());
    try {
        const Installation::Result result = Installation::install(options.home, options.installServer);
        const QString text = createdMessage(options.home, result);
        say(text.isEmpty() ? QStringLiteral("Instalação em %1 atualizada.").arg(result.server) : text);
        return 0;
    } catch (const UserError &e) {
        complain(e.message());
        return 1;
    }
}

QString Program::helpText()
{
    return QStringLiteral(
        "Uso: talvenor [--home PASTA] [EMPRESA_FIXA EMPRESA | AUTO SERVIDOR BANCO]\n"
        "     talvenor [--home PASTA] --install SERVIDOR\n"
        "     talvenor [--home PASTA] --web [--port PORTA] [SERVIDOR [ID]]\n"
        "\n"
        "Opções:\n"
        "  --home PASTA        a pasta da instalação (padrão: ~/.local/share/talvenor, ou a\n"
        "                      variável TALVENOR_HOME). Uma pasta sem instalação recebe, no\n"
        "                      primeiro início, uma instalação embutida (SQLite) em PASTA/dados\n"
        "                      com a loja de demonstração. O login lembra o servidor e as\n"
        "                      opções de cada pasta.\n"
        "  --install SERVIDOR  cria ou atualiza a instalação no SERVIDOR e termina, sem abrir\n"
        "                      janelas.\n"
        "  --web               modo web: serve o programa ao navegador pelo Xpra, no endereço\n"
        "                      e na porta da instalação; SERVIDOR (padrão: o embutido) e ID\n"
        "                      (o ambiente) vão para o login web.\n"
        "  --port PORTA        a porta do modo web.\n"
        "  -h, --help          mostra este texto.\n"
        "\n"
        "SERVIDOR:\n"
        "  PASTA ou sqlite:PASTA                    uma instalação embutida (SQLite).\n"
        "  pg://[usuário@]máquina[:porta]/banco     um servidor PostgreSQL (ou postgresql://...).\n"
        "\n"
        "Argumentos do sistema:\n"
        "  EMPRESA_FIXA EMPRESA   a empresa fixa do login.\n"
        "  AUTO SERVIDOR BANCO    login automático com a conta do sistema operacional, numa\n"
        "                         sessão remota (quando a instalação o permite).\n"
        "  WEB SERVIDOR [ID]      o login web (dado pelo modo web).\n"
        "\n"
        "Primeiro acesso: usuário ADMIN, senha MUDAR (AdminInitialPassword em talvenor.conf);\n"
        "a troca da senha é exigida no primeiro login.");
}

std::function<bool()> Program::takeInstallationCheck()
{
    return std::exchange(pendingInstallationCheck(), {});
}

int Program::run(QApplication &app, const Options &options)
{
    const bool web = StartArguments::parse(options.arguments).web;
    StartInstallation installation(options.home);
    // A first start makes the installation before any window; later starts
    // check it while the login is already on the screen.
    if (web || !installedBefore(options.home)) {
        if (!installation.run())
            return 1;
    } else {
        pendingInstallationCheck() = [&installation] { return installation.run(); };
    }
    struct Forget
    {
        ~Forget() { pendingInstallationCheck() = {}; }
    } forget;

    TFMenu menu(nullptr, TFMenu::Build::WhenNeeded);
    // In web mode the program runs inside the launcher's Xpra server.
    if (web)
        menu.setWebDelivery(std::make_shared<XpraDelivery>(XpraDelivery::serverFromEnvironment()));
    const SessionStart::SessionLogs logs(menu);
    try {
        menu.session().settings = InstallationSettings::load(options.home);
    } catch (const UserError &) {
        // The settings were just created; a file that vanished since only
        // leaves the support button without its program.
    }
    start(menu, options);
    // A login launcher that did not take the check leaves it to run here.
    if (!installation.run())
        return 1;
    if (menu.loginResult() == 2)
        return 0;
    menu.show();
    return app.exec();
}

int Program::exec(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    try {
        const Options options = parse(arguments);
        if (runsWithoutWindows(options)) {
            QCoreApplication app(argc, argv);
            return runWithoutWindows(options);
        }
        TalvenorApplication app(argc, argv);
        setUpApplication(app);
        SessionStart::connectErrorHandling(app);
        setLoginLauncher([&options](TFMenu &menu, const StartArguments &) {
            return SessionStart::showLogin(menu, options.arguments, takeInstallationCheck());
        });
        return run(app, options);
    } catch (const UserError &e) {
        complain(e.message());
        return 1;
    }
}
