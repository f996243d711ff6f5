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
// - No lost update: an UPDATE is made only when every column it writes
//   still holds, in the stored row, the value this dataset read (or already
//   the value being written), and a DELETE only when every column does;
//   otherwise nothing is written and it fails with kChangedByAnother. The
//   check is per column: two users who change different columns of one row
//   both keep their change. The stored row is read again under the write's
//   own lock (the row's on PostgreSQL, the file's on SQLite) and compared
//   as the dataset reads values, so a value read and written back always
//   compares equal (NULLs, decimals, date-times, texts).
// - While the journal is on, every write is kept (an insert with the key the
//   table gave it), so that writes a rollback undid can be made again in
//   the same order and with the same keys.
// - While writes are gathered (gatherWrites), the save's journal is off and
//   the connection's transaction awaits its first write, a write is not
//   made but kept with the undone ones, to be made by repostUndone() in
//   the order it came; the check of an update or delete is made then. An
//   insert gets its identity reserved from the table at once
//   (Connection::reserveIdentity), so that the rows after it point at the
//   number it will have; one whose identity cannot be reserved is made at
//   once, and with it (the transaction's first write) everything gathered
//   before it (makeGathered, called by the transaction's owner).
// - A row this dataset inserted in the open transaction, or gathered for
//   it, is nobody else's: its later updates and delete are not checked
//   against the stored row.
#pragma once

#include "common/dataset/FieldSet.h"
#include "common/db/SqlParams.h"

#include <QHash>

#include <functional>
#include <memory>

class Connection;

class DatasetWriter
{
public:
    static const QString kChangedByAnother;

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
    // Whether a row written may yet be missing from the table while it
    // shows: gathered, undone, or made in a save's journal that a rollback
    // may undo. Its owner keeps such rows in memory until then.
    bool keepsWrittenRows() const { return !mUndone.isEmpty() || !mJournal.isEmpty(); }
    void repostUndone();
    void forgetUndone()
    {
        mUndone.clear();
        mJournal.clear();
        mOwnRows.clear();
    }
    void gatherWrites(bool on);
    // Makes the gathered writes, in the transaction that has just taken its
    // lock, keeping them as journaled ones should it be undone.
    void makeGathered();
    // The transaction's first write was undone: what was made in it since
    // is gathered again, ahead of what is still gathered.
    void restoreJournaled();

    qint64 statementCount() const { return mStatements; }

private:
    // What a keyed write expects the stored row to hold.
    struct RowCheck
    {
        // The checked columns of the row, read by key under lock.
        QString sql;
        SqlParams params;
        QList<int> fields;
        QVariantList read;
        // An update's new values, found there when someone else made the
        // same change; empty for a delete.
        QVariantList written;
    };
    struct Write
    {
        QString sql;
        SqlParams params;
        bool mustTouchRow = false;
        std::shared_ptr<const RowCheck> check;
    };
    std::shared_ptr<const RowCheck> rowCheck(const DatasetRow &old, const QList<int> &fields,
                                             const DatasetRow *record) const;
    void checkStored(const RowCheck &check);
    void checkedWrite(const QString &sql, const SqlParams &params, std::shared_ptr<const RowCheck> check);
    // An update or delete: gathered, or made with the check `makeCheck`
    // gives unless the row is the operation's own.
    void keyedWrite(const QString &sql, const SqlParams &params, const DatasetRow &old,
                    const std::function<std::shared_ptr<const RowCheck>()> &makeCheck);
    qint64 guardedWrite(const QString &sql, const SqlParams &params, QVariantList *returned = nullptr,
                        const QStringList &returning = {}, const QString &replaySql = {}, bool mustTouchRow = false);
    QString keyedWhere(const DatasetRow &old, SqlParams &params) const;
    void journal(const QString &sql, const SqlParams &params, bool mustTouchRow,
                 std::shared_ptr<const RowCheck> check = {});
    bool gathering() const;
    bool isOwnRow(const DatasetRow &old) const;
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
    // Gives the identity fields `form` leaves to the table the numbers it
    // reserves for them; false when it cannot reserve them all.
    bool reserveIdentities(const InsertForm &form, DatasetRow &record, SqlParams &params);

    Connection &mConnection;
    QString mTable;
    const FieldSet &mFields;
    bool mJournaling = false;
    bool mGather = false;
    // Keys of the rows inserted, or gathered, by the open operation.
    QList<KeyValues> mOwnRows;
    QList<Write> mJournal;
    QList<Write> mUndone;
    QHash<QByteArray, QString> mInsertTexts;
    QByteArray mLastNamed;
    InsertForm mLastForm;
    qint64 mStatements = 0;
};
