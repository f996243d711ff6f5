#include "engine/events/ChangeLog.h"

#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/NamedDatabases.h"

const QString ChangeLog::kDeleted = QStringLiteral("EXCLUSÃO");
const QString ChangeLog::kMasked = QStringLiteral("***");

namespace {

// A value as the log keeps it; one that has no text leaves the column empty
// and the row is still written.
QString textOf(const Field &field, const QVariant &value)
{
    if (value.isNull())
        return {};
    if (field.definition().password)
        return ChangeLog::kMasked;
    try {
        return field.textOf(value, false);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

QList<ChangeLog::Row> ChangeLog::rowsFor(const Dataset &dataset, const QString &operation, const QVariant &time,
                                         const QString &login, const QString &formCode, const QString &table,
                                         const QString &key)
{
    QList<Row> rows;
    const bool deleting = operation == QLatin1String("D");
    for (const auto &field : dataset.fields()) {
        if (field->isCalculated() || field->name().startsWith(QLatin1String("LK"), Qt::CaseInsensitive))
            continue;
        Row row{time, login, dataset.connection().params().database, formCode, table, field->name(), key, {}, {}};
        if (deleting) {
            // A deleted record logs what it held, as the table had it.
            const QVariant old = dataset.isEditing() ? field->oldValue() : field->value();
            row.anterior = field->definition().password ? kMasked : textOf(*field, old);
            row.atual = kDeleted;
        } else {
            const QVariant old = field->oldValue();
            const QVariant now = field->value();
            if (Field::sameValue(old, now))
                continue;
            row.anterior = textOf(*field, old);
            row.atual = textOf(*field, now);
        }
        rows.append(row);
    }
    return rows;
}

void ChangeLog::confirm(const Dataset &dataset)
{
    const auto staged = mStaged.find(&dataset);
    if (staged == mStaged.end())
        return;
    mRows.append(*staged);
    mStaged.erase(staged);
}

void ChangeLog::write(Connection &connection)
{
    if (mWritten >= mRows.size())
        return;
    const QString insert = QStringLiteral("INSERT INTO %1.LOG_DADOS (DATA, USUARIO, BANCO_DE_DADOS, FORMULARIO, TABELA, "
                                          "CAMPO, CHAVE, ANTERIOR, ATUAL) VALUES (:DATA, :USUARIO, :BANCO, :FORMULARIO, "
                                          ":TABELA, :CAMPO, :CHAVE, :ANTERIOR, :ATUAL)")
                               .arg(connection.schemaOf(NamedDatabases::kLogData));
    // The count moves only past rows really written: a failure half-way
    // leaves the rest to the next write after the caller's rollback.
    for (qsizetype i = mWritten; i < mRows.size(); ++i) {
        const Row &r = mRows.at(i);
        connection.execute(insert, {{QStringLiteral("DATA"), r.data},
                                    {QStringLiteral("USUARIO"), r.usuario.left(50)},
                                    {QStringLiteral("BANCO"), r.bancoDeDados.left(50)},
                                    {QStringLiteral("FORMULARIO"), r.formulario.left(50)},
                                    {QStringLiteral("TABELA"), r.tabela.left(50)},
                                    {QStringLiteral("CAMPO"), r.campo.left(50)},
                                    {QStringLiteral("CHAVE"), r.chave.left(50)},
                                    {QStringLiteral("ANTERIOR"), r.anterior},
                                    {QStringLiteral("ATUAL"), r.atual}});
        mWritten = static_cast<int>(i + 1);
    }
}

void ChangeLog::clear()
{
    mStaged.clear();
    mRows.clear();
    mWritten = 0;
}
