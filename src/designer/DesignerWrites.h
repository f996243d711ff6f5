// The write rules every designer dataset follows, for every designer: the
// table designer and the object designer attach their datasets here and
// keep no write machinery of their own. What a table is to these rules
// (numbering, audit key, stamps, re-posting its object) is DesignerTable's.
//
// Promises:
// - Each post or delete of an attached dataset, the number and stamps it
//   takes, its audit rows (LogDictionaryChanges) and the re-post of its
//   object row are one transaction: a write the server refuses leaves
//   neither audit rows nor stamps nor the object's re-post, and the record
//   stays in Insert/Edit with what was typed. Inside a transaction the
//   caller opened, they join it. Logging never stops a write: an audit the
//   server refuses leaves the write to go ahead unlogged.
// - A new row whose numbered column is empty gets MAX + 10 within its scope
//   columns, read inside the transaction of its insert; a failed attempt
//   forgets the number, so the next one reads it again. A typed number is
//   kept.
// - Stamps take the server's time and the session login; a NUMID left
//   empty is ObjectNumber's.
// - Every write of a detail marks its object as changed since the last
//   save (hasChanges), which the designers' saves read; the designers clear
//   the mark when their object row changes or is saved.
#pragma once

#include "common/db/SqlParams.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class Connection;
class Dataset;
struct DesignerTable;

class DesignerWrites
{
public:
    // Refuses a bad row before anything is written (throws UserError).
    using Check = std::function<void(Dataset &)>;

    // `login` is written into the stamps and the audit.
    DesignerWrites(Connection &dictionary, QString login);
    ~DesignerWrites();
    DesignerWrites(const DesignerWrites &) = delete;
    DesignerWrites &operator=(const DesignerWrites &) = delete;

    Connection &dictionary() const { return mDictionary; }
    const QString &login() const { return mLogin; }

    // Ties `ds` (a dataset over a table DesignerTable describes) to the
    // rules; `object` is the dataset of its object row (nullptr for an
    // object row), which its writes mark and, where the table says so,
    // re-post. `check` runs first at each post, before the transaction;
    // `inside` runs in it, before the row is numbered, stamped and logged
    // (a parent row that must be written first).
    void attach(Dataset &ds, Dataset *object = nullptr, Check check = {}, Check inside = {});

    // A designer dataset over `table` (not opened): its fields by layout
    // "NAME:KIND[SIZE] ..." (KIND N number, M memo, D date-time, anything
    // else text), its key columns and the defaults of a new row.
    static std::unique_ptr<Dataset> dataset(Connection &connection, const QString &table, const QString &columns,
                                            const QStringList &key, const QHash<QString, QVariant> &defaults = {});
    // The stamp and audit columns every object row carries, in that layout.
    static QString auditColumns();
    // A calculated "LK_" + codeField showing the DESCRICAO of the code in
    // its code table.
    static void describeCode(Dataset &ds, const QString &codeField, const QString &codeTable, const QString &codeColumn,
                             const QString &label);

    // The save of an object row (the save button, the start of a run): a
    // new row is posted; an existing one is stamped and posted only when it
    // or one of its details changed since it was last saved, and is read
    // again first when only its details did, so that another developer's
    // stamp written since is not taken for a change of this one's. An
    // unchanged save writes nothing.
    void saveObject(Dataset &object);

    bool hasChanges(const Dataset &object) const { return mChanged.value(&object, false); }
    void setChanged(const Dataset &object, bool changed) { mChanged.insert(&object, changed); }

    // The audit key text of a row of `table` whose column values `value`
    // gives.
    static QString keyText(const DesignerTable &table, const std::function<QString(const QString &)> &value,
                           bool deleting);

    // Deletes the rows of `shape`'s table that `where` (bound by `params`)
    // selects, logging each, in key order; inside the caller's transaction
    // or, without one, in none: callers wrap it as they need.
    void deleteLogged(const Dataset &shape, const QString &where, const SqlParams &params);

    QVariant serverNow() const;

private:
    struct Attached
    {
        Dataset *dataset = nullptr;
        Dataset *object = nullptr;
        const DesignerTable *table = nullptr;
        Check check;
        Check inside;
    };

    const Attached &attachedOf(const Dataset &ds) const;
    void beginOwned(Dataset &ds);
    void endOwned(Dataset &ds, bool ok);
    void numberNewRow(const Attached &a);
    void forgetNumber(Dataset &ds);
    void stamp(Dataset &ds, const DesignerTable &table);
    void logRow(const Attached &a, bool deleting);
    void written(Dataset &ds);

    Connection &mDictionary;
    QString mLogin;
    QList<Attached> mAttached;
    // The datasets whose write began the transaction they are in.
    QList<Dataset *> mOwning;
    // The datasets whose new row got its number in the write under way.
    QList<Dataset *> mNumbered;
    // The object rows inserted in the transaction under way.
    QList<Dataset *> mCreating;
    QHash<const Dataset *, bool> mChanged;
};
