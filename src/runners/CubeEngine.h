// The pivot of a cube: its base cells arranged on rows and columns,
// rolled up to every subtotal the arrangement shows.
//
// A deliberate choice: the database aggregates once to the cube's finest
// grain (CubeQuery), and every pivot of that result is rolled up here, in
// memory. The subtotals a user sees depend on where he drags the
// dimensions, so GROUPING SETS would either compute every combination
// (2^n sets) or run the cube's SQL, often a heavy join, again at every
// drag; SQLite has no GROUPING SETS at all; and a plain GROUP BY reads the
// same on both backends. Moving a dimension, expanding and collapsing
// never touch the database.
//
// Promises:
// - Measures keep their MEDIDAS order: a calculated one (a FORMULA) sits at
//   its row's place, whatever its TIPO_MEDIDA. A formula that does not
//   parse, names no measure of the cube or reads itself in a cycle refuses
//   the construction with a UserError naming the measure.
// - Aggregates by TIPO_MEDIDA (any other code is 1): 1 sum, 2 minimum,
//   3 maximum, 4 average (the sum over the count of non-NULL values),
//   5 count of non-NULL values, 6 as 4 (no weight column is defined). A
//   cell without non-NULL values is empty. Averages and quotients keep
//   CubeFormula::kQuotientScale places.
// - Every axis lists its members in display order; an expanded member's
//   children come before its own total line ("Total " + member), and the
//   axis ends with "Total Geral". A collapsed member is one line with its
//   subtotal.
// - Views beside a measure: its share of the row's total and of the
//   column's total (percent, 2 places), its rank among the members of the
//   same parent on the row axis (1 for the largest; ties share a rank) and
//   its running total along the row axis within the same parent. Total
//   lines have no rank or running total.
#pragma once

#include "common/dictionary/AnalysisDef.h"
#include "runners/CubeBase.h"
#include "runners/CubeFormula.h"
#include "runners/CubeIndex.h"

#include <QHash>
#include <QSet>

#include <array>
#include <optional>
#include <vector>

class CubeEngine
{
public:
    enum class Axis { Rows = 0, Columns = 1 };
    enum class Area { None, Rows, Columns };
    enum View { Value = 0, RowPercent = 1, ColumnPercent = 2, Rank = 3, Running = 4 };
    // Width slots per measure: 0 the value, 1 and 2 the percentages, 3 the
    // rank, 4 the running total, 5 to 13 kept as stored.
    static constexpr int kWidthSlots = 14;
    static constexpr int kDefaultWidth = 100;
    using Widths = std::array<int, kWidthSlots>;

    struct Measure
    {
        QString campo;
        QString titulo;
        QString formatacao;
        int tipo = 1;
        // Accumulator index; -1 for a formula or a measure left out.
        int base = -1;
        std::optional<CubeFormula> formula;
        bool percentual = false;
        bool rank = false;
        bool acumulado = false;
        QList<View> views() const;
    };

    struct Line
    {
        int node = 0;
        bool total = false;
    };

    // One column of the flattened grid after the row captions.
    struct DataColumn
    {
        int line = 0;
        int measure = 0;
        View view = Value;
    };

    CubeEngine(const CubeDef &cube, CubeBase base);

    const CubeBase &base() const { return mBase; }
    const QList<Measure> &measures() const { return mMeasures; }
    // Measures shown (those left out of the result are not).
    QList<int> shownMeasures() const;
    static QString viewCaption(const Measure &measure, View view);

    // --- arrangement (CAMPO of dimensions, any letter case) ---
    const QStringList &fields(Axis axis) const { return mFields[int(axis)]; }
    // Dimensions on neither axis.
    QStringList idleFields() const;
    // Puts `campo` on `area` at `position` (-1: at the end), taking it off
    // wherever it was; false for a name that is no dimension of the base.
    bool moveDimension(const QString &campo, Area area, int position = -1);
    void setFields(const QStringList &rows, const QStringList &columns);

    void setExpanded(Axis axis, int node, bool expanded);
    bool isExpanded(Axis axis, int node) const;
    int depth(Axis axis, int node) const { return mAxes[int(axis)].nodes[node].depth; }
    // The member of `node`'s path at `depth` (from 1); -1 past the node.
    int ancestor(Axis axis, int node, int depth) const;
    bool hasChildren(Axis axis, int node) const { return !mAxes[int(axis)].nodes[node].children.isEmpty(); }
    void expandAll();
    void collapseAll();
    // Expanded members as paths of captions, for the layout blob.
    QStringList expandedPaths(Axis axis) const { return QStringList(mExpanded[int(axis)].cbegin(), mExpanded[int(axis)].cend()); }
    void setExpandedPaths(Axis axis, const QStringList &paths);

    // --- what the grid shows ---
    const QList<Line> &lines(Axis axis) const { return mLines[int(axis)]; }
    // The captions of a line, one per dimension of the axis (one at least).
    QStringList captions(Axis axis, const Line &line) const;
    const QList<DataColumn> &dataColumns() const { return mColumns; }
    std::optional<Decimal> value(int rowNode, int columnNode, int measure) const;
    std::optional<Decimal> view(const Line &row, const Line &column, int measure, View view) const;
    std::optional<Decimal> cell(int rowLine, int dataColumn) const;
    QString format(int dataColumn) const;

    // --- widths ---
    int width(const QString &campo, int slot) const;
    void setWidth(const QString &campo, int slot, int width);
    const QHash<QString, Widths> &widths() const { return mWidths; }

private:
    struct Node
    {
        int parent = -1;
        int depth = 0;
        int member = -1;
        QList<int> children;
    };
    struct AxisTree
    {
        QList<int> dims;
        QList<Node> nodes;
        // (parent node, member) -> child node.
        CubeIndex::PairMap childIndex;
    };

    int dimensionIndex(const QString &campo) const;
    void rollUp();
    // The leaf node of every base cell on `axis`, the axis's tree built.
    QList<int> buildAxis(int axis);
    // Feeds the accumulators of `block` into the slot of (row node,
    // column node), made when new.
    void feed(int rowNode, int columnNode, int block);
    const CubeAccumulator *blockData(int block) const;
    void relayout();
    void flatten(Axis axis, int node, QList<Line> &out) const;
    QString pathKey(Axis axis, int node) const;
    QString memberCaption(Axis axis, int node) const;
    const CubeAccumulator *slot(int rowNode, int columnNode) const;
    std::optional<Decimal> measureValue(int rowNode, int columnNode, int measure, int depth) const;

    CubeBase mBase;
    QList<Measure> mMeasures;
    std::array<QStringList, 2> mFields;
    std::array<AxisTree, 2> mAxes;
    std::array<QSet<QString>, 2> mExpanded;
    std::array<QList<Line>, 2> mLines;
    QList<DataColumn> mColumns;
    // Every (row node, column node) with cells under it and the block of
    // accumulators (a measure's each) that holds its totals. Blocks below
    // the base's cell count are the base cells' own; the others are in
    // mOwnBlocks. A slot fed by one block only (a leaf pair holding one
    // cell, a parent with one child) reads that block instead of a copy,
    // and gets a block of its own at its second feed: when the dimensions
    // on the axes tell every cell apart, the finest slots are the base
    // cells themselves, and a move copies only the subtotals.
    struct Slot
    {
        int row = 0;
        int column = 0;
        int block = 0;
        bool ownsBlock = false;
    };
    CubeIndex::PairMap mSlotIndex;
    std::vector<Slot> mSlots;
    QList<CubeAccumulator> mOwnBlocks;
    QHash<QString, Widths> mWidths;
};
