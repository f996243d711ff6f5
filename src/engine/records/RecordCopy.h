// Copies a whole record (the master's fields and every detail's rows) from
// the record fixed as the source into the record being inserted, so that a
// record much like another is typed once.
//
// Promises:
// - It works only inside the window's insert operation, so everything it
//   posts belongs to that operation: a cancel undoes the copy whole.
// - It never copies the key, a column of a unique index of the master's
//   table, or a field the record's own life fills (identity, read-only,
//   calculated, or stamped by the events: the CRM hand-over, the user, time
//   and company, the record's origin), so the new record never points back
//   at its source.
// - Each detail ends with the source's rows only. A row that cannot be
//   stored is dropped and named among the errors; the copy goes on.
#pragma once

#include <QString>
#include <QStringList>

class RecordOperations;

class RecordCopy
{
public:
    static const QString kSelectSource;
    static const QString kNoSource;
    static const QString kInsertFirst;
    static const QString kSourceGone;
    static const QString kDone;

    struct Messages
    {
        QStringList warnings;
        QStringList errors;
    };

    explicit RecordCopy(RecordOperations &records) : mRecords(records) {}

    // The master's key, to become the source; throws kSelectSource.
    QString sourceKey() const;
    // Refuses (kNoSource, kInsertFirst) before anything changes.
    void checkCanCopy(const QString &sourceKey) const;
    // The copy; what went wrong on the way is in the messages, the last
    // warning being kDone when it finished.
    Messages copy(const QString &sourceKey);

private:
    RecordOperations &mRecords;
};
