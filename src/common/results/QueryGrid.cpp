#include "common/results/QueryGrid.h"

#include "common/DisplayFormat.h"
#include "common/TypedText.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 kEvenRow = 0xFFF0F0;
constexpr qint64 kOddRow = 0xFFFFFF;
constexpr int kRatioScale = 10;

// Equal values group together whatever their scale or type of number.
QString groupKey(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (DisplayFormat::isNumber(v)) {
        QString text = Decimal::fromVariant(v).value_or(Decimal()).toString();
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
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
    if (aNull || bNull)
        return aNull && !bNull;
    if (DisplayFormat::isNumber(a) && DisplayFormat::isNumber(b))
        return *Decimal::fromVariant(a) < *Decimal::fromVariant(b);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
}

Decimal ratio(const QList<Decimal> &slots, int dividend, int divisor)
{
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
        c.resultColumn = mResult.columnIndex(field);
        const int position = static_cast<int>(mColumns.size());
        mColumnByField.insert(field, position);
        mColumns.append(c);
        if (c.function == Totalizar::Group)
            mGroupFields.append(field);
        else if (c.function != Totalizar::None)
            mItems.append({c.function, position});
    }
    mBuilt = true;
    mCachesRead = false;
    rebuild();
    endResetModel();
}

void QueryGrid::applyCaptions(const QList<QueryColumnDef> &rows)
{
    for (const QueryColumnDef &row : rows) {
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
    beginResetModel();
    mResult = std::move(result);
    for (QueryGridColumn &c : mColumns)
        c.resultColumn = mResult.columnIndex(c.field);
    mCachesRead = false;
    rebuild();
    endResetModel();
}

void QueryGrid::setGroupFields(const QStringList &fields)
{
    beginResetModel();
    mGroupFields.clear();
    for (const QString &f : fields) {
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
    TypedText::require(text, caption.isEmpty() ? QStringLiteral("O Filtro") : QStringLiteral("O Filtro de ") + caption);
    beginResetModel();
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
        if (!cellText(row, it.key()).contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

Decimal QueryGrid::decimalAt(int row, int column) const
{
    const int source = mColumns[column].resultColumn;
    if (source < 0)
        return Decimal();
    return Decimal::fromVariant(mResult.rows()[row][source]).value_or(Decimal());
}

void QueryGrid::readCaches() const
{
    if (mCachesRead)
        return;
    // Read once per result and grouping-independent: regrouping and
    // filtering only walk these.
    const int rows = static_cast<int>(mResult.rowCount());
    mItemValues.clear();
    mItemValues.reserve(qsizetype(rows) * mItems.size());
    for (int r = 0; r < rows; ++r) {
        for (const SummaryItem &item : mItems)
            mItemValues.append(decimalAt(r, item.column));
    }
    mKeys.clear();
    mCachesRead = true;
}

const QStringList &QueryGrid::keysOf(int column) const
{
    auto it = mKeys.find(column);
    if (it != mKeys.end())
        return *it;
    QStringList keys;
    const int source = mColumns[column].resultColumn;
    keys.reserve(mResult.rowCount());
    for (const QVariantList &row : mResult.rows())
        keys.append(source < 0 ? QString() : groupKey(row[source]));
    return *mKeys.insert(column, keys);
}

void QueryGrid::rebuild()
{
    readCaches();
    mNodes.clear();
    mNodes.reserve(mResult.rowCount() + 1);
    mNodes.append(Node{});
    QList<int> rows;
    rows.reserve(mResult.rowCount());
    for (int r = 0; r < mResult.rowCount(); ++r) {
        if (passesFilter(r))
            rows.append(r);
    }
    mFooterSums = QList<Decimal>(mColumns.size());
    const qsizetype items = mItems.size();
    for (qsizetype i = 0; i < items; ++i) {
        Decimal sum;
        for (const int r : std::as_const(rows))
            sum += mItemValues[r * items + i];
        mFooterSums[mItems[i].column] = sum;
    }
    buildLevel(0, rows, 0);
}

void QueryGrid::buildLevel(int parentNode, const QList<int> &rows, int level)
{
    if (level >= mGroupFields.size()) {
        mNodes[parentNode].children.reserve(rows.size());
        for (const int r : rows) {
            Node leaf;
            leaf.parent = parentNode;
            leaf.resultRow = r;
            leaf.position = static_cast<int>(mNodes[parentNode].children.size());
            mNodes[parentNode].children.append(static_cast<int>(mNodes.size()));
            mNodes.append(std::move(leaf));
        }
        return;
    }
    const int column = columnOf(mGroupFields[level]);
    const int source = mColumns[column].resultColumn;
    const QStringList &keyOfRow = keysOf(column);
    QHash<QString, int> byKey;
    QList<QVariant> keys;
    QList<QList<int>> members;
    for (const int r : rows) {
        auto it = byKey.constFind(keyOfRow[r]);
        if (it == byKey.constEnd()) {
            it = byKey.insert(keyOfRow[r], static_cast<int>(keys.size()));
            keys.append(source < 0 ? QVariant() : mResult.rows()[r][source]);
            members.append(QList<int>());
        }
        members[*it].append(r);
    }
    QList<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keyLess(keys[a], keys[b]); });
    const qsizetype items = mItems.size();
    for (const int g : order) {
        Node group;
        group.parent = parentNode;
        group.groupColumn = column;
        group.key = keys[g];
        group.position = static_cast<int>(mNodes[parentNode].children.size());
        group.slots = QList<Decimal>(items);
        bool first = true;
        for (const int r : std::as_const(members[g])) {
            addToSlots(mItems, group.slots, mItemValues.constData() + r * items, first);
            first = false;
        }
        finishRatios(mItems, group.slots, members[g].size());
        const int id = static_cast<int>(mNodes.size());
        mNodes[parentNode].children.append(id);
        mNodes.append(std::move(group));
        buildLevel(id, members[g], level + 1);
    }
}

void QueryGrid::addToSlots(const QList<SummaryItem> &items, QList<Decimal> &slots, const Decimal *row, bool first)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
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
    int dividend = position - 1;
    int divisor = position - 2;
    if (kind == Totalizar::RatioZ) {
        dividend = position - 2;
        divisor = position - 4;
    } else if (kind != Totalizar::RatioX) {
        return {};
    }
    const Decimal a = footerSums.value(divisor);
    if (divisor < 0 || a <= Decimal())
        return QStringLiteral("0");
    const Decimal b = footerSums.value(dividend);
    return DisplayFormat::number((b * 100).divided(a, kRatioScale), QStringLiteral("%n"));
}

QString QueryGrid::footerText(int column) const
{
    if (column < 0 || column >= mColumns.size())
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
    const qint64 value = cellText.mid(6).trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return fromDelphiColour(value);
}

const QueryGrid::Node *QueryGrid::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return &mNodes[0];
    const auto id = static_cast<qsizetype>(index.internalId());
    return id > 0 && id < mNodes.size() ? &mNodes[id] : nullptr;
}

int QueryGrid::resultRow(const QModelIndex &index) const
{
    const Node *n = nodeOf(index);
    return n && index.isValid() ? n->resultRow : -1;
}

QVariant QueryGrid::value(const QModelIndex &index, const QString &field) const
{
    const int row = resultRow(index);
    const int column = mResult.columnIndex(field.toUpper());
    if (row < 0 || column < 0)
        return {};
    return mResult.rows()[row][column];
}

QList<int> QueryGrid::visibleRows() const
{
    QList<int> out;
    out.reserve(mResult.rowCount());
    // Depth first, in display order.
    QList<int> stack{0};
    while (!stack.isEmpty()) {
        const Node &n = mNodes[stack.takeLast()];
        if (n.resultRow >= 0)
            out.append(n.resultRow);
        for (qsizetype i = n.children.size() - 1; i >= 0; --i)
            stack.append(n.children[i]);
    }
    return out;
}

QString QueryGrid::cellText(int resultRow, int column) const
{
    if (column < 0 || column >= mColumns.size() || resultRow < 0 || resultRow >= mResult.rowCount())
        return {};
    const QueryGridColumn &c = mColumns[column];
    if (c.resultColumn < 0)
        return {};
    return DisplayFormat::value(mResult.rows()[resultRow][c.resultColumn], c.format);
}

QModelIndex QueryGrid::index(int row, int column, const QModelIndex &parent) const
{
    const Node *p = nodeOf(parent);
    if (!p || row < 0 || row >= p->children.size() || column < 0 || column >= mColumns.size())
        return {};
    return createIndex(row, column, quintptr(p->children[row]));
}

QModelIndex QueryGrid::parent(const QModelIndex &child) const
{
    const Node *n = nodeOf(child);
    if (!child.isValid() || !n || n->parent <= 0)
        return {};
    return createIndex(mNodes[n->parent].position, 0, quintptr(n->parent));
}

int QueryGrid::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const Node *n = nodeOf(parent);
    return n ? static_cast<int>(n->children.size()) : 0;
}

int QueryGrid::columnCount(const QModelIndex &) const
{
    return static_cast<int>(mColumns.size());
}

QVariant QueryGrid::data(const QModelIndex &index, int role) const
{
    const Node *n = nodeOf(index);
    if (!index.isValid() || !n)
        return {};
    const int column = index.column();
    const bool group = n->resultRow < 0;
    switch (role) {
    case Qt::DisplayRole:
        if (!group)
            return cellText(n->resultRow, column);
        if (column == 0) {
            const QueryGridColumn &c = mColumns[n->groupColumn];
            return c.caption + QStringLiteral(": ") + DisplayFormat::value(n->key, c.format);
        }
        for (qsizetype i = 0; i < mItems.size(); ++i) {
            if (mItems[i].column != column)
                continue;
            const QueryGridColumn &c = mColumns[column];
            const QString format = c.format.isEmpty() && c.function != Totalizar::Sum ? groupRatioFormat() : c.format;
            return DisplayFormat::number(n->slots.value(i), format);
        }
        return {};
    case ValueRole:
        if (!group) {
            const int source = mColumns[column].resultColumn;
            return source < 0 ? QVariant() : mResult.rows()[n->resultRow][source];
        }
        for (qsizetype i = 0; i < mItems.size(); ++i) {
            if (mItems[i].column == column)
                return QVariant::fromValue(n->slots.value(i));
        }
        return {};
    case GroupRole:
        return group;
    case PreviewRole:
        if (group || mPreviewField.isEmpty())
            return {};
        return DisplayFormat::value(mResult.value(n->resultRow, mPreviewField), {});
    case ColourRole: {
        if (group)
            return {};
        if (column > 0) {
            if (const std::optional<uint> c = colourOf(cellText(n->resultRow, column - 1)))
                return *c;
        }
        return fromDelphiColour(n->position % 2 == 0 ? kEvenRow : kOddRow);
    }
    case Qt::TextAlignmentRole: {
        const int source = mColumns[column].resultColumn;
        if (!group && source >= 0 && DisplayFormat::isNumber(mResult.rows()[n->resultRow][source]))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    case Qt::ToolTipRole:
        if (!group && !mPreviewField.isEmpty())
            return data(index, PreviewRole);
        return {};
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
