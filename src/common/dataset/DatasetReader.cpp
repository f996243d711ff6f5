#include "common/dataset/DatasetReader.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"
#include "common/db/KeysetCondition.h"

#include <algorithm>

namespace {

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
        sql += mConnection.dialect().boundLimit(QStringLiteral("BLOCK_ROWS"));
        params.set(QStringLiteral("BLOCK_ROWS"), limit);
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
    std::shared_ptr<const KeptRows> kept = cursor->keptRows();
    if (kept)
        rows.reserve(kept->rowCount());
    else if (std::shared_ptr<const CellDecoder> decoder = cursor->decoder())
        mDecoder = std::move(decoder);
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
    while (cursor->next()) {
        DatasetRow row;
        row.values.resize(count);
        for (int i = 0; i < count; ++i) {
            if (i >= 64 || !(lazy & (quint64(1) << i)))
                row.values[i] = mFields.at(dataFields.at(i)).normalized(cursor->value(i));
            else if (!kept)
                row.values[i] = cursor->rawValue(i);
        }
        row.raw = lazy;
        if (kept && lazy) {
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
    QList<DatasetRow> kept;
    kept.reserve(read.size());
    for (DatasetRow &row : read) {
        if (!mLocalKeys.isEmpty() && mLocalKeys.remove(keyText(mFields.keyOf(row))))
            continue;
        if (mRowHook)
            mRowHook(row);
        kept << std::move(row);
    }
    return kept;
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
    mRows.remove(0, count);
    mLowKey = mFields.keyOf(mRows.first());
    mAtStart = false;
}

void DatasetReader::releaseBack(int count)
{
    const int first = static_cast<int>(mRows.size()) - count;
    forgetWritten(first, count);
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
