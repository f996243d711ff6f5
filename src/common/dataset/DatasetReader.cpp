#include "common/dataset/DatasetReader.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"
#include "common/db/KeysetCondition.h"
#include "common/db/RawCells.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The parameter that bounds a block's rows.
const QString kBlockRows = QStringLiteral("BLOCK_ROWS");

QString valueText(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>().toString() : value.toString();
}

QString keyText(const KeyValues &key)
{
    QStringList parts;
    for (const QVariant &v : key)
        parts << valueText(v);
    return parts.join(QChar(0x1f));
}

// Key order of two keys when every value reads as a number; none when one
// does not (the server's collation orders text, not us).
std::optional<int> numericOrder(const KeyValues &a, const KeyValues &b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        const std::optional<Decimal> x = Decimal::parsePlain(valueText(a.at(i)));
        const std::optional<Decimal> y = Decimal::parsePlain(valueText(b.at(i)));
        if (!x || !y)
            return std::nullopt;
        if (*x < *y)
            return -1;
        if (*y < *x)
            return 1;
    }
    return 0;
}

// A block's cells as the driver gave them one row at a time (SQLite),
// packed row after row with their texts in one arena, and each converted
// when someone reads it as the cursor's rawValue() and decoder() would
// have: a block holds no QVariant, QString or QByteArray per cell, and a
// forward read allocates for the cells it reads, not for every cell.
// A text equal to the one above it in its column is kept once and read as
// the very same QString: flags, states and codes repeat down a table.
// That last text read per column is remembered, so the block is read from
// one thread, as its dataset is.
class PackedBlock final : public KeptRows
{
public:
    // `packed`: bit i set for column i to be packed; the others are not
    // kept here (the reader converts them at once). `rows`: how many are
    // expected.
    PackedBlock(std::shared_ptr<const CellDecoder> decoder, int columns, quint64 packed, int rows)
        : mDecoder(std::move(decoder)), mPlace(static_cast<size_t>(columns), -1)
    {
        const RawColumns *kinds = RawCells::columnsOf(*mDecoder);
        for (int i = 0; i < columns && i < 64; ++i) {
            if (!(packed & (quint64(1) << i)))
                continue;
            mPlace[static_cast<size_t>(i)] = mStride++;
            if (kinds && kinds->rawColumn(i) == RawColumn::DateTime)
                mDateTimes |= quint64(1) << i;
        }
        mSeen.resize(static_cast<size_t>(mStride));
        mCells.reserve(static_cast<size_t>(rows) * static_cast<size_t>(mStride));
    }

    // Packs the packed columns of the cursor's current row; returns its place.
    int add(const Cursor &cursor, const RawCellSource *raw)
    {
        const size_t first = mCells.size();
        mCells.resize(first + static_cast<size_t>(mStride));
        RawCell in;
        for (size_t column = 0; column < mPlace.size(); ++column) {
            const int place = mPlace[column];
            if (place < 0)
                continue;
            Cell &cell = mCells[first + static_cast<size_t>(place)];
            if (!raw || !raw->rawCell(static_cast<int>(column), &in)) {
                cell.type = kVariant;
                cell.payload = static_cast<qint64>(mVariants.size());
                mVariants.push_back(cursor.rawValue(static_cast<int>(column)));
                continue;
            }
            cell.type = in.type;
            switch (in.type) {
            case RawCell::Integer:
                cell.payload = in.integer;
                break;
            case RawCell::Real:
                std::memcpy(&cell.payload, &in.real, sizeof in.real);
                break;
            case RawCell::Text:
            case RawCell::Bytes:
                cell.size = in.size;
                cell.payload = in.data ? textPlace(first, place, in) : kNoBytes;
                break;
            default:
                break;
            }
        }
        return mRows++;
    }

    int rowCount() const override { return mRows; }

    QVariant value(int row, int column) const override
    {
        const Cell *cell = at(row, column);
        if (!cell)
            return {};
        switch (cell->type) {
        case RawCell::Integer:
            return mDecoder->decode(column, QVariant::fromValue(static_cast<qlonglong>(cell->payload)));
        case RawCell::Real: {
            double real = 0;
            std::memcpy(&real, &cell->payload, sizeof real);
            return mDecoder->decode(column, real);
        }
        case RawCell::Text: {
            Seen &seen = mSeen[static_cast<size_t>(mPlace[static_cast<size_t>(column)])];
            if (seen.payload != cell->payload || seen.size != cell->size || cell->payload == kNoBytes)
                seen = {cell->payload, cell->size, QString::fromUtf8(bytes(*cell), cell->size)};
            return mDecoder->decode(column, seen.text);
        }
        case RawCell::Bytes:
            if (mDateTimes & (quint64(1) << column)) {
                // The stored form is read straight from the block; any
                // other text goes through the decoder as the cursor's did.
                const QDateTime dt = StoredDateTime::parse(bytes(*cell), cell->size);
                if (dt.isValid())
                    return dt;
            }
            return mDecoder->decode(column, QByteArray(bytes(*cell), cell->size));
        case kVariant:
            return mDecoder->decode(column, mVariants[static_cast<size_t>(cell->payload)]);
        default:
            return {};
        }
    }

    bool storedDateTime(int row, int column, StoredDateTime::Parts *parts) const override
    {
        const Cell *cell = at(row, column);
        if (!cell)
            return false;
        if (cell->type == kVariant)
            return mDecoder->storedDateTime(column, mVariants[static_cast<size_t>(cell->payload)], parts);
        return cell->type == RawCell::Bytes && (mDateTimes & (quint64(1) << column))
               && StoredDateTime::parseParts(bytes(*cell), cell->size, parts);
    }

private:
    // A cell the cursor gave only as a QVariant (rawValue()); its payload
    // is its place among mVariants.
    static constexpr quint8 kVariant = 0xFF;
    // The payload of a text or blob the driver gave no bytes for.
    static constexpr qint64 kNoBytes = -1;

    struct Cell
    {
        // The integer, the real's bits, the place of the bytes in the
        // arena or of the variant.
        qint64 payload = 0;
        int size = 0;
        quint8 type = RawCell::Null;
    };
    struct Seen
    {
        qint64 payload = kNoBytes;
        int size = 0;
        QString text;
    };

    const Cell *at(int row, int column) const
    {
        if (row < 0 || row >= mRows || column < 0 || static_cast<size_t>(column) >= mPlace.size()
            || mPlace[static_cast<size_t>(column)] < 0)
            return nullptr;
        return &mCells[static_cast<size_t>(row) * static_cast<size_t>(mStride)
                       + static_cast<size_t>(mPlace[static_cast<size_t>(column)])];
    }

    // Null where the driver gave none; an empty text is "" as it was.
    const char *bytes(const Cell &cell) const
    {
        if (cell.payload == kNoBytes)
            return nullptr;
        return cell.size == 0 ? "" : mArena.data() + cell.payload;
    }

    // The bytes' place in the arena: that of the cell above when it holds
    // the same bytes.
    qint64 textPlace(size_t first, int place, const RawCell &in)
    {
        if (first >= static_cast<size_t>(mStride)) {
            const Cell &above = mCells[first - static_cast<size_t>(mStride) + static_cast<size_t>(place)];
            if (above.type == in.type && above.size == in.size && above.payload != kNoBytes
                && std::memcmp(mArena.data() + above.payload, in.data, static_cast<size_t>(in.size)) == 0)
                return above.payload;
        }
        const auto offset = static_cast<qint64>(mArena.size());
        mArena.insert(mArena.end(), in.data, in.data + in.size);
        return offset;
    }

    std::shared_ptr<const CellDecoder> mDecoder;
    // Column -> place in a row's cells, -1 when not packed.
    std::vector<int> mPlace;
    int mStride = 0;
    quint64 mDateTimes = 0;
    int mRows = 0;
    std::vector<Cell> mCells;
    std::vector<char> mArena;
    std::vector<QVariant> mVariants;
    mutable std::vector<Seen> mSeen;
};

// The value lists of rows let go, kept for the rows read next: a forward
// read lets go of a block's rows as it reads the next block, and taking a
// list back costs less than another allocation and free per row. Bounded
// by their room, so that wide rows keep no more than narrow ones.
thread_local std::vector<QVariantList> tSpareValueLists;
thread_local qsizetype tSpareValueRoom = 0;
constexpr qsizetype kMostSpareValueRoom = 65536;

QVariantList valueList(int count)
{
    QVariantList values;
    if (!tSpareValueLists.empty()) {
        values = std::move(tSpareValueLists.back());
        tSpareValueLists.pop_back();
        tSpareValueRoom -= values.capacity();
    }
    values.resize(count);
    return values;
}

void keepValueList(QVariantList &values)
{
    if (!values.isDetached() || tSpareValueRoom + values.capacity() > kMostSpareValueRoom)
        return;
    values.clear();
    tSpareValueRoom += values.capacity();
    tSpareValueLists.push_back(std::move(values));
}

} // namespace

DatasetReader::DatasetReader(Connection &connection, const QString &table, const FieldSet &fields)
    : mConnection(connection), mTable(table), mFields(fields)
{
}

void DatasetReader::checkColumns(const QString &owner)
{
    std::unique_ptr<Cursor> probe = mConnection.query(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(mTable));
    ++mStatements;
    const QStringList columns = probe->columnNames();
    for (const QString &name : mFields.dataColumns()) {
        if (!columns.contains(name))
            throw UserError(QStringLiteral("%1: Campo '%2' Não Encontrado...").arg(owner, name));
    }
}

void DatasetReader::clear()
{
    mRows.clear();
    mLocalKeys.clear();
}

QString DatasetReader::selectSql(const QStringList &columns, const QString &where, const QString &order,
                                 int limit, SqlParams &params) const
{
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + mTable;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += order;
    if (limit > 0) {
        sql += mConnection.dialect().boundLimit(kBlockRows);
        params.set(kBlockRows, limit);
    }
    return sql;
}

QString DatasetReader::keyCondition(const QString &op, const QString &prefix, const KeyValues &key,
                                    SqlParams &params) const
{
    return KeysetCondition::compare(mFields.keyColumns(), op, key, prefix, params);
}

QList<DatasetRow> DatasetReader::readRows(const QString &sql, const SqlParams &params)
{
    QList<DatasetRow> rows;
    std::unique_ptr<Cursor> cursor = mConnection.query(sql, params);
    ++mStatements;
    // Room for a block's rows is made once.
    const QVariant *limit = params.find(kBlockRows);
    const int expected = limit ? qBound(0, limit->toInt(), maxBlockSize()) : 1;
    std::shared_ptr<const KeptRows> kept = cursor->keptRows();
    std::shared_ptr<const CellDecoder> decoder = kept ? nullptr : cursor->decoder();
    if (kept)
        rows.reserve(kept->rowCount());
    else
        rows.reserve(expected);
    if (decoder)
        mDecoder = decoder;
    const QList<int> &dataFields = mFields.dataFields();
    const int count = mFields.dataCount();
    // The key is converted at once: reading, positioning and writing move by it.
    quint64 lazy = 0;
    if (kept || mDecoder) {
        for (int i = 0; i < count && i < 64; ++i)
            lazy |= quint64(1) << i;
        for (const Field *f : mFields.keyFields()) {
            if (mFields.slot(*f) < 64)
                lazy &= ~(quint64(1) << mFields.slot(*f));
        }
    }
    // Rows the driver gives one at a time are packed as it gives them.
    std::shared_ptr<PackedBlock> packed;
    const RawCellSource *raw = RawCells::of(*cursor);
    if (decoder && lazy && raw)
        packed = std::make_shared<PackedBlock>(std::move(decoder), count, lazy, expected);
    while (cursor->next()) {
        DatasetRow row;
        row.values = valueList(count);
        for (int i = 0; i < count; ++i) {
            if (i >= 64 || !(lazy & (quint64(1) << i)))
                row.values[i] = mFields.at(dataFields.at(i)).normalized(cursor->value(i));
            else if (!kept && !packed)
                row.values[i] = cursor->rawValue(i);
        }
        row.raw = lazy;
        if (packed) {
            row.sourceRow = packed->add(*cursor, raw);
            row.source = packed;
        } else if (kept && lazy) {
            row.source = kept;
            row.sourceRow = cursor->rowIndex();
        }
        rows << std::move(row);
    }
    return rows;
}

const QVariant &DatasetReader::cell(const DatasetRow &row, int slot) const
{
    static const QVariant null;
    if (slot < 0 || slot >= row.values.size())
        return null;
    if (slot < 64 && (row.raw & (quint64(1) << slot))) {
        DatasetRow &r = const_cast<DatasetRow &>(row);
        QVariant &v = r.values[slot];
        v = r.source ? r.source->value(r.sourceRow, slot) : mDecoder->decode(slot, v);
        try {
            v = mFields.at(mFields.dataFields().at(slot)).normalized(v);
        } catch (const UserError &) {
            // A stored value the field's kind cannot hold is shown as the
            // server gave it.
        }
        r.raw &= ~(quint64(1) << slot);
        // The block is let go once none of its cells is waiting here.
        if (!r.raw)
            r.source.reset();
        ++mConvertedCells;
    }
    return row.values.at(slot);
}

bool DatasetReader::storedDateTime(const DatasetRow &row, int slot, StoredDateTime::Parts *parts) const
{
    if (slot < 0 || slot >= 64 || slot >= row.values.size() || !(row.raw & (quint64(1) << slot)))
        return false;
    if (row.source)
        return row.source->storedDateTime(row.sourceRow, slot, parts);
    return mDecoder && mDecoder->storedDateTime(slot, row.values.at(slot), parts);
}

void DatasetReader::convertRow(DatasetRow &row) const
{
    for (int i = 0; row.raw && i < row.values.size(); ++i)
        cell(row, i);
}

void DatasetReader::setBlockSize(int rows)
{
    mBlockSize = qMax(1, rows);
    mGrowingBlock = mBlockSize;
}

int DatasetReader::growingBlock()
{
    // Small first, for the first paint; then fewer, larger statements as
    // long as someone keeps reading.
    const int rows = mGrowingBlock;
    mGrowingBlock = qMin(maxBlockSize(), qMax(mBlockSize, mGrowingBlock * 4));
    return rows;
}

bool DatasetReader::blockSql(const KeyValues *bound, From from, int rows, QString *sql, SqlParams *params) const
{
    QString where;
    if (!mFields.hasKey() || (mCondition && !mCondition(&where, params)))
        return false;
    if (bound) {
        static const QString comparison[] = {QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(">=")};
        where += (where.isEmpty() ? QString() : QStringLiteral(" AND "))
                 + keyCondition(comparison[static_cast<int>(from)], QStringLiteral("BOUND"), *bound, *params);
    }
    *sql = selectSql(mFields.dataColumns(), where,
                     mConnection.dialect().orderBy(mFields.keyColumns(), from == From::Before), rows, *params);
    return true;
}

QList<DatasetRow> DatasetReader::readBlock(const KeyValues *bound, From from, int rows)
{
    QString sql;
    SqlParams params;
    if (!blockSql(bound, from, rows, &sql, &params)) {
        mAtStart = mAtEnd = true;
        return {};
    }
    const bool backward = from == From::Before;
    QList<DatasetRow> read = readRows(sql, params);
    if (backward)
        std::reverse(read.begin(), read.end());
    if (!read.isEmpty()) {
        if (!bound || from != From::After)
            mLowKey = mFields.keyOf(read.first());
        if (!bound || !backward)
            mHighKey = mFields.keyOf(read.last());
    }
    if (read.size() < rows) {
        if (backward)
            mAtStart = true;
        else
            mAtEnd = true;
    }
    // The rows kept move up in place over those skipped.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < read.size(); ++i) {
        DatasetRow &row = read[i];
        if (!mLocalKeys.isEmpty() && mLocalKeys.remove(keyText(mFields.keyOf(row))))
            continue;
        if (mRowHook)
            mRowHook(row);
        if (kept != i)
            read[kept] = std::move(row);
        ++kept;
    }
    read.resize(kept);
    return read;
}

QList<DatasetRow> DatasetReader::restoreWhole(QList<DatasetRow> rows)
{
    mLocalKeys.clear();
    mAtStart = true;
    mAtEnd = true;
    mLowKey.clear();
    mHighKey.clear();
    return rows;
}

QList<DatasetRow> DatasetReader::readFirst(int rows)
{
    mLocalKeys.clear();
    mAtStart = true;
    mAtEnd = false;
    mLowKey.clear();
    mHighKey.clear();
    startRun();
    return readBlock(nullptr, From::After, rows);
}

QList<DatasetRow> DatasetReader::readLast(int rows)
{
    // The tail is read backwards; the rows in between are read only if
    // someone scrolls back to them.
    mLocalKeys.clear();
    mAtStart = false;
    startRun();
    QList<DatasetRow> read = readBlock(nullptr, From::Before, rows);
    mAtEnd = true;
    return read;
}

QList<DatasetRow> DatasetReader::readFrom(const KeyValues &key, int rows)
{
    mLocalKeys.clear();
    mAtStart = false;
    mAtEnd = false;
    startRun();
    return readBlock(&key, From::AtOrAfter, rows);
}

std::optional<QList<DatasetRow>> DatasetReader::readFromKey(const KeyValues &key, int rows)
{
    const bool atStart = mAtStart;
    const bool atEnd = mAtEnd;
    const KeyValues low = mLowKey;
    const KeyValues high = mHighKey;
    const QSet<QString> local = mLocalKeys;
    const int growing = mGrowingBlock;
    QList<DatasetRow> read = readFrom(key, rows);
    if (!read.isEmpty() && FieldSet::sameKey(mFields.keyOf(read.first()), key))
        return read;
    mAtStart = atStart;
    mAtEnd = atEnd;
    mLowKey = low;
    mHighKey = high;
    mLocalKeys = local;
    mGrowingBlock = growing;
    return std::nullopt;
}

QList<DatasetRow> DatasetReader::reread(int rows)
{
    const bool fromStart = mAtStart || mLowKey.isEmpty();
    const KeyValues low = mLowKey;
    mLocalKeys.clear();
    mAtEnd = false;
    startRun();
    QList<DatasetRow> read = fromStart ? readBlock(nullptr, From::After, rows) : readBlock(&low, From::AtOrAfter, rows);
    if (fromStart)
        mAtStart = true;
    return read;
}

QList<DatasetRow> DatasetReader::readAfter(int rows)
{
    if (mAtEnd)
        return {};
    QList<DatasetRow> read =
        readBlock(mHighKey.isEmpty() ? nullptr : &mHighKey, From::After, rows > 0 ? rows : growingBlock());
    if (rows <= 0 && !mAtEnd && !mHighKey.isEmpty())
        readAhead(mHighKey, From::After);
    return read;
}

QList<DatasetRow> DatasetReader::readBefore(int rows)
{
    if (mAtStart || mLowKey.isEmpty())
        return {};
    QList<DatasetRow> read = readBlock(&mLowKey, From::Before, rows > 0 ? rows : growingBlock());
    if (rows <= 0 && !mAtStart && !mLowKey.isEmpty())
        readAhead(mLowKey, From::Before);
    return read;
}

void DatasetReader::readAhead(const KeyValues &bound, From from)
{
    // Someone keeps reading one way: the server produces the next block
    // while the caller converts this one.
    QString sql;
    SqlParams params;
    if (blockSql(&bound, from, mGrowingBlock, &sql, &params))
        mConnection.queryAhead(sql, params);
}

std::optional<DatasetRow> DatasetReader::readRecord(const KeyValues &key)
{
    SqlParams params;
    const QString where = keyCondition(QStringLiteral("="), QStringLiteral("KEY"), key, params);
    QList<DatasetRow> rows = readRows(selectSql(mFields.dataColumns(), where, QString(), 0, params), params);
    if (rows.isEmpty())
        return std::nullopt;
    if (mRowHook)
        mRowHook(rows.first());
    return rows.first();
}

std::optional<KeyValues> DatasetReader::firstKeyWhere(const QString &column, const QVariant &value)
{
    QString where;
    SqlParams params;
    if (!mFields.hasKey() || (mCondition && !mCondition(&where, &params)))
        return std::nullopt;
    where += (where.isEmpty() ? QString() : QStringLiteral(" AND "))
             + (value.isNull() ? column + QStringLiteral(" IS NULL") : column + QStringLiteral(" = :WANTED"));
    params.set(QStringLiteral("WANTED"), value);
    std::unique_ptr<Cursor> cursor = mConnection.query(
        selectSql(mFields.keyColumns(), where, mConnection.dialect().orderBy(mFields.keyColumns(), false), 1, params),
        params);
    ++mStatements;
    if (!cursor->next())
        return std::nullopt;
    KeyValues key;
    const QList<Field *> keyFields = mFields.keyFields();
    for (int i = 0; i < keyFields.size(); ++i)
        key << keyFields.at(i)->normalized(cursor->value(i));
    return key;
}

int DatasetReader::rowOfKey(const KeyValues &key) const
{
    for (int i = 0; i < mRows.size(); ++i) {
        if (FieldSet::sameKey(mFields.keyOf(mRows.at(i)), key))
            return i;
    }
    return -1;
}

bool DatasetReader::boundsARead(const DatasetRow &row) const
{
    const KeyValues key = mFields.keyOf(row);
    if (key.isEmpty() || std::any_of(key.begin(), key.end(), [](const QVariant &v) { return v.isNull(); }))
        return false;
    return mLocalKeys.isEmpty() || !mLocalKeys.contains(keyText(key));
}

int DatasetReader::releasableFront(int wanted, int limit) const
{
    limit = qMin(limit, static_cast<int>(mRows.size()) - 1);
    int count = wanted;
    while (count <= limit && !boundsARead(mRows.at(count)))
        ++count;
    return count > 0 && count <= limit ? count : 0;
}

int DatasetReader::releasableBack(int wanted, int limit) const
{
    const int size = static_cast<int>(mRows.size());
    limit = qMin(limit, size - 1);
    int count = wanted;
    while (count <= limit && !boundsARead(mRows.at(size - 1 - count)))
        ++count;
    return count > 0 && count <= limit ? count : 0;
}

void DatasetReader::forgetWritten(int first, int count)
{
    // A written row let go is read again from the table like any other.
    for (int i = first; !mLocalKeys.isEmpty() && i < first + count; ++i)
        mLocalKeys.remove(keyText(mFields.keyOf(mRows.at(i))));
}

void DatasetReader::releaseFront(int count)
{
    forgetWritten(0, count);
    for (int i = 0; i < count; ++i)
        keepValueList(mRows[i].values);
    mRows.remove(0, count);
    mLowKey = mFields.keyOf(mRows.first());
    mAtStart = false;
}

void DatasetReader::releaseBack(int count)
{
    const int first = static_cast<int>(mRows.size()) - count;
    forgetWritten(first, count);
    for (int i = first; i < first + count; ++i)
        keepValueList(mRows[i].values);
    mRows.remove(first, count);
    mHighKey = mFields.keyOf(mRows.last());
    mAtEnd = false;
}

void DatasetReader::rememberWritten(const KeyValues &key)
{
    // A posted row stays where it was written; a later read could bring it
    // again only from beyond the rows the server has given so far. Past the
    // last row read every key is remembered (the server's collation orders
    // text keys); before the first only keys that are plainly smaller.
    if (key.isEmpty() || std::any_of(key.begin(), key.end(), [](const QVariant &v) { return v.isNull(); }))
        return;
    bool beforeLow = false;
    if (!mAtStart && !mLowKey.isEmpty()) {
        const std::optional<int> order = numericOrder(key, mLowKey);
        beforeLow = order ? *order < 0 : true;
    }
    if (!mAtEnd || beforeLow)
        mLocalKeys.insert(keyText(key));
}
