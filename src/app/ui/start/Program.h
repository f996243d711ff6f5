// The program's start: the install root, the embedded default
// installation, the language, the long-lived windows in the system's order,
// the login and the message loop.
#pragma once

#include "app/start/StartArguments.h"

#include <QStringList>

#include <functional>

class QApplication;
class QWidget;
class TFMenu;

class Program
{
public:
    struct Options
    {
        QString home;
        // --install SERVER: create or upgrade an installation there, then stop.
        QString installServer;
        // The system's own arguments ("WEB", "AUTO", "EMPRESA_FIXA", ...);
        // with --web, the server and ID the web login is given.
        QStringList arguments;
        bool showHelp = false;
        // --web [--port PORT] [SERVER [ID]]: the web launcher.
        bool web = false;
        int webPort = 0;
    };

    // Throws UserError on a malformed command line.
    static Options parse(const QStringList &arguments);

    static void setUpApplication(QApplication &app);

    // What --help prints: every option, the server's forms, the system's
    // own arguments and the first login.
    static QString helpText();

    // --help, --install and --web need no display.
    static bool runsWithoutWindows(const Options &options);
    static int runWithoutWindows(const Options &options);
    // The web launcher with `program` as the server's child; returns when
    // the program ends.
    static int runWebLauncher(const Options &options, const QString &program);

    // The windows made at start after the main window, in this order (once
    // the login window is drawn, or when the login ends if it draws none);
    // the ones the factory does not know yet are skipped.
    static const QStringList &startWindows();

    // Shows the login (TFAcesso, or TFAcesso_Web in web mode) modally and
    // returns its result: 1 logged in, 2 cancelled. Until a login window
    // exists the default answers 0: no login, the main window opens bare.
    using LoginLauncher = std::function<int(TFMenu &menu, const StartArguments &arguments)>;
    static void setLoginLauncher(LoginLauncher launcher);

    // The check of an existing installation that run() leaves for the login
    // to run once its window is drawn (see SessionStart::showLogin), or
    // nothing; taking it makes it the caller's.
    static std::function<bool()> takeInstallationCheck();

    // Called with every window made at start, in order (for tests).
    using StartObserver = std::function<void(const QString &className, QWidget *window)>;
    static void setStartObserver(StartObserver observer);

    // Builds the main window and the start windows; shows the login.
    static void start(TFMenu &menu, const Options &options);

    // Returns the process exit code.
    static int run(QApplication &app, const Options &options);

    // The whole program from its command line; returns the exit code.
    static int exec(int argc, char **argv);
};
