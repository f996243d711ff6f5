// What a window may ask of the program's main window, and nothing more: open
// another window, find, show or free an open one by name, the status texts
// and the session.
//
// The main window (TFMenu) implements it; runners, modules and the form
// engine reach it through the shell their creator was given, never through
// the main window's class, so they build and are tested without it (a test
// gives them a small shell of its own).
//
// Promises of open():
// - A form, query, report, cube or dashboard the user has no grant for is
//   refused with "Acesso Negado..." (ObjectGrants), unless the request says
//   its opener's right stands for the grant; nothing is shown or created.
// - A request with a windowName whose window is open only shows that window
//   and returns it: nothing is created.
// - Otherwise the factory creates the request's class; an unknown class
//   raises "A janela X ainda não está disponível nesta versão do
//   TALVENOR..." and nothing changes.
// - A Child or Tab window becomes the shell's child (the shell owns it and
//   destroys it when its child window closes); a Detached one is returned
//   to the opener, who owns it.
#pragma once

#include "common/session/OpenRequest.h"

#include <functional>

class QObject;
class QString;
class SessionState;
class WindowFactory;

class WindowShell
{
public:
    virtual ~WindowShell() = default;

    // Returns the window shown or created, or nullptr when its creator
    // showed a modal dialog and is done with it. Owner: see above.
    QObject *open(const OpenRequest &request);

    virtual SessionState &session() = 0;
    virtual WindowFactory &factory() = 0;

    // Children are named by their object name and compared upper-cased.
    // Shows every child named `name`; true when there was one.
    virtual bool ShowChildByName(const QString &name) = 0;
    // The last child named `name` in creation order, or none; the shell
    // keeps owning it.
    virtual QObject *FindChildByName(const QString &name) = 0;
    // Destroys every child named `name`.
    virtual void FreeChildByName(const QString &name) = 0;
    // Makes `window` (a widget) a child, with a tab when `tab`, and shows it;
    // the shell owns it from then on. Nothing when it already is a child.
    virtual void addChild(QObject *window, bool tab) = 0;

    // The status bar's panels, numbered from 0; an unknown panel reads empty
    // and is not written.
    virtual QString statusText(int panel) const = 0;
    virtual void setStatusText(int panel, const QString &text) = 0;

    // The user's favourites changed (FAVORITOS): a shell that shows them
    // reads them again.
    virtual void favouritesChanged() {}
    // Web mode: the program runs in the user's browser, and a file it
    // produces is handed to the browser instead of being saved or opened
    // here.
    virtual bool isWebMode() const { return false; }
    // In web mode: asks the name (unless `ownName` is given), lets `write`
    // fill the session's file of that extension and hands it to the browser;
    // false when the user cancelled. Throws UserError when the file does not
    // reach the browser.
    virtual bool deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write,
                                  const QString &ownName)
    {
        (void)extension;
        (void)write;
        (void)ownName;
        return false;
    }
    // Lists `window` under "Janelas" with `caption` until it is destroyed.
    virtual void addWindowEntry(QObject *window, const QString &caption)
    {
        (void)window;
        (void)caption;
    }
};
