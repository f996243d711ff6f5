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

ChangeLog::Record &ChangeLog::stage(const Dataset &dataset, const QString &operation, const QVariant &time,
                                    const QString &login, const QString &formCode, const QString &table,
                                    const QString &key)
{
    Record &record = mStaged[&dataset];
    record.data = time;
    record.usuario = login;
    record.bancoDeDados = dataset.connection().params().database;
    record.formulario = formCode;
    record.tabela = table;
    record.chave = key;
    record.changes.clear();
    const bool deleting = operation == QLatin1String("D");
    for (const auto &field : dataset.fields()) {
        if (field->isCalculated() || field->name().startsWith(QLatin1String("LK"), Qt::CaseInsensitive))
            continue;
        if (deleting) {
            // A deleted record logs what it held, as the table had it.
            const QVariant old = dataset.isEditing() ? field->oldValue() : field->value();
            record.changes.append(
                {field->name(), field->definition().password ? kMasked : textOf(*field, old), kDeleted});
            continue;
        }
        const QVariant old = field->oldValue();
        const QVariant now = field->value();
        if (!Field::sameValue(old, now))
            record.changes.append({field->name(), textOf(*field, old), textOf(*field, now)});
    }
    return record;
}

void ChangeLog::confirm(const Dataset &dataset)
{
    const auto staged = mStaged.find(&dataset);
    if (staged != mStaged.end())
        keep(*staged);
}

void ChangeLog::keep(Record &record)
{
    if (record.changes.isEmpty())
        return;
    const qsizetype room = record.changes.capacity();
    mCount += record.changes.size();
    mRecords.append(std::move(record));
    // The dataset's next record is as long as this one, mostly: its list is
    // made at once with that room rather than grown field by field.
    record.changes.reserve(room);
}

void ChangeLog::append(const QList<Row> &rows)
{
    // Neighbouring rows of one record share its values again.
    Record record;
    for (const Row &row : rows) {
        const bool sameRecord = !record.changes.isEmpty() && row.data == record.data && row.usuario == record.usuario
                                && row.bancoDeDados == record.bancoDeDados && row.formulario == record.formulario
                                && row.tabela == record.tabela && row.chave == record.chave;
        if (!sameRecord) {
            keep(record);
            record = {row.data, row.usuario, row.bancoDeDados, row.formulario, row.tabela, row.chave, {}};
        }
        record.changes.append({row.campo, row.anterior, row.atual});
    }
    keep(record);
}

QList<ChangeLog::Row> ChangeLog::rows() const
{
    QList<Row> all;
    all.reserve(mCount);
    for (const Record &r : mRecords) {
        for (const Record::Change &c : r.changes)
            all.append({r.data, r.usuario, r.bancoDeDados, r.formulario, r.tabela, c.campo, r.chave, c.anterior, c.atual});
    }
    return all;
}

const QString &ChangeLog::insertText(Connection &connection, std::size_t chunk)
{
    const QString table = connection.schemaOf(NamedDatabases::kLogData) + QStringLiteral(".LOG_DADOS");
    if (table != mTextsTable || connection.backend() != mTextsBackend) {
        for (QString &text : mTexts)
            text.clear();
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
    // statements). A record's shared values are made once, not per field.
    constexpr qsizetype kBatch = 256;
    QList<Connection::PositionalStatement> statements;
    // The first unwritten row.
    qsizetype record = 0;
    qsizetype at = mWritten;
    while (record < mRecords.size() && at >= mRecords.at(record).changes.size())
        at -= mRecords.at(record++).changes.size();
    QVariant shared[6];
    qsizetype sharedOf = -1;
    qsizetype written = mWritten;
    for (std::size_t chunk = 0; chunk < std::size(kChunkSizes); ++chunk) {
        const int size = kChunkSizes[chunk];
        const QString &text = insertText(connection, chunk);
        for (; mCount - written >= size; written += size) {
            QVariantList values;
            values.reserve(size * columns().size());
            for (int i = 0; i < size; ++i) {
                const Record &r = mRecords.at(record);
                if (sharedOf != record) {
                    sharedOf = record;
                    shared[0] = r.data;
                    shared[1] = r.usuario.left(50);
                    shared[2] = r.bancoDeDados.left(50);
                    shared[3] = r.formulario.left(50);
                    shared[4] = r.tabela.left(50);
                    shared[5] = r.chave.left(50);
                }
                const Record::Change &c = r.changes.at(at);
                values << shared[0] << shared[1] << shared[2] << shared[3] << shared[4] << c.campo.left(50)
                       << shared[5] << c.anterior << c.atual;
                if (++at == r.changes.size()) {
                    ++record;
                    at = 0;
                }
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
