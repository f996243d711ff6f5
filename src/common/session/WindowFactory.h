// Creates windows by the system's class name ("TFExecute", "TFFuncoes",
// "TFCRM", ...) for an OpenRequest.
//
// Each subsystem registers its own windows (the shell's WindowCatalogue
// calls them all), so that no opener depends on the class it opens: a
// runner, a module or the form engine opens any window through
// WindowShell::open without knowing it or the main window. The factory is
// widget-free: creators return the window as a QObject. Asking for a class
// nobody has registered raises a UserError that names the window, so the
// user learns what is missing instead of seeing nothing happen.
#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QObject;
class WindowShell;
struct OpenRequest;

class WindowFactory
{
public:
    // Returns the new window (a widget), not yet shown, owned by nobody: the
    // shell adds it as its child, or the opener takes it (Detached). A
    // creator of a dialog that it shows modally itself may return nullptr.
    // An error while building propagates to the opener, and no window
    // remains.
    using Creator = std::function<QObject *(const OpenRequest &request, WindowShell &shell)>;

    void add(const QString &className, Creator creator);
    bool has(const QString &className) const { return mCreators.contains(className); }
    // Throws UserError when the request's class is not registered. The
    // result is owned as Creator says.
    QObject *create(const OpenRequest &request, WindowShell &shell) const;

    static QString missingMessage(const QString &className);

private:
    QHash<QString, Creator> mCreators;
};
