/*
 * Exports the form's active datasets to a SQLite transport file and imports such a file back as
 * new records of the form. Export writes a format table, then one table per active dataset with
 * every non-calculated field, after fetching all of the dataset's rows. It writes to a side file
 * that replaces the target only on success. Import checks the format row, reads the master table
 * and any detail table whose dataset has the master key field, and groups detail rows by the key
 * they hold. It then inserts one master record per file row, with its details beneath it.
 * TransportDb and TransportStatement free their SQLite handles on destruction.
 */
#include "engine/records/DataTransport.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/db/StoredDateTime.h"
#include "engine/events/FormEvents.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

const QString DataTransport::kFileFilter = QStringLiteral("Transporte de Dados (*.TDB)");
const QString DataTransport::kNotOurs =
    QStringLiteral("O Arquivo Informado Não é um Arquivo de Transporte de Dados Válido...");
const QString DataTransport::kMasterMissing = QStringLiteral("O Arquivo de Transporte Não Contém a Tabela %1...");

namespace {

// The format table and the FORMATO value importFrom requires in it. A file without them is refused
// with kNotOurs.
const char *const kFormatTable = "TALVENOR_TRANSPORTE";
const char *const kFormatName = "TRANSPORTE DE DADOS";

// One SQLite file, closed on every way out.
class TransportDb
{
public:
    TransportDb(const QString &path, int flags)
    {
        // SQLite can hand back a handle even when opening fails; closing it and nulling mDb makes
        // isOpen() report false.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &mDb, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(mDb);
            mDb = nullptr;
        }
    }
    // sqlite3_close on a null handle does nothing, so a failed open is also covered.
    ~TransportDb() { sqlite3_close(mDb); }
    TransportDb(const TransportDb &) = delete;
    TransportDb &operator=(const TransportDb &) = delete;

    bool isOpen() const { return mDb != nullptr; }
    sqlite3 *handle() const { return mDb; }

    // Runs one or more statements and turns any SQLite error into a UserError carrying SQLite's
    // message.
    void exec(const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            throw UserError(QStringLiteral("Falha no Arquivo de Transporte: ") + message);
        }
    }

private:
    sqlite3 *mDb = nullptr;
};

class TransportStatement
{
public:
    TransportStatement(sqlite3 *db, const QString &sql)
    {
        // A failed prepare leaves mStmt null, which callers check through isValid().
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &mStmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(mStmt);
            mStmt = nullptr;
        }
    }
    ~TransportStatement() { sqlite3_finalize(mStmt); }
    TransportStatement(const TransportStatement &) = delete;
    TransportStatement &operator=(const TransportStatement &) = delete;
    sqlite3_stmt *get() const { return mStmt; }
    bool isValid() const { return mStmt != nullptr; }

private:
    sqlite3_stmt *mStmt = nullptr;
};

// Upper case and without any schema prefix: "sales.Orders" becomes "ORDERS". Datasets whose table
// names end alike therefore share one file table.
QString transportTable(const Dataset &ds)
{
    const QString table = ds.table().toUpper();
    return table.mid(table.lastIndexOf(QLatin1Char('.')) + 1);
}

// Only the declared column type. Every field kind not listed is stored as TEXT.
QString transportType(const Field &field)
{
    switch (field.kind()) {
    case FieldKind::Number: return QStringLiteral("NUMERIC");
    case FieldKind::Identity: return QStringLiteral("INTEGER");
    case FieldKind::DateTime: return QStringLiteral("DATETIME");
    default: return QStringLiteral("TEXT");
    }
}

void bindTransportValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // Invalid, null and empty-string values all become SQL NULL, which the import skips.
    if (!value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    QByteArray text;
    // Decimals go as text so no digits are lost; date-times go in the text form transportDateTime
    // reads back.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        text = value.value<Decimal>().toString().toUtf8();
    else if (value.typeId() == QMetaType::QDateTime)
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    } else
        text = value.toString().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `text` is freed when this function
    // returns.
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// INTEGER comes back as qlonglong, FLOAT as double, NULL as an invalid QVariant, and any other
// storage class as text.
QVariant transportColumnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, column));
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }
}

bool importable(const Field &field)
{
    return !field.isReadOnly() && !field.isCalculated() && !FormEvents::isStampField(field.name());
}

struct FileRows
{
    QStringList columns;
    QList<QVariantList> rows;
    // Case-insensitive linear search; -1 when the file has no such column.
    int column(const QString &name) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

// The rows of `table`, or nothing when the file lacks it.
std::optional<FileRows> readTransportTable(sqlite3 *db, const QString &table)
{
    // The table name is spliced into the SELECT below, so a name that is not portable counts as
    // absent.
    if (!SqlName::isPortable(table))
        return std::nullopt;
    // upper(name) makes the lookup independent of the case the file used for its table names.
    TransportStatement exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = ?"));
    const QByteArray name = table.toUpper().toUtf8();
    sqlite3_bind_text(exists.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (!exists.isValid() || sqlite3_step(exists.get()) != SQLITE_ROW)
        return std::nullopt;
    // rowid order is the order the export inserted the rows.
    TransportStatement select(db, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    if (!select.isValid())
        throw UserError(DataTransport::kNotOurs);
    FileRows out;
    for (int c = 0; c < sqlite3_column_count(select.get()); ++c)
        out.columns << QString::fromUtf8(sqlite3_column_name(select.get(), c));
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(out.columns.size());
        for (int c = 0; c < out.columns.size(); ++c)
            row << transportColumnValue(select.get(), c);
        out.rows << row;
    }
    // A step that stops with an error instead of SQLITE_DONE marks the file as not a transport
    // file.
    if (rc != SQLITE_DONE)
        throw UserError(DataTransport::kNotOurs);
    return out;
}

QString rowFailure(const QString &table, int row, const QString &field, const QString &message)
{
    // `row` counts from zero and is shown from one: row 0 appears as "Linha 1".
    QString text = QStringLiteral("Falha na Importação da Tabela %1, Linha %2").arg(table).arg(row + 1);
    if (!field.isEmpty())
        text += QStringLiteral(", Campo %1").arg(field);
    return text + QStringLiteral(": ") + message;
}

// A field the import fills and the file's column it takes its value from,
// matched once per table rather than once per row.
struct TransportColumn
{
    Field *field;
    int column;
};

// The fields the file can fill: each has a column of the same name, ignoring case, is importable,
// and is not `skipped`. The import passes the master key as `skipped` for the master and for every
// detail.
QList<TransportColumn> transportColumns(const Dataset &ds, const FileRows &file, const QString &skipped)
{
    QList<TransportColumn> out;
    for (const auto &f : ds.fields()) {
        const int column = file.column(f->name());
        if (column >= 0 && importable(*f) && f->name().compare(skipped, Qt::CaseInsensitive) != 0)
            out.append({f.get(), column});
    }
    return out;
}

// The export writes "yyyy-MM-dd HH:mm:ss.zzz", read by hand as the
// databases' stored date-times are: Qt's format parser costs more than the
// rest of the row's fields together.
QDateTime transportDateTime(const QVariant &value)
{
    // 23 is the length of "yyyy-MM-dd HH:mm:ss.zzz". Qt's parser is used only when the fast parse
    // gives an invalid date-time.
    const QString text = value.toString().left(23);
    const QByteArray latin = text.toLatin1();
    const QDateTime stored = StoredDateTime::parse(latin.constData(), latin.size());
    return stored.isValid() ? stored : QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The file's values into the dataset's record being inserted.
void fillTransportRow(const QList<TransportColumn> &columns, const FileRows &file, int row, const QString &table)
{
    const QVariantList &values = file.rows[row];
    for (const TransportColumn &c : columns) {
        const QVariant &value = values[c.column];
        // A NULL leaves the field with the value the new record already has.
        if (value.isNull())
            continue;
        Field *f = c.field;
        try {
            if (f->kind() == FieldKind::DateTime)
                f->setValue(transportDateTime(value));
            else if (f->isNumeric()) {
                const std::optional<Decimal> number = Decimal::fromVariant(value);
                if (!number)
                    throw UserError(QStringLiteral("Valor Inválido: \"%1\"").arg(value.toString()));
                f->setValue(QVariant::fromValue(*number));
            }
            else
                f->setValue(value.toString());
        } catch (const UserError &e) {
            // The field's error is wrapped with the table, the 1-based row and the field name.
            throw UserError(rowFailure(table, row, f->name(), e.message()));
        }
    }
}

} // namespace

void DataTransport::exportTo(const QString &path)
{
    FormModel &model = mRecords.form().model();
    // Written under another name and renamed at the end, so a failed export never replaces an
    // existing file at `path`.
    const QString partial = path + QStringLiteral(".parcial");
    // Removed first because SQLITE_OPEN_CREATE would otherwise open a leftover file with its old
    // tables.
    QFile::remove(partial);
    {
        TransportDb file(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!file.isOpen())
            throw UserError(QStringLiteral("Não Foi Possível Criar o Arquivo: ") + path);
        // One transaction for the whole file, committed only after every table is written.
        file.exec(QStringLiteral("BEGIN"));
        file.exec(QStringLiteral("CREATE TABLE %1 (FORMATO TEXT, VERSAO INTEGER)").arg(QLatin1String(kFormatTable)));
        file.exec(QStringLiteral("INSERT INTO %1 VALUES ('%2', 1)").arg(QLatin1String(kFormatTable), QLatin1String(kFormatName)));
        QSet<QString> created;
        for (int d = 0; d < model.dataSetCount(); ++d) {
            Dataset &ds = model.dataSet(d);
            if (!ds.isActive())
                continue;
            const QString table = transportTable(ds);
            QList<const Field *> fields;
            QStringList columns, definitions;
            for (const auto &f : ds.fields()) {
                if (f->isCalculated())
                    continue;
                fields << f.get();
                columns << f->name().toUpper();
                definitions << f->name().toUpper() + QLatin1Char(' ') + transportType(*f);
            }
            if (fields.isEmpty() || !SqlName::isPortable(table))
                continue;
            // A second dataset mapped to the same file table adds its rows to the table created
            // first.
            if (!created.contains(table)) {
                file.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, definitions.join(QStringLiteral(", "))));
                created.insert(table);
            }
            // Fetches in both directions until the dataset holds every row, so rowCount() below
            // covers the whole table.
            while (!ds.reachesStart() && ds.fetchEarlier() > 0) {
            }
            while (!ds.reachesEnd() && ds.fetchMore() > 0) {
            }
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            TransportStatement insert(file.handle(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                         .arg(table, columns.join(QStringLiteral(", ")),
                                                              marks.join(QStringLiteral(", "))));
            if (!insert.isValid())
                throw UserError(QStringLiteral("Falha no Arquivo de Transporte: ") +
                                QString::fromUtf8(sqlite3_errmsg(file.handle())));
            for (int r = 0; r < ds.rowCount(); ++r) {
                // Reset before each row. Every placeholder is bound again, so no value carries
                // over from the previous row.
                sqlite3_reset(insert.get());
                for (int i = 0; i < fields.size(); ++i)
                    bindTransportValue(insert.get(), i + 1, ds.valueAt(r, fields[i]->index()));
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    throw UserError(QStringLiteral("Falha no Arquivo de Transporte: ") +
                                    QString::fromUtf8(sqlite3_errmsg(file.handle())));
            }
        }
        file.exec(QStringLiteral("COMMIT"));
    }
    // The target is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        throw UserError(QStringLiteral("Não Foi Possível Criar o Arquivo: ") + path);
}

// Returns the number of master rows imported. On any failure the new records are cancelled and the
// error is rethrown.
int DataTransport::importFrom(const QString &path)
{
    TransportDb file(path, SQLITE_OPEN_READONLY);
    if (!file.isOpen())
        throw UserError(kNotOurs);
    {
        TransportStatement format(file.handle(),
                                  QStringLiteral("SELECT FORMATO FROM %1").arg(QLatin1String(kFormatTable)));
        // Only files whose format table's first row holds kFormatName are accepted.
        if (!format.isValid() || sqlite3_step(format.get()) != SQLITE_ROW ||
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(format.get(), 0))) !=
                QLatin1String(kFormatName))
            throw UserError(kNotOurs);
    }
    FormModel &model = mRecords.form().model();
    Dataset &master = model.masterDataSet();
    const QString masterTable = transportTable(master);
    const std::optional<FileRows> masters = readTransportTable(file.handle(), masterTable);
    // The master table is required; any detail table may be absent.
    if (!masters)
        throw UserError(kMasterMissing.arg(masterTable));
    const QString keyName = model.masterKey();
    // Every detail's rows, grouped by the master key they hold in the file.
    struct DetailRows
    {
        Dataset *dataset;
        QString table;
        FileRows file;
        QHash<QString, QList<int>> byMaster;
        QList<TransportColumn> columns;
    };
    QList<DetailRows> details;
    for (int d = 1; d < model.dataSetCount(); ++d) {
        Dataset &ds = model.dataSet(d);
        const QString table = transportTable(ds);
        // Only details with a field named like the master key are imported, since their file rows
        // are matched through that column.
        if (!ds.isActive() || !ds.findField(keyName))
            continue;
        std::optional<FileRows> rows = readTransportTable(file.handle(), table);
        if (!rows)
            continue;
        DetailRows detail{&ds, table, std::move(*rows), {}, {}};
        detail.columns = transportColumns(ds, detail.file, keyName);
        // Example: rows 0 and 2 holding key "7" give byMaster["7"] = [0, 2]. With no key column
        // (link -1), the map stays empty and the detail gets no rows.
        const int link = detail.file.column(keyName);
        for (int r = 0; link >= 0 && r < detail.file.rows.size(); ++r)
            detail.byMaster[detail.file.rows[r][link].toString()] << r;
        details << std::move(detail);
    }
    const int masterKeyColumn = masters->column(keyName);
    const QList<TransportColumn> masterColumns = transportColumns(master, *masters, keyName);

    // The grids hear of the import once, at its end (or its failure),
    // instead of laying themselves out again for every row.
    QList<Dataset *> shown;
    for (int d = 0; d < model.dataSetCount(); ++d)
        shown << &model.dataSet(d);
    // Held until this function returns, whether it succeeds or throws.
    const Dataset::ViewPause paused(shown);
    // insert() opens the first new master record; each later file row appends another.
    mRecords.insert();
    // The import writes at once: its rows go straight into their tables
    // under the lock a save would take, rather than each reserving its
    // number in a transaction of its own and waiting for the save.
    Connection &connection = mRecords.form().connection();
    // Taken once, before the first row, and only when the connection has not written yet.
    if (connection.awaitsFirstWrite())
        connection.lockForWrite();
    int r = 0;
    try {
        for (; r < masters->rows.size(); ++r) {
            if (r > 0)
                master.append();
            fillTransportRow(masterColumns, *masters, r, masterTable);
            try {
                // Each master is committed as it is filled, before its details are added.
                mRecords.commitMasterHeader(&master);
            } catch (const UserError &e) {
                throw UserError(rowFailure(masterTable, r, {}, e.message()));
            }
            // Without a key column in the file, masters are imported without their details.
            if (masterKeyColumn < 0)
                continue;
            // The key the row holds in the file, used only to find its detail rows.
            const QString sourceKey = masters->rows[r][masterKeyColumn].toString();
            for (DetailRows &detail : details) {
                for (int row : detail.byMaster.value(sourceKey)) {
                    detail.dataset->append();
                    fillTransportRow(detail.columns, detail.file, row, detail.table);
                    try {
                        detail.dataset->post();
                    } catch (const UserError &e) {
                        throw UserError(rowFailure(detail.table, row, {}, e.message()));
                    }
                }
            }
        }
    } catch (...) {
        // Any failure cancels the records inserted so far, then rethrows.
        mRecords.cancelConfirmed();
        throw;
    }
    // After the loop, r equals the number of master rows in the file.
    return r;
}
