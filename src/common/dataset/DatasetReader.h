// Reads a dataset's rows from its table in key order, a block at a time, and
// keeps the run of rows read so far.
//
// Promises:
// - Every read is a keyset read: "WHERE key > :last ORDER BY key LIMIT n"
//   (a row-value comparison over every column of a composite key), never
//   OFFSET and never the whole table; locating a row and re-reading one
//   read a single row.
// - The rows held are one contiguous run of the result in key order, which
//   starts at the first row when reachesStart() and ends at the last row
//   when reachesEnd(); the keys bounding what the server gave so far move
//   over every row it gave, kept or not. Rows let go at either end of the
//   run (releaseFront(), releaseBack()) move the bound to the new end, so
//   they are read again, by key, when someone goes back to them.
// - A row the dataset wrote beyond those bounds is remembered and skipped
//   when a later block brings it, so it never shows twice.
// - Cells other than the key are kept as the server sent them and converted
//   when first read (cell()): a block holds many rows of which a grid shows
//   a few cells and a loop reads a few fields. The rows point into the whole
//   result where the backend holds it (PostgreSQL), else into their block's
//   cells packed as the driver gave them (SQLite); either is freed when no
//   row has a cell left to convert. Dates show unconverted (storedDateTime()).
// - While reading goes on in one direction each block is larger than the one
//   before; the row count is bound, so one prepared statement serves every
//   size. The block that would come next is then sent ahead
//   (Connection::queryAhead()), so that a server produces it while the
//   caller converts this one.
// - The condition (filter, master link) is asked for on every read; when it
//   matches nothing the server is not asked at all.
//
// This is the one place that decides how blocks are read.
#pragma once

#include "common/dataset/FieldSet.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class CellDecoder;
class Connection;
class SqlParams;

class DatasetReader
{
public:
    // Fills `where` (empty for every row) and its values; returns false when
    // no row can match.
    using Condition = std::function<bool(QString *where, SqlParams *params)>;
    // Called with each row read and kept, before it is handed out.
    using RowHook = std::function<void(DatasetRow &)>;

    DatasetReader(Connection &connection, const QString &table, const FieldSet &fields);
    DatasetReader(const DatasetReader &) = delete;
    DatasetReader &operator=(const DatasetReader &) = delete;

    void setCondition(Condition condition) { mCondition = std::move(condition); }
    void setRowHook(RowHook hook) { mRowHook = std::move(hook); }

    // Fails with a message naming the first data field the table lacks.
    void checkColumns(const QString &owner);

    // The run of rows read; the dataset edits it in place (new, posted and
    // deleted records).
    QList<DatasetRow> &rows() { return mRows; }
    const QList<DatasetRow> &rows() const { return mRows; }
    bool reachesStart() const { return mAtStart; }
    bool reachesEnd() const { return mAtEnd; }
    void clear();
    // Rows its owner kept stand for the whole read: nothing more is read
    // until the next readFirst, readLast or reread.
    QList<DatasetRow> restoreWhole(QList<DatasetRow> rows);

    // New runs: each returns the rows the dataset is to hold from now on
    // (it assigns them to rows() when its views are told).
    QList<DatasetRow> readFirst(int rows);
    QList<DatasetRow> readLast(int rows);
    // From `key` on (the row with that key first, when it exists).
    QList<DatasetRow> readFrom(const KeyValues &key, int rows);
    // From the row with `key` on; none, leaving the held run and its bounds
    // as they were, when no row has that key.
    std::optional<QList<DatasetRow>> readFromKey(const KeyValues &key, int rows);
    // As many rows as held now, from where the held rows begin.
    QList<DatasetRow> reread(int rows);

    // More rows of the same run: after the last row held or before the first.
    // With no count, the next block of a growing run: the first block size
    // at the start of a run, four times the one before while reading goes on,
    // up to maxBlockSize() rows per statement.
    QList<DatasetRow> readAfter(int rows = 0);
    QList<DatasetRow> readBefore(int rows = 0);
    void setBlockSize(int rows);
    static constexpr int maxBlockSize() { return 2000; }

    // A data cell of a row, converted on first reading. Rows are the
    // reader's own or copies of them; a const read only fills in the
    // converted form of what they already hold.
    const QVariant &cell(const DatasetRow &row, int slot) const;
    // Every cell of `row` converted (before it is edited or written).
    void convertRow(DatasetRow &row) const;
    qint64 convertedCells() const { return mConvertedCells; }
    // The stored wall clock of a date-time cell not converted yet; false
    // when it is converted or its text is not the plain stored form.
    bool storedDateTime(const DatasetRow &row, int slot, StoredDateTime::Parts *parts) const;

    // The row with `key`, read again; none when it is gone.
    std::optional<DatasetRow> readRecord(const KeyValues &key);
    // The key of the first row, in key order, whose column equals value.
    std::optional<KeyValues> firstKeyWhere(const QString &column, const QVariant &value);

    // Position of the held row with `key`, -1 when it is not held.
    int rowOfKey(const KeyValues &key) const;
    // How many rows from the front (or the back) go when at least `wanted`
    // are let go: more when the row that would become the new end was
    // written by the dataset out of key order (it cannot bound a read), at
    // most `limit`; 0 when none can go.
    int releasableFront(int wanted, int limit) const;
    int releasableBack(int wanted, int limit) const;
    // Lets go of the first (or last) `count` rows held: what the server
    // gave there is read again by key when someone goes back to it.
    void releaseFront(int count);
    void releaseBack(int count);

    // A row the dataset posted: remembered when a later block could bring it.
    void rememberWritten(const KeyValues &key);
    // Whether rememberWritten() can keep anything: not while every row up
    // to the table's end is held and none lies before them.
    bool remembersWritten() const { return !mAtEnd || (!mAtStart && !mLowKey.isEmpty()); }

    qint64 statementCount() const { return mStatements; }

private:
    enum class From { After, Before, AtOrAfter };
    // The statement of a block; false when no row can match.
    bool blockSql(const KeyValues *bound, From from, int rows, QString *sql, SqlParams *params) const;
    QList<DatasetRow> readBlock(const KeyValues *bound, From from, int rows);
    // Sends ahead the block a growing run reads next from `bound`.
    void readAhead(const KeyValues &bound, From from);
    QList<DatasetRow> readRows(const QString &sql, const SqlParams &params);
    QString selectSql(const QStringList &columns, const QString &where, const QString &order, int limit,
                      SqlParams &params) const;
    void startRun() { mGrowingBlock = mBlockSize; }
    int growingBlock();
    QString keyCondition(const QString &op, const QString &prefix, const KeyValues &key, SqlParams &params) const;
    // Whether `row` stands where the server puts it in key order, so that
    // its key can bound a read.
    bool boundsARead(const DatasetRow &row) const;
    void forgetWritten(int first, int count);

    Connection &mConnection;
    QString mTable;
    const FieldSet &mFields;
    Condition mCondition;
    RowHook mRowHook;

    QList<DatasetRow> mRows;
    bool mAtStart = true;
    bool mAtEnd = true;
    // Keys bounding what the server has given so far (reads continue past them).
    KeyValues mLowKey;
    KeyValues mHighKey;
    // Keys written beyond those bounds, skipped when read later.
    QSet<QString> mLocalKeys;
    qint64 mStatements = 0;
    int mBlockSize = 25;
    // The next block of a run of reads in one direction.
    int mGrowingBlock = 25;
    // Converts the raw cells of the rows read (the same for every read: the
    // statements select the same columns).
    std::shared_ptr<const CellDecoder> mDecoder;
    mutable qint64 mConvertedCells = 0;
};
