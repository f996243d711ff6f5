// The rows an EDI import stores, sent to the server in chunks on the open
// transaction: one round trip per chunk instead of one per row (a server
// takes a chunk's rows as one stream, Connection::insertRows()).
//
// Promises: each chunk runs under a savepoint of its own; a chunk the
// server refuses is undone and written again row by row, so only the rows
// that cannot be stored stay out, each with its "Erro ao Gravar o EDI"
// message, and the others are kept in file order. A lost connection or a
// busy database is no fault of a row: it is thrown, for the caller to undo
// the whole import. Columns are named by the caller (dictionary fields
// checked before); every value is bound.
#pragma once

#include "common/db/Connection.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

struct EdiImportLayout;
struct EdiImportRecordType;

class EdiChunkWriter
{
public:
    // Rows that cannot be stored add their message to `errors`.
    EdiChunkWriter(Connection &data, const EdiImportLayout &layout, QStringList &errors, int chunkSize);

    // One row of `type` into `table`; NULL values may be left out of
    // `columns` so that the table's defaults apply. Sends a chunk when full.
    // A caller that passes the same `columns` list again (shared, not a
    // copy made anew) spares the writer comparing its names.
    void add(const EdiImportRecordType &type, const QString &table, const QStringList &columns, QVariantList values);
    // Sends what is waiting.
    void flush();
    int rowsStored() const { return mStored; }

private:
    // A table and the columns its rows give, with the insert of one row
    // that the replay runs.
    struct Shape
    {
        QString table;
        QStringList columns;
        QString insert;
    };
    const Shape *shapeOf(const QString &table, const QStringList &columns);
    void replayRowByRow();

    Connection &mData;
    const EdiImportLayout &mLayout;
    QStringList &mErrors;
    int mChunkSize;
    // Owned here, so the rows waiting keep their address.
    std::vector<std::unique_ptr<Shape>> mShapes;
    QHash<QString, const Shape *> mShapeByKey;
    const Shape *mLastShape = nullptr;
    QList<QVariantList> mPending;
    struct PendingRow
    {
        const Shape *shape;
        const EdiImportRecordType *type;
    };
    std::vector<PendingRow> mPendingRows;
    int mStored = 0;
};
