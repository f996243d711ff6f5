#include "engine/events/ChangeLog.h"

#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlInsert.h"

const QString ChangeLog::kDeleted = QStringLiteral("EXCLUSÃO");
const QString ChangeLog::kMasked = QStringLiteral("***");

namespace {

const QStringList &columns()
{
    static const QStringList names{QStringLiteral("DATA"),     QStringLiteral("USUARIO"), QStringLiteral("BANCO_DE_DADOS"),
                                   QStringLiteral("FORMULARIO"), QStringLiteral("TABELA"), QStringLiteral("CAMPO"),
                                   QStringLiteral("CHAVE"),    QStringLiteral("ANTERIOR"), QStringLiteral("ATUAL")};
    return names;
}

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
    rows.reserve(static_cast<qsizetype>(dataset.fields().size()));
    const bool deleting = operation == QLatin1String("D");
    const QString &database = dataset.connection().params().database;
    for (const auto &field : dataset.fields()) {
        if (field->isCalculated() || field->name().startsWith(QLatin1String("LK"), Qt::CaseInsensitive))
            continue;
        Row row{time, login, database, formCode, table, field->name(), key, {}, {}};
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
        rows.append(std::move(row));
    }
    return rows;
}

void ChangeLog::confirm(const Dataset &dataset)
{
    const auto staged = mStaged.find(&dataset);
    if (staged == mStaged.end())
        return;
    append(std::move(*staged));
    mStaged.erase(staged);
}

void ChangeLog::append(QList<Row> rows)
{
    if (rows.isEmpty())
        return;
    mCount += rows.size();
    mRecords.append(std::move(rows));
}

QList<ChangeLog::Row> ChangeLog::rows() const
{
    QList<Row> all;
    all.reserve(mCount);
    for (const QList<Row> &record : mRecords)
        all.append(record);
    return all;
}

const QString &ChangeLog::insertText(Connection &connection, std::size_t chunk)
{
    const QString table = connection.schemaOf(NamedDatabases::kLogData) + QStringLiteral(".LOG_DADOS");
    if (table != mTextsTable || connection.backend() != mTextsBackend) {
        mTexts = {};
        mTextsTable = table;
        mTextsBackend = connection.backend();
    }
    QString &text = mTexts[chunk];
    if (text.isEmpty())
        text = SqlInsert::positional(connection.dialect(), table, columns(), kChunkSizes[chunk]);
    return text;
}

void ChangeLog::write(Connection &connection)
{
    // A record logs a row per field: several rows go in one statement, in
    // a few sizes so that few texts are prepared, and the statements go
    // together, a bounded batch at a time (one round trip each to a server,
    // whose pipeline takes a batch only below its count of prepared
    // statements).
    constexpr qsizetype kBatch = 256;
    QList<Connection::PositionalStatement> statements;
    // The unwritten rows, walked record by record.
    qsizetype record = 0;
    qsizetype at = mWritten;
    while (record < mRecords.size() && at >= mRecords.at(record).size())
        at -= mRecords.at(record++).size();
    const auto next = [&]() -> const Row & {
        const Row &row = mRecords.at(record).at(at);
        if (++at == mRecords.at(record).size()) {
            ++record;
            at = 0;
        }
        return row;
    };
    qsizetype written = mWritten;
    for (std::size_t chunk = 0; chunk < kChunkSizes.size(); ++chunk) {
        const int size = kChunkSizes[chunk];
        const QString &text = insertText(connection, chunk);
        for (; mCount - written >= size; written += size) {
            QVariantList values;
            values.reserve(size * columns().size());
            for (int i = 0; i < size; ++i) {
                const Row &r = next();
                values << r.data << r.usuario.left(50) << r.bancoDeDados.left(50) << r.formulario.left(50)
                       << r.tabela.left(50) << r.campo.left(50) << r.chave.left(50) << r.anterior << r.atual;
            }
            statements.append({text, std::move(values)});
            if (statements.size() == kBatch) {
                connection.executePositionalBatch(statements);
                statements.clear();
            }
        }
    }
    connection.executePositionalBatch(statements);
    // The count moves only once the rows are written: after a failure the
    // caller rolls back, and the next write starts from the same row.
    mWritten = written;
}

void ChangeLog::clear()
{
    mStaged.clear();
    mRecords.clear();
    mCount = 0;
    mWritten = 0;
}
