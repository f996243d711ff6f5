#include "common/dataset/DatasetWriter.h"

#include "common/db/SqlInsert.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"

#include <optional>
#include <utility>

#include <QScopeGuard>

#include <QVarLengthArray>

namespace {

const QString &notFound()
{
    static const QString text = QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário...");
    return text;
}

} // namespace

const QString DatasetWriter::kChangedByAnother =
    QStringLiteral("O Registro Foi Alterado por Outro Usuário Após Ser Lido. Cancele e Altere Novamente...");

DatasetWriter::DatasetWriter(Connection &connection, const QString &table, const FieldSet &fields)
    : mConnection(connection), mTable(table), mFields(fields)
{
}

qint64 DatasetWriter::guardedWrite(const QString &sql, const SqlParams &params, QVariantList *returned,
                                   const QStringList &returning, const QString &replaySql, bool mustTouchRow)
{
    ++mStatements;
    // While the journal is on, the caller rolls back everything since it
    // began when a write fails and makes the journaled writes again: a
    // guard of each write would only cost a round trip or two.
    if (mJournaling && returning.isEmpty())
        return mConnection.execute(sql, params);
    if (mJournaling) {
        const RowSet rows = mConnection.insertReturning(mTable, sql, params, returning);
        if (!rows.isEmpty())
            *returned = rows.rows().first();
        return rows.rowCount();
    }
    qint64 changed = 0;
    QVariantList row = mConnection.writeShared(mTable, sql, params, returning, &changed,
                                               replaySql.isNull() ? sql : replaySql, mustTouchRow);
    if (returned)
        *returned = std::move(row);
    return changed;
}

const QString &DatasetWriter::insertText(const QByteArray &named)
{
    // A form window posts row after row with the same columns filled.
    auto it = mInsertTexts.constFind(named);
    if (it != mInsertTexts.constEnd())
        return *it;
    QStringList columns;
    for (qsizetype i = 0; i < named.size(); ++i) {
        if (named.at(i))
            columns << mFields.at(mFields.dataFields().at(i)).name();
    }
    return *mInsertTexts.insert(named, SqlInsert::named(mTable, columns));
}

const DatasetWriter::InsertForm &DatasetWriter::insertForm(QByteArrayView named)
{
    if (named == mLastNamed && !mLastForm.sql.isEmpty())
        return mLastForm;
    const QList<int> &dataFields = mFields.dataFields();
    InsertForm form;
    form.sql = insertText(named.toByteArray());
    QByteArray keyed = named.toByteArray();
    for (qsizetype i = 0; i < named.size(); ++i) {
        const Field &f = mFields.at(dataFields.at(i));
        if (named.at(i)) {
            const QString name = SqlParams::normalizedName(f.name());
            if (!form.paramNames.contains(name))
                form.paramNames << name;
            continue;
        }
        if (f.kind() == FieldKind::Identity) {
            form.generated << f.index();
            form.returning << f.name();
            keyed[i] = 1;
        }
    }
    if (form.paramNames.size() != std::count(named.begin(), named.end(), char(1)))
        form.paramNames.clear();
    // Made again, the insert names the keys the table gave the first time.
    form.keyedSql = form.generated.isEmpty() ? form.sql : insertText(keyed);
    mLastNamed = named.toByteArray();
    mLastForm = std::move(form);
    return mLastForm;
}

void DatasetWriter::insert(DatasetRow &record)
{
    const QList<int> &dataFields = mFields.dataFields();
    // Columns left NULL are not named, so the table's defaults apply; an
    // identity left NULL is read back from the table.
    QVarLengthArray<char, 64> named(dataFields.size());
    for (qsizetype i = 0; i < dataFields.size(); ++i)
        named[i] = record.values.at(mFields.slot(dataFields.at(i))).isNull() ? 0 : 1;
    // A copy (shared, not deep): nothing the write runs may replace it.
    const InsertForm form = insertForm(QByteArrayView(named.constData(), named.size()));
    SqlParams params;
    params.reserve(form.paramNames.isEmpty() ? dataFields.size() : form.paramNames.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < dataFields.size(); ++i) {
        if (!named.at(i))
            continue;
        const int index = dataFields.at(i);
        const QVariant &v = record.values.at(mFields.slot(index));
        if (form.paramNames.isEmpty())
            params.set(mFields.at(index).name(), v);
        else
            params.addNormal(form.paramNames.at(next++), v);
    }
    if (gathering() && reserveIdentities(form, record, params)) {
        mUndone.append({form.keyedSql, params, false, {}});
        mOwnRows.push_back(mFields.keyOf(record));
        return;
    }
    QVariantList returned;
    guardedWrite(form.sql, params, &returned, form.returning, form.keyedSql, false);
    for (qsizetype i = 0; i < form.generated.size() && i < returned.size(); ++i) {
        const Field &f = mFields.at(form.generated.at(i));
        record.values[mFields.slot(f)] = f.normalized(returned.at(i));
        if (mJournaling)
            params.set(f.name(), record.values.at(mFields.slot(f)));
    }
    journal(form.keyedSql, params, false);
    if (mGather)
        mOwnRows.push_back(mFields.keyOf(record));
}

bool DatasetWriter::reserveIdentities(const InsertForm &form, DatasetRow &record, SqlParams &params)
{
    QVariantList reserved;
    for (const int index : form.generated) {
        const QVariant number = mConnection.reserveIdentity(mTable, mFields.at(index).name());
        if (number.isNull())
            return false;
        reserved << number;
    }
    for (qsizetype i = 0; i < form.generated.size(); ++i) {
        const Field &f = mFields.at(form.generated.at(i));
        record.values[mFields.slot(f)] = f.normalized(reserved.at(i));
        params.set(f.name(), record.values.at(mFields.slot(f)));
    }
    return true;
}

bool DatasetWriter::gathering() const
{
    return mGather && !mJournaling && mConnection.awaitsFirstWrite();
}

bool DatasetWriter::isOwnRow(const DatasetRow &old) const
{
    if (mOwnRows.isEmpty())
        return false;
    const KeyValues key = mFields.keyOf(old);
    for (const KeyValues &own : mOwnRows) {
        if (FieldSet::sameKey(own, key))
            return true;
    }
    return false;
}

QString DatasetWriter::keyedWhere(const DatasetRow &old, SqlParams &params) const
{
    QStringList terms;
    const QStringList &columns = mFields.keyColumns();
    const KeyValues key = mFields.keyOf(old);
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = columns.size() == 1 ? QStringLiteral("OLD_KEY") : QStringLiteral("OLD_KEY%1").arg(i + 1);
        terms << columns.at(i) + QStringLiteral(" = :") + name;
        params.set(name, key.at(i));
    }
    return terms.join(QStringLiteral(" AND "));
}

std::shared_ptr<const DatasetWriter::RowCheck> DatasetWriter::rowCheck(const DatasetRow &old, const QList<int> &fields,
                                                                       const DatasetRow *record) const
{
    auto check = std::make_shared<RowCheck>();
    QStringList columns;
    for (const int index : fields) {
        const int slot = mFields.slot(index);
        columns << mFields.at(index).name();
        check->fields << index;
        check->read << old.values.at(slot);
        if (record)
            check->written << record->values.at(slot);
    }
    // A row of nothing but its key is checked for being there.
    if (columns.isEmpty())
        columns = mFields.keyColumns();
    check->sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3%4")
                     .arg(columns.join(QStringLiteral(", ")), mTable, keyedWhere(old, check->params),
                          mConnection.dialect().lockingRead());
    return check;
}

void DatasetWriter::checkStored(const RowCheck &check)
{
    ++mStatements;
    std::unique_ptr<Cursor> cursor = mConnection.query(check.sql, check.params);
    if (!cursor->next())
        throw UserError(notFound());
    for (qsizetype i = 0; i < check.fields.size(); ++i) {
        const Field &f = mFields.at(check.fields.at(i));
        QVariant stored = cursor->value(int(i));
        try {
            stored = f.normalized(stored);
        } catch (const UserError &) {
            // Kept as the server gave it, as the dataset shows such a value.
        }
        if (Field::sameValue(stored, check.read.at(i)))
            continue;
        if (!check.written.isEmpty() && Field::sameValue(stored, check.written.at(i)))
            continue;
        throw UserError(kChangedByAnother);
    }
}

void DatasetWriter::keyedWrite(const QString &sql, const SqlParams &params, const DatasetRow &old,
                               const std::function<std::shared_ptr<const RowCheck>()> &makeCheck)
{
    // Nobody else can have changed a row that only this operation's
    // transaction holds, or that is not written yet.
    const bool own = isOwnRow(old);
    std::shared_ptr<const RowCheck> check = own ? nullptr : makeCheck();
    if (gathering()) {
        mUndone.append({sql, params, true, std::move(check)});
        return;
    }
    if (check) {
        checkedWrite(sql, params, std::move(check));
        return;
    }
    if (guardedWrite(sql, params, nullptr, {}, sql, true) == 0)
        throw UserError(notFound());
    journal(sql, params, true);
}

void DatasetWriter::checkedWrite(const QString &sql, const SqlParams &params, std::shared_ptr<const RowCheck> check)
{
    // The row read for the check must be the row written: both run under
    // one lock, in a transaction of their own when none is open (or none
    // has written yet), which a refusal undoes whole.
    std::optional<Savepoint> scope;
    if (!mConnection.inTransaction() || mConnection.awaitsFirstWrite())
        scope.emplace(mConnection, true);
    checkStored(*check);
    if (guardedWrite(sql, params, nullptr, {}, sql, true) == 0)
        throw UserError(notFound());
    if (scope)
        scope->commit();
    journal(sql, params, true, std::move(check));
}

void DatasetWriter::update(const DatasetRow &record, const DatasetRow &old)
{
    QStringList sets;
    SqlParams params;
    QList<int> written;
    for (const int index : mFields.dataFields()) {
        const int i = mFields.slot(index);
        if (Field::sameValue(record.values.at(i), old.values.at(i)))
            continue;
        const QString &name = mFields.at(index).name();
        sets << name + QStringLiteral(" = :") + name;
        params.set(name, record.values.at(i));
        written << index;
    }
    if (sets.isEmpty())
        return;
    const QString where = keyedWhere(old, params);
    keyedWrite(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(mTable, sets.join(QStringLiteral(", ")), where),
               params, old, [&] { return rowCheck(old, written, &record); });
    // A row of its own re-keyed stays its own.
    const KeyValues key = mFields.keyOf(record);
    if (!FieldSet::sameKey(key, mFields.keyOf(old)) && isOwnRow(old))
        mOwnRows.push_back(key);
}

void DatasetWriter::remove(const DatasetRow &old)
{
    SqlParams params;
    const QString where = keyedWhere(old, params);
    // Whoever changed any column since it was read did work that a delete
    // would throw away unseen.
    QList<int> columns;
    const QList<Field *> keys = mFields.keyFields();
    for (const int index : mFields.dataFields()) {
        if (!keys.contains(&mFields.at(index)))
            columns << index;
    }
    keyedWrite(QStringLiteral("DELETE FROM %1 WHERE %2").arg(mTable, where), params, old,
               [&] { return rowCheck(old, columns, nullptr); });
}

void DatasetWriter::journal(const QString &sql, const SqlParams &params, bool mustTouchRow,
                            std::shared_ptr<const RowCheck> check)
{
    if (mJournaling)
        mJournal.append({sql, params, mustTouchRow, std::move(check)});
}

void DatasetWriter::startJournal()
{
    mJournaling = true;
    mJournal.clear();
}

void DatasetWriter::stopJournal()
{
    mJournaling = false;
    mJournal.clear();
}

void DatasetWriter::journalRolledBack()
{
    restoreJournaled();
    // Until the next save, writes are gathered again where they were.
    mJournaling = false;
}

void DatasetWriter::restoreJournaled()
{
    // The undone writes came first, those not made yet after them.
    mJournal.append(mUndone);
    mUndone = std::move(mJournal);
    mJournal.clear();
}

void DatasetWriter::gatherWrites(bool on)
{
    mGather = on;
    if (!on)
        mOwnRows.clear();
}

void DatasetWriter::makeGathered()
{
    // A save makes them itself, in its own journal.
    if (mJournaling || mUndone.isEmpty())
        return;
    // Journaled, so that an undo of the transaction's first write gathers
    // them again.
    const bool journaling = std::exchange(mJournaling, true);
    const auto restore = qScopeGuard([this, journaling] { mJournaling = journaling; });
    repostUndone();
}

void DatasetWriter::repostUndone()
{
    while (!mUndone.isEmpty()) {
        const Write w = mUndone.first();
        // Someone may have changed the row since the write was first made.
        if (w.check)
            checkStored(*w.check);
        if (guardedWrite(w.sql, w.params) == 0 && w.mustTouchRow)
            throw UserError(notFound());
        mUndone.removeFirst();
        journal(w.sql, w.params, w.mustTouchRow, w.check);
    }
}
