/*
 * Buffers EDI rows by table-and-columns shape and writes them in chunks through
 * Connection::insertRows(). add() queues each row with its shape and record type and calls flush()
 * once mChunkSize rows wait. flush() writes the chunk under one savepoint and, on a replayable
 * error, hands the same rows to replayRowByRow(). Shapes are owned in mShapes and found through
 * mShapeByKey and mLastShape.
 */
#include "engine/edi/EdiChunkWriter.h"

#include "common/Errors.h"
#include "engine/edi/EdiFileReader.h"

namespace {

bool ediChunkMayBeReplayed(const DatabaseError &e)
{
    // Every database error except a failed connection or a busy server is taken as a fault of the
    // rows.
    return e.kind() != DbErrorKind::ConnectionFailed && e.kind() != DbErrorKind::Busy;
}

} // namespace

EdiChunkWriter::EdiChunkWriter(Connection &data, const EdiImportLayout &layout, QStringList &errors, int chunkSize)
    : mData(data), mLayout(layout), mErrors(errors), mChunkSize(std::max(chunkSize, 1))
{
}

const EdiChunkWriter::Shape *EdiChunkWriter::shapeOf(const QString &table, const QStringList &columns)
{
    // Lines of one record type come in runs: the last row's shape serves
    // without building its key again.
    if (mLastShape && table == mLastShape->table && columns == mLastShape->columns)
        return mLastShape;
    // Example: table T with columns A and B gives the key "T(A,B)".
    const QString key = table + QLatin1Char('(') + columns.join(QLatin1Char(',')) + QLatin1Char(')');
    // operator[] inserts a null entry for a new key, and the reference lets the new shape be
    // stored through it.
    const Shape *&found = mShapeByKey[key];
    if (!found) {
        auto shape = std::make_unique<Shape>();
        shape->table = table;
        shape->columns = columns;
        QStringList marks;
        for (qsizetype i = 1; i <= columns.size(); ++i)
            marks.append(mData.dialect().placeholder(int(i)));
        shape->insert = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        found = shape.get();
        mShapes.push_back(std::move(shape));
    }
    mLastShape = found;
    return found;
}

void EdiChunkWriter::add(const EdiImportRecordType &type, const QString &table, const QStringList &columns,
                         QVariantList values)
{
    // The record type is kept by address until the chunk is sent, so it must outlive the next
    // flush().
    mPendingRows.push_back({shapeOf(table, columns), &type});
    mPending.append(std::move(values));
    if (mPending.size() >= mChunkSize)
        flush();
}

void EdiChunkWriter::flush()
{
    if (mPending.isEmpty())
        return;
    bool written = false;
    try {
        Savepoint chunk(mData);
        // Each run of rows of one shape goes as one stream of rows, in file
        // order; a chunk is mostly one run.
        for (qsizetype start = 0; start < mPending.size();) {
            const Shape *shape = mPendingRows[size_t(start)].shape;
            qsizetype end = start + 1;
            // Example: pending shapes A A B A give three insertRows() calls, for rows 0-1, row 2
            // and row 3. A chunk that is a single run is sent as the whole list, without copying a
            // slice.
            while (end < mPending.size() && mPendingRows[size_t(end)].shape == shape)
                ++end;
            mData.insertRows(shape->table, shape->columns,
                             start == 0 && end == mPending.size() ? mPending : mPending.mid(start, end - start));
            start = end;
        }
        chunk.commit();
        written = true;
    } catch (const DatabaseError &e) {
        // A replayable error leaves written false and the savepoint uncommitted; any other error
        // propagates with the pending rows still queued.
        if (!ediChunkMayBeReplayed(e))
            throw;
    }
    if (written)
        mStored += int(mPending.size());
    else
        replayRowByRow();
    mPending.clear();
    mPendingRows.clear();
}

void EdiChunkWriter::replayRowByRow()
{
    for (qsizetype i = 0; i < mPending.size(); ++i) {
        const PendingRow &row = mPendingRows[size_t(i)];
        try {
            Savepoint one(mData);
            mData.queryPositional(row.shape->insert, mPending[i]);
            one.commit();
            ++mStored;
        } catch (const DatabaseError &e) {
            if (!ediChunkMayBeReplayed(e))
                throw;
            // A refused row adds its message and the loop goes on with the next row.
            mErrors.append(EdiFileReader::storeError(mLayout, *row.type));
        }
    }
}
