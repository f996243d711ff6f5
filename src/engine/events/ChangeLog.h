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

#include <QList>
#include <iterator>
#include <QString>
#include <QVariant>

class Connection;
class Dataset;

class ChangeLog
{
public:
    // One row of LOG_DADOS, as rows() gives it and append() takes it.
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

    // The rows of one post or delete as they are staged: what every row of
    // the record shares, once, and each logged field's own texts. A save of
    // thousands of records logs a dozen fields each; a row of nine values
    // per field cost more to make, keep and let go than the field's texts.
    struct Record
    {
        struct Change
        {
            QString campo;
            QString anterior;
            QString atual;
        };
        QVariant data;
        QString usuario;
        QString bancoDeDados;
        QString formulario;
        QString tabela;
        QString chave;
        QList<Change> changes;
    };

    static const QString kDeleted;
    static const QString kMasked;

    // Stages the rows a post ("" operation) or delete ("D") of the
    // dataset's current record makes, in place of any staged before for
    // it, and returns them (`data` is `time`; the caller may set it once it
    // knows there are changes).
    Record &stage(const Dataset &dataset, const QString &operation, const QVariant &time, const QString &login,
                  const QString &formCode, const QString &table, const QString &key);
    // The dataset's write succeeded: its staged rows are pending.
    void confirm(const Dataset &dataset);
    void drop(const Dataset &dataset) { mStaged.remove(&dataset); }
    // Rows made without a dataset (a window that changes rows directly).
    void append(const QList<Row> &rows);

    // Rows waiting for write() and rows written but not yet committed, in
    // the order they were confirmed.
    QList<Row> rows() const;
    int unwrittenCount() const { return static_cast<int>(mCount - mWritten); }

    void write(Connection &connection);
    void rolledBack() { mWritten = 0; }
    void clear();

private:
    void keep(Record &record);
    // The insert of `kChunkSizes[chunk]` rows on `connection`'s backend.
    const QString &insertText(Connection &connection, std::size_t chunk);

    QHash<const Dataset *, Record> mStaged;
    // The confirmed records, each with the changes list it was staged in.
    QList<Record> mRecords;
    qsizetype mCount = 0;
    qsizetype mWritten = 0;
    // Each chunk's insert, made once: a window saves many times on one
    // connection, and the text of a 32-row insert costs more to build than
    // the server takes to run it.
    static constexpr int kChunkSizes[] = {32, 8, 1};
    QString mTexts[std::size(kChunkSizes)];
    QString mTextsTable;
    Backend mTextsBackend = Backend::Sqlite;
};

// A save gathers a record of changes for every record it posted: its lists
// grow by moving their memory, not by moving each member.
Q_DECLARE_TYPEINFO(ChangeLog::Row, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ChangeLog::Record::Change, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(ChangeLog::Record, Q_RELOCATABLE_TYPE);
