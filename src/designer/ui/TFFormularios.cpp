/*
 * Hosts the designer's pages in a stacked widget, one slot per DesignerPage, each slot starting as
 * a placeholder label. A side tree picks the page, and the menu bar carries database, package, XML
 * and download actions. A page is built the first time page() asks for it, from the builder
 * addPage registered, and setPage swaps it in for the placeholder. Actions that replace dictionary
 * data, or that close the window, first ask each built page through mayLeave. Work outside the
 * window goes through the Hooks callbacks: confirm and inform get message-box defaults, and the
 * others are checked before use.
 */
#include "designer/ui/TFFormularios.h"

#include "designer/DictionaryKinds.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "designer/CentralDownload.h"
#include "designer/DesignerWrites.h"
#include "designer/FormSnapshots.h"
#include "designer/MenuTree.h"
#include "designer/ui/DesignerChild.h"
#include "designer/ui/DesignerPageWidget.h"
#include "designer/ui/TFObjetos.h"
#include "engine/ui/DataGrid.h"
#include "dialogs/ChildActivation.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// What running an object of a page means.
struct RunKind
{
    MenuKind kind;
    QString openMessage;
};

// Only forms, queries, cubes and reports can be run. Each one carries its menu kind and the
// message shown when its runner is already open.
std::optional<RunKind> runKindOf(DesignerPage page)
{
    switch (page) {
    case DesignerPage::Forms: return RunKind{MenuKind::Forms, QStringLiteral("Este Formulário Já Esta Aberto...")};
    case DesignerPage::Queries: return RunKind{MenuKind::Queries, QStringLiteral("Esta Consulta Já Esta Aberta...")};
    case DesignerPage::Cubes: return RunKind{MenuKind::Cubes, QStringLiteral("Este Cubo Já Esta Aberto...")};
    case DesignerPage::Reports: return RunKind{MenuKind::Reports, QStringLiteral("Este Relatório Já Esta Aberto...")};
    default: return std::nullopt;
    }
}

// Dashboards can be added to the menu although they cannot be run. Any other non-runnable page has
// no menu kind.
std::optional<MenuKind> menuKindOf(DesignerPage page)
{
    if (page == DesignerPage::Dashboards)
        return MenuKind::Dashboards;
    if (const auto run = runKindOf(page))
        return run->kind;
    return std::nullopt;
}

} // namespace

TFFormularios::TFFormularios(std::unique_ptr<DesignerWrites> writes, Hooks hooks, QWidget *parent)
    : QWidget(parent), mWrites(std::move(writes)), mHooks(std::move(hooks))
{
    setObjectName(QStringLiteral("FFORMULARIOS"));
    setWindowTitle(QStringLiteral("Ferramentas e Utilitários"));
    // Unset confirm and inform hooks default to a yes/no confirmation box and an information box
    // parented to this window.
    if (!mHooks.confirm)
        mHooks.confirm = [this](const QString &question) { return TFConfirme::ask(question, this) == QMessageBox::Yes; };
    if (!mHooks.inform)
        mHooks.inform = [this](const QString &text) { QMessageBox::information(this, QStringLiteral("TALVENOR"), text); };

    auto *outer = new QVBoxLayout(this);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    outer->setMenuBar(MainMenu);
    auto *layout = new QHBoxLayout;
    outer->addLayout(layout, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    outer->addWidget(ProgressBar1);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // One slot is made per page in DesignerPage order, so a page's enum value is its stack index.
    // The Unused slot gets an empty label.
    for (int i = 0; i < DesignerPages::kCount; ++i) {
        auto *placeholder = new QLabel(this);
        placeholder->setAlignment(Qt::AlignCenter);
        if (i != static_cast<int>(DesignerPage::Unused))
            placeholder->setText(QStringLiteral("Esta página ainda não está disponível nesta versão do TALVENOR..."));
        mPlaceholders[i] = placeholder;
        PageControl->addWidget(placeholder);
    }
    layout->addWidget(PageControl, 1);

    GroupBar = new QTreeWidget(this);
    GroupBar->setObjectName(QStringLiteral("GroupBar"));
    GroupBar->setHeaderHidden(true);
    GroupBar->setRootIsDecorated(false);
    const QList<std::pair<QString, QList<std::pair<QString, DesignerPage>>>> groups = {
        {QStringLiteral("Entrada"),
         {{QStringLiteral("Formulários"), DesignerPage::Forms}, {QStringLiteral("CRM"), DesignerPage::Crm}}},
        {QStringLiteral("Saída"),
         {{QStringLiteral("Consultas"), DesignerPage::Queries},
          {QStringLiteral("Cubos"), DesignerPage::Cubes},
          {QStringLiteral("Indicadores"), DesignerPage::Dashboards},
          {QStringLiteral("Relatórios"), DesignerPage::Reports}}},
        {QStringLiteral("EDI"),
         {{QStringLiteral("Importação"), DesignerPage::EdiImport}, {QStringLiteral("Exportação"), DesignerPage::EdiExport}}},
    };
    for (const auto &[caption, items] : groups) {
        auto *group = new QTreeWidgetItem(GroupBar, {caption});
        // Group headers are enabled but not selectable and carry no page data. A click on one
        // therefore fails the isValid test below and does nothing.
        group->setFlags(Qt::ItemIsEnabled);
        for (const auto &[itemCaption, page] : items) {
            auto *item = new QTreeWidgetItem(group, {itemCaption});
            item->setData(0, Qt::UserRole, static_cast<int>(page));
        }
        // Not expandAll(): that lays the tree out at once, and again when
        // it is first shown.
        group->setExpanded(true);
    }
    GroupBar->setFixedWidth(160);
    connect(GroupBar, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QVariant page = item->data(0, Qt::UserRole);
        if (page.isValid())
            ErrorReporter::guarded([this, &page] { showPage(static_cast<DesignerPage>(page.toInt())); });
    });
    layout->addWidget(GroupBar);
    buildMenu();
}

// This body runs before the members and the QWidget base are destroyed, so each page is gone while
// mWrites still exists. Deleting a child widget detaches it from its parent, so the base does not
// delete it again.
TFFormularios::~TFFormularios()
{
    // The pages' datasets write through mWrites: they go first.
    for (DesignerPageWidget *&p : mPages)
        delete std::exchange(p, nullptr);
}

void TFFormularios::buildMenu()
{
    // Only entries with a key get a shortcut. The action is scoped to this window and its children
    // and added to it, so the key works without opening the menu. Every entry runs through
    // ErrorReporter::guarded.
    auto add = [this](QMenu *menu, const QString &caption, std::function<void()> action, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [action] { ErrorReporter::guarded(action); });
        return a;
    };
    QMenu *database = MainMenu->addMenu(QStringLiteral("Banco de Dados"));
    add(database, QStringLiteral("Banco de Dados"), [this] {
        // Asking for the Forms page builds it if needed. With no Forms builder, the table designer
        // opens with an empty list.
        DesignerPageWidget *forms = page(DesignerPage::Forms);
        openTableDesigner(forms ? forms->databaseTables() : QStringList());
    });
    PackagesMenu = MainMenu->addMenu(QStringLiteral("Pacotes de Objetos"));
    PackagesMenu->setObjectName(QStringLiteral("PackagesMenu"));
    add(PackagesMenu, QStringLiteral("Criar um Novo Pacote"),
        [this] { tool(QStringLiteral("TFTRP"), QStringLiteral("Criar um Novo Pacote")); });
    add(PackagesMenu, QStringLiteral("Restaruar Pacote"),
        [this] {
            tool(QStringLiteral("TFRTRP"), QStringLiteral("Restaruar Pacote"));
            // Built pages are refreshed after the tool hook returns, and also when no openTool
            // hook is set.
            refreshAfterDownload();
        });
    PackagesMenu->addSeparator();
    add(PackagesMenu, QStringLiteral("Salvar Formulário"), [this] {
        DesignerPageWidget *forms = page(DesignerPage::Forms);
        const QString code = forms ? forms->currentCode() : QString();
        if (!code.isEmpty())
            saveToPackage(DictionaryKind::Form, code);
    }, QKeySequence(Qt::CTRL | Qt::Key_F));
    QMenu *xml = MainMenu->addMenu(QStringLiteral("XML"));
    add(xml, QStringLiteral("Salvar em XML"), [this] { saveSnapshots(); });
    add(xml, QStringLiteral("Restaurar XML"), [this] { restoreSnapshots(); });
    DownloadMenu = MainMenu->addMenu(QStringLiteral("Download de Atualização"));
    DownloadMenu->setObjectName(QStringLiteral("DownloadMenu"));
    // The caption itself is what downloadUpdate passes to CentralDownload::modeOfEntry. Renaming
    // an entry therefore changes which mode, if any, it maps to.
    for (const char *entry : {"Objeto Selecionado", "Novos Objetos", "Novos Objetos e Objetos Alterados"}) {
        const QString caption = QString::fromUtf8(entry);
        add(DownloadMenu, caption, [this, caption] { downloadUpdate(caption); });
    }
    QMenu *all = DownloadMenu->addMenu(QStringLiteral("Todos"));
    for (const char *entry : {"Exceto Customizados", "Sem Excessão"}) {
        const QString caption = QString::fromUtf8(entry);
        add(all, caption, [this, caption] { downloadUpdate(caption); });
    }
}

// The hook receives the current page and its current code. The current page is built first if it
// does not exist yet.
void TFFormularios::tool(const QString &className, const QString &action)
{
    if (!mHooks.openTool)
        return;
    DesignerPageWidget *current = page(currentPage());
    mHooks.openTool(className, action, currentPage(), current ? current->currentCode() : QString());
}

// Package entries join the menu at once, while the page itself waits until first asked for.
// Entries whose saves flag is false get no triggered action at all.
void TFFormularios::addPage(DesignerPage which, PageBuilder build, const QList<DesignerPageWidget::PackageEntry> &entries)
{
    mBuilders[static_cast<int>(which)] = std::move(build);
    for (const DesignerPageWidget::PackageEntry &e : entries) {
        QAction *entry = PackagesMenu->addAction(e.caption);
        if (!e.objectName.isEmpty())
            entry->setObjectName(e.objectName);
        if (!e.key.isEmpty()) {
            entry->setShortcut(e.key);
            entry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(entry);
        }
        if (!e.saves)
            continue;
        connect(entry, &QAction::triggered, this, [this, which] {
            ErrorReporter::guarded([this, which] {
                if (DesignerPageWidget *p = page(which))
                    p->savePackage();
            });
        });
    }
}

DesignerPageWidget *TFFormularios::page(DesignerPage which)
{
    const int index = static_cast<int>(which);
    // A built page is returned as it is. With no page and no builder, this returns nullptr.
    if (mPages[index] || !mBuilders[index])
        return mPages[index];
    // Taken while it runs, so a page that asks for itself while being made
    // gets nullptr instead of a second copy; put back if it fails.
    PageBuilder build = std::exchange(mBuilders[index], {});
    try {
        // setPage runs only if build returns. After a throw, the builder is restored so a later
        // call can try again.
        setPage(which, build());
    } catch (...) {
        mBuilders[index] = std::move(build);
        throw;
    }
    return mPages[index];
}

void TFFormularios::setPage(DesignerPage which, DesignerPageWidget *widget)
{
    const int index = static_cast<int>(which);
    // The new widget goes in at the same index before the old one is removed, so other pages keep
    // their indices. It becomes current again if this slot was shown.
    QWidget *old = PageControl->widget(index);
    const bool shown = PageControl->currentIndex() == index;
    PageControl->insertWidget(index, widget);
    PageControl->removeWidget(old);
    if (shown)
        PageControl->setCurrentWidget(widget);
    // The placeholder slot is nulled when its label is deleted here, so it does not keep a pointer
    // to a deleted widget.
    if (old == mPlaceholders[index])
        mPlaceholders[index] = nullptr;
    delete old;
    mPages[index] = widget;
}

DesignerPage TFFormularios::currentPage() const
{
    return static_cast<DesignerPage>(PageControl->currentIndex());
}

void TFFormularios::showPage(DesignerPage page)
{
    // The Unused slot holds an empty label and is not shown through here.
    if (page == DesignerPage::Unused)
        return;
    // This builds the page if needed. A builder that throws leaves the stack on its current page.
    this->page(page);
    PageControl->setCurrentIndex(static_cast<int>(page));
}

void TFFormularios::showObject(int pageNumber, const QString &code)
{
    // Out-of-range page numbers are ignored before the cast to DesignerPage.
    if (pageNumber < 0 || pageNumber >= DesignerPages::kCount)
        return;
    const auto which = static_cast<DesignerPage>(pageNumber);
    ErrorReporter::guarded([&] {
        showPage(which);
        DesignerPageWidget *p = page(which);
        // The object is shown only once that page has no unsaved work, or its work has been
        // confirmed discarded.
        if (p && mayLeave(p))
            p->showObject(code);
    });
}

QString TFFormularios::discardQuestion()
{
    return QStringLiteral("Existem Alterações Não Gravadas.\r\nDeseja Descartá-las?");
}

bool TFFormularios::mayLeave(DesignerPageWidget *p)
{
    if (!p->hasUnsavedWork())
        return true;
    // Without a confirm hook, the pending work is kept and leaving is refused.
    const bool discard = mHooks.confirm && mHooks.confirm(discardQuestion());
    if (discard)
        p->discardPending();
    return discard;
}

// The key is fed to mFinder, and the result is whatever its locate reports for `column` in `list`.
bool TFFormularios::typeToFind(Dataset &list, const QString &column, int keyCode, const QString &text)
{
    mFinder.typed(keyCode, text);
    return mFinder.locate(list, column);
}

void TFFormularios::runObject(DesignerPage which, const QString &code, const std::function<void()> &save)
{
    const auto run = runKindOf(which);
    // Non-runnable pages and blank codes do nothing.
    if (!run || code.trimmed().isEmpty())
        return;
    const MenuKindInfo &info = MenuKindInfo::of(run->kind);
    // The runner's window name is its prefix plus the code, upper-cased. For example, prefix "Q"
    // and code "vendas" give "QVENDAS".
    const QString name = (info.runnerPrefix + code).toUpper();
    // If showChild reports that window as already open, only the page's message is shown. Nothing
    // is saved or opened.
    if (mHooks.showChild && mHooks.showChild(name)) {
        if (mHooks.inform)
            mHooks.inform(run->openMessage);
        return;
    }
    // Saved as the page's save button does: a save that fails opens nothing.
    if (save)
        save();
    // A fresh request has its parameter slots empty, so a query or cube
    // runner shows its own parameter editors.
    OpenRequest request = OpenRequest::forObject(info.runnerClass, info.runnerPrefix, code, OpenRequest::Mode::Tab);
    // The developer's right to the designer stands for the object's grant.
    request.grantRequired = false;
    if (mHooks.open)
        mHooks.open(request);
}

void TFFormularios::addToMenu(DesignerPage which, const QString &descricao, const QString &code)
{
    const auto kind = menuKindOf(which);
    // Pages without a menu kind, blank codes, or a missing addToMenu hook do nothing.
    if (!kind || code.trimmed().isEmpty() || !mHooks.addToMenu)
        return;
    mHooks.addToMenu(*kind, descricao, code);
}

void TFFormularios::openTableDesigner(const QStringList &tables)
{
    if (mHooks.openTableDesigner)
        mHooks.openTableDesigner(tables);
}

void TFFormularios::saveToPackage(DictionaryKind kind, const QString &code)
{
    const DictionaryKindInfo &info = DictionaryKinds::of(kind);
    QStringList tables;
    for (const KindTable &t : info.packageTables)
        tables << t.name;
    // A kind packaged whole passes an empty key column instead of its own key column.
    saveToPackage(info.packagedWhole ? QString() : info.keyColumn, code, tables);
}

void TFFormularios::saveToPackage(const QString &keyColumn, const QString &code, const QStringList &tables)
{
    // Without a package hook, the packages tool is opened instead of adding anything.
    if (!mHooks.addToPackage) {
        tool(QStringLiteral("TFTRP"), QStringLiteral("Pacotes de Objetos"));
        return;
    }
    // The bar counts tables. With three tables, the range is 0 to 3 and each add steps it, ending
    // at 3. If addToPackage throws, the bar stops at the last completed table.
    ProgressBar1->setRange(0, int(tables.size()));
    ProgressBar1->setValue(0);
    for (const QString &table : tables) {
        mHooks.addToPackage(keyColumn, code, table);
        ProgressBar1->setValue(ProgressBar1->value() + 1);
    }
}

bool TFFormularios::gridKey(DataGrid *objectList, DataGrid *g, const QKeyEvent &key)
{
    Dataset *ds = g->dataset();
    if (!ds)
        return false;
    // In the object list, navigation keys go to the grid. Every other key feeds type-to-find on
    // the dataset's first key field.
    if (g == objectList) {
        if (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down || key.key() == Qt::Key_PageUp
            || key.key() == Qt::Key_PageDown || key.key() == Qt::Key_Home || key.key() == Qt::Key_End)
            return false;
        const QString text = key.text();
        // Keys without text give code 0. Control characters such as Tab and Enter give codes of 31
        // or below.
        const int code = text.isEmpty() ? 0 : text.at(0).unicode();
        ErrorReporter::guarded([&] { typeToFind(*ds, ds->keyFields().first()->name(), code, text); });
        // Tab and Enter still move the focus.
        return code > 31 || key.key() == Qt::Key_Backspace;
    }
    // In other grids, Insert appends a row, and Ctrl+Delete removes the current row after
    // confirmation. An empty dataset asks nothing and removes nothing.
    if (key.key() == Qt::Key_Insert) {
        ErrorReporter::guarded([ds] { ds->append(); });
        return true;
    }
    if (key.key() == Qt::Key_Delete && key.modifiers() & Qt::ControlModifier) {
        ErrorReporter::guarded([this, ds] {
            if (!ds->isEmpty() && mHooks.confirm(QStringLiteral("Confirme a Exclusão do Registro")))
                ds->remove();
        });
        return true;
    }
    return false;
}

void TFFormularios::openSqlAssistant()
{
    if (mHooks.open)
        mHooks.open(OpenRequest::forWindow(QStringLiteral("TFSQLAux")));
}

namespace {

// A UserError is thrown when no install root is known, before either save or restore touches the
// dictionary.
QString snapshotRootOf(const TFFormularios::Hooks &hooks)
{
    const QString root = hooks.installRoot ? hooks.installRoot() : QString();
    if (root.isEmpty())
        throw UserError(QStringLiteral("A Pasta de Instalação Não Está Definida..."));
    return root;
}

} // namespace

void TFFormularios::saveSnapshots()
{
    FormSnapshots::save(mWrites->dictionary(), snapshotRootOf(mHooks));
}

void TFFormularios::restoreSnapshots()
{
    DesignerPageWidget *forms = page(DesignerPage::Forms);
    // Restoring replaces forms under the Forms page, so its unsaved work must be discarded first.
    // A page not built yet has nothing to lose.
    if (forms && !mayLeave(forms))
        return;
    FormSnapshots::restore(mWrites->dictionary(), snapshotRootOf(mHooks));
    if (!forms)
        return;
    // After the restore, the current form is shown again from the restored data. When none is
    // open, the lists are refreshed instead.
    const QString code = forms->currentCode();
    if (code.isEmpty())
        forms->refreshLists();
    else
        forms->showObject(code);
}

void TFFormularios::downloadUpdate(const QString &caption)
{
    const std::optional<CentralDownload::Mode> mode = CentralDownload::modeOfEntry(caption);
    // Unknown captions, or a missing central dictionary hook, do nothing.
    if (!mode || !mHooks.centralDictionary)
        return;
    // What is replaced under a page's pending work would be lost with it.
    for (DesignerPageWidget *p : mPages) {
        if (p && !mayLeave(p))
            return;
    }
    DesignerPageWidget *current = page(currentPage());
    const QString code = current ? current->currentCode() : QString();
    // The maximum is kept at least 1, because a 0 to 0 range makes QProgressBar show its busy
    // animation instead of a value.
    CentralDownload download(mHooks.centralDictionary(), mWrites->dictionary(), [this](int position, int maximum) {
        ProgressBar1->setMaximum(std::max(maximum, 1));
        ProgressBar1->setValue(position);
    });
    CentralDownload::Result result;
    // Pages are refreshed whether the download returns or throws, so they show what the dictionary
    // holds afterwards. The exception is then passed on.
    try {
        result = download.runObjects(*mode, currentPage(), code);
    } catch (...) {
        refreshAfterDownload();
        throw;
    }
    refreshAfterDownload();
    for (const QString &notice : std::as_const(result.notices)) {
        if (mHooks.inform)
            mHooks.inform(notice);
    }
    // The list window is shown only when the result asks for it, after all notices have been
    // given.
    if (result.showList)
        TFObjetos::showLines(result.lines, this);
}

void TFFormularios::refreshAfterDownload()
{
    // A page not built yet reads the copied objects when it is.
    for (DesignerPageWidget *p : mPages) {
        if (!p)
            continue;
        // Each page is refreshed under its own guard, so one page that fails does not stop the
        // rest.
        ErrorReporter::guarded([p] {
            p->refreshLists();
            const QString code = p->currentCode();
            if (!code.isEmpty())
                p->showObject(code);
        });
    }
}

void TFFormularios::closeWindow()
{
    DesignerChild::close(this);
}

void TFFormularios::closeEvent(QCloseEvent *e)
{
    // Closing is refused at the first page whose unsaved work is not discarded. Pages checked
    // before it may already have discarded theirs.
    for (DesignerPageWidget *p : mPages) {
        if (p && !mayLeave(p)) {
            e->ignore();
            return;
        }
    }
    QWidget::closeEvent(e);
}

bool TFFormularios::event(QEvent *e)
{
    // Only activations that ChildActivation::isOwn accepts trigger placing and refreshing. Every
    // event still reaches QWidget::event.
    if (e->type() == QEvent::WindowActivate && ChildActivation::isOwn(this))
        placeAndRefresh();
    return QWidget::event(e);
}

void TFFormularios::placeAndRefresh()
{
    // A maximised or minimised frame is returned to normal before place sets the size from
    // childSize.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()); frame && (frame->isMaximized() || frame->isMinimized()))
        frame->showNormal();
    DesignerChild::place(this, mHooks.childSize ? mHooks.childSize() : QSize());
    for (DesignerPageWidget *p : mPages) {
        if (p)
            ErrorReporter::guarded([p] { p->refreshLists(); });
    }
    // updateGeometry tells the layout that the size hint may have changed after placing and
    // refreshing.
    updateGeometry();
}
