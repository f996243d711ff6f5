// The tie of a detail dataset to its master: which master field the detail
// follows, the master value the detail's rows were read for, and, on the
// master's side, the details that follow it.
//
// Promises:
// - A detail shows the rows whose detail field equals the master field in
//   the master's current row (the row being inserted or edited included).
// - A master with no row, inactive, or with a NULL value gives an empty
//   link: the detail is empty and the server is not asked.
// - Either side may go first: a destroyed master leaves its details without
//   one, a destroyed detail leaves its master's list.
#pragma once

#include "common/db/SqlParams.h"

#include <QList>
#include <QString>
#include <QVariant>

class Dataset;

class MasterLink
{
public:
    MasterLink() = default;
    ~MasterLink();
    MasterLink(const MasterLink &) = delete;
    MasterLink &operator=(const MasterLink &) = delete;

    // Ties `detail` (whose link this is) to `master`; nullptr unties it.
    // Both field names must be plain identifiers.
    void set(Dataset &detail, Dataset *master, const QString &masterField, const QString &detailField);

    Dataset *master() const { return mMaster; }
    bool hasMaster() const { return mMaster != nullptr; }
    const QString &masterField() const { return mMasterField; }
    const QString &detailField() const { return mDetailField; }

    // The master field's value in the master's current row, NULL for none.
    QVariant masterValue() const;
    // The value the rows were read for.
    const QVariant &applied() const { return mApplied; }
    void apply(const QVariant &value) { mApplied = value; }
    // A master whose value is NULL: no detail row can match.
    bool isEmpty() const { return mMaster && mApplied.isNull(); }
    // "DETAIL = :LINK" with its value, empty without a master.
    QString condition(SqlParams &params) const;

    // The datasets that follow the one this link belongs to.
    const QList<Dataset *> &details() const { return mDetails; }

private:
    Dataset *mMaster = nullptr;
    Dataset *mDetail = nullptr;
    QString mMasterField;
    QString mDetailField;
    QVariant mApplied;
    QList<Dataset *> mDetails;
};
