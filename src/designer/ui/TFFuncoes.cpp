/*
 * Shows one menu tree from a MenuTree and turns the user's clicks, keys and drops into calls on
 * it. The constructor fills any unset prompt or confirm hook with a Qt dialog, then lays out the
 * expand and collapse buttons above the tree. For an editor it also enables drag moves and the
 * popup menu. reload() rebuilds every row from the store and keeps mItems, keyed by REGISTRO, so
 * currentItem() can map the focused row back to its stored item. Each edit writes through mTree,
 * calls reload(), then selects the row again by REGISTRO through itemOf(), because the rebuild
 * replaced every QTreeWidgetItem.
 */
#include "designer/ui/TFFuncoes.h"

#include "dialogs/ErrorReporter.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The REGISTRO of each row is stored under this role; mItems, itemOf() and the drop handler find
// rows by it.
constexpr int kRegistroRole = Qt::UserRole + 1;

// A tree widget that hands drops to its window instead of moving rows itself,
// so the stored tree decides.
class MenuTreeWidget final : public QTreeWidget
{
public:
    explicit MenuTreeWidget(TFFuncoes *owner) : QTreeWidget(owner), mOwner(owner) {}

protected:
    void dropEvent(QDropEvent *event) override
    {
        // The current item is taken as the dragged one, and the row under the cursor as the new
        // parent.
        QTreeWidgetItem *dragged = currentItem();
        QTreeWidgetItem *target = itemAt(event->position().toPoint());
        // Ignoring the drop action while accepting the event keeps InternalMove from moving the
        // row itself; moveItem() changes the store and reload() redraws it.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // A drop onto the dragged row does nothing; a drop on empty space leaves parent unset,
        // which moves the item to the top level.
        if (!dragged || dragged == target)
            return;
        const qint64 registro = dragged->data(0, kRegistroRole).toLongLong();
        std::optional<qint64> parent;
        if (target)
            parent = target->data(0, kRegistroRole).toLongLong();
        mOwner->moveItem(registro, parent);
    }

private:
    TFFuncoes *mOwner;
};

} // namespace

TFFuncoes::TFFuncoes(std::unique_ptr<MenuTree> tree, Hooks hooks, QWidget *parent)
    : QWidget(parent), mTree(std::move(tree)), mHooks(std::move(hooks))
{
    const MenuKindInfo &info = mTree->info();
    setObjectName(info.windowName);
    setWindowTitle(info.caption);
    // An unset prompt falls back to a text dialog; Cancel gives nullopt, which the callers treat
    // as "no change".
    if (!mHooks.prompt) {
        mHooks.prompt = [this](const QString &title, const QString &label, const QString &proposed) -> std::optional<QString> {
            bool ok = false;
            const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal, proposed, &ok);
            return ok ? std::optional<QString>(text) : std::nullopt;
        };
    }
    // An unset confirm falls back to a question box; only Yes counts as consent.
    if (!mHooks.confirm) {
        mHooks.confirm = [this](const QString &question) {
            return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
        };
    }

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *expand = new QToolButton(this);
    expand->setText(QStringLiteral("+"));
    expand->setToolTip(QStringLiteral("Expandir Todos os Níveis"));
    connect(expand, &QToolButton::clicked, this, &TFFuncoes::expandAll);
    auto *collapse = new QToolButton(this);
    collapse->setText(QStringLiteral("-"));
    collapse->setToolTip(QStringLiteral("Recolher Todos os Níveis"));
    connect(collapse, &QToolButton::clicked, this, &TFFuncoes::collapseAll);
    buttons->addWidget(expand);
    buttons->addWidget(collapse);
    buttons->addStretch();
    layout->addLayout(buttons);

    mTreeWidget = new MenuTreeWidget(this);
    mTreeWidget->setObjectName(QStringLiteral("TreeList"));
    mTreeWidget->setHeaderHidden(true);
    mTreeWidget->setColumnCount(1);
    mTreeWidget->installEventFilter(this);
    connect(mTreeWidget, &QTreeWidget::itemDoubleClicked, this, [this] { openCurrent(); });
    layout->addWidget(mTreeWidget, 1);

    // Only an editor gets drag moves and the popup; for anyone else mPopup stays null, as
    // popupMenu() promises.
    if (mTree->isEditor()) {
        mTreeWidget->setDragDropMode(QAbstractItemView::InternalMove);
        mTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
        buildMenu();
        connect(mTreeWidget, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { mPopup->popup(mTreeWidget->viewport()->mapToGlobal(pos)); });
    } else {
        mTreeWidget->setDragDropMode(QAbstractItemView::NoDragDrop);
    }
    reload();
}

TFFuncoes::~TFFuncoes() = default;

void TFFuncoes::buildMenu()
{
    const MenuKindInfo &info = mTree->info();
    mPopup = new QMenu(this);
    // An entry with a shortcut is also added to the window's own actions with
    // WidgetWithChildrenShortcut, so the key works while focus is in the tree and the popup is
    // closed. Every trigger goes through guarded(), so an error thrown by the store is reported
    // instead of escaping the slot.
    auto add = [this](const QString &caption, void (TFFuncoes::*slot)(), const QKeySequence &key = {}) {
        QAction *a = mPopup->addAction(caption);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    // When favouriteType is 0 the favourite entry is left out of the menu.
    if (info.favouriteType != 0)
        add(info.favouriteCaption, &TFFuncoes::addFavourite);
    add(QStringLiteral("Adicionar Grupo"), &TFFuncoes::addGroup);
    add(QStringLiteral("Adicionar Sub-Grupo"), &TFFuncoes::addSubGroup);
    add(QStringLiteral("Editar Descrição do Item"), &TFFuncoes::editDescription,
        info.kind == MenuKind::Forms ? QKeySequence(Qt::CTRL | Qt::Key_D) : QKeySequence());
    if (info.editsOrder)
        add(QStringLiteral("Editar Ordem do Item"), &TFFuncoes::editOrder, QKeySequence(Qt::CTRL | Qt::Key_O));
    add(info.refreshCaption, &TFFuncoes::reload,
        info.kind == MenuKind::Forms ? QKeySequence(Qt::CTRL | Qt::Key_A) : QKeySequence());
    mPopup->addSeparator();
    add(QStringLiteral("Desenvolvimento"), &TFFuncoes::development);
}

void TFFuncoes::guarded(const std::function<void()> &action)
{
    ErrorReporter::guarded(action);
}

void TFFuncoes::reload()
{
    // Both are cleared because every row is rebuilt; a row pointer held from before this call is
    // no longer valid.
    mTreeWidget->clear();
    mItems.clear();
    // Nodes come in display order with a depth, and path holds the last item at each level. For
    // example, with A at depth 0, B at 1, C at 2 and D at 1, B goes under A, C goes under B, and
    // for D the path is cut back to [A] so D goes under A. Each node's parent must come before it
    // at depth minus one.
    const QList<MenuNode> nodes = MenuTree::arrange(mTree->load(), mTree->info().sortsByDescription);
    QList<QTreeWidgetItem *> path;
    for (const MenuNode &node : nodes) {
        mItems.insert(node.item.registro, node.item);
        while (path.size() > node.depth)
            path.removeLast();
        auto *item = path.isEmpty() ? new QTreeWidgetItem(mTreeWidget) : new QTreeWidgetItem(path.last());
        item->setText(0, node.item.descricao);
        item->setData(0, kRegistroRole, node.item.registro);
        item->setToolTip(0, node.item.execucao);
        path.append(item);
    }
    collapseAll();
}

void TFFuncoes::expandAll()
{
    mTreeWidget->expandAll();
}

void TFFuncoes::collapseAll()
{
    mTreeWidget->collapseAll();
}

std::optional<MenuItem> TFFuncoes::currentItem() const
{
    const QTreeWidgetItem *item = mTreeWidget->currentItem();
    if (!item)
        return std::nullopt;
    // A row whose REGISTRO is missing from mItems gives none, just as no selection does.
    const auto it = mItems.constFind(item->data(0, kRegistroRole).toLongLong());
    return it == mItems.constEnd() ? std::nullopt : std::optional<MenuItem>(*it);
}

QTreeWidgetItem *TFFuncoes::itemOf(qint64 registro) const
{
    // Walks every row, including collapsed ones. The result is nullptr when nothing matches, and
    // setCurrentItem(nullptr) then leaves no row selected.
    QTreeWidgetItemIterator it(mTreeWidget);
    for (; *it; ++it) {
        if ((*it)->data(0, kRegistroRole).toLongLong() == registro)
            return *it;
    }
    return nullptr;
}

void TFFuncoes::openCurrent()
{
    const std::optional<MenuItem> item = currentItem();
    // A group opens nothing; only leaf items reach the openItem hook.
    if (!item || item->isGroup() || !mHooks.openItem)
        return;
    guarded([&] { mHooks.openItem(*item); });
}

void TFFuncoes::addFavourite()
{
    const std::optional<MenuItem> item = currentItem();
    if (!item)
        return;
    // The main window is told only when the store reports that the favourite was actually added.
    if (mTree->addFavourite(*item) && mHooks.favouriteAdded)
        mHooks.favouriteAdded(mTree->info().favouriteType, item->execucao, item->descricao);
}

// Cancelling a new group's description adds nothing: an empty, nameless
// group would only have to be deleted again.
void TFFuncoes::addGroup()
{
    const std::optional<QString> text =
        mHooks.prompt(QStringLiteral("Descrição"), QStringLiteral("Informe a Descrição do Grupo"), QString());
    if (!text)
        return;
    const qint64 registro = mTree->addGroup(*text);
    reload();
    mTreeWidget->setCurrentItem(itemOf(registro));
}

void TFFuncoes::addSubGroup()
{
    const std::optional<MenuItem> parent = currentItem();
    if (!parent)
        return;
    const std::optional<QString> text =
        mHooks.prompt(QStringLiteral("Descrição"), QStringLiteral("Informe a Descrição do Sub-Grupo"), QString());
    if (!text)
        return;
    const qint64 registro = mTree->addSubGroup(parent->registro, *text);
    reload();
    if (QTreeWidgetItem *item = itemOf(registro)) {
        mTreeWidget->setCurrentItem(item);
        mTreeWidget->scrollToItem(item);
    }
}

void TFFuncoes::editDescription()
{
    const std::optional<MenuItem> item = currentItem();
    if (!item)
        return;
    const std::optional<QString> text =
        mHooks.prompt(QStringLiteral("Descrição"), QStringLiteral("Informe o Novo Título"), item->descricao);
    // On Cancel, value_or writes the unchanged description back; the store is written and the tree
    // reloaded either way.
    mTree->setDescription(item->registro, text.value_or(item->descricao));
    reload();
    mTreeWidget->setCurrentItem(itemOf(item->registro));
}

void TFFuncoes::editOrder()
{
    const std::optional<MenuItem> item = currentItem();
    // The check is repeated here because the method is public and callable without the menu, which
    // only offers it when editsOrder is set.
    if (!item || !mTree->info().editsOrder)
        return;
    const std::optional<QString> text =
        mHooks.prompt(QStringLiteral("Ordenação"), QStringLiteral("Informe a Nova Ordem"), item->ordenacao);
    // As with the description, Cancel stores the current ordering unchanged.
    mTree->setOrdering(item->registro, text.value_or(item->ordenacao));
    reload();
    mTreeWidget->setCurrentItem(itemOf(item->registro));
}

void TFFuncoes::removeCurrent()
{
    const std::optional<MenuItem> item = currentItem();
    if (!item || !mHooks.confirm(QStringLiteral("Confirma a Exclusão do Item %1 ?").arg(item->descricao)))
        return;
    mTree->remove(item->registro);
    reload();
}

void TFFuncoes::development()
{
    const std::optional<MenuItem> item = currentItem();
    if (item && mHooks.openDesigner)
        mHooks.openDesigner(*item);
}

void TFFuncoes::moveItem(qint64 registro, std::optional<qint64> target)
{
    // A failed move is reported by guarded(), and the reload that follows still runs, so the tree
    // shows whatever the store now holds.
    guarded([&] { mTree->move(registro, target); });
    reload();
    if (QTreeWidgetItem *item = itemOf(registro)) {
        mTreeWidget->setCurrentItem(item);
        mTreeWidget->scrollToItem(item);
    }
}

bool TFFuncoes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mTreeWidget && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter, Return and line feed (Ctrl+Enter) open the item.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openCurrent();
            return true;
        }
        // Only an editor deletes, and only after confirming.
        if (key->key() == Qt::Key_Delete) {
            // Delete is consumed even for an ordinary user, so the key never reaches the tree
            // widget; only an editor actually removes the item.
            if (mTree->isEditor())
                guarded([this] { removeCurrent(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
