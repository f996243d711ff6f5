/*
 * A graphics scene that draws a select model. Each source is a movable box with one checkable row
 * per catalogue column, and each join condition is a line between two column rows. draw() stores
 * the model and defers drawNow() to the event loop, and drawNow() rebuilds every item while
 * keeping each box's place by upper-cased qualifier. A left press on a column row starts a rubber
 * line; the release emits a join or a toggle. Context menus on lines and boxes emit join-kind or
 * removal signals, and drops of the table mime type emit tableDropped.
 */
#include "designer/ui/SelectDiagram.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QMenu>
#include <QMimeData>
#include <QPen>
#include <QTimer>

namespace {

// Sizes in scene units. A box with three columns is 22 + 3 × 18 + 4 = 80 high.
constexpr qreal kBoxWidth = 190;
constexpr qreal kTitleHeight = 22;
constexpr qreal kRowHeight = 18;
constexpr qreal kBoxGap = 40;
// What a column row carries, for the hit tests.
constexpr int kQualifierKey = 0;
constexpr int kColumnKey = 1;

// Upper-casing makes lookups case-insensitive: ("c", "id") and ("C", "Id") both give "C.ID". mRows
// and columnRect share this key.
QString diagramRowKey(const QString &qualifier, const QString &column)
{
    return (qualifier + QLatin1Char('.') + column).toUpper();
}

// Any kind other than Left and Right is captioned INNER.
QString diagramJoinCaption(SelectSource::Join kind)
{
    switch (kind) {
    case SelectSource::Join::Left:
        return QStringLiteral("LEFT");
    case SelectSource::Join::Right:
        return QStringLiteral("RIGHT");
    default:
        return QStringLiteral("INNER");
    }
}

} // namespace

// Drag sources must offer the table name as UTF-8 data under this format for dropEvent to read it.
QString SelectDiagram::tableMimeType()
{
    return QStringLiteral("application/x-talvenor-table");
}

SelectDiagram::SelectDiagram(QObject *parent) : QGraphicsScene(parent)
{
    setObjectName(QStringLiteral("SelectDiagram"));
}

// Calls made before the event loop runs collapse into one drawing of the last model. The lambda
// rechecks the flag, so a drawNow() run in between is not repeated.
void SelectDiagram::draw(const SelectModel &model)
{
    mModel = model;
    if (mDrawPending)
        return;
    mDrawPending = true;
    QTimer::singleShot(0, this, [this] {
        if (mDrawPending)
            drawNow();
    });
}

// Copies every box's current position so the next rebuild puts it back where the user left it.
void SelectDiagram::rememberPlaces()
{
    for (auto it = mBoxes.cbegin(); it != mBoxes.cend(); ++it)
        mPlaces.insert(it.key(), it.value()->pos());
}

// A new box goes right of the rightmost one: with boxes at x = 10 and 240 it gets max(10, 240 +
// 190 + 40) = 470. With no boxes it gets (10, 10).
QPointF SelectDiagram::nextPlace() const
{
    qreal x = 10;
    for (const QGraphicsItem *box : mBoxes)
        x = std::max(x, box->pos().x() + kBoxWidth + kBoxGap);
    return {x, 10};
}

void SelectDiagram::drawNow()
{
    mDrawPending = false;
    // Must run before mBoxes and the scene are cleared, because clear() deletes the box items.
    rememberPlaces();
    // clear() also deletes the rubber line, so the pointer is dropped first.
    mRubber = nullptr;
    mBoxes.clear();
    mRows.clear();
    mLines.clear();
    clear();
    QFont bold;
    bold.setBold(true);
    for (const SelectSource &source : std::as_const(mModel.sources)) {
        const QString qualifier = source.qualifier();
        // A table missing from mCatalogue gives an empty list, so its box is only a title, 26
        // high.
        const QStringList columns = mCatalogue.value(source.table.toUpper());
        const qreal height = kTitleHeight + kRowHeight * columns.size() + 4;
        auto *box = addRect(0, 0, kBoxWidth, height, QPen(Qt::darkGray), QBrush(QColor(0xF4, 0xF6, 0xFA)));
        box->setFlag(QGraphicsItem::ItemIsMovable);
        box->setToolTip(source.table);
        // (-1, -1) marks a qualifier with no place yet. nextPlace() sees only the boxes already
        // drawn in this pass, so several new sources line up left to right.
        QPointF place = mPlaces.value(qualifier.toUpper(), QPointF(-1, -1));
        if (place == QPointF(-1, -1)) {
            place = nextPlace();
            mPlaces.insert(qualifier.toUpper(), place);
        }
        box->setPos(place);
        auto *title = new QGraphicsRectItem(0, 0, kBoxWidth, kTitleHeight, box);
        title->setBrush(QColor(0xD8, 0xE0, 0xEE));
        title->setPen(Qt::NoPen);
        // With no accepted buttons, presses on the title and its text reach the box, so dragging
        // the title moves it.
        title->setAcceptedMouseButtons(Qt::NoButton);
        const QString caption = source.alias.isEmpty() ? source.table : source.table + QLatin1Char(' ') + source.alias;
        auto *titleText = new QGraphicsSimpleTextItem(caption, box);
        titleText->setFont(bold);
        titleText->setPos(6, 3);
        titleText->setAcceptedMouseButtons(Qt::NoButton);
        for (int i = 0; i < columns.size(); ++i) {
            const QString &column = columns.at(i);
            // Each row keeps its qualifier and column as item data for columnAt(). Presses on rows
            // are handled by mousePressEvent and never move the box.
            auto *row = new QGraphicsRectItem(2, kTitleHeight + i * kRowHeight, kBoxWidth - 4, kRowHeight, box);
            row->setPen(Qt::NoPen);
            row->setData(kQualifierKey, qualifier);
            row->setData(kColumnKey, column);
            auto *check = new QGraphicsRectItem(6, kTitleHeight + i * kRowHeight + 3, 12, 12, row);
            check->setPen(QPen(Qt::black));
            check->setBrush(Qt::white);
            check->setAcceptedMouseButtons(Qt::NoButton);
            // The mark is drawn only when the model already selects this column.
            if (mModel.hasColumn(qualifier, column)) {
                auto *mark = new QGraphicsSimpleTextItem(QStringLiteral("✓"), row);
                mark->setPos(7, kTitleHeight + i * kRowHeight + 1);
                mark->setAcceptedMouseButtons(Qt::NoButton);
            }
            auto *name = new QGraphicsSimpleTextItem(column, row);
            name->setPos(24, kTitleHeight + i * kRowHeight + 2);
            name->setAcceptedMouseButtons(Qt::NoButton);
            mRows.insert(diagramRowKey(qualifier, column), row);
        }
        mBoxes.insert(qualifier.toUpper(), box);
    }
    for (int s = 0; s < mModel.sources.size(); ++s) {
        const SelectSource &source = mModel.sources.at(s);
        for (int c = 0; c < source.conditions.size(); ++c) {
            const SelectJoinCondition &cond = source.conditions.at(c);
            const QRectF a = columnRect(cond.leftQualifier, cond.leftColumn);
            const QRectF b = columnRect(cond.rightQualifier, cond.rightColumn);
            // A condition naming a column that has no drawn row gets no line.
            if (a.isNull() || b.isNull())
                continue;
            // The line joins the facing edges. With A at x = 10 and B at x = 240, it runs from A's
            // row right edge at 198 to B's row left edge at 242.
            const bool aLeft = a.center().x() < b.center().x();
            const QPointF from(aLeft ? a.right() : a.left(), a.center().y());
            const QPointF to(aLeft ? b.left() : b.right(), b.center().y());
            auto *line = addLine(QLineF(from, to), QPen(QColor(0x30, 0x60, 0xB0), 2));
            line->setToolTip(diagramJoinCaption(source.join) + QStringLiteral(" JOIN ") + source.qualifier());
            // Lines are drawn above boxes, and the rubber line (z 2) above lines.
            line->setZValue(1);
            // Each line maps to its source and condition index, which the context menu sends back.
            mLines.insert(line, {s, c});
        }
    }
}

QRectF SelectDiagram::boxRect(const QString &qualifier) const
{
    // Returns an empty rect for an unknown qualifier.
    const QGraphicsItem *box = mBoxes.value(qualifier.toUpper());
    return box ? box->sceneBoundingRect() : QRectF();
}

QRectF SelectDiagram::columnRect(const QString &qualifier, const QString &column) const
{
    const QGraphicsItem *row = mRows.value(diagramRowKey(qualifier, column));
    return row ? row->sceneBoundingRect() : QRectF();
}

SelectDiagram::ColumnHit SelectDiagram::columnAt(QPointF at) const
{
    // Walking up the parents makes a hit on a row's check box, mark or name count as the row
    // itself. A point with no row gives an invalid hit.
    for (QGraphicsItem *item : items(at)) {
        for (QGraphicsItem *i = item; i; i = i->parentItem()) {
            if (i->data(kQualifierKey).isValid())
                return {i->data(kQualifierKey).toString(), i->data(kColumnKey).toString()};
        }
    }
    return {};
}

int SelectDiagram::sourceAt(QPointF at) const
{
    for (QGraphicsItem *item : items(at)) {
        // topLevelItem() maps any child to its box. Lines are top-level too but are not in mBoxes,
        // so they are skipped. A point with no box gives -1.
        QGraphicsItem *top = item->topLevelItem();
        for (auto it = mBoxes.cbegin(); it != mBoxes.cend(); ++it) {
            if (it.value() == top)
                return mModel.sourceIndex(it.key());
        }
    }
    return -1;
}

void SelectDiagram::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    event->setAccepted(event->mimeData()->hasFormat(tableMimeType()));
}

void SelectDiagram::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    event->setAccepted(event->mimeData()->hasFormat(tableMimeType()));
}

void SelectDiagram::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    if (!event->mimeData()->hasFormat(tableMimeType())) {
        event->ignore();
        return;
    }
    // The drop is accepted even with empty data, but then nothing is emitted.
    event->acceptProposedAction();
    const QString table = QString::fromUtf8(event->mimeData()->data(tableMimeType()));
    if (!table.isEmpty())
        Q_EMIT tableDropped(table, event->scenePos());
}

void SelectDiagram::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only a left press on a column row is handled here. Any other press goes to the base class,
    // so boxes can still be dragged.
    mPressed = event->button() == Qt::LeftButton ? columnAt(event->scenePos()) : ColumnHit{};
    if (!mPressed.valid()) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    mPressAt = event->scenePos();
    event->accept();
}

void SelectDiagram::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!mPressed.valid()) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    // The rubber line is created on the first move, so a click without motion makes none.
    if (!mRubber) {
        mRubber = addLine(QLineF(mPressAt, event->scenePos()), QPen(Qt::darkBlue, 1, Qt::DashLine));
        mRubber->setZValue(2);
    }
    static_cast<QGraphicsLineItem *>(mRubber)->setLine(QLineF(mPressAt, event->scenePos()));
}

void SelectDiagram::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // After a box drag its new place is stored. A redraw is asked for only when there are lines
    // that must follow the box.
    if (!mPressed.valid()) {
        QGraphicsScene::mouseReleaseEvent(event);
        // A box may have moved: its lines follow in the next drawing.
        rememberPlaces();
        if (!mLines.isEmpty())
            draw(mModel);
        return;
    }
    const ColumnHit from = mPressed;
    mPressed = {};
    if (mRubber) {
        delete mRubber;
        mRubber = nullptr;
    }
    const ColumnHit to = columnAt(event->scenePos());
    // A release on another source's row (qualifier compared case-insensitively) joins the two
    // columns, e.g. A.ID to B.ID. A release on a row with the same column name, as in a plain
    // click, toggles it. Anywhere else nothing is emitted.
    if (to.valid() && to.qualifier.compare(from.qualifier, Qt::CaseInsensitive) != 0)
        Q_EMIT columnsJoined(from.qualifier, from.column, to.qualifier, to.column);
    else if (to.valid() && to.column == from.column)
        Q_EMIT columnToggled(from.qualifier, from.column);
}

void SelectDiagram::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Lines are tried first, so right-clicking a line that lies over a box opens the join menu.
    // Only the first line found is used.
    for (QGraphicsItem *item : items(event->scenePos())) {
        const auto line = mLines.constFind(item);
        if (line == mLines.constEnd())
            continue;
        const auto [source, condition] = line.value();
        QMenu menu;
        QAction *inner = menu.addAction(QStringLiteral("Junção Interna (INNER JOIN)"));
        QAction *left = menu.addAction(QStringLiteral("Junção à Esquerda (LEFT JOIN)"));
        QAction *right = menu.addAction(QStringLiteral("Junção à Direita (RIGHT JOIN)"));
        menu.addSeparator();
        QAction *remove = menu.addAction(QStringLiteral("Excluir a Junção"));
        // exec() blocks; a dismissed menu returns null and emits nothing.
        QAction *chosen = menu.exec(event->screenPos());
        if (chosen == inner)
            Q_EMIT joinKindChosen(source, SelectSource::Join::Inner);
        else if (chosen == left)
            Q_EMIT joinKindChosen(source, SelectSource::Join::Left);
        else if (chosen == right)
            Q_EMIT joinKindChosen(source, SelectSource::Join::Right);
        else if (chosen == remove)
            Q_EMIT joinRemoved(source, condition);
        return;
    }
    // Otherwise a right-click on a box offers removing its source; outside any box no menu opens.
    const int source = sourceAt(event->scenePos());
    if (source < 0)
        return;
    QMenu menu;
    QAction *remove = menu.addAction(QStringLiteral("Retirar a Tabela"));
    if (menu.exec(event->screenPos()) == remove)
        Q_EMIT sourceRemoved(source);
}
