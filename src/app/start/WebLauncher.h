// The web launcher: an Xpra server, with its HTML5 client, whose only child
// is the program in web mode ("WEB" server id). The browser opens
// http://ADDRESS:PORT/ and the program's windows appear in the page.
//
// Promises:
// - The server listens on the settings' address and port (loopback by
//   default). Any other address requires the settings' web password; without
//   one nothing starts.
// - The password never appears on a command line: it goes to an owner-only
//   file in the launcher's private folder, removed when the server stops.
// - The launcher supervises everything the server starts, the server's own
//   display (which Xpra puts in a process group of its own) included: when
//   the server ends, however it ends, the launcher ends what is left below
//   it and only then returns; the server stops when the program ends. A
//   stop (SIGINT, SIGTERM, SIGHUP) that arrives while the server is still
//   starting is kept and forwarded once it runs, and a server that ignores
//   it is killed after a few seconds. A launcher killed outright still
//   stops the server, which stops what it started.
// - The display does not repeat keys by itself: the browser's client holds
//   a key down until its release arrives, and over a slow round trip the
//   display's own auto-repeat would type it again and again.
// - Browser clients cannot start other commands on the server, and the
//   server starts nothing but the program (not the X session the system's
//   Xpra settings name).
#pragma once

#include <QString>
#include <QStringList>

class InstallationSettings;

class WebLauncher
{
public:
    struct Plan
    {
        QString xpra = QStringLiteral("xpra");
        // The program the server starts, with its install root.
        QString program;
        QString home;
        // "WEB" server id.
        QString server;
        QString id;
        QString bindAddress;
        int port = 0;
        // Empty: no authentication (loopback only).
        QString passwordFile;
        // Where the server keeps its control sockets, private to the launcher.
        QString socketDir;
        // The HTML5 client the server serves.
        QString clientDir;
        // The X server command Xpra starts for the display; empty: Xpra's own.
        QString displayCommand;
    };

    // The address and port from the settings (`port` > 0 overrides theirs);
    // throws UserError when the address is not loopback and the settings give
    // no password, or the port is out of range.
    static Plan plan(const InstallationSettings &settings, int port);

    static bool isLoopback(const QString &address);

    // The program's own command line inside the server.
    static QStringList childCommand(const Plan &plan);
    // Arguments of `xpra`.
    static QStringList xpraArguments(const Plan &plan);
    // One argument quoted for the POSIX word splitting Xpra applies to a
    // child command.
    static QString quoted(const QString &argument);

    // Starts the server and waits until it stops; returns its exit code.
    // Throws UserError when it cannot start.
    static int run(Plan plan, const InstallationSettings &settings);

    static QString noPasswordMessage(const QString &address);

    // Xpra's installed HTML5 client; empty when there is none.
    static QString installedClient();
    // The client's page with the launcher's download fix; empty when the
    // page is not one the fix knows.
    static QString clientPage(const QString &installedPage);
    // Xpra's settings text without the commands it would start besides the
    // program.
    static QString withoutStartCommands(const QString &settingsText);
    // Xpra's system settings copied into `target` without those commands;
    // returns the folders for Xpra to read instead of the system's. The
    // display command they name, if any, goes to `displayCommand`.
    static QStringList prepareSettings(const QString &target, QString *displayCommand = nullptr);
    // The display command to start: `configured` (or a plain Xvfb when
    // empty) with the X server's key auto-repeat turned off.
    static QString displayWithoutKeyRepeat(const QString &configured);
    // Every process below `root`, nearest first, read from /proc.
    static QList<qint64> descendantsOf(qint64 root);
    // The client served: the installed one with its page changed.
    static void prepareClient(const QString &installed, const QString &target);
};
