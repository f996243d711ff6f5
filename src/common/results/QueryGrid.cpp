/*
 * A Qt tree model over a ResultStore. Rows may be nested under group nodes, one level per group
 * field, and each group holds its own sums and ratios; the footer holds one sum per summed column.
 * buildColumns() defines the columns and summary items, and setResult() or setFirstRows() supplies
 * the data. Each change resets the model and calls rebuild(), which filters the rows, computes the
 * footer and fills mNodes recursively through buildLevel(). Per-result caches (the items' values
 * and each column's group keys) are read once and reused across regrouping and filtering. Model
 * indexes carry either a node id or a tagged leaf position, decoded by nodeOf() and leafOf().
 */
#include "common/results/QueryGrid.h"

#include "common/DisplayFormat.h"
#include "common/TypedText.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

namespace {

constexpr qint64 kEvenRow = 0xFFF0F0;
constexpr qint64 kOddRow = 0xFFFFFF;
// Decimal places kept when a ratio is divided.
constexpr int kRatioScale = 10;
// A data row's index: the tag and its place in the display order.
constexpr quintptr kLeafTag = quintptr(1) << (sizeof(quintptr) * 8 - 1);

// Equal values group together whatever their scale or type of number.
QString groupKey(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    // Numbers drop trailing fractional zeros, so 1.50 and 1.5 share the key "N1.5"; a number with
    // no point keeps its zeros, so 10 stays "N10".
    if (DisplayFormat::isNumber(v)) {
        QString text = Decimal::fromVariant(v).value_or(Decimal()).toString();
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        // The type letter keeps numbers, date-times and strings apart even when their texts match.
        return QStringLiteral("N") + text;
    }
    if (v.typeId() == QMetaType::QDateTime)
        return QStringLiteral("D") + v.toDateTime().toString(Qt::ISODateWithMs);
    return QStringLiteral("S") + v.toString();
}

bool keyLess(const QVariant &a, const QVariant &b)
{
    const bool aNull = a.isNull() || !a.isValid();
    const bool bNull = b.isNull() || !b.isValid();
    // Nulls sort first; two nulls are not less than each other.
    if (aNull || bNull)
        return aNull && !bNull;
    if (DisplayFormat::isNumber(a) && DisplayFormat::isNumber(b))
        return *Decimal::fromVariant(a) < *Decimal::fromVariant(b);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    // Mixed or other types compare as text, ignoring case.
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
}

Decimal ratio(const QList<Decimal> &slots, int dividend, int divisor)
{
    // A negative index or a zero divisor gives a default Decimal. Otherwise the dividend times 100
    // is divided by the divisor to kRatioScale places: 25 over 200 gives 12.5.
    if (dividend < 0 || divisor < 0 || slots[divisor].isZero())
        return Decimal();
    return (slots[dividend] * 100).divided(slots[divisor], kRatioScale);
}

} // namespace

const QString &QueryGrid::groupRatioFormat()
{
    static const QString format = QStringLiteral("(POND=0.00);(POND=-0.00)");
    return format;
}

const QString &QueryGrid::footerRatioFormat()
{
    static const QString format = QStringLiteral("0.00;-0.00");
    return format;
}

QueryGrid::QueryGrid(QObject *parent) : QAbstractItemModel(parent)
{
    // Node 0 is the root and exists before any build; nodeOf() maps an invalid index to it.
    mNodes.append(Node{});
}

void QueryGrid::buildColumns(const QList<QueryColumnDef> &rows)
{
    beginResetModel();
    mColumns.clear();
    mColumnByField.clear();
    mItems.clear();
    mGroupFields.clear();
    mPreviewField.clear();
    for (const QueryColumnDef &row : rows) {
        const QString field = row.campo.toUpper();
        // The MEMO field becomes the preview and tooltip source rather than a column.
        if (field == QLatin1String("MEMO")) {
            mPreviewField = field;
            continue;
        }
        QueryGridColumn c;
        c.field = field;
        c.caption = row.titulo;
        c.format = row.formatacao;
        c.width = row.tamanho > 0 ? row.tamanho : 0;
        c.function = row.function();
        // Set to -1 when the current result has no such field; setResult() resolves it again
        // later.
        c.resultColumn = mResult.columnIndex(field);
        const int position = static_cast<int>(mColumns.size());
        mColumnByField.insert(field, position);
        mColumns.append(c);
        // Group columns seed the grouping. Every other totalled column becomes a summary item, in
        // column order, and finishRatios() counts its offsets in that item order.
        if (c.function == Totalizar::Group)
            mGroupFields.append(field);
        else if (c.function != Totalizar::None)
            mItems.append({c.function, position});
    }
    mBuilt = true;
    // The caches depend on mItems and on the result's columns, so they are dropped before the
    // rebuild.
    forgetCaches();
    rebuild();
    endResetModel();
}

void QueryGrid::applyCaptions(const QList<QueryColumnDef> &rows)
{
    for (const QueryColumnDef &row : rows) {
        // Unknown fields are skipped; only captions and formats change, so a header signal stands
        // in for a full reset.
        const int c = columnOf(row.campo);
        if (c < 0)
            continue;
        mColumns[c].caption = row.titulo;
        mColumns[c].format = row.formatacao;
    }
    if (!mColumns.isEmpty())
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(mColumns.size()) - 1);
}

void QueryGrid::setResult(RowSet result)
{
    setResult(ResultStore::ofRows(std::move(result)));
}

void QueryGrid::setResult(ResultStore result)
{
    beginResetModel();
    mResult = std::move(result);
    // -1 means the result is fully loaded.
    mLoadingRows = -1;
    // Columns are resolved again by field name, giving -1 where the new result lacks a field.
    for (QueryGridColumn &c : mColumns)
        c.resultColumn = mResult.columnIndex(c.field);
    forgetCaches();
    rebuild();
    endResetModel();
}

void QueryGrid::setFirstRows(ResultStore result, int rows)
{
    beginResetModel();
    mResult = std::move(result);
    // Clamped to the rows the store holds; while loading, only these rows show, ungrouped and in
    // stored order.
    mLoadingRows = std::clamp(rows, 0, mResult.rowCount());
    for (QueryGridColumn &c : mColumns)
        c.resultColumn = mResult.columnIndex(c.field);
    forgetCaches();
    rebuild();
    endResetModel();
}

void QueryGrid::finishLoading()
{
    if (!isLoading())
        return;
    beginResetModel();
    mLoadingRows = -1;
    // The values read as the rows came stay; the rest is read now.
    mCachesRead = false;
    rebuild();
    endResetModel();
}

void QueryGrid::setGroupFields(const QStringList &fields)
{
    beginResetModel();
    mGroupFields.clear();
    for (const QString &f : fields) {
        // Fields that are not columns, and repeats, are dropped; names are kept upper-cased.
        if (columnOf(f) >= 0 && !mGroupFields.contains(f.toUpper()))
            mGroupFields.append(f.toUpper());
    }
    rebuild();
    endResetModel();
}

void QueryGrid::addGroupField(const QString &field)
{
    setGroupFields(mGroupFields + QStringList{field});
}

void QueryGrid::removeGroupField(const QString &field)
{
    QStringList fields = mGroupFields;
    fields.removeAll(field.toUpper());
    setGroupFields(fields);
}

void QueryGrid::setFilterText(int column, const QString &text)
{
    const QString caption = column >= 0 && column < mColumns.size() ? mColumns[column].caption : QString();
    // The text is checked before the reset begins.
    TypedText::require(text, caption.isEmpty() ? QStringLiteral("O Filtro") : QStringLiteral("O Filtro de ") + caption);
    beginResetModel();
    // Empty text removes that column's filter.
    if (text.isEmpty())
        mFilters.remove(column);
    else
        mFilters.insert(column, text);
    rebuild();
    endResetModel();
}

void QueryGrid::clearFilter()
{
    // Nothing filtered: the rows stand as they are, without regrouping
    // every row of a large result again.
    if (mFilters.isEmpty())
        return;
    beginResetModel();
    mFilters.clear();
    rebuild();
    endResetModel();
}

void QueryGrid::setFilterActive(bool active)
{
    beginResetModel();
    mFilterActive = active;
    rebuild();
    endResetModel();
}

bool QueryGrid::passesFilter(int row) const
{
    if (!mFilterActive)
        return true;
    for (auto it = mFilters.constBegin(); it != mFilters.constEnd(); ++it) {
        // Every filter must match: the cell's display text must contain the filter text, ignoring
        // case.
        if (!cellText(row, it.key()).contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

Decimal QueryGrid::ItemValues::at(int row) const
{
    // A column promoted to decimals reads them directly. Otherwise it reads the null flag or the
    // mantissa at the column's scale, with max(scale, 0) covering a column whose values were all
    // null (scale -1).
    if (!wide.empty())
        return wide[size_t(row)];
    if (nulls[size_t(row)])
        return Decimal();
    return Decimal::fromMantissa(mantissas[size_t(row)], std::max(scale, 0));
}

Decimal QueryGrid::ItemValues::sum(const QList<int> &rows) const
{
    if (!wide.empty()) {
        Decimal total;
        for (const int r : rows)
            total += wide[size_t(r)];
        return total;
    }
    // One scale throughout: the mantissas add as integers, with no scale
    // step and range check per row. A NULL adds nothing, and only an
    // all-NULL sum keeps Decimal()'s own scale.
    Decimal::Int128 total = 0;
    bool any = false;
    for (const int r : rows) {
        if (nulls[size_t(r)])
            continue;
        total += mantissas[size_t(r)];
        any = true;
    }
    // At scale 2, the mantissas 150 and 25 give 175, which is 1.75.
    return any ? Decimal::fromMantissa(total, scale) : Decimal();
}

void QueryGrid::forgetCaches()
{
    mCachesRead = false;
    mItemValues.clear();
    mItemRowsRead = 0;
    mKeys.clear();
}

void QueryGrid::readArrivedRows()
{
    if (isLoading())
        readItemValues();
}

void QueryGrid::readItemValues() const
{
    const int rows = mResult.rowCount();
    // The item count changed, so reading starts over from row 0.
    if (mItemValues.size() != size_t(mItems.size())) {
        mItemValues.clear();
        mItemValues.resize(mItems.size());
        mItemRowsRead = 0;
    }
    for (qsizetype i = 0; i < mItems.size(); ++i) {
        ItemValues &v = mItemValues[size_t(i)];
        const int source = mColumns[mItems[i].column].resultColumn;
        Decimal read;
        // Starts at mItemRowsRead, so rows read while loading are not read a second time.
        for (int r = mItemRowsRead; r < rows; ++r) {
            const std::optional<Decimal> d =
                source >= 0 && mResult.decimal(r, source, &read) ? std::optional<Decimal>(read) : std::nullopt;
            if (v.wide.empty()) {
                // A value fits while it has the column's scale, which the first non-null value
                // fixes, and its mantissa fits in 64 bits; a null always fits.
                const bool fits = !d || ((v.scale < 0 || d->scale() == v.scale) && d->mantissa() >= INT64_MIN
                                         && d->mantissa() <= INT64_MAX);
                if (fits) {
                    if (d && v.scale < 0)
                        v.scale = d->scale();
                    v.mantissas.push_back(d ? qint64(d->mantissa()) : 0);
                    v.nulls.push_back(!d);
                    continue;
                }
                // A value of another scale: the column is kept as decimals.
                v.wide.reserve(v.mantissas.size() + size_t(rows - r));
                for (size_t k = 0; k < v.mantissas.size(); ++k)
                    v.wide.push_back(v.nulls[k] ? Decimal() : Decimal::fromMantissa(v.mantissas[k], v.scale));
                v.mantissas = {};
                v.nulls = {};
            }
            v.wide.push_back(d.value_or(Decimal()));
        }
    }
    mItemRowsRead = rows;
}

void QueryGrid::readCaches() const
{
    if (mCachesRead)
        return;
    // Read once per result and grouping-independent: regrouping and
    // filtering only walk these. A loading result's rows may have been
    // read as they came (readArrivedRows()).
    readItemValues();
    // Group keys are rebuilt lazily, column by column, through keysOf().
    mKeys.clear();
    mCachesRead = true;
}

const QueryGrid::ColumnKeys &QueryGrid::keysOf(int column) const
{
    auto it = mKeys.find(column);
    // Already built for this column since the last readCaches().
    if (it != mKeys.end())
        return it->second;
    ColumnKeys keys;
    // The cells are compared by their stored form first, then each form's
    // value by its key: one conversion per form, not per row.
    std::vector<int> formOfRow;
    // Returns each distinct stored value once and, through formOfRow, each row's index among them.
    const QList<QVariant> forms = mResult.distinctForms(mColumns[column].resultColumn, &formOfRow);
    std::vector<int> keyOfForm(size_t(forms.size()));
    QHash<QString, int> byKey;
    for (qsizetype f = 0; f < forms.size(); ++f) {
        // Forms with the same key merge: 1.50 and 1.5 become one group, which keeps the first form
        // seen as its value.
        const QString key = groupKey(forms[f]);
        auto known = byKey.constFind(key);
        if (known == byKey.constEnd()) {
            known = byKey.insert(key, static_cast<int>(keys.values.size()));
            keys.values.append(forms[f]);
        }
        keyOfForm[size_t(f)] = *known;
    }
    keys.ofRow.resize(formOfRow.size());
    for (size_t r = 0; r < formOfRow.size(); ++r)
        keys.ofRow[r] = keyOfForm[size_t(formOfRow[r])];
    return mKeys.emplace(column, std::move(keys)).first->second;
}

void QueryGrid::rebuild()
{
    mNodes.clear();
    mNodes.append(Node{});
    mLeafRows.clear();
    if (mLoadingRows >= 0) {
        // Groups and sums need every row: the first ones stand as they came.
        mInnermost = {0};
        mNodes[0].innermost = true;
        mNodes[0].leafCount = mLoadingRows;
        mLeafRows.resize(mLoadingRows);
        std::iota(mLeafRows.begin(), mLeafRows.end(), 0);
        mFooterSums = QList<Decimal>(mColumns.size());
        return;
    }
    readCaches();
    mLeafRows.reserve(mResult.rowCount());
    mInnermost.clear();
    QList<int> rows;
    rows.reserve(mResult.rowCount());
    // Filters apply only when active and non-empty; otherwise every row is kept.
    const bool filtered = mFilterActive && !mFilters.isEmpty();
    for (int r = 0; r < mResult.rowCount(); ++r) {
        if (!filtered || passesFilter(r))
            rows.append(r);
    }
    mFooterSums = QList<Decimal>(mColumns.size());
    for (qsizetype i = 0; i < mItems.size(); ++i)
        mFooterSums[mItems[i].column] = mItemValues[size_t(i)].sum(rows);
    buildLevel(0, rows, 0);
}

void QueryGrid::buildLevel(int parentNode, const QList<int> &rows, int level)
{
    // Past the last group field, the node takes its rows as one consecutive run of mLeafRows.
    // mInnermost collects such nodes in leaf order, which the binary search in innermostOf()
    // relies on.
    if (level >= mGroupFields.size()) {
        Node &n = mNodes[parentNode];
        n.innermost = true;
        n.firstLeaf = static_cast<int>(mLeafRows.size());
        n.leafCount = static_cast<int>(rows.size());
        mLeafRows.append(rows);
        mInnermost.append(parentNode);
        return;
    }
    const int column = columnOf(mGroupFields[level]);
    const ColumnKeys &keyOfRow = keysOf(column);
    // Groups in the order their keys first appear, then sorted by key: only
    // the groups are sorted, never the rows.
    QHash<int, int> groupOfKey;
    QList<int> keys;
    QList<QList<int>> members;
    for (const int r : rows) {
        // ofRow is indexed by result row and gives the interned key of that row's value.
        const int key = keyOfRow.ofRow[size_t(r)];
        auto it = groupOfKey.constFind(key);
        if (it == groupOfKey.constEnd()) {
            it = groupOfKey.insert(key, static_cast<int>(keys.size()));
            keys.append(key);
            members.append(QList<int>());
        }
        members[*it].append(r);
    }
    QList<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort: keys equal under keyLess, such as texts differing only in case, keep the
    // order in which they first appeared.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keyLess(keyOfRow.values[keys[a]], keyOfRow.values[keys[b]]); });
    const qsizetype items = mItems.size();
    for (const int g : order) {
        Node group;
        group.parent = parentNode;
        group.groupColumn = column;
        group.key = keyOfRow.values[keys[g]];
        // The index among the parent's children, which parent() uses as the row of the group's
        // index.
        group.position = static_cast<int>(mNodes[parentNode].children.size());
        group.slots = QList<Decimal>(items);
        // As addToSlots() row by row: a ratio slot holds its first row's
        // value until finishRatios(), every other slot the sum.
        for (qsizetype i = 0; i < items; ++i) {
            const ItemValues &v = mItemValues[size_t(i)];
            const bool ratio = mItems[i].kind == Totalizar::RatioX || mItems[i].kind == Totalizar::RatioZ;
            // A ratio slot starts from the group's first row, as addToSlots() would set it;
            // finishRatios() overwrites it when the group has two or more rows.
            group.slots[i] = ratio ? v.at(members[g].constFirst()) : v.sum(members[g]);
        }
        finishRatios(mItems, group.slots, members[g].size());
        const int id = static_cast<int>(mNodes.size());
        mNodes[parentNode].children.append(id);
        mNodes.append(std::move(group));
        // The members are not needed once the level below holds them.
        const QList<int> below = std::exchange(members[g], {});
        // Recursion depth equals the number of group fields.
        buildLevel(id, below, level + 1);
    }
}

void QueryGrid::addToSlots(const QList<SummaryItem> &items, QList<Decimal> &slots, const Decimal *row, bool first)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The first row sets every slot; later rows add only into the non-ratio slots.
        if (first)
            slots[i] = row[i];
        else if (items[i].kind != Totalizar::RatioX && items[i].kind != Totalizar::RatioZ)
            slots[i] += row[i];
    }
}

// A ratio slot is rewritten from the slots before it at every row after the
// first, always from sums that already hold that row, so its value once
// the rows are in is the ratio of the final slots, taken in item order.
void QueryGrid::finishRatios(const QList<SummaryItem> &items, QList<Decimal> &slots, qsizetype rows)
{
    // With a single row, a ratio slot keeps that row's own value.
    if (rows < 2)
        return;
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].kind == Totalizar::RatioX)
            slots[i] = ratio(slots, i - 1, i - 2);
        else if (items[i].kind == Totalizar::RatioZ)
            slots[i] = ratio(slots, i - 2, i - 4);
    }
}

QList<Decimal> QueryGrid::accumulate(const QList<SummaryItem> &items, const QList<QList<Decimal>> &rows)
{
    QList<Decimal> slots(items.size());
    bool first = true;
    for (const QList<Decimal> &row : rows) {
        QList<Decimal> values = row;
        // Short rows are padded with default Decimals to the item count, and longer ones are cut
        // to it.
        values.resize(items.size());
        addToSlots(items, slots, values.constData(), first);
        first = false;
    }
    finishRatios(items, slots, rows.size());
    return slots;
}

Decimal QueryGrid::footerSum(int column) const
{
    return mFooterSums.value(column);
}

QString QueryGrid::SummaryFooterText(Totalizar kind, int position, const QList<Decimal> &footerSums)
{
    // Here `position` is a column index and footerSums is per column, unlike the item indices that
    // finishRatios() uses.
    int dividend = position - 1;
    int divisor = position - 2;
    if (kind == Totalizar::RatioZ) {
        dividend = position - 2;
        divisor = position - 4;
    } else if (kind != Totalizar::RatioX) {
        return {};
    }
    const Decimal a = footerSums.value(divisor);
    // A divisor that is missing, zero or negative gives "0".
    if (divisor < 0 || a <= Decimal())
        return QStringLiteral("0");
    const Decimal b = footerSums.value(dividend);
    return DisplayFormat::number((b * 100).divided(a, kRatioScale), QStringLiteral("%n"));
}

QString QueryGrid::footerText(int column) const
{
    // Footers stay empty while loading.
    if (column < 0 || column >= mColumns.size() || isLoading())
        return {};
    const QueryGridColumn &c = mColumns[column];
    switch (c.function) {
    case Totalizar::Sum:
        return DisplayFormat::number(footerSum(column), c.format);
    case Totalizar::RatioX:
    case Totalizar::RatioZ:
        return SummaryFooterText(c.function, column, mFooterSums);
    default:
        return {};
    }
}

uint QueryGrid::fromDelphiColour(qint64 bgr)
{
    // Swaps the low and high bytes: 0x123456 gives 0x563412; bits above the third byte are
    // dropped.
    const uint r = bgr & 0xFF;
    const uint g = (bgr >> 8) & 0xFF;
    const uint b = (bgr >> 16) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

std::optional<uint> QueryGrid::colourOf(const QString &cellText)
{
    if (!cellText.contains(QLatin1String("COLOR_")))
        return std::nullopt;
    bool ok = false;
    // The number is read from the seventh character on; a non-number or a value of zero or less
    // gives no colour.
    const qint64 value = cellText.mid(6).trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return fromDelphiColour(value);
}

bool QueryGrid::isLeaf(const QModelIndex &index)
{
    // The top bit of internalId marks a leaf; the rest of the bits hold its position in mLeafRows.
    return index.isValid() && (index.internalId() & kLeafTag) != 0;
}

int QueryGrid::leafOf(const QModelIndex &index) const
{
    if (!isLeaf(index))
        return -1;
    const auto leaf = static_cast<qsizetype>(index.internalId() & ~kLeafTag);
    // A position beyond the current leaves, as an index from before a rebuild would hold, gives
    // -1.
    return leaf < mLeafRows.size() ? static_cast<int>(leaf) : -1;
}

int QueryGrid::innermostOf(int leaf) const
{
    // The innermost nodes hold consecutive runs of leaves, in order.
    auto it = std::upper_bound(mInnermost.cbegin(), mInnermost.cend(), leaf,
                               [this](int l, int node) { return l < mNodes[node].firstLeaf; });
    return it == mInnermost.cbegin() ? 0 : *(it - 1);
}

const QueryGrid::Node *QueryGrid::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return &mNodes[0];
    if (isLeaf(index))
        return nullptr;
    const auto id = static_cast<qsizetype>(index.internalId());
    // Id 0 is reachable only through an invalid index; ids out of range give nullptr.
    return id > 0 && id < mNodes.size() ? &mNodes[id] : nullptr;
}

int QueryGrid::resultRow(const QModelIndex &index) const
{
    const int leaf = leafOf(index);
    return leaf < 0 ? -1 : mLeafRows[leaf];
}

QVariant QueryGrid::value(const QModelIndex &index, const QString &field) const
{
    const int row = resultRow(index);
    const int column = mResult.columnIndex(field);
    if (row < 0 || column < 0)
        return {};
    return mResult.value(row, column);
}

QString QueryGrid::cellText(int resultRow, int column) const
{
    if (column < 0 || column >= mColumns.size() || resultRow < 0 || resultRow >= mResult.rowCount())
        return {};
    const QueryGridColumn &c = mColumns[column];
    if (c.resultColumn < 0)
        return {};
    return DisplayFormat::value(mResult.value(resultRow, c.resultColumn), c.format);
}

QModelIndex QueryGrid::index(int row, int column, const QModelIndex &parent) const
{
    const Node *p = nodeOf(parent);
    if (!p || column < 0 || column >= mColumns.size() || row < 0)
        return {};
    if (p->innermost)
        return row < p->leafCount ? createIndex(row, column, kLeafTag | quintptr(p->firstLeaf + row)) : QModelIndex();
    if (row >= p->children.size())
        return {};
    return createIndex(row, column, quintptr(p->children[row]));
}

QModelIndex QueryGrid::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    int id = 0;
    if (isLeaf(child)) {
        const int leaf = leafOf(child);
        if (leaf < 0)
            return {};
        id = innermostOf(leaf);
    } else {
        const Node *n = nodeOf(child);
        if (!n)
            return {};
        id = n->parent;
    }
    // Groups directly under the root, and leaves of an ungrouped grid, have no parent index.
    if (id <= 0)
        return {};
    // A parent index is always in column 0, at the node's position among its siblings.
    return createIndex(mNodes[id].position, 0, quintptr(id));
}

int QueryGrid::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node *n = nodeOf(parent);
    if (!n)
        return 0;
    return n->innermost ? n->leafCount : static_cast<int>(n->children.size());
}

int QueryGrid::columnCount(const QModelIndex &) const
{
    return static_cast<int>(mColumns.size());
}

QVariant QueryGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    const int leaf = leafOf(index);
    if (leaf >= 0) {
        const int row = mLeafRows[leaf];
        switch (role) {
        case Qt::DisplayRole:
            return cellText(row, column);
        case ValueRole: {
            const int source = mColumns[column].resultColumn;
            return source < 0 ? QVariant() : mResult.value(row, source);
        }
        case GroupRole:
            return false;
        case PreviewRole:
            if (mPreviewField.isEmpty())
                return {};
            return DisplayFormat::value(mResult.value(row, mPreviewField), {});
        case ColourRole: {
            if (column > 0) {
                // A colour column directly to the left of a cell colours that cell when its text
                // yields a colour; otherwise rows alternate colours by their position within their
                // innermost group.
                if (const std::optional<uint> c = colourOf(cellText(row, column - 1)))
                    return *c;
            }
            const int position = leaf - mNodes[innermostOf(leaf)].firstLeaf;
            return fromDelphiColour(position % 2 == 0 ? kEvenRow : kOddRow);
        }
        case Qt::TextAlignmentRole: {
            const int source = mColumns[column].resultColumn;
            if (source >= 0 && DisplayFormat::isNumber(mResult.value(row, source)))
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        }
        case Qt::ToolTipRole:
            if (!mPreviewField.isEmpty())
                return data(index, PreviewRole);
            return {};
        default:
            return {};
        }
    }
    const Node *n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            const QueryGridColumn &c = mColumns[n->groupColumn];
            // A group's label in column 0 reads "Caption: value", through the group column's
            // format.
            return c.caption + QStringLiteral(": ") + DisplayFormat::value(n->key, c.format);
        }
        for (qsizetype i = 0; i < mItems.size(); ++i) {
            if (mItems[i].column != column)
                continue;
            const QueryGridColumn &c = mColumns[column];
            // An item column other than a Sum, with no format of its own, gets the group ratio
            // format.
            const QString format = c.format.isEmpty() && c.function != Totalizar::Sum ? groupRatioFormat() : c.format;
            return DisplayFormat::number(n->slots.value(i), format);
        }
        return {};
    case ValueRole:
        for (qsizetype i = 0; i < mItems.size(); ++i) {
            if (mItems[i].column == column)
                return QVariant::fromValue(n->slots.value(i));
        }
        return {};
    case GroupRole:
        return true;
    default:
        return {};
    }
}

QVariant QueryGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= mColumns.size())
        return {};
    return mColumns[section].caption;
}

Qt::ItemFlags QueryGrid::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
