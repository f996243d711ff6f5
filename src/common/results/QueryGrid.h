// The query window's result as its grid shows it, without widgets: the
// columns built from the query's column rows, the rows grouped by any
// number of columns into group rows that carry summary slots, the footer
// sums and ratio texts, the filter row, the row colours and the preview
// line.
//
// Promises:
// - Group rows sum in exact decimals; the slot rule of the group rows (a
//   ratio X as slot(i-1) / slot(i-2) x 100 unless slot(i-2) is 0, Z with
//   i-2 and i-4, the first row copying raw values) and the footer rule (a
//   ratio of footer sums when the divisor is above 0, "0" otherwise) are
//   kept apart, as they always differed.
// - A "COLOR_" value colours the cell right of it in the same row, whatever
//   order cells are asked in; a value that is not a positive number colours
//   nothing and never fails.
// - Columns are looked up by field in a map, so a result may have any
//   number of columns.
// - Regrouping, filtering and a new result reset the model; nothing is read
//   from the database here.
// - The grid reads the result where it is stored (ResultStore): grouping,
//   footers and exports walk the same cells; what the grid adds per row is
//   its place in the display order, each grouped column's key number and
//   the summary columns' values, a few bytes each. Every step of a rebuild
//   is linear in the rows (groups are sorted, rows never).
// - A result still loading (setFirstRows()) shows its first rows as they
//   came, ungrouped, unfiltered and without sums; the grouping, filter and
//   footer set meanwhile take effect once it is whole (finishLoading()).
#pragma once

#include "common/Decimal.h"
#include "common/db/Cursor.h"
#include "common/dictionary/AnalysisDef.h"
#include "common/results/ResultStore.h"

#include <QAbstractItemModel>
#include <QHash>

#include <optional>
#include <unordered_map>
#include <vector>

struct QueryGridColumn
{
    QString field;
    QString caption;
    QString format;
    int width = 0;
    Totalizar function = Totalizar::None;
    // Index of the field in the result; -1 when the result lacks it.
    int resultColumn = -1;
    bool isColour() const { return field.startsWith(QLatin1String("COLOR_")); }
};

class QueryGrid : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        // The cell's background as 0xRRGGBB (uint); nothing for the view's own.
        ColourRole = Qt::UserRole + 1,
        // The raw value of a data cell; a group row's slot as a Decimal.
        ValueRole,
        // True on group rows.
        GroupRole,
        // The preview line's text of a data row.
        PreviewRole,
    };

    static const QString &groupRatioFormat(); // "(POND=0.00);(POND=-0.00)"
    static const QString &footerRatioFormat(); // "0.00;-0.00"

    explicit QueryGrid(QObject *parent = nullptr);

    // The first run: the grid's columns from the query's column rows ("MEMO"
    // turns the preview on and adds no column; "G" rows group), then the
    // result. Later runs: setResult() alone, keeping columns and grouping.
    void buildColumns(const QList<QueryColumnDef> &rows);
    bool columnsBuilt() const { return mBuilt; }
    // Captions and formats again (later runs re-apply them).
    void applyCaptions(const QList<QueryColumnDef> &rows);
    void setResult(RowSet result);
    void setResult(ResultStore result);
    // The first `rows` rows of `result`, which is still being read (see the
    // promises); finishLoading() once every row is in it.
    void setFirstRows(ResultStore result, int rows);
    void finishLoading();
    bool isLoading() const { return mLoadingRows >= 0; }
    // While a result loads: reads what the sums need of the rows arrived
    // so far, so that less is left for its end.
    void readArrivedRows();
    const ResultStore &result() const { return mResult; }

    const QList<QueryGridColumn> &gridColumns() const { return mColumns; }
    // -1 when no grid column shows `field`.
    int columnOf(const QString &field) const { return mColumnByField.value(field.toUpper(), -1); }
    bool previewOn() const { return !mPreviewField.isEmpty(); }
    const QString &previewField() const { return mPreviewField; }

    // --- grouping ---
    const QStringList &groupFields() const { return mGroupFields; }
    void setGroupFields(const QStringList &fields);
    // Adds `field` as the innermost grouping (the group panel's drop).
    void addGroupField(const QString &field);
    void removeGroupField(const QString &field);

    // --- filter row ---
    // Keeps the rows whose text in `column` holds `text` (any case); an
    // empty text clears that column's condition. A text with a control
    // character or too long is refused (TypedText) and the filter in force
    // stays.
    void setFilterText(int column, const QString &text);
    // The text `column` is filtered by; empty when none.
    QString filterText(int column) const { return mFilters.value(column); }
    void clearFilter();
    bool filterActive() const { return mFilterActive; }
    void setFilterActive(bool active);

    // --- footer ---
    // The sum of the rows shown in grid column `column`.
    Decimal footerSum(int column) const;
    // The footer cell's text: the sum through the column's format for "S",
    // the ratio for "X" and "Z", nothing otherwise.
    QString footerText(int column) const;
    // The footer ratio of an X or Z column at grid position `position`
    // (0-based) from the footer sums by position.
    static QString SummaryFooterText(Totalizar kind, int position, const QList<Decimal> &footerSums);

    // The summary slots of a group: one per "S", "X" or "Z" column, in
    // column order.
    struct SummaryItem
    {
        Totalizar kind = Totalizar::Sum;
        int column = -1;
    };
    const QList<SummaryItem> &summaryItems() const { return mItems; }
    // The slot rule over `rows`, each holding the items' values in order.
    static QList<Decimal> accumulate(const QList<SummaryItem> &items, const QList<QList<Decimal>> &rows);

    // --- rows ---
    // The result row of a data index; -1 for a group row.
    int resultRow(const QModelIndex &index) const;
    // A data index's value of `field` (a result column, shown or not).
    QVariant value(const QModelIndex &index, const QString &field) const;
    // Every data row shown, in display order (for exports and prints).
    const QList<int> &visibleRows() const { return mLeafRows; }
    // The cell's text as shown.
    QString cellText(int resultRow, int column) const;

    // Delphi's $00BBGGRR as 0xRRGGBB.
    static uint fromDelphiColour(qint64 bgr);
    // The colour a "COLOR_" cell text gives the next cell; nothing when it
    // does not hold a positive number after its first six characters.
    static std::optional<uint> colourOf(const QString &cellText);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A group row, or the root. Its data rows, when it groups no further,
    // are mLeafRows[firstLeaf, firstLeaf + leafCount): data rows have no
    // node of their own, their index carries their place in mLeafRows.
    struct Node
    {
        int parent = -1;
        // The grouped column and its value; -1 on the root.
        int groupColumn = -1;
        QVariant key;
        // Position among its parent's children.
        int position = 0;
        QList<int> children;
        bool innermost = false;
        int firstLeaf = 0;
        int leafCount = 0;
        QList<Decimal> slots;
    };
    // A grouped column's key of each row, as a number per distinct key, and
    // the value each key shows.
    struct ColumnKeys
    {
        std::vector<int> ofRow;
        QList<QVariant> values;
    };
    // A summary column's values, as mantissas at one scale when every value
    // has that scale (nearly always), as decimals otherwise.
    struct ItemValues
    {
        // -1 until a value gives it.
        int scale = -1;
        std::vector<qint64> mantissas;
        std::vector<bool> nulls;
        std::vector<Decimal> wide;
        Decimal at(int row) const;
        // The sum of `rows`' values, as adding each at() to a Decimal() in
        // turn gives it.
        Decimal sum(const QList<int> &rows) const;
    };

    void rebuild();
    void readCaches() const;
    void readItemValues() const;
    void forgetCaches();
    const ColumnKeys &keysOf(int column) const;
    static void addToSlots(const QList<SummaryItem> &items, QList<Decimal> &slots, const Decimal *row, bool first);
    static void finishRatios(const QList<SummaryItem> &items, QList<Decimal> &slots, qsizetype rows);
    void buildLevel(int parentNode, const QList<int> &rows, int level);
    bool passesFilter(int row) const;
    // Nodes by index: a data row's index carries kLeafTag and its place in
    // mLeafRows.
    const Node *nodeOf(const QModelIndex &index) const;
    static bool isLeaf(const QModelIndex &index);
    int leafOf(const QModelIndex &index) const;
    // The node that holds leaf `leaf`.
    int innermostOf(int leaf) const;

    ResultStore mResult;
    // The rows shown while the result loads; -1 once it is whole.
    int mLoadingRows = -1;
    QList<QueryGridColumn> mColumns;
    QHash<QString, int> mColumnByField;
    QList<SummaryItem> mItems;
    QString mPreviewField;
    bool mBuilt = false;
    QStringList mGroupFields;
    QHash<int, QString> mFilters;
    bool mFilterActive = true;
    // Node 0 is the root.
    QList<Node> mNodes;
    // The result rows shown, in display order.
    QList<int> mLeafRows;
    // The nodes that hold data rows, in display order.
    QList<int> mInnermost;
    QList<Decimal> mFooterSums;
    // Per result: the summary items' values, and the keys of the columns
    // grouped so far (by node: an outer level holds its keys while an inner
    // one adds its own).
    mutable bool mCachesRead = false;
    mutable std::vector<ItemValues> mItemValues;
    // The rows mItemValues holds.
    mutable int mItemRowsRead = 0;
    mutable std::unordered_map<int, ColumnKeys> mKeys;
};
