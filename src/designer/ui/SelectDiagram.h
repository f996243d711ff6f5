// The SQL assistant's drawing of a SelectModel: each source a box of its
// columns with check boxes, each join condition a line between two columns.
//
// The scene only draws and reports: a table dropped from the object list,
// a column's check box clicked, a column dragged onto another source's
// column, a join's kind or a source's removal chosen from a context menu.
// The window changes the model and asks for a new drawing, which is made
// after the event that asked for it has returned (items are never deleted
// under their own handler). Boxes keep their place between drawings.
#pragma once

#include "designer/SelectModel.h"

#include <QGraphicsScene>
#include <QHash>
#include <QPointF>

class QGraphicsItem;

class SelectDiagram final : public QGraphicsScene
{
    Q_OBJECT

public:
    // The mime type of a table dragged from the object list: its name.
    static QString tableMimeType();

    explicit SelectDiagram(QObject *parent = nullptr);

    // Columns of each table and view, by upper-cased name.
    void setCatalogue(QHash<QString, QStringList> columnsOfTable) { mCatalogue = std::move(columnsOfTable); }
    // Draws `model` once control returns to the event loop.
    void draw(const SelectModel &model);
    // Draws now (for a caller outside any item's handler).
    void drawNow();

    // Where a source's box and one of its column rows are, in scene
    // coordinates; null when not drawn.
    QRectF boxRect(const QString &qualifier) const;
    QRectF columnRect(const QString &qualifier, const QString &column) const;
    // Where a drop lands the next box; moved along so boxes do not cover
    // each other.
    QPointF nextPlace() const;
    void placeSource(const QString &qualifier, QPointF at) { mPlaces.insert(qualifier.toUpper(), at); }

Q_SIGNALS:
    void tableDropped(const QString &table, QPointF at);
    void columnToggled(const QString &qualifier, const QString &column);
    void columnsJoined(const QString &qualifierA, const QString &columnA, const QString &qualifierB,
                       const QString &columnB);
    void joinKindChosen(int source, SelectSource::Join kind);
    void joinRemoved(int source, int condition);
    void sourceRemoved(int source);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    struct ColumnHit
    {
        QString qualifier;
        QString column;
        bool valid() const { return !qualifier.isEmpty(); }
    };
    ColumnHit columnAt(QPointF at) const;
    int sourceAt(QPointF at) const;
    void rememberPlaces();

    QHash<QString, QStringList> mCatalogue;
    SelectModel mModel;
    bool mDrawPending = false;
    // By upper-cased qualifier.
    QHash<QString, QPointF> mPlaces;
    QHash<QString, QGraphicsItem *> mBoxes;
    // By upper-cased "QUALIFIER.COLUMN".
    QHash<QString, QGraphicsItem *> mRows;
    // The join lines: (source, condition) of each.
    QHash<QGraphicsItem *, std::pair<int, int>> mLines;
    ColumnHit mPressed;
    QPointF mPressAt;
    QGraphicsItem *mRubber = nullptr;
};
