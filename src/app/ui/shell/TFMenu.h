// The main window: the MDI frame of the whole session, the owner of its
// state (connections, current user, session fields) and the WindowShell
// every window opens others through.
//
// Promises:
// - Every business window is an MDI child, found by its upper-cased name
//   (ShowChildByName, FindChildByName, FreeChildByName).
// - A group-bar entry checks its right ("S" exactly, else "Acesso
//   Restrito...") before anything opens; an open window is only shown.
// - The login's activation steps run once per successful login
//   (MainActivation); a cancelled login closes the program. The first show
//   runs them too, so a main window that is never activated (no window
//   manager) is still sized and filled.
// - ChildWidth x ChildHeight follow the MDI area (the client area right of
//   the group bar, under the top bar) whenever it changes size after a
//   login, so a module window opened at the top left corner fills it; an
//   open one that filled it follows; a child larger than the area is
//   scrolled to.
// - The reminders are a panel at the right of the MDI area, outside it:
//   made at the first activation, shown and hidden by their button; they
//   never cover a child, and the area never activates them.
// - An EDI agent pass never starts while another one runs; its timer is off
//   during the pass.
// - Errors of the window's own actions go to ErrorReporter; the open...
//   methods throw them for their callers.
// Closing the main window ends the program.
#pragma once

#include "app/ui/shell/ChildRegistry.h"
#include "app/ui/shell/FavoriteEntry.h"
#include "app/shell/MainActivation.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

#include <QMainWindow>

#include <memory>

class GroupBar;
class QHBoxLayout;
class QLabel;
class QListWidgetItem;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QTabBar;
class QTimer;
class QToolButton;
class WebDelivery;
struct GroupBarEntry;

class TFMenu : public QMainWindow, public WindowShell
{
    Q_OBJECT

public:
    // The program builds the frame's widgets only when the main window is
    // first needed, so that the login is drawn without waiting for them;
    // until then the members below that are widgets are null.
    enum class Build { Now, WhenNeeded };
    explicit TFMenu(QWidget *parent = nullptr, Build build = Build::Now);
    ~TFMenu() override;

    // The group bar, top bar, tab strip and status bar; done once. Showing
    // the window and every method that writes into those widgets builds
    // them first.
    void buildWindow();
    bool isWindowBuilt() const { return mBuilt; }
    void setVisible(bool visible) override;

    // The main window of the running program, or none.
    static TFMenu *instance();

    SessionState &session() override { return mSession; }
    const SessionState &session() const { return mSession; }
    QMdiArea *mdiArea() const { return mMdiArea; }
    // The reminders panel at the right of the MDI area, once created.
    QWidget *reminders() const { return mReminders; }
    WindowFactory &factory() override { return mFactory; }
    const ChildRegistry &registry() const { return mRegistry; }

    // Registry. The main window keeps owning what FindChildByName returns.
    bool ShowChildByName(const QString &name) override { return mRegistry.ShowChildByName(name); }
    QWidget *FindChildByName(const QString &name) override { return mRegistry.FindChildByName(name); }
    void FreeChildByName(const QString &name) override { mRegistry.FreeChildByName(name); }
    // Makes `window` an MDI child (sized ChildWidth x ChildHeight when set) and
    // shows it; with `tab` it also gets a tab on the tab strip. The child
    // window owns it and is destroyed when closed. A window that already is
    // an MDI child stays as it is.
    void addChild(QObject *window, bool tab) override;
    QString statusText(int panel) const override;
    void setStatusText(int panel, const QString &text) override;
    void favouritesChanged() override { loadFavourites(); }
    void addWindowEntry(QObject *window, const QString &caption) override;

    // The opening pattern of every runner: shows "prefix + code" when open,
    // else creates `className` on `code`. Returns the window, owned by the
    // main window.
    QWidget *openRunner(const QString &className, const QString &prefix, const QString &code, bool tab = false);

    // "Janelas": an entry for `window` that goes when the window goes.
    QListWidgetItem *addWindowItem(const QString &caption, QWidget *window);
    void WindowItemClick(QListWidgetItem *item);

    // The group bar.
    void openGroupEntry(const GroupBarEntry &entry);
    // Opens the user row (MSQuery1) when it is not loaded; throws on database errors.
    void openUserRow();

    // Favourites.
    void loadFavourites();
    const QList<FavoriteEntry> &favourites() const { return mFavourites; }
    void FavoriteItemClick(int index);

    // The login's answer: 1 logged in, 2 cancelled.
    void setLoginResult(int result);
    int loginResult() const { return mLoginResult; }
    void runActivation();

    // Status bar and caption after login.
    void fillStatusBar();
    QLabel *panel(int index) const;

    // Buttons.
    void exitClicked();
    void minimizeClicked();
    void remindersClicked();
    void supportClicked();

    // Web mode.
    void setWebMode(bool web) { mWebMode = web; }
    bool isWebMode() const override { return mWebMode; }
    bool deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write,
                          const QString &ownName) override;
    void setWebDelivery(std::shared_ptr<WebDelivery> delivery);
    WebDelivery &webDelivery() const { return *mWebDelivery; }
    QSize browserSize() const { return {width() - 16, height() - 16}; }

    // The EDI agent's pass (filled by the agent); runs at most once at a time.
    void setEdiAgentPass(std::function<void()> pass) { mEdiAgentPass = std::move(pass); }
    void runEdiAgentPass();
    bool isAgentPassRunning() const { return mAgentRunning; }

    // Members other parts of the program use by these names.
    QTabBar *AdvMDITabSet1 = nullptr;
    GroupBar *RzGroupBar1 = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *MSG_Agente = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QToolButton *btnSair = nullptr;
    QToolButton *btnMinimizar = nullptr;
    QToolButton *btnLembretes = nullptr;
    QToolButton *btnSuporte1 = nullptr;
    QToolButton *btnSuporte2 = nullptr;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGroupBar();
    void buildTopBar();
    void buildStatusBar();
    void entryClicked(int group, QListWidgetItem *item);
    void checkRight(const QString &column);
    void openUsersEntry();
    void sizeMainWindow();
    void sizeChildrenToArea();
    void startEdiAgent();
    void startEmailAgent();
    void openAutoForm();
    void openDashboard();
    void createReminders();
    // Creates the reminders panel beside the MDI area; throws when it is
    // not registered.
    void openReminders();
    void showAgentLines(const QStringList &lines);
    int startAgent(QStringList (*lines)(int), QTimer *timer);
    void tabChanged(int index);
    void subWindowActivated(QMdiSubWindow *window);
    // A new `className` window, always created; owned by the main window.
    QWidget *createWindow(const QString &className, bool tab);
    QWidget *openWidget(const OpenRequest &request);

    SessionState mSession;
    QMdiArea *mMdiArea = nullptr;
    // The MDI area and the side panels beside it.
    QHBoxLayout *mAreaRow = nullptr;
    ChildRegistry mRegistry;
    WindowFactory mFactory;
    MainActivation mActivation;
    QList<QLabel *> mPanels;
    QList<FavoriteEntry> mFavourites;
    QPointer<QWidget> mReminders;
    QPointer<QWidget> mPasswordChange;
    std::shared_ptr<WebDelivery> mWebDelivery;
    std::function<void()> mEdiAgentPass;
    int mLoginResult = 0;
    int mLoginSerial = 0;
    bool mWebMode = false;
    bool mAgentRunning = false;
    bool mBuilt = false;
    bool mShown = false;
};
