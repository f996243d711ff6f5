#include "engine/events/ChangeLog.h"

#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlInsert.h"

const QString ChangeLog::kDeleted = QStringLiteral("EXCLUSÃO");
const QString ChangeLog::kMasked = QStringLiteral("***");

namespace {

constexpr int kChunkSizes[] = {32, 8, 1};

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
    static const QStringList columns{QStringLiteral("DATA"),     QStringLiteral("USUARIO"), QStringLiteral("BANCO_DE_DADOS"),
                                     QStringLiteral("FORMULARIO"), QStringLiteral("TABELA"), QStringLiteral("CAMPO"),
                                     QStringLiteral("CHAVE"),    QStringLiteral("ANTERIOR"), QStringLiteral("ATUAL")};
    const QString table = connection.schemaOf(NamedDatabases::kLogData) + QStringLiteral(".LOG_DADOS");
    // A record logs a row per field: several rows go in one statement, in
    // a few sizes so that few texts are prepared.
    for (const int size : kChunkSizes) {
        while (mRows.size() - mWritten >= size) {
            QVariantList values;
            values.reserve(size * columns.size());
            for (int i = mWritten; i < mWritten + size; ++i) {
                const Row &r = mRows.at(i);
                values << r.data << r.usuario.left(50) << r.bancoDeDados.left(50) << r.formulario.left(50)
                       << r.tabela.left(50) << r.campo.left(50) << r.chave.left(50) << r.anterior << r.atual;
            }
            connection.queryPositional(SqlInsert::positional(connection.dialect(), table, columns, size), values);
            // The count moves only past rows really written: a failure
            // leaves the rest to the next write after the caller's rollback.
            mWritten += size;
        }
    }
}

void ChangeLog::clear()
{
    mStaged.clear();
    mRows.clear();
    mWritten = 0;
}
