/*
 * Builds the side menu as a QToolBox with one QListWidget page per name from
 * GroupBarTable::groups, kept in that order so page index and group index coincide. A click on any
 * item is forwarded as entryClicked with its group index, and addEntry places new items by the
 * same index. The application group starts hidden and the bar has a fixed width. The style sheet
 * is applied on the first show.
 */
#include "app/ui/shell/GroupBar.h"

#include "app/shell/GroupBarTable.h"

#include <QListWidget>

namespace {

// Fixed width of the whole bar. Icon grids and picture-only entries are 8 pixels narrower, 142, to
// fit inside the page.
constexpr int kWidth = 150;

} // namespace

GroupBar::GroupBar(QWidget *parent) : QToolBox(parent)
{
    setObjectName(QStringLiteral("RzGroupBar1"));
    const QStringList &names = GroupBarTable::groups();
    for (int i = 0; i < names.size(); ++i) {
        auto *list = new QListWidget(this);
        list->setObjectName(QStringLiteral("RzGroup%1").arg(i + 1));
        // The window list and the favourites are plain text lists; every other group lays out
        // 44-pixel pictures in one top-to-bottom column.
        const bool textual = i == GroupBarTable::Janelas || i == GroupBarTable::Favoritos;
        if (!textual) {
            list->setViewMode(QListView::IconMode);
            list->setFlow(QListView::TopToBottom);
            list->setIconSize(QSize(44, 44));
            list->setGridSize(QSize(kWidth - 8, 64));
            list->setMovement(QListView::Static);
            list->setWrapping(false);
        } else {
            list->setIconSize(QSize(20, 20));
            list->setWordWrap(true);
        }
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        // The group index is captured by value, so each page reports its own index.
        connect(list, &QListWidget::itemClicked, this, [this, i](QListWidgetItem *item) { Q_EMIT entryClicked(i, item); });
        mGroups << list;
        addItem(list, names.at(i));
    }
    setGroupHidden(GroupBarTable::Aplicativos, true);
    setFixedWidth(kWidth);
}

void GroupBar::showEvent(QShowEvent *event)
{
    // Styled when first shown: a style sheet re-polishes every group, and
    // the menu is built before the login but shown only after it.
    if (styleSheet().isEmpty())
        setStyleSheet(QStringLiteral(
            "QToolBox { background: #e9edf2; }"
            "QToolBox::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d5a7a, stop:1 #2b4360);"
            " color: white; font-weight: bold; border: 1px solid #1f3247; border-radius: 3px; padding-left: 6px; }"
            "QToolBox::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b86b5,"
            " stop:1 #3d6a99); }"
            "QListWidget { background: #e9edf2; }"));
    QToolBox::showEvent(event);
}

QListWidget *GroupBar::group(int index) const
{
    // value returns null for an index outside the list rather than failing.
    return mGroups.value(index);
}

QListWidgetItem *GroupBar::addEntry(int group, const QIcon &icon, const QString &text, bool withText)
{
    // Creating the item with its list as parent appends it there; `group` must be a valid index
    // here.
    auto *item = new QListWidgetItem(icon, withText ? text : QString(), mGroups.at(group));
    item->setToolTip(text);
    // Picture-only entries get a fixed 142 by 62 cell so they line up in the grid; the text
    // survives only as the tooltip.
    if (!withText)
        item->setSizeHint(QSize(kWidth - 8, 62));
    return item;
}

void GroupBar::setGroupHidden(int index, bool hidden)
{
    setItemEnabled(index, !hidden);
    // QToolBox has no hidden page; the hidden group's header goes away.
    const QList<QWidget *> buttons = findChildren<QWidget *>(QStringLiteral("qt_toolbox_toolboxbutton"));
    // Header buttons are matched to pages by position in the list findChildren returns; when fewer
    // are found, the page is only disabled.
    if (index < buttons.size())
        buttons.at(index)->setVisible(!hidden);
}
