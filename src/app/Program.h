// The program's start: the install root, the embedded default
// installation, the language, the main window and the message loop.
#pragma once

#include <QStringList>

class QApplication;

class Program
{
public:
    struct Options
    {
        QString home;
        // --install SERVER: create or upgrade an installation there, then stop.
        QString installServer;
        // The system's own arguments ("WEB", "AUTO", "EMPRESA_FIXA", ...).
        QStringList arguments;
        bool showHelp = false;
    };

    // Throws UserError on a malformed command line.
    static Options parse(const QStringList &arguments);

    static void setUpApplication(QApplication &app);

    // --help and --install need no display.
    static bool runsWithoutWindows(const Options &options);
    static int runWithoutWindows(const Options &options);

    // Returns the process exit code.
    static int run(QApplication &app, const Options &options);
};
