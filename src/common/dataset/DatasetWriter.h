// Writes a dataset's records to its table, and keeps the journal of writes
// that a caller's rollback to a savepoint undid.
//
// Promises:
// - Writes go straight to the table on the dataset's connection, inside
//   whatever transaction it has open: INSERT of the non-NULL columns with
//   identity columns read back by RETURNING, UPDATE of the changed columns
//   and DELETE, both keyed on the old value of every key column.
// - Each write is a guarded statement of the connection: a failure undoes
//   that write alone and the transaction stays usable. While the journal
//   is on the writes are not guarded: its owner rolls back to its own
//   savepoint on any failure, which undoes them together.
// - An UPDATE or DELETE that finds no row (deleted or re-keyed by someone
//   else) fails with a message.
// - While the journal is on, every write is kept (an insert with the key the
//   table gave it), so that writes a rollback undid can be made again in
//   the same order and with the same keys.
#pragma once

#include "common/dataset/FieldSet.h"
#include "common/db/SqlParams.h"

#include <QHash>

class Connection;

class DatasetWriter
{
public:
    DatasetWriter(Connection &connection, const QString &table, const FieldSet &fields);
    DatasetWriter(const DatasetWriter &) = delete;
    DatasetWriter &operator=(const DatasetWriter &) = delete;

    // Fills the identity columns `record` left NULL with what the table gave.
    void insert(DatasetRow &record);
    // Nothing is sent when no value changed.
    void update(const DatasetRow &record, const DatasetRow &old);
    void remove(const DatasetRow &old);

    void startJournal();
    void stopJournal();
    void journalRolledBack();
    bool hasUndoneWrites() const { return !mUndone.isEmpty(); }
    void repostUndone();
    void forgetUndone()
    {
        mUndone.clear();
        mJournal.clear();
    }

    qint64 statementCount() const { return mStatements; }

private:
    struct Write
    {
        QString sql;
        SqlParams params;
        bool mustTouchRow = false;
    };
    qint64 guardedWrite(const QString &sql, const SqlParams &params, QVariantList *returned = nullptr,
                        const QStringList &returning = {}, const QString &replaySql = {}, bool mustTouchRow = false);
    void runKeyedWrite(const QString &sql, const SqlParams &params);
    QString keyedWhere(const DatasetRow &old, SqlParams &params) const;
    void journal(const QString &sql, const SqlParams &params, bool mustTouchRow);
    // The INSERT naming the data fields flagged in `named`, made once.
    const QString &insertText(const QByteArray &named);
    // What an insert of the data fields flagged in `named` sends, made once
    // per set of fields: a form window posts row after row with the same
    // fields filled.
    struct InsertForm
    {
        QString sql;
        // sql naming the generated keys too, as the insert is made again.
        QString keyedSql;
        // The identity fields left to the table, and their columns.
        QList<int> generated;
        QStringList returning;
        // Parameter names of the named fields, in data-field order; empty
        // when two fields share one (set() then keeps the last).
        QStringList paramNames;
    };
    const InsertForm &insertForm(QByteArrayView named);

    Connection &mConnection;
    QString mTable;
    const FieldSet &mFields;
    bool mJournaling = false;
    QList<Write> mJournal;
    QList<Write> mUndone;
    QHash<QByteArray, QString> mInsertTexts;
    QByteArray mLastNamed;
    InsertForm mLastForm;
    qint64 mStatements = 0;
};
