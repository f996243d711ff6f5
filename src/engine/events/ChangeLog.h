// The field-by-field change log of a form window (table LOG_DADOS).
//
// Promises:
// - A row is kept for each changed field of a posted record (a deleted
//   record: each field, with ATUAL "EXCLUSÃO"); lookup descriptions ("LK"
//   fields) and calculated fields are never logged, and a password field's
//   values are logged as "***".
// - Rows of a post or delete become pending only once the write succeeded
//   (stage(), then confirm()); a refused post leaves nothing behind, and the
//   next attempt stages its rows afresh.
// - Pending rows reach LOG_DADOS only through write(), on the connection
//   given to it, inside that connection's transaction: the window writes
//   them just before its commit, so they commit or roll back with the
//   record. Nothing is written on a connection of its own.
// - write() writes each pending row once; after a rollback to a savepoint
//   taken before it, rolledBack() makes them pending again. clear() forgets
//   them (after the commit, or when the operation is cancelled).
//
// Why rows wait in memory: on SQLite the log is a file every session's
// statement log writes; writing it at each post would hold its write lock
// for the whole operation and stall every other writer of the log.
#pragma once

#include "common/db/ServerAddress.h"

#include <QDateTime>
#include <QHash>

#include <array>
#include <QList>
#include <QString>
#include <QVariant>

class Connection;
class Dataset;

class ChangeLog
{
public:
    struct Row
    {
        QVariant data;
        QString usuario;
        QString bancoDeDados;
        QString formulario;
        QString tabela;
        QString campo;
        QString chave;
        QString anterior;
        QString atual;
    };

    static const QString kDeleted;
    static const QString kMasked;

    // The rows a post ("" operation) or delete ("D") of the dataset's
    // current record makes; `time` is the server's time read once.
    static QList<Row> rowsFor(const Dataset &dataset, const QString &operation, const QVariant &time,
                              const QString &login, const QString &formCode, const QString &table,
                              const QString &key);

    // The rows of the dataset's pending post or delete; replaces any rows
    // staged before for it.
    void stage(const Dataset &dataset, QList<Row> rows) { mStaged.insert(&dataset, std::move(rows)); }
    // The dataset's write succeeded: its staged rows are pending.
    void confirm(const Dataset &dataset);
    void drop(const Dataset &dataset) { mStaged.remove(&dataset); }
    // Rows made without a dataset (a window that changes rows directly).
    void append(QList<Row> rows);

    // Rows waiting for write() and rows written but not yet committed, in
    // the order they were confirmed.
    QList<Row> rows() const;
    int unwrittenCount() const { return static_cast<int>(mCount - mWritten); }

    void write(Connection &connection);
    void rolledBack() { mWritten = 0; }
    void clear();

private:
    static constexpr std::array<int, 3> kChunkSizes{32, 8, 1};
    // The insert of `kChunkSizes[chunk]` rows on `connection`'s backend.
    const QString &insertText(Connection &connection, std::size_t chunk);

    QHash<const Dataset *, QList<Row>> mStaged;
    // The confirmed rows, one list per post or delete as staged: a save of
    // thousands of records keeps each record's list, rather than moving
    // every row once more into one long list.
    QList<QList<Row>> mRecords;
    qsizetype mCount = 0;
    qsizetype mWritten = 0;
    // Each chunk's insert, made once: a window saves many times on one
    // connection, and the text of a 32-row insert costs more to build than
    // the server takes to run it.
    std::array<QString, kChunkSizes.size()> mTexts;
    QString mTextsTable;
    Backend mTextsBackend = Backend::Sqlite;
};

// A save gathers a row per changed field of every record it posted: the
// list grows by moving its memory, not by moving each row's members.
Q_DECLARE_TYPEINFO(ChangeLog::Row, Q_RELOCATABLE_TYPE);
