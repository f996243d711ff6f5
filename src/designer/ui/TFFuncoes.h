// The menu tree windows: one class for the five trees (forms "TFFuncoes",
// queries "TFFuncoes_Cons", reports "TFFuncoes_Relat", cubes
// "TFFuncoes_Cubos", dashboards "TFFuncoes_Paineis"), over MenuTree.
//
// An ordinary user sees his items and opens them; a user with the MENU
// right also edits the tree from its popup menu and by dragging items onto
// groups. What an item opens, the favourites group and the designer are the
// opener's: the window asks for them through its hooks.
#pragma once

#include "designer/MenuTree.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

class TFFuncoes : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Opens the item's object (its runner, or the open window of it).
        std::function<void(const MenuItem &item)> openItem;
        // A favourite was added: the main window shows it.
        std::function<void(int type, const QString &code, const QString &title)> favouriteAdded;
        // "Desenvolvimento": the designer on the item's object; the caller
        // checks the right.
        std::function<void(const MenuItem &item)> openDesigner;
        // Asks for a text; nothing when the user cancels.
        std::function<std::optional<QString>(const QString &title, const QString &label, const QString &proposed)> prompt;
        // Asks the user to confirm a deletion.
        std::function<bool(const QString &question)> confirm;
    };

    TFFuncoes(std::unique_ptr<MenuTree> tree, Hooks hooks, QWidget *parent = nullptr);
    ~TFFuncoes() override;

    MenuTree &tree() const { return *mTree; }
    QTreeWidget *treeWidget() const { return mTreeWidget; }
    // Null for an ordinary user.
    QMenu *popupMenu() const { return mPopup; }

    // Reads the tree again; every level collapsed.
    void reload();
    void expandAll();
    void collapseAll();
    // The focused item; none when nothing is selected.
    std::optional<MenuItem> currentItem() const;
    // The row's item in the tree, by REGISTRO.
    QTreeWidgetItem *itemOf(qint64 registro) const;

    // The commands, callable as the menu and the keys call them.
    void openCurrent();
    void addFavourite();
    void addGroup();
    void addSubGroup();
    void editDescription();
    void editOrder();
    void removeCurrent();
    void development();
    // Drops item `registro` onto `target` (none: the top level).
    void moveItem(qint64 registro, std::optional<qint64> target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void guarded(const std::function<void()> &action);

    std::unique_ptr<MenuTree> mTree;
    Hooks mHooks;
    QTreeWidget *mTreeWidget = nullptr;
    QMenu *mPopup = nullptr;
    QHash<qint64, MenuItem> mItems;
};
