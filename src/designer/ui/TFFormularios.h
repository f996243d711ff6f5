// The object designer ("Ferramentas e Utilitários"): nine stacked pages
// without tabs (DesignerPage), chosen by the group bar on the right, each a
// DesignerPageWidget built when it is first shown or asked for (page())
// and kept until the window goes; a page nothing builds says it is not
// available. The frame keeps what
// every page shares: the type-to-find text of the object lists, running an
// object in its run-time window, adding it to its menu, the exits to the
// table designer and the other tools, the window menus and the progress
// bar they move.
//
// The window keeps no rule of its own: the pages' stores write through
// DesignerWrites. What it opens elsewhere it asks for through its hooks,
// which the window factory's creator fills, so it never names a window of
// another subsystem.
#pragma once

#include "designer/DictionaryKinds.h"

#include "common/session/OpenRequest.h"
#include "designer/DesignerPage.h"
#include "designer/ObjectFinder.h"
#include "designer/ui/DesignerPageWidget.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class Connection;
class DataGrid;
class Dataset;
class DesignerWrites;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStackedWidget;
class QTreeWidget;
enum class MenuKind;

class TFFormularios : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The shell's ShowChildByName: true when it showed a window.
        std::function<bool(const QString &name)> showChild;
        // Opens a window through the shell (runners, the SQL assistant...).
        std::function<QObject *(const OpenRequest &request)> open;
        // Writes the object's menu entry.
        std::function<void(MenuKind kind, const QString &descricao, const QString &code)> addToMenu;
        // The table designer opened or found, its list restricted to these
        // tables.
        std::function<void(const QStringList &tables)> openTableDesigner;
        // A tool of another subsystem (packages, downloads, snapshots),
        // with the entry's caption and the current object's code.
        std::function<void(const QString &className, const QString &action, DesignerPage page, const QString &code)>
            openTool;
        // The packages' AddToPackage: copies the rows of `table` whose
        // `keyColumn` is `code` into the user's newest package. Unset until
        // the packages exist; the entries then say what is missing.
        std::function<void(const QString &keyColumn, const QString &code, const QString &table)> addToPackage;
        // Frees the CRM window and opens it again.
        std::function<void()> previewCrm;
        std::function<bool(const QString &question)> confirm;
        std::function<void(const QString &message)> inform;
        // ChildWidth x ChildHeight.
        std::function<QSize()> childSize;
        // The install root, under which the snapshots' XML folder lies.
        std::function<QString()> installRoot;
        // The central dictionary of the update download, opened on first
        // use.
        std::function<Connection &()> centralDictionary;
    };

    // `writes` serves every page's datasets.
    TFFormularios(std::unique_ptr<DesignerWrites> writes, Hooks hooks, QWidget *parent = nullptr);
    ~TFFormularios() override;

    const Hooks &hooks() const { return mHooks; }
    DesignerWrites &writes() const { return *mWrites; }

    // Makes a page; the frame owns what it returns.
    using PageBuilder = std::function<DesignerPageWidget *()>;
    // Registers `page`, which `build` makes when it is first shown or asked
    // for through page(), never before: opening the window costs only the
    // page it shows. The page's package entries join "Pacotes de Objetos"
    // now, in the order pages are registered, so their captions and
    // shortcuts never wait on the page; an entry builds its page when
    // triggered.
    void addPage(DesignerPage page, PageBuilder build, const QList<DesignerPageWidget::PackageEntry> &entries = {});
    // The page, built now if it was not; nullptr for a page nothing
    // builds. A build that fails throws and is tried again next time.
    DesignerPageWidget *page(DesignerPage page);
    // The page if it is built, else nullptr: a page never built holds no
    // work to lose and no list to read again.
    DesignerPageWidget *builtPage(DesignerPage page) const { return mPages[static_cast<int>(page)]; }
    DesignerPage currentPage() const;
    // Builds the page if needed, then shows it.
    void showPage(DesignerPage page);
    // The page shown, its list filtered to `code`.
    Q_INVOKABLE void showObject(int page, const QString &code);

    // Shared by the pages.
    // A key typed in an object list whose code column is `column`.
    bool typeToFind(Dataset &list, const QString &column, int keyCode, const QString &text);
    const ObjectFinder &finder() const { return mFinder; }
    // Runs the object: the open window is brought forward with the
    // message; else `save` runs and the runner opens on the code.
    void runObject(DesignerPage page, const QString &code, const std::function<void()> &save);
    void addToMenu(DesignerPage page, const QString &descricao, const QString &code);
    void openTableDesigner(const QStringList &tables);
    // A package menu's save entry: the object's rows of each table, in
    // order, handed to the packages, the progress bar one step per table.
    void saveToPackage(const QString &keyColumn, const QString &code, const QStringList &tables);
    // The same for every table a package carries of the kind.
    void saveToPackage(DictionaryKind kind, const QString &code);
    // The keys of a page's grids: type-to-find in `objectList` (whose code
    // column is its first key), Insert and Ctrl+Delete in the others. True
    // when the key was taken.
    bool gridKey(DataGrid *objectList, DataGrid *grid, const QKeyEvent &key);
    void openSqlAssistant();
    // The form definitions' snapshot files ("Salvar em XML", "Restaurar
    // XML" and the views popup's twins); a restore first asks before the
    // forms page's unsaved work is lost, then shows the restored rows.
    void saveSnapshots();
    void restoreSnapshots();
    // "Download de Atualização" entry `caption`, on the current page and
    // object; the progress bar follows it, the lists are read again and
    // the copied objects listed.
    void downloadUpdate(const QString &caption);
    void closeWindow();
    // What the window asks before unsaved work is dropped.
    static QString discardQuestion();
    // Asks before `page`'s unsaved work is lost and drops it when the
    // developer agrees; false: the developer keeps it.
    bool mayLeave(DesignerPageWidget *page);

    QTreeWidget *GroupBar = nullptr;
    QStackedWidget *PageControl = nullptr;
    QMenuBar *MainMenu = nullptr;
    QMenu *PackagesMenu = nullptr;
    QMenu *DownloadMenu = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Puts `widget` in place of the page's placeholder; the frame owns it.
    void setPage(DesignerPage page, DesignerPageWidget *widget);
    void buildMenu();
    void placeAndRefresh();
    void refreshAfterDownload();
    void tool(const QString &className, const QString &action);

    std::unique_ptr<DesignerWrites> mWrites;
    Hooks mHooks;
    std::array<DesignerPageWidget *, DesignerPages::kCount> mPages{};
    std::array<PageBuilder, DesignerPages::kCount> mBuilders{};
    std::array<QWidget *, DesignerPages::kCount> mPlaceholders{};
    ObjectFinder mFinder;
};
