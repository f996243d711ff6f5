/*
 * The program's main window: a group bar on the left, a top bar, a tab bar, an MDI area with a row
 * for side panels, a hidden agent log and seven status bar panels. Widgets are built lazily by
 * buildWindow, which is idempotent and is called by setVisible and by every method that touches
 * them, so a window made with Build::Later is filled in on first use. Windows opened through
 * open() become MDI frames in addChild, and each tab is tied to its frame by the frame's address
 * stored as tab data. Group bar and favourite items carry an index into GroupBarTable::entries()
 * or mFavourites. Activation events queue runActivation, and MainActivation then calls back into
 * the reminder, sizing, agent, auto-form, favourites and dashboard steps, which share state
 * through mSession.
 */
#include "app/ui/shell/TFMenu.h"

#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/GroupBarPictures.h"
#include "app/shell/GroupBarTable.h"
#include "app/ui/shell/KeyTranslator.h"
#include "app/shell/SupportLauncher.h"
#include "app/ui/shell/WebDelivery.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "engine/edi/EdiAgentPass.h"
#include "engine/ui/EdiWindowDriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Function-local static so instance() has one slot; being a QPointer, it reads nullptr again once
// the window is destroyed.
QPointer<TFMenu> &current()
{
    static QPointer<TFMenu> menu;
    return menu;
}

// Designed pixel widths of the seven status panels, index equal to panel number; the last one also
// gets stretch 1 in buildStatusBar, so it takes any width left over.
constexpr int kPanelWidths[] = {52, 180, 120, 180, 180, 180, 50};

// A child that closes itself (its "Sair", a save that ends a window opened
// from another) takes its frame with it, as the frame's close button does:
// QMdiSubWindow only hides a widget that closed, and an empty frame stayed
// in the area. Looked at once the close has been handled, so a close the
// window refused (an operation pending) leaves everything as it was.
class FrameCloser : public QObject
{
public:
    // Parented to the frame, so the filter is deleted along with it; it is installed on the
    // frame's child widget.
    explicit FrameCloser(QMdiSubWindow *frame) : QObject(frame), mFrame(frame) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            // The zero-delay timer defers the check until the close event has been fully handled.
            // The QPointer turns null if the window is deleted meanwhile, and the frame is closed
            // only if the window really hid, the frame is still shown and the frame still holds
            // that same window.
            QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(qobject_cast<QWidget *>(watched))] {
                if (window && window->isHidden() && !mFrame->isHidden() && mFrame->widget() == window)
                    mFrame->close();
            });
        }
        // Never consumes the event: the window itself still decides whether to accept its close.
        return false;
    }

private:
    QMdiSubWindow *mFrame;
};
// Item data role holding an index: into GroupBarTable::entries() for the fixed group entries, into
// mFavourites for favourites. Qt::UserRole itself carries the window pointer of "Janelas" items.
constexpr int kEntryRole = Qt::UserRole + 1;

// A status bar panel takes its designed width while the bar has room and
// gives up only what its text does not need: on a narrow window the empty
// and short panels shrink first, so no text (the server's folder above all)
// is cut.
class StatusPanel : public QLabel
{
public:
    StatusPanel(int designedWidth, QWidget *parent) : QLabel(parent), mDesignedWidth(designedWidth) {}

    // Never narrower than the designed width, but wider when the text needs more: designed 180
    // with text needing 250 gives 250, with text needing 40 gives 180.
    QSize sizeHint() const override
    {
        QSize size = QLabel::sizeHint();
        size.setWidth(std::max(size.width(), mDesignedWidth));
        return size;
    }

private:
    int mDesignedWidth;
};

// The windows that list themselves under "Janelas".
bool isListedWindow(const QWidget *window)
{
    // Upper-cased so the prefixes and names below match whatever case the object name has.
    const QString name = window->objectName().toUpper();
    // Any object name starting with one of these prefixes is listed, e.g. "form_clientes" becomes
    // "FORM_CLIENTES" and matches.
    for (const char *prefix : {"FORM_", "CONS_", "RELAT_", "CUBO_"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    // These module names must match exactly, not as prefixes.
    for (const char *module : {"FCRM", "FWORKFLW", "FFORMULARIOS", "FTABELAS"}) {
        if (name == QLatin1String(module))
            return true;
    }
    return false;
}

void bringToFront(QWidget *window)
{
    // An MDI child's parent is its frame: the frame is restored, shown and made the area's active
    // window. A top-level window is shown, raised and activated instead.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

} // namespace

// MainActivation receives one callback per activation step of this window, plus close() and an
// error reporter; which of them run, and when, is decided there. The web delivery starts as a
// NullWebDelivery, so deliverToBrowser always has an object to call.
TFMenu::TFMenu(QWidget *parent, Build build)
    : QMainWindow(parent), mMdiArea(new QMdiArea(this)), mRegistry(mMdiArea),
      mActivation(MainActivation::Steps{
          [this] { createReminders(); }, [this] { sizeMainWindow(); }, [this] { startEdiAgent(); },
          [this] { startEmailAgent(); }, [this] { openAutoForm(); }, [this] { loadFavourites(); },
          [this] { openDashboard(); }, [this] { close(); }, [](const UserError &e) { ErrorReporter::report(e); }}),
      mWebDelivery(std::make_shared<NullWebDelivery>())
{
    // From here on, instance() returns this window.
    current() = this;
    // The destructor clears this owner again, but only while this window is still it.
    SharedDialogs::setOwner(this);
    setObjectName(QStringLiteral("FMenu"));
    setWindowTitle(QStringLiteral("TALVENOR"));
    setWindowIcon(GroupBarPictures::icon(QStringLiteral("forms"), 64));

    mMdiArea->setObjectName(QStringLiteral("MDIArea"));
    // The viewport, not the area: the area's own resize reaches a filter
    // before the area has resized its viewport.
    mMdiArea->viewport()->installEventFilter(this);
    mMdiArea->setBackground(QColor(0x6b, 0x7f, 0x96));
    // A child that cannot be as narrow (or as low) as the area stays
    // reachable: its far side is scrolled to, never cut off.
    mMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keeps the tab bar's selection in step with the active frame.
    connect(mMdiArea, &QMdiArea::subWindowActivated, this, &TFMenu::subWindowActivated);

    // Timer1 drives the EDI agent passes; its interval is set and it is started in startAgent.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFMenu::runEdiAgentPass);
    // The pass does nothing until a data connection exists. Its output goes to MSG_Agente, and the
    // EDI folder is resolved against the install root; QDir::absoluteFilePath returns an already
    // absolute folder unchanged.
    setEdiAgentPass([this] {
        if (!mSession.dados)
            return;
        const auto line = [this](const QString &text) { MSG_Agente->appendPlainText(text); };
        EdiWindowDriver driver(*this, line);
        EdiAgentPass pass(*mSession.dados, driver, QDir(mSession.installRoot).absoluteFilePath(mSession.settings.ediFolder),
                          mSession.installRoot, line);
        pass.run();
    });
    // Timer2 has no timeout slot; startEmailAgent only sets its interval and starts it.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));

    // Parented to this window but installed on the application, so it sees key presses for every
    // widget. The destructor deletes it before anything else.
    qApp->installEventFilter(new KeyTranslator(mSession, this));
    // The default delivery passes through setWebDelivery as well, so it too gets the browser size
    // callback.
    setWebDelivery(mWebDelivery);
    resize(1024, 700);
    // With any other Build value the widgets wait for setVisible or for the first method that
    // needs them.
    if (build == Build::Now)
        buildWindow();
}

void TFMenu::buildWindow()
{
    // Many entry points call this, so only the first call builds; later calls return at once.
    if (mBuilt)
        return;
    mBuilt = true;
    auto *central = new QWidget(this);
    auto *outer = new QHBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // buildGroupBar creates RzGroupBar1, which is added on the next line as the left column.
    buildGroupBar();
    outer->addWidget(RzGroupBar1);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    outer->addLayout(right, 1);
    buildTopBar();
    // Label3's parent is the top bar that buildTopBar just made, so this adds the whole bar as the
    // first row.
    right->addWidget(Label3->parentWidget());
    AdvMDITabSet1 = new QTabBar(central);
    AdvMDITabSet1->setObjectName(QStringLiteral("AdvMDITabSet1"));
    AdvMDITabSet1->setDocumentMode(true);
    AdvMDITabSet1->setExpanding(false);
    AdvMDITabSet1->setDrawBase(false);
    // Selecting a tab activates its frame; addChild and subWindowActivated block this signal while
    // they change tabs themselves.
    connect(AdvMDITabSet1, &QTabBar::currentChanged, this, &TFMenu::tabChanged);
    right->addWidget(AdvMDITabSet1);
    // The side panels (the reminders) stand beside the MDI area, never over
    // it: its children are laid out left of them and never hide under them.
    mAreaRow = new QHBoxLayout;
    mAreaRow->setContentsMargins(0, 0, 0, 0);
    mAreaRow->setSpacing(0);
    mAreaRow->addWidget(mMdiArea, 1);
    right->addLayout(mAreaRow, 1);
    // Stays hidden until an agent starts (showAgentLines) and then shares the height with the area
    // row, both at stretch 1.
    MSG_Agente = new QPlainTextEdit(central);
    MSG_Agente->setObjectName(QStringLiteral("MSG_Agente"));
    MSG_Agente->setReadOnly(true);
    MSG_Agente->hide();
    right->addWidget(MSG_Agente, 1);
    setCentralWidget(central);
    buildStatusBar();

    // The context menu of the Label3 title. The lambda in buildTopBar reads PopupMenu1 only when a
    // click comes, so creating it after the top bar still works.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Loads the user row, then requires the FERRAMENTAS right; checkRight throws UserError without
    // it, and that error stays inside ErrorReporter::guarded.
    PopupMenu1->addAction(QStringLiteral("Desenvolvimento"), this, [this] {
        ErrorReporter::guarded([this] {
            openUserRow();
            checkRight(QStringLiteral("FERRAMENTAS"));
            open(OpenRequest::forWindow(QStringLiteral("TFFMExpress"), QStringLiteral("FFMEXPRESS")));
        });
    });
    // These two actions have no handler connected.
    PopupMenu1->addAction(QStringLiteral("Gravar"));
    PopupMenu1->addAction(QStringLiteral("Parar de Gravar"));
}

// Building before the first show fills in a window that was constructed without its widgets.
void TFMenu::setVisible(bool visible)
{
    if (visible)
        buildWindow();
    QMainWindow::setVisible(visible);
}

// MDI children go first, while the session's connections they may use are
// still open.
TFMenu::~TFMenu()
{
    // The key filter reads the session, which goes before the children do.
    qDeleteAll(findChildren<KeyTranslator *>(Qt::FindDirectChildrenOnly));
    // Stopped first so that no agent pass starts while the window is being taken down.
    Timer1->stop();
    Timer2->stop();
    // Each frame is asked to close; frames still in the list afterwards, such as those whose
    // window refused the close, are deleted outright on the next lines.
    mMdiArea->closeAllSubWindows();
    const QList<QMdiSubWindow *> left = mMdiArea->subWindowList();
    qDeleteAll(left);
    // Hidden first, so that a note being typed is kept.
    if (mReminders) {
        mReminders->hide();
        delete mReminders.data();
    }
    // A newer owner set by some other window is left alone.
    if (SharedDialogs::owner() == this)
        SharedDialogs::setOwner(nullptr);
}

TFMenu *TFMenu::instance()
{
    // Gives nullptr before the first TFMenu is constructed and after it has been destroyed.
    return current();
}

void TFMenu::buildGroupBar()
{
    RzGroupBar1 = new GroupBar(this);
    const QList<GroupBarEntry> &entries = GroupBarTable::entries();
    // The entry's position in the table is stored on its item, so entryClicked can find the entry
    // again from the click alone.
    for (int i = 0; i < entries.size(); ++i) {
        const GroupBarEntry &e = entries.at(i);
        QListWidgetItem *item = RzGroupBar1->addEntry(e.group, GroupBarPictures::icon(e.picture), e.hint, false);
        item->setData(kEntryRole, i);
    }
    connect(RzGroupBar1, &GroupBar::entryClicked, this, &TFMenu::entryClicked);
}

void TFMenu::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PanelTopo"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0x24, 0x3b, 0x55));
    pal.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 8, 4);
    Label3 = new QLabel(QStringLiteral("TALVENOR"), bar);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont f = Label3->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    Label3->setFont(f);
    // Right-clicking the title opens PopupMenu1 at the cursor, mapped from label to screen
    // coordinates.
    Label3->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Label3, &QLabel::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(Label3->mapToGlobal(at)); });
    row->addWidget(Label3);
    row->addStretch();
    // Shared builder for the top bar buttons: the picture is drawn at 32 and shown at 28 pixels,
    // and text appears beside the icon only when text is given.
    auto button = [bar, row](const QString &name, const QString &picture, const QString &hint, const QString &text) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setIcon(GroupBarPictures::icon(picture, 32));
        b->setIconSize(QSize(28, 28));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        if (!text.isEmpty()) {
            b->setText(text);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        row->addWidget(b);
        return b;
    };
    const QString supportHint = QStringLiteral("Acionamento do Suporte Técnico...");
    btnLembretes = button(QStringLiteral("btnLembretes"), QStringLiteral("reminders"), QStringLiteral("Lembrentes"),
                          QStringLiteral("Lembrentes"));
    btnSuporte1 = button(QStringLiteral("btnSuporte1"), QStringLiteral("support"), supportHint, QString());
    btnSuporte2 = button(QStringLiteral("btnSuporte2"), QStringLiteral("support"), supportHint,
                         QStringLiteral("Suporte"));
    btnMinimizar = button(QStringLiteral("btnMinimizar"), QStringLiteral("minimize"), QStringLiteral("Minimizar"),
                          QString());
    btnSair = button(QStringLiteral("btnSair"), QStringLiteral("exit"), QStringLiteral("Sair"), QString());
    // Only the two buttons that show text get white lettering, so it stays readable on the dark
    // bar.
    for (QToolButton *b : {btnLembretes, btnSuporte2}) {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::white);
        b->setPalette(p);
    }
    // The handlers run inside ErrorReporter::guarded, the same wrapper the other handlers here use
    // around code that may throw UserError.
    connect(btnLembretes, &QToolButton::clicked, this, [this] { ErrorReporter::guarded([this] { remindersClicked(); }); });
    connect(btnSuporte1, &QToolButton::clicked, this, [this] { ErrorReporter::guarded([this] { supportClicked(); }); });
    connect(btnSuporte2, &QToolButton::clicked, this, [this] { ErrorReporter::guarded([this] { supportClicked(); }); });
    connect(btnMinimizar, &QToolButton::clicked, this, &TFMenu::minimizeClicked);
    connect(btnSair, &QToolButton::clicked, this, &TFMenu::exitClicked);
}

void TFMenu::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Seven panels named Panel0 to Panel6, so mPanels' index equals the panel number used by
    // panel(), statusText() and setStatusText().
    for (int i = 0; i < int(std::size(kPanelWidths)); ++i) {
        auto *label = new StatusPanel(kPanelWidths[i], bar);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addWidget(label, i == 6 ? 1 : 0);
        mPanels << label;
    }
}

QLabel *TFMenu::panel(int index) const
{
    // QList::value gives nullptr for an index out of range, e.g. panel(7) or panel(-1).
    return mPanels.value(index);
}

void TFMenu::fillStatusBar()
{
    // mPanels is empty until the window is built, and the indexing below would run past its end.
    buildWindow();
    const QString version = QStringLiteral(TALVENOR_VERSION);
    mPanels[0]->setText(version);
    // The date shown is the executable file's last modification time.
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    mPanels[1]->setText(QStringLiteral("Executável: ") + built.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    mPanels[2]->clear();
    // The login typed in the options comes first; the LOGIN column of the user row is used only
    // when that is empty.
    QString login = mSession.options.login();
    if (login.isEmpty())
        login = mSession.user.text(QStringLiteral("LOGIN"));
    mPanels[3]->setText(QStringLiteral("Usuário:") + login);
    mPanels[4]->setText(mSession.serverName);
    mPanels[5]->setText(mSession.dataDatabase);
    mPanels[6]->setText(mSession.dictionaryDatabase);
    Label3->setText(QStringLiteral("TALVENOR ") + version + QLatin1Char(' '));
}

bool TFMenu::deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write,
                              const QString &ownName)
{
    // Forwards to the current delivery strategy, which setWebDelivery can replace.
    return mWebDelivery->deliver(this, mSession, extension, write, ownName);
}

void TFMenu::setWebDelivery(std::shared_ptr<WebDelivery> delivery)
{
    mWebDelivery = std::move(delivery);
    // The delivery asks this window for the browser size through this callback whenever it needs
    // it.
    mWebDelivery->setBrowserSizeAnswer([this] { return browserSize(); });
}

bool TFMenu::event(QEvent *event)
{
    // Without a window manager nothing activates the window; its first show
    // then stands for the activation (which runs its steps once anyway).
    const bool firstShow = event->type() == QEvent::Show && !std::exchange(mShown, true);
    if (event->type() == QEvent::WindowActivate || firstShow)
        QMetaObject::invokeMethod(this, &TFMenu::runActivation, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

bool TFMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the area's viewport are handled; every event then goes on to the base class.
    if (watched == mMdiArea->viewport() && event->type() == QEvent::Resize)
        sizeChildrenToArea();
    return QMainWindow::eventFilter(watched, event);
}

void TFMenu::sizeChildrenToArea()
{
    // Before the login the window still has its designed size, which says
    // nothing of the screen the session runs on.
    if (mLoginResult != MainActivation::LoggedIn || !isVisible())
        return;
    // A child sits at (1, 1) and leaves the area's last pixel free, so the
    // area never needs a scroll bar for it.
    const QSize area = mMdiArea->viewport()->size();
    // The size every module window had before this resize, kept so that the windows that exactly
    // filled the area can be recognised.
    const QRect filled(1, 1, mSession.childWidth, mSession.childHeight);
    // Two pixels are left for the (1, 1) offset and the free last pixel. Example: a 1002 x 602
    // viewport gives 1000 x 600, so a child at (1, 1, 800, 500) matching the old size grows to (1,
    // 1, 1000, 600), while a child the user moved or resized keeps its geometry.
    mSession.childWidth = qMax(0, area.width() - 2);
    mSession.childHeight = qMax(0, area.height() - 2);
    // A module window that filled the area keeps filling it (the reminders
    // shown or hidden beside it): it never reaches past the area's edge.
    const QList<QMdiSubWindow *> children = mMdiArea->subWindowList();
    for (QMdiSubWindow *sub : children) {
        // An empty old size, as before the first sizing, matches no child. Maximized and minimized
        // frames are left to the area.
        if (!filled.isEmpty() && sub->geometry() == filled && !sub->isMaximized() && !sub->isMinimized())
            sub->setGeometry(1, 1, mSession.childWidth, mSession.childHeight);
    }
}

// Registry and child windows.

void TFMenu::addChild(QObject *object, bool tab)
{
    buildWindow();
    auto *window = qobject_cast<QWidget *>(object);
    // Non-widgets and widgets already inside a frame are ignored, so adding the same window twice
    // never wraps it twice.
    if (!window || qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return;
    QMdiSubWindow *sub = mMdiArea->addSubWindow(window);
    // The frame is deleted when it closes, and the window inside it with it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->installEventFilter(new FrameCloser(sub));
    // Module windows open at the top left corner, ChildWidth x ChildHeight.
    sub->move(1, 1);
    // Before the first sizing both values are 0, and the frame keeps the size the area gives it.
    if (mSession.childWidth > 0 && mSession.childHeight > 0)
        sub->resize(mSession.childWidth, mSession.childHeight);
    if (tab) {
        // Adding the first tab makes it current; blocking the signal keeps tabChanged from firing
        // for it.
        const QSignalBlocker block(AdvMDITabSet1);
        const int index = AdvMDITabSet1->addTab(window->windowTitle());
        // The frame's address is the tab's key for tabChanged, subWindowActivated and the two
        // handlers below.
        AdvMDITabSet1->setTabData(index, QVariant::fromValue(quintptr(sub)));
        connect(window, &QWidget::windowTitleChanged, AdvMDITabSet1, [this, sub](const QString &title) {
            for (int i = 0; i < AdvMDITabSet1->count(); ++i) {
                if (AdvMDITabSet1->tabData(i).value<quintptr>() == quintptr(sub))
                    AdvMDITabSet1->setTabText(i, title);
            }
        });
        // Only the address is compared, never dereferenced, because the frame is already being
        // destroyed. The loop walks backwards so that a removal does not shift an unvisited tab.
        connect(sub, &QObject::destroyed, AdvMDITabSet1, [this, sub] {
            for (int i = AdvMDITabSet1->count() - 1; i >= 0; --i) {
                if (AdvMDITabSet1->tabData(i).value<quintptr>() == quintptr(sub))
                    AdvMDITabSet1->removeTab(i);
            }
        });
    }
    sub->show();
    mMdiArea->setActiveSubWindow(sub);
}

QString TFMenu::statusText(int panel) const
{
    // Gives an empty string for a panel number out of range or a window that is not built yet.
    const QLabel *label = mPanels.value(panel);
    return label ? label->text() : QString();
}

void TFMenu::setStatusText(int panel, const QString &text)
{
    // Built first, so a text set before the window is shown is not lost.
    buildWindow();
    if (QLabel *label = mPanels.value(panel))
        label->setText(text);
}

void TFMenu::tabChanged(int index)
{
    // When the last tab goes, currentChanged reports -1; its tab data is invalid, converts to 0
    // and matches no frame.
    const quintptr key = AdvMDITabSet1->tabData(index).value<quintptr>();
    const QList<QMdiSubWindow *> children = mMdiArea->subWindowList();
    for (QMdiSubWindow *sub : children) {
        if (quintptr(sub) == key) {
            if (sub->isMinimized())
                sub->showNormal();
            mMdiArea->setActiveSubWindow(sub);
        }
    }
}

void TFMenu::subWindowActivated(QMdiSubWindow *window)
{
    if (window && window->widget()) {
        // The child widget gets its own WindowActivate event each time its frame becomes active in
        // the area.
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window->widget(), &activation);
    }
    // Blocked so that selecting the tab does not run tabChanged and activate the frame a second
    // time. A null window, which the area reports when nothing is active, converts to 0 and
    // selects no tab.
    const QSignalBlocker block(AdvMDITabSet1);
    for (int i = 0; i < AdvMDITabSet1->count(); ++i) {
        if (AdvMDITabSet1->tabData(i).value<quintptr>() == quintptr(window))
            AdvMDITabSet1->setCurrentIndex(i);
    }
}

QWidget *TFMenu::openWidget(const OpenRequest &request)
{
    // open() returns a QObject; anything that is not a widget comes back as nullptr.
    return qobject_cast<QWidget *>(open(request));
}

QWidget *TFMenu::createWindow(const QString &className, bool tab)
{
    const OpenRequest::Mode mode = tab ? OpenRequest::Mode::Tab : OpenRequest::Mode::Child;
    return openWidget(OpenRequest::forWindow(className, {}, mode));
}

QWidget *TFMenu::openRunner(const QString &className, const QString &prefix, const QString &code, bool tab)
{
    return openWidget(OpenRequest::forObject(className, prefix, code,
                                             tab ? OpenRequest::Mode::Tab : OpenRequest::Mode::Child));
}

QListWidgetItem *TFMenu::addWindowItem(const QString &caption, QWidget *window)
{
    buildWindow();
    QListWidgetItem *item =
        RzGroupBar1->addEntry(GroupBarTable::Janelas, GroupBarPictures::icon(QStringLiteral("window"), 20), caption, true);
    item->setData(Qt::UserRole, QVariant::fromValue(QPointer<QObject>(window)));
    QListWidget *list = RzGroupBar1->group(GroupBarTable::Janelas);
    // The item leaves the list when its window is destroyed; row() gives -1 for an item that is no
    // longer in the list, and then nothing is taken.
    connect(window, &QObject::destroyed, list, [list, item] {
        const int row = list->row(item);
        if (row >= 0)
            delete list->takeItem(row);
    });
    return item;
}

void TFMenu::addWindowEntry(QObject *window, const QString &caption)
{
    // Objects that are not widgets get no entry.
    if (auto *widget = qobject_cast<QWidget *>(window))
        addWindowItem(caption, widget);
}

void TFMenu::WindowItemClick(QListWidgetItem *item)
{
    // The QPointer is null once the window has been destroyed, and only windows whose name passes
    // isListedWindow are brought to the front.
    auto *window = qobject_cast<QWidget *>(item->data(Qt::UserRole).value<QPointer<QObject>>().data());
    if (window && isListedWindow(window))
        bringToFront(window);
}

// Group bar.

void TFMenu::entryClicked(int group, QListWidgetItem *item)
{
    // The lambda runs right away inside guarded, so capturing by reference is sufficient. Fixed
    // entries without an index in kEntryRole do nothing.
    ErrorReporter::guarded([&] {
        if (group == GroupBarTable::Janelas) {
            WindowItemClick(item);
        } else if (group == GroupBarTable::Favoritos) {
            FavoriteItemClick(item->data(kEntryRole).toInt());
        } else if (item->data(kEntryRole).isValid()) {
            openGroupEntry(GroupBarTable::entries().at(item->data(kEntryRole).toInt()));
        }
    });
}

void TFMenu::openUserRow()
{
    // Loads the user row at most once, and only when a data connection exists; the row is then
    // kept in the session for every later right check.
    if (mSession.user.isLoaded() || !mSession.dados)
        return;
    QString login = mSession.options.login();
    mSession.user.load(mSession.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = :LOGIN"),
                                              {{QStringLiteral("LOGIN"), login}}));
}

void TFMenu::checkRight(const QString &column)
{
    // Every caller runs under ErrorReporter::guarded, where this error ends the action.
    if (!mSession.user.hasRight(column))
        throw UserError(QStringLiteral("Acesso Restrito..."));
}

void TFMenu::openGroupEntry(const GroupBarEntry &entry)
{
    using S = GroupBarEntry::Special;
    // Window height minus 95, e.g. 700 gives 605; qMax keeps 0 for a window lower than 95.
    if (entry.special == S::SetsChildHeight)
        mSession.childHeight = qMax(0, height() - 95);
    if (entry.special == S::OpensUserRow)
        openUserRow();
    // The users entry takes its own route and skips the generic right check below.
    if (entry.special == S::Users) {
        openUsersEntry();
        return;
    }
    if (!entry.rightColumn.isEmpty()) {
        // With RightWithoutOpening the right is checked against the user row exactly as it is
        // already loaded.
        if (entry.special != S::RightWithoutOpening)
            openUserRow();
        checkRight(entry.rightColumn);
    }
    open(OpenRequest::forWindow(entry.className, entry.windowName,
                                entry.tab ? OpenRequest::Mode::Tab : OpenRequest::Mode::Child));
}

void TFMenu::openUsersEntry()
{
    // An automatic login never reaches the users form or the password dialog.
    if (mSession.automaticLogin)
        throw UserError(GroupBarTable::autoLoginUsersMessage());
    openUserRow();
    if (mSession.user.hasRight(QStringLiteral("USUARIOS"))) {
        // The USUARIOS right is this entry's grant.
        OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"),
                                                     QStringLiteral("USUARIOS"));
        request.grantRequired = false;
        open(request);
        return;
    }
    // The password change dialog's creator clears its fields and shows it
    // modally; the same instance serves every later click, and the main
    // window owns it.
    if (!mPasswordChange) {
        mPasswordChange =
            openWidget(OpenRequest::forWindow(QStringLiteral("TFAlterar_Senha"), {}, OpenRequest::Mode::Detached));
        // Reparented with its own flags, so it stays a separate top-level window while the main
        // window owns and deletes it.
        if (mPasswordChange && !mPasswordChange->parent())
            mPasswordChange->setParent(this, mPasswordChange->windowFlags());
    } else if (auto *dialog = qobject_cast<QDialog *>(mPasswordChange.data())) {
        dialog->exec();
    }
}

// Favourites.

void TFMenu::loadFavourites()
{
    buildWindow();
    QListWidget *list = RzGroupBar1->group(GroupBarTable::Favoritos);
    // The list and mFavourites are emptied together, so each item's kEntryRole index keeps
    // pointing at the matching entry.
    list->clear();
    mFavourites.clear();
    openUserRow();
    // Without a connection or a user row the favourites stay empty.
    if (!mSession.dados || !mSession.user.isLoaded())
        return;
    const RowSet rows = mSession.dados->select(QStringLiteral("SELECT * FROM FAVORITOS WHERE USUARIO = :USUARIO"),
                                               {{QStringLiteral("USUARIO"), mSession.user.userId()}});
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        FavoriteEntry f;
        f.tipo = rows.value(r, QStringLiteral("TIPO")).toInt();
        f.nome = rows.value(r, QStringLiteral("NOME")).toString();
        f.titulo = rows.value(r, QStringLiteral("TITULO")).toString();
        QListWidgetItem *item = RzGroupBar1->addEntry(
            GroupBarTable::Favoritos, GroupBarPictures::icon(QStringLiteral("favourite"), 20), f.titulo, true);
        // The favourite's position in mFavourites, e.g. the third row gets 2.
        item->setData(kEntryRole, int(mFavourites.size()));
        mFavourites << f;
    }
}

void TFMenu::FavoriteItemClick(int index)
{
    // Indexes from a list that has been reloaded since are ignored when they fall out of range.
    if (index < 0 || index >= mFavourites.size())
        return;
    FavoriteEntry &f = mFavourites[index];
    // A favourite whose window is still open and is a runner window is just brought to the front.
    if (f.window && FavoriteEntry::isRunnerWindow(f.window)) {
        bringToFront(f.window);
        return;
    }
    f.window = nullptr;
    const QString runner = FavoriteEntry::runnerFor(f.tipo);
    // A favourite whose type has no runner does nothing.
    if (runner.isEmpty())
        return;
    OpenRequest request = OpenRequest::forWindow(runner);
    request.currentObjectCode = f.nome;
    QWidget *window = openWidget(request);
    mFavourites[index].window = window;
}

// Activation.

void TFMenu::setLoginResult(int result)
{
    // Each new login increases the serial and forgets the favourites, and runActivation passes
    // both to MainActivation.
    mLoginResult = result;
    if (result == MainActivation::LoggedIn) {
        ++mLoginSerial;
        mActivation.forgetFavourites();
    }
}

void TFMenu::runActivation()
{
    mActivation.activate(mLoginResult, mLoginSerial);
}

void TFMenu::createReminders()
{
    // Skipped when the panel already exists or when the factory cannot make TFLembretes.
    if (mReminders || !mFactory.has(QStringLiteral("TFLembretes")))
        return;
    openReminders();
}

// The reminders are a side panel of the main window, not an MDI child: as
// a child the area activated them whenever the main window came back to
// the front, and the keys typed into the user's window went into a note.
void TFMenu::openReminders()
{
    // Opened detached rather than as an MDI child, and placed in the row beside the area.
    QWidget *panel = openWidget(OpenRequest::forWindow(QStringLiteral("TFLembretes"), {}, OpenRequest::Mode::Detached));
    if (!panel)
        return;
    // mAreaRow exists only after the window is built, so this must come before the panel is added.
    buildWindow();
    mReminders = panel;
    mAreaRow->addWidget(panel);
    panel->show();
    // The area's new width is what the next module window is sized to.
    centralWidget()->layout()->activate();
}

void TFMenu::sizeMainWindow()
{
    const std::optional<QSize> size =
        MainActivation::windowSize(mSession.options.windowWidth(), mSession.options.windowHeight());
    // Falls back to the primary screen while the window has none; with no screen at all nothing is
    // sized.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // Without a configured size the window spans the full screen width at the work area's height,
    // from the screen's top left corner.
    if (!size) {
        setGeometry(QRect(screen->geometry().topLeft(), QSize(screen->geometry().width(), work.height())));
    } else {
        resize(*size);
        // Centred on the work area: a 1920 x 1040 area at (0, 0) has its centre at (959, 519), so
        // a 1280 x 800 window moves to (319, 119).
        move(work.center() - QPoint(width() / 2, height() / 2));
    }
    // The area may keep its size (the window already had it), so no resize
    // tells the children's size.
    sizeChildrenToArea();
}

void TFMenu::showAgentLines(const QStringList &lines)
{
    buildWindow();
    // Showing the log gives it half of the right column, shared with the area row.
    MSG_Agente->show();
    for (const QString &line : lines)
        MSG_Agente->appendPlainText(line);
}

int TFMenu::startAgent(QStringList (*lines)(int), QTimer *timer)
{
    // A blank interval is first replaced with "1" in the options.
    if (mSession.options.agentInterval().trimmed().isEmpty())
        mSession.options.setEdit(11, QStringLiteral("1"));
    const int minutes = MainActivation::agentIntervalMinutes(mSession.options.agentInterval());
    showAgentLines(lines(minutes));
    // Minutes become milliseconds, e.g. 5 gives 300000. The callers ignore the returned minutes.
    timer->setInterval(minutes * 60000);
    timer->start();
    return minutes;
}

void TFMenu::startEdiAgent()
{
    if (!mSession.options.ediAgent())
        return;
    startAgent(&MainActivation::ediAgentLines, Timer1);
    // The first pass runs at once instead of waiting for the first timeout.
    runEdiAgentPass();
}

void TFMenu::startEmailAgent()
{
    // Its timer has no work: only the start lines are written.
    if (mSession.options.emailAgent())
        startAgent(&MainActivation::emailAgentLines, Timer2);
}

void TFMenu::runEdiAgentPass()
{
    // A pass never starts while another is running, or before a pass has been set.
    if (mAgentRunning || !mEdiAgentPass)
        return;
    mAgentRunning = true;
    const bool timerWasOn = Timer1->isActive();
    // The timer stays off during the pass; Restore's destructor clears the flag and restarts the
    // timer, so the next interval counts from the pass's end. Because it is a destructor, this
    // also happens when the pass throws.
    Timer1->stop();
    struct Restore
    {
        TFMenu *menu;
        bool timerWasOn;
        ~Restore()
        {
            menu->mAgentRunning = false;
            if (timerWasOn)
                menu->Timer1->start();
        }
    } restore{this, timerWasOn};
    mEdiAgentPass();
}

void TFMenu::openAutoForm()
{
    // A blank auto-form code opens nothing.
    const QString code = mSession.options.autoForm().trimmed();
    if (!code.isEmpty())
        openRunner(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), code);
}

void TFMenu::openDashboard()
{
    openUserRow();
    // The dashboard code comes from the DASHBOARD column of the user row; blank means no
    // dashboard.
    const QString code = mSession.user.text(QStringLiteral("DASHBOARD")).trimmed();
    if (code.isEmpty())
        return;
    // Set on the user's row by whoever may change it: that is its grant.
    OpenRequest request =
        OpenRequest::forObject(QStringLiteral("TFExecute_Painel"), QStringLiteral("PAINEL_"), code, OpenRequest::Mode::Tab);
    request.grantRequired = false;
    open(request);
}

// Buttons.

void TFMenu::exitClicked()
{
    const int answer = TFConfirme::ask(QStringLiteral("Confirme o Fechamento do Sistema\n"
                                                      "Dados Pendentes de Confirmação Serão Perdidos..."),
                                       this);
    // Any answer other than QMessageBox::No closes the window.
    if (answer != QMessageBox::No)
        close();
}

void TFMenu::minimizeClicked()
{
    // In web mode the minimize button does nothing.
    if (!mWebMode)
        showMinimized();
}

void TFMenu::remindersClicked()
{
    // The first click creates the panel; later clicks toggle its visibility.
    if (!mReminders) {
        openReminders();
        return;
    }
    // The panel gives its room back to the MDI area while it is hidden.
    mReminders->setVisible(mReminders->isHidden());
    // The layout is applied at once, so the area's new width is known before the next module
    // window is sized.
    centralWidget()->layout()->activate();
}

void TFMenu::supportClicked()
{
    // Starts the configured support program from the install root.
    SupportLauncher::start(mSession.installRoot, mSession.settings.supportProgram);
}
