#include "common/dataset/DatasetWriter.h"

#include "common/db/SqlInsert.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

namespace {

const QString &notFound()
{
    static const QString text = QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário...");
    return text;
}

} // namespace

DatasetWriter::DatasetWriter(Connection &connection, const QString &table, const FieldSet &fields)
    : mConnection(connection), mTable(table), mFields(fields)
{
}

qint64 DatasetWriter::guardedWrite(const QString &sql, const SqlParams &params, QVariantList *returned,
                                   const QStringList &returning)
{
    ++mStatements;
    // While the journal is on, the caller rolls back everything since it
    // began when a write fails and makes the journaled writes again: a
    // guard of each write would only cost a round trip or two.
    if (returning.isEmpty())
        return mJournaling ? mConnection.execute(sql, params) : mConnection.executeGuarded(sql, params);
    const RowSet rows = mJournaling ? mConnection.insertReturning(mTable, sql, params, returning)
                                    : mConnection.insertReturningGuarded(mTable, sql, params, returning);
    if (rows.isEmpty())
        return 0;
    *returned = rows.rows().first();
    return 1;
}

const DatasetWriter::InsertForm &DatasetWriter::insertForm(const QByteArray &named)
{
    // A form window posts row after row with the same columns filled.
    if (mLastInsert && mLastInsert->named == named)
        return *mLastInsert;
    auto it = mInsertForms.find(named);
    if (it == mInsertForms.end()) {
        InsertForm form;
        form.named = named;
        QStringList columns;
        const QList<int> &dataFields = mFields.dataFields();
        for (qsizetype i = 0; i < named.size(); ++i) {
            const Field &f = mFields.at(dataFields.at(i));
            if (named.at(i))
                columns << f.name();
            else if (f.kind() == FieldKind::Identity)
                form.returning << f.name();
        }
        form.text = SqlInsert::named(mTable, columns);
        it = mInsertForms.insert(named, form);
    }
    mLastInsert = &*it;
    return *it;
}

void DatasetWriter::insert(DatasetRow &record)
{
    const QList<int> &dataFields = mFields.dataFields();
    // Columns left NULL are not named, so the table's defaults apply; an
    // identity left NULL is read back.
    QByteArray named(dataFields.size(), 0);
    SqlParams params;
    params.reserve(dataFields.size());
    for (qsizetype i = 0; i < dataFields.size(); ++i) {
        const Field &f = mFields.at(dataFields.at(i));
        const QVariant &v = record.values.at(mFields.slot(f));
        if (v.isNull())
            continue;
        named[i] = 1;
        params.set(f.name(), v);
    }
    const InsertForm &form = insertForm(named);
    const QStringList returning = form.returning;
    QVariantList returned;
    guardedWrite(form.text, params, &returned, returning);
    for (int i = 0; i < returning.size() && i < returned.size(); ++i) {
        const Field &f = mFields.byName(returning.at(i));
        record.values[mFields.slot(f)] = f.normalized(returned.at(i));
        if (mJournaling) {
            named[dataFields.indexOf(f.index())] = 1;
            params.set(f.name(), record.values.at(mFields.slot(f)));
        }
    }
    if (!mJournaling)
        return;
    // Made again, the insert names the keys the table gave the first time.
    journal(insertForm(named).text, params, false);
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

void DatasetWriter::update(const DatasetRow &record, const DatasetRow &old)
{
    QStringList sets;
    SqlParams params;
    for (const int index : mFields.dataFields()) {
        const int i = mFields.slot(index);
        if (Field::sameValue(record.values.at(i), old.values.at(i)))
            continue;
        const QString &name = mFields.at(index).name();
        sets << name + QStringLiteral(" = :") + name;
        params.set(name, record.values.at(i));
    }
    if (sets.isEmpty())
        return;
    const QString where = keyedWhere(old, params);
    runKeyedWrite(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(mTable, sets.join(QStringLiteral(", ")), where),
                  params);
}

void DatasetWriter::remove(const DatasetRow &old)
{
    SqlParams params;
    const QString where = keyedWhere(old, params);
    runKeyedWrite(QStringLiteral("DELETE FROM %1 WHERE %2").arg(mTable, where), params);
}

void DatasetWriter::runKeyedWrite(const QString &sql, const SqlParams &params)
{
    if (guardedWrite(sql, params) == 0)
        throw UserError(notFound());
    journal(sql, params, true);
}

void DatasetWriter::journal(const QString &sql, const SqlParams &params, bool mustTouchRow)
{
    if (mJournaling)
        mJournal.append({sql, params, mustTouchRow});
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
    mUndone.append(mJournal);
    mJournal.clear();
}

void DatasetWriter::repostUndone()
{
    while (!mUndone.isEmpty()) {
        const Write w = mUndone.first();
        if (guardedWrite(w.sql, w.params) == 0 && w.mustTouchRow)
            throw UserError(notFound());
        mUndone.removeFirst();
        journal(w.sql, w.params, w.mustTouchRow);
    }
}
