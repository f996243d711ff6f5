/*
 * Enforces the dictionary write rules on designer datasets. attach() must run for a dataset before
 * it posts or deletes: it records the dataset with its DesignerTable row and hooks its events, so
 * each write runs its check, then inside a transaction the inside step, numbering, stamping and an
 * audit row, and after the post re-posts the owning object row and commits. Shared state ties the
 * hooks together: mOwning holds the dataset whose write opened the transaction, mNumbered rows
 * given a generated order, mCreating objects inserted in the current transaction, and mChanged
 * objects marked changed.
 */
#include "designer/DesignerWrites.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/dataset/Lookup.h"
#include "common/db/Connection.h"
#include "common/log/DictionaryAudit.h"
#include "designer/DesignerTables.h"
#include "designer/ObjectNumber.h"

DesignerWrites::DesignerWrites(Connection &dictionary, QString login) : mDictionary(dictionary), mLogin(std::move(login))
{
}

DesignerWrites::~DesignerWrites()
{
    // A write whose failure left its transaction open ends with the designer.
    if (!mOwning.isEmpty()) {
        // Only UserError is swallowed, so a failed rollback of that kind does not escape the
        // destructor.
        try {
            mDictionary.rollback();
        } catch (const UserError &) {
        }
    }
}

namespace {

// Maps a column's type letter; any letter other than N, M or D gives a string field.
FieldKind kindOf(QChar letter)
{
    switch (letter.unicode()) {
    case 'N': return FieldKind::Number;
    case 'M': return FieldKind::Memo;
    case 'D': return FieldKind::DateTime;
    default: return FieldKind::String;
    }
}

} // namespace

std::unique_ptr<Dataset> DesignerWrites::dataset(Connection &connection, const QString &table, const QString &columns,
                                                 const QStringList &key, const QHash<QString, QVariant> &defaults)
{
    auto ds = std::make_unique<Dataset>(connection, table, table);
    // Columns are space-separated NAME:type pairs, the type a letter then a size:
    // "LOGIN_CRIACAO:S30" becomes a 30-long string, "DATA_CRIACAO:D" a date-time of size 0 since
    // toInt of empty text is 0.
    for (const QString &column : columns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = column.section(QLatin1Char(':'), 0, 0);
        const QString type = column.section(QLatin1Char(':'), 1);
        FieldDefinition def{name, kindOf(type.at(0)), type.mid(1).toInt()};
        // A column missing from defaults gets an invalid QVariant as its default.
        def.defaultValue = defaults.value(name);
        ds->addField(def);
    }
    ds->setKeyFields(key);
    return ds;
}

QString DesignerWrites::auditColumns()
{
    // The leading space keeps these columns apart when appended to another column list; empty
    // parts are skipped when the list is split.
    return QStringLiteral(
        " CUSTOMIZADO:S1 DATA_CRIACAO:D LOGIN_CRIACAO:S30 ULTIMA_ALTERACAO:D LOGIN_ALTERACAO:S30 INFO_TECNICA:M AJUDA:M");
}

void DesignerWrites::describeCode(Dataset &ds, const QString &codeField, const QString &codeTable,
                                  const QString &codeColumn, const QString &label)
{
    // Adds a calculated field named LK_ plus the code field, 60 long, whose Lookup reads DESCRICAO
    // from codeTable by codeColumn, keyed by the code field's value.
    FieldDefinition def{QStringLiteral("LK_") + codeField, FieldKind::Calculated, 60, label};
    def.lookup = std::make_shared<Lookup>(ds.connection(), codeTable, codeColumn, QStringLiteral("DESCRICAO"));
    def.lookupKeyField = codeField;
    ds.addField(def);
}

void DesignerWrites::saveObject(Dataset &t)
{
    if (!t.isActive())
        return;
    // A new object row is simply posted and its changed mark cleared.
    if (t.state() == DatasetState::Insert) {
        t.post();
        setChanged(t, false);
        return;
    }
    // An edit with modified fields marks the object changed, so it is saved below even when no
    // detail marked it.
    if (t.state() == DatasetState::Edit && t.isModified())
        setChanged(t, true);
    // Nothing marked changed, or a browsed empty dataset: any edit is dropped and nothing is
    // posted.
    if (!hasChanges(t) || (!t.isEditing() && t.isEmpty())) {
        t.cancel();
        return;
    }
    // Only details changed: the unmodified edit is dropped and the row read again, so the post
    // below writes the stored values.
    if (!t.isModified()) {
        t.cancel();
        t.refreshRecord();
    }
    // When the dataset is attached this post passes through beforePost, so the object row gets a
    // fresh stamp and audit row.
    t.edit();
    t.post();
    setChanged(t, false);
}

void DesignerWrites::attach(Dataset &ds, Dataset *object, Check check, Check inside)
{
    // Unknown tables are refused up front, with the same message attachedOf uses later.
    const DesignerTable *table = DesignerTable::find(ds.table());
    if (!table)
        throw UserError(QStringLiteral("%1: Tabela Sem Regras de Gravação...").arg(ds.name()));
    // The entry is keyed by the dataset's address, which attachedOf matches on every later event.
    mAttached.append({&ds, object, table, std::move(check), std::move(inside)});
    DatasetEvents &events = ds.events();
    // The transaction a write begins ends with it: committed after the
    // write, rolled back when anything before or in it fails.
    auto begin = [this](std::function<void(Dataset &)> steps) {
        // Any exception in the steps clears a generated order and rolls back a transaction this
        // write opened, then propagates so the post or delete stops.
        return [this, steps](Dataset &d) {
            beginOwned(d);
            try {
                steps(d);
            } catch (...) {
                forgetNumber(d);
                endOwned(d, false);
                throw;
            }
        };
    };
    // The caller's inside hook runs first, then numbering and stamping, and the audit row last, so
    // it records the number and stamp just set.
    const auto writing = begin([this](Dataset &d) {
        const Attached &a = attachedOf(d);
        if (a.inside)
            a.inside(d);
        // A new object row is remembered so written() does not mark it changed.
        if (a.table->isObject() && d.state() == DatasetState::Insert)
            mCreating.append(&d);
        numberNewRow(a);
        stamp(d, *a.table);
        logRow(a, false);
    });
    events.beforePost = [this, writing](Dataset &d) {
        // The check runs before the transaction opens, so a rejected row costs no begin or
        // rollback.
        if (const Attached &a = attachedOf(d); a.check)
            a.check(d);
        writing(d);
    };
    // After a failed post or delete the number is forgotten and an owned transaction is rolled
    // back.
    auto failed = [this](Dataset &d) {
        forgetNumber(d);
        endOwned(d, false);
    };
    events.afterPost = [this](Dataset &d) { written(d); };
    events.postFailed = failed;
    // Deletes only log the row; they are neither numbered nor stamped.
    events.beforeDelete = begin([this](Dataset &d) { logRow(attachedOf(d), true); });
    events.afterDelete = [this](Dataset &d) { written(d); };
    events.deleteFailed = failed;
}

// Linear search by address; a dataset never attached throws UserError.
const DesignerWrites::Attached &DesignerWrites::attachedOf(const Dataset &ds) const
{
    for (const Attached &a : mAttached) {
        if (a.dataset == &ds)
            return a;
    }
    throw UserError(QStringLiteral("%1: Tabela Sem Regras de Gravação...").arg(ds.name()));
}

// The write's own transaction is rolled back whole at its first failure, so
// its statements need no savepoints of their own.
void DesignerWrites::beginOwned(Dataset &ds)
{
    // An open transaction, a caller's or another write's, is joined without owning it, so only the
    // write that began it commits or rolls it back.
    if (mDictionary.inTransaction())
        return;
    mDictionary.beginWhole();
    mOwning.append(&ds);
    // mCreating belongs to the new transaction, so entries left from an earlier one are dropped.
    mCreating.clear();
}

void DesignerWrites::endOwned(Dataset &ds, bool ok)
{
    // A dataset that did not open the transaction ends nothing; the outer owner decides.
    if (!mOwning.removeOne(&ds))
        return;
    mCreating.clear();
    if (ok) {
        mDictionary.commit();
        return;
    }
    try {
        mDictionary.rollback();
    } catch (const UserError &) {
        // The failure that brought us here is the one the user reads.
    }
}

// After the row is written, still inside its transaction: the object row
// follows its detail, and only then is the whole committed.
void DesignerWrites::written(Dataset &d)
{
    const Attached &a = attachedOf(d);
    // The number is now stored, so a later failure must not clear it.
    mNumbered.removeOne(&d);
    Dataset *object = a.object;
    // Only details flagged RepostsObject re-post, and only when the object dataset is active and
    // either being edited or holding a row.
    if (object && a.table->has(DesignerTable::RepostsObject) && object->isActive()
        && (object->isEditing() || !object->isEmpty())) {
        const bool wasBrowsing = !object->isEditing();
        try {
            // Read again first: another developer's re-post of the same
            // object since it was read is no conflict with a stamp.
            if (wasBrowsing)
                object->refreshRecord();
            object->edit();
            object->post();
        } catch (...) {
            // Read before endOwned, which removes the dataset from mOwning.
            const bool owned = mOwning.contains(&d);
            endOwned(d, false);
            if (owned) {
                // The rollback took the detail's write too: both show what
                // is stored again.
                if (wasBrowsing && object->isEditing())
                    object->cancel();
                d.refresh();
            }
            throw;
        }
    }
    // An object created by this very write (a form stored with its first
    // view) is new, not changed since its save.
    if (object && !mCreating.removeOne(object))
        mChanged.insert(object, true);
    // Commits only when this dataset opened the transaction; inside a caller's transaction the
    // commit is left to the caller.
    endOwned(d, true);
}

void DesignerWrites::numberNewRow(const Attached &a)
{
    Dataset &ds = *a.dataset;
    // Only inserts into tables with a generated order, and only when that column is still empty.
    if (a.table->order.isEmpty() || ds.state() != DatasetState::Insert)
        return;
    Field *order = ds.findField(a.table->order);
    if (!order || !order->isNull())
        return;
    // Rows at 10, 20 and 30 give 40; no rows in scope give COALESCE(NULL, 0) + 10 = 10.
    QString sql = QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 10 FROM %2").arg(a.table->order, ds.table());
    SqlParams params;
    QStringList terms;
    // Each scope column becomes a bound parameter P0, P1, ... taken from the new row: for
    // CAMPOS_VISOES, WHERE FORMULARIO = :P0 AND ORDEM_VISAO = :P1.
    for (int i = 0; i < a.table->orderScope.size(); ++i) {
        const QString &column = a.table->orderScope.at(i);
        const QString name = QStringLiteral("P%1").arg(i);
        terms << QStringLiteral("%1 = :%2").arg(column, name);
        params.set(name, ds.fieldByName(column).value());
    }
    if (!terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    order->setValue(mDictionary.selectValue(sql, params));
    // Recorded so forgetNumber can clear it if this write fails.
    mNumbered.append(&ds);
}

// A number read for a write that then failed is read again by the next
// attempt: another session may have taken it in the meantime.
void DesignerWrites::forgetNumber(Dataset &ds)
{
    // Clears only a number this class generated, on a row still being inserted; a typed number
    // stays.
    if (!mNumbered.removeOne(&ds) || ds.state() != DatasetState::Insert)
        return;
    try {
        // An empty field lets numberNewRow read a fresh MAX on the next post.
        ds.fieldByName(attachedOf(ds).table->order).clear();
    } catch (const UserError &) {
    }
}

QVariant DesignerWrites::serverNow() const
{
    // The time comes from the database through the dialect's expression, so stamps follow the
    // server's clock, not the workstation's.
    return mDictionary.selectValue(QStringLiteral("SELECT ") + mDictionary.dialect().currentTimestamp());
}

void DesignerWrites::stamp(Dataset &ds, const DesignerTable &table)
{
    if (!table.has(DesignerTable::Stamped))
        return;
    // Inserts set the creation pair, edits the last-change pair; the login is cut to 30 characters
    // to fit the S30 columns.
    const bool inserting = ds.state() == DatasetState::Insert;
    Field &when = ds.fieldByName(inserting ? QStringLiteral("DATA_CRIACAO") : QStringLiteral("ULTIMA_ALTERACAO"));
    when.setValue(serverNow());
    ds.fieldByName(inserting ? QStringLiteral("LOGIN_CRIACAO") : QStringLiteral("LOGIN_ALTERACAO")).setValue(mLogin.left(30));
    // NUMID is drawn only while empty, from the time just stamped, and is kept on later edits.
    if (table.has(DesignerTable::Numbered) && ds.fieldByName(QStringLiteral("NUMID")).isNull())
        ds.fieldByName(QStringLiteral("NUMID")).setValue(ObjectNumber::next(mDictionary, ds.table(), when.asDateTime()));
}

QString DesignerWrites::keyText(const DesignerTable &table, const std::function<QString(const QString &)> &value,
                                bool deleting)
{
    // Values in the table's key order joined by dots: values A and 10 for FORMULARIO.ORDEM give
    // "A.10"; a table without key columns gives empty text.
    QStringList parts;
    for (const QString &c : deleting ? table.deleteKey : table.key)
        parts << value(c);
    return parts.join(QLatin1Char('.'));
}

void DesignerWrites::logRow(const Attached &a, bool deleting)
{
    if (a.table->has(DesignerTable::Unlogged))
        return;
    Dataset &ds = *a.dataset;
    DictionaryChange change;
    change.table = ds.table();
    // Deletes are fixed by the caller's flag; otherwise an inserting dataset logs Insert and any
    // other state logs Edit.
    change.operation = deleting ? DictionaryChange::Operation::Delete
                                : ds.state() == DatasetState::Insert ? DictionaryChange::Operation::Insert
                                                                      : DictionaryChange::Operation::Edit;
    for (const auto &f : ds.fields()) {
        if (f->isCalculated())
            continue;
        // Each field records old and new values; on delete both hold the current value.
        change.fields.append({f->name(), deleting ? f->value() : f->oldValue(), f->value()});
    }
    change.objectKey = keyText(
        *a.table,
        [&ds](const QString &c) {
            const Field *f = ds.findField(c);
            // A key column missing from the dataset adds an empty part rather than failing.
            return f ? f->editText() : QString();
        },
        deleting);
    // Outside an owned transaction the audit is logged plainly, with no restart callback.
    if (!mOwning.contains(&ds)) {
        DictionaryAudit::LogDictionaryChanges(mDictionary, mLogin, change);
        return;
    }
    // The write's own transaction holds only what it read so far: an audit
    // that fails starts it again instead of costing a savepoint every time.
    DictionaryAudit::LogDictionaryChanges(mDictionary, mLogin, change, [this] {
        mDictionary.rollback();
        mDictionary.beginWhole();
    });
}

void DesignerWrites::deleteLogged(const Dataset &shape, const QString &where, const SqlParams &params)
{
    // Only the shape's table, fields and key fields are used; its current rows are not touched.
    const DesignerTable *table = DesignerTable::find(shape.table());
    if (!table)
        throw UserError(QStringLiteral("%1: Tabela Sem Regras de Gravação...").arg(shape.name()));
    QStringList columns;
    QStringList keyColumns;
    for (const Field *k : shape.keyFields())
        keyColumns << k->name();
    QList<Field *> dataFields;
    for (const auto &f : shape.fields()) {
        if (!f->isCalculated()) {
            columns << f->name();
            dataFields << f.get();
        }
    }
    // Reads the rows the where clause will delete, ordered by key columns, so each gets an audit
    // row before the DELETE removes it; params serve both statements.
    const RowSet rows = mDictionary.select(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                               .arg(columns.join(QStringLiteral(", ")), shape.table(), where)
                                           + mDictionary.dialect().orderBy(keyColumns, false),
                                       params);
    if (!table->has(DesignerTable::Unlogged)) {
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            DictionaryChange change;
            change.table = shape.table();
            change.operation = DictionaryChange::Operation::Delete;
            QHash<QString, QString> texts;
            for (int c = 0; c < dataFields.size(); ++c) {
                // Select column c matches dataFields[c], since both lists are filled in the same
                // loop.
                const QVariant value = dataFields.at(c)->normalized(rows.value(r, c));
                change.fields.append({columns.at(c), value, value});
                texts.insert(columns.at(c), dataFields.at(c)->textOf(value, false));
            }
            // Key text is built from each field's display text, using the delete-key columns.
            change.objectKey = keyText(*table, [&texts](const QString &c) { return texts.value(c); }, true);
            DictionaryAudit::LogDictionaryChanges(mDictionary, mLogin, change);
        }
    }
    // The DELETE runs even for unlogged tables, with the same where clause and parameters; no
    // transaction is begun here.
    mDictionary.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(shape.table(), where), params);
}
