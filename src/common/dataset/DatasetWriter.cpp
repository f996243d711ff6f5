#include "common/dataset/DatasetWriter.h"

#include "common/db/SqlInsert.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

#include <QVarLengthArray>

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

void DatasetWriter::insert(DatasetRow &record)
{
    const QList<int> &dataFields = mFields.dataFields();
    QByteArray named(dataFields.size(), 0);
    QStringList returning;
    QVarLengthArray<const Field *, 2> generated;
    SqlParams params;
    for (qsizetype i = 0; i < dataFields.size(); ++i) {
        const Field &f = mFields.at(dataFields.at(i));
        const QVariant &v = record.values.at(mFields.slot(f));
        if (f.kind() == FieldKind::Identity && v.isNull()) {
            returning << f.name();
            generated.append(&f);
            continue;
        }
        // Columns left NULL are not named, so the table's defaults apply.
        if (v.isNull())
            continue;
        named[i] = 1;
        params.set(f.name(), v);
    }
    // Made again, the insert names the keys the table gave the first time.
    const QString sql = insertText(named);
    QString keyedSql = sql;
    if (!generated.isEmpty()) {
        QByteArray keyed = named;
        for (const Field *f : generated)
            keyed[dataFields.indexOf(f->index())] = 1;
        keyedSql = insertText(keyed);
    }
    QVariantList returned;
    guardedWrite(sql, params, &returned, returning, keyedSql, false);
    for (qsizetype i = 0; i < generated.size() && i < returned.size(); ++i) {
        const Field &f = *generated.at(i);
        record.values[mFields.slot(f)] = f.normalized(returned.at(i));
        if (mJournaling)
            params.set(f.name(), record.values.at(mFields.slot(f)));
    }
    journal(keyedSql, params, false);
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
    if (guardedWrite(sql, params, nullptr, {}, sql, true) == 0)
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
