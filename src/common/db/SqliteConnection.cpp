#include "common/db/SqliteConnection.h"

#include "common/Decimal.h"
#include "common/db/ColumnOrigin.h"
#include "common/db/RawCells.h"
#include "common/db/SqlInsert.h"
#include "common/db/StoredDateTime.h"
#include "common/db/TextRoom.h"
#include "common/install/PasswordDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUrl>

#include <sqlite3.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<qint64> gNextProcessId{1};

// glibc's AVX-512 copies, which SQLite runs inside every step and reset,
// leave the vector registers' upper halves in use, and until something
// clears them each SSE instruction that follows (Qt's strings and
// variants, our own copies) runs slowed: on such a machine that cost a
// keyed read about a tenth of its time. So they are cleared on the way back
// from SQLite, where the CPU has AVX at all.
#if defined(__x86_64__)
__attribute__((target("avx"))) void zeroVectorUppers()
{
    _mm256_zeroupper();
}
#endif

void clearVectorUppers()
{
#if defined(__x86_64__)
    static const bool hasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    if (hasAvx)
        zeroVectorUppers();
#endif
}

int stepStatement(sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    clearVectorUppers();
    return rc;
}

void resetStatement(sqlite3_stmt *st)
{
    sqlite3_reset(st);
    clearVectorUppers();
}

DatabaseError openFailure(const QString &path, const QString &why, const QString &code = {})
{
    return DatabaseError(DbErrorKind::ConnectionFailed,
                         QStringLiteral("Não Foi Possível Abrir o Banco de Dados %1: %2").arg(path, why), code, why);
}

const QString kNotADatabase = QStringLiteral("o arquivo não é um banco de dados");

QString fileUri(const QString &path)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?mode=rw");
}

// A new database file appears whole or not at all: it is made under a
// temporary name, owner-only since it will hold password digests, given its
// header (in WAL) and linked into place only where no file is. A program
// killed half-way leaves a stray temporary file, never an empty database
// that a later start would have to tell from a damaged one.
void createDatabaseFile(const QString &path)
{
    const QString temporary = QStringLiteral("%1.novo-%2-%3")
                                  .arg(path)
                                  .arg(::getpid())
                                  .arg(QRandomGenerator::system()->generate());
    const QByteArray tmp = QFile::encodeName(temporary);
    const int fd = ::open(tmp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw openFailure(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    auto cleanUp = qScopeGuard([&tmp] { ::unlink(tmp.constData()); });
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(tmp.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("sem memória");
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw openFailure(path, why, QString::number(rc));
    if (::link(tmp.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        throw openFailure(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The system's sentence for a failure of the file itself rather than of a
// statement; the driver's text follows it for support.
QString fileFailure(int code)
{
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
        return QStringLiteral("O Arquivo do Banco de Dados Está Danificado");
    case SQLITE_NOTADB:
        return QStringLiteral("O Arquivo Não É um Banco de Dados");
    case SQLITE_IOERR:
        return QStringLiteral("Erro de Leitura ou Gravação no Arquivo do Banco de Dados");
    case SQLITE_FULL:
        return QStringLiteral("Não Há Espaço em Disco para Gravar o Banco de Dados");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Não Foi Possível Abrir o Arquivo do Banco de Dados");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("Sem Permissão de Gravação no Arquivo do Banco de Dados");
    default:
        return {};
    }
}

// An existing file is used as it is, whatever it holds; only a missing one
// may be made, and only when the caller builds a new installation.
void prepareFile(const QString &path, bool createMissing)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!createMissing)
            throw openFailure(path, QStringLiteral("arquivo não encontrado"));
        createDatabaseFile(path);
        return;
    }
    // An empty file is a valid empty database to SQLite; to us it is a
    // damaged installation, and opening it must not start writing into it.
    if (info.size() == 0)
        throw openFailure(path, kNotADatabase);
}

// The declared type of a column tells how a stored value is to be read back:
// SQLite keeps NUMERIC(p,s) as integer or binary real and date-times as text.
struct ColumnKind
{
    enum Kind { Plain, Decimal, DateTime } kind = Plain;
    int scale = -1;
};

ColumnKind columnKind(const char *declared)
{
    if (!declared)
        return {};
    const QString decl = QString::fromLatin1(declared).toUpper();
    if (decl.contains(QLatin1String("DATE")) || decl.contains(QLatin1String("TIME")))
        return {ColumnKind::DateTime, -1};
    if (decl.startsWith(QLatin1String("NUMERIC")) || decl.startsWith(QLatin1String("DECIMAL"))
        || decl.startsWith(QLatin1String("MONEY"))) {
        const qsizetype comma = decl.indexOf(QLatin1Char(','));
        const qsizetype close = decl.indexOf(QLatin1Char(')'));
        int scale = -1;
        if (comma > 0 && close > comma)
            scale = decl.mid(comma + 1, close - comma - 1).trimmed().toInt();
        else if (decl.contains(QLatin1Char('(')))
            scale = 0;
        return {ColumnKind::Decimal, scale};
    }
    return {};
}

// The cell as SQLite holds it: integer, real, text (date-time columns keep
// the stored UTF-8 bytes, converted later) or blob.
QVariant readRaw(sqlite3_stmt *st, int i, const ColumnKind &kind)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant::fromValue(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_BLOB:
        if (kind.kind == ColumnKind::Decimal)
            return {};
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    default: {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        const int size = sqlite3_column_bytes(st, i);
        if (kind.kind == ColumnKind::DateTime)
            return QByteArray(text, size);
        return QString::fromUtf8(text, size);
    }
    }
}

QVariant dateTimeOrText(const QByteArray &utf8)
{
    QDateTime dt = StoredDateTime::parse(utf8.constData(), utf8.size());
    if (dt.isValid())
        return dt;
    const QString text = QString::fromUtf8(utf8);
    dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return dt;
    return text;
}

// A NUMERIC stored as binary real, back to its exact decimal by the
// declared scale.
QVariant decimalOf(const ColumnKind &kind, double stored)
{
    return QVariant::fromValue(Decimal::fromDouble(stored, kind.scale >= 0 ? kind.scale : 10));
}

// What value() gives for a raw cell of a column of `kind`: the declared
// scale restores a NUMERIC's exact value, a date-time text becomes local
// date-time.
QVariant decodeCell(const ColumnKind &kind, const QVariant &raw)
{
    if (kind.kind == ColumnKind::Decimal) {
        switch (raw.typeId()) {
        case QMetaType::LongLong:
            if (kind.scale <= 0)
                return raw;
            return QVariant::fromValue(Decimal(raw.toLongLong()).rounded(kind.scale));
        case QMetaType::Double:
            return decimalOf(kind, raw.toDouble());
        case QMetaType::QString:
            if (auto d = Decimal::parsePlain(raw.toString()))
                return QVariant::fromValue(kind.scale >= 0 ? d->rounded(kind.scale) : *d);
            return raw;
        default:
            return raw;
        }
    }
    if (kind.kind == ColumnKind::DateTime && raw.typeId() == QMetaType::QByteArray)
        return dateTimeOrText(raw.toByteArray());
    return raw;
}

class SqliteDecoder final : public CellDecoder, public DecimalDecoder, public RawColumns
{
public:
    RawColumn rawColumn(int column) const override
    {
        if (column < 0 || column >= kinds.size())
            return RawColumn::Other;
        switch (kinds.at(column).kind) {
        case ColumnKind::Decimal:
            return RawColumn::Exact;
        case ColumnKind::DateTime:
            return RawColumn::DateTime;
        default:
            return RawColumn::Text;
        }
    }
    QVariant decode(int column, const QVariant &raw) const override
    {
        return column >= 0 && column < kinds.size() ? decodeCell(kinds.at(column), raw) : raw;
    }
    bool decimal(int column, const QVariant &raw, Decimal *out) const override
    {
        const ColumnKind kind = column >= 0 && column < kinds.size() ? kinds.at(column) : ColumnKind();
        // As decodeCell() makes it, without the QVariant around it.
        if (kind.kind == ColumnKind::Decimal || kind.kind == ColumnKind::Plain) {
            const int scale = kind.kind == ColumnKind::Decimal ? kind.scale : 0;
            switch (raw.typeId()) {
            case QMetaType::LongLong:
                *out = scale <= 0 ? Decimal(raw.toLongLong()) : Decimal(raw.toLongLong()).rounded(scale);
                return true;
            case QMetaType::Double:
                *out = Decimal::fromDouble(raw.toDouble(),
                                           kind.kind == ColumnKind::Decimal && kind.scale >= 0 ? kind.scale : 10);
                return true;
            default:
                break;
            }
        }
        const QVariant value = decode(column, raw);
        const std::optional<Decimal> d = value.isNull() ? std::nullopt : Decimal::fromVariant(value);
        if (d)
            *out = *d;
        return d.has_value();
    }
    bool storedDateTime(int column, const QVariant &raw, StoredDateTime::Parts *parts) const override
    {
        if (column < 0 || column >= kinds.size() || kinds.at(column).kind != ColumnKind::DateTime
            || raw.typeId() != QMetaType::QByteArray)
            return false;
        const QByteArray &text = *static_cast<const QByteArray *>(raw.constData());
        return StoredDateTime::parseParts(text.constData(), text.size(), parts);
    }
    QList<ColumnKind> kinds;
    // Upper-cased, made once per prepared statement: a statement run
    // thousands of times (a report's sub-report) would otherwise convert
    // its column names on every run.
    QStringList names;
};

class SqliteCursor final : public Cursor, public ColumnOriginSource, public RawCellSource
{
public:
    // `handle`, when the statement is a kept one, holds its decoder;
    // otherwise `decoder` is this cursor's own.
    SqliteCursor(SqliteConnection *owner, sqlite3_stmt *st, SqliteConnection::Handle *handle, bool hasRow,
                 std::shared_ptr<const CellDecoder> decoder, SqliteConnection::BoundBytes bound)
        : mOwner(owner), mStatement(st), mHandle(handle), mPending(hasRow), mAtEnd(!hasRow),
          mColumns(sqlite3_column_count(st)), mOwnDecoder(std::move(decoder)),
          mDecoder(static_cast<const SqliteDecoder *>(handle ? handle->decoder.get() : mOwnDecoder.get())),
          mBound(std::move(bound))
    {
    }

    ~SqliteCursor() override { mOwner->releaseStatement(mStatement, mHandle, std::move(mBound)); }


    bool next() override
    {
        if (mAtEnd)
            return false;
        if (mPending) {
            mPending = false;
            mOnRow = true;
            return true;
        }
        const int rc = stepStatement(mStatement);
        if (rc == SQLITE_ROW)
            return mOnRow = true;
        mOnRow = false;
        mAtEnd = true;
        if (rc != SQLITE_DONE)
            mOwner->fail(QStringLiteral("SELECT"));
        return false;
    }

    int columnCount() const override { return mColumns; }
    QString columnName(int column) const override { return mDecoder->names.value(column); }
    QString driverColumnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(mStatement, column));
    }

    QVariant value(int column) const override
    {
        if (!mOnRow || column < 0 || column >= mColumns)
            return {};
        const ColumnKind &kind = mDecoder->kinds.at(column);
        // The common cells are converted straight from SQLite's own, with
        // no raw value made first.
        switch (sqlite3_column_type(mStatement, column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            // Only a decimal column with places makes more of a whole number.
            if (kind.kind != ColumnKind::Decimal || kind.scale <= 0)
                return QVariant::fromValue(static_cast<qlonglong>(sqlite3_column_int64(mStatement, column)));
            break;
        case SQLITE_FLOAT:
            if (kind.kind == ColumnKind::Decimal)
                return decimalOf(kind, sqlite3_column_double(mStatement, column));
            break;
        case SQLITE_TEXT:
            if (kind.kind == ColumnKind::Plain) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(mStatement, column)),
                                         sqlite3_column_bytes(mStatement, column));
            }
            if (kind.kind == ColumnKind::DateTime) {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(mStatement, column));
                const int size = sqlite3_column_bytes(mStatement, column);
                // Rows read in a date's order repeat it (a day's tasks,
                // orders, actions): a cell stored as the last one read in
                // its column is that value, not parsed and placed in the
                // local zone again.
                if (mLastDates.size() < size_t(mColumns))
                    mLastDates.resize(size_t(mColumns));
                LastDate &last = mLastDates[size_t(column)];
                if (last.value.isValid() && last.text.size() == size
                    && std::memcmp(last.text.constData(), text, size_t(size)) == 0)
                    return last.value;
                const QDateTime dt = StoredDateTime::parse(text, size);
                if (dt.isValid()) {
                    // Resized in place: the room of the longest text is kept.
                    last.text.resize(size);
                    std::memcpy(last.text.data(), text, size_t(size));
                    last.value = dt;
                    return dt;
                }
            }
            break;
        default:
            break;
        }
        return decodeCell(kind, readRaw(mStatement, column, kind));
    }

    QVariant rawValue(int column) const override
    {
        if (!mOnRow || column < 0 || column >= mColumns)
            return {};
        return readRaw(mStatement, column, mDecoder->kinds.at(column));
    }

    bool rawCell(int column, RawCell *cell) const override
    {
        if (!mOnRow || column < 0 || column >= mColumns)
            return false;
        // As readRaw() types them.
        switch (sqlite3_column_type(mStatement, column)) {
        case SQLITE_NULL:
            cell->type = RawCell::Null;
            return true;
        case SQLITE_INTEGER:
            cell->type = RawCell::Integer;
            cell->integer = sqlite3_column_int64(mStatement, column);
            return true;
        case SQLITE_FLOAT:
            cell->type = RawCell::Real;
            cell->real = sqlite3_column_double(mStatement, column);
            return true;
        case SQLITE_BLOB:
            if (mDecoder->kinds.at(column).kind == ColumnKind::Decimal) {
                cell->type = RawCell::Null;
                return true;
            }
            cell->type = RawCell::Bytes;
            cell->data = static_cast<const char *>(sqlite3_column_blob(mStatement, column));
            cell->size = sqlite3_column_bytes(mStatement, column);
            return true;
        default:
            cell->type = mDecoder->kinds.at(column).kind == ColumnKind::DateTime ? RawCell::Bytes : RawCell::Text;
            cell->data = reinterpret_cast<const char *>(sqlite3_column_text(mStatement, column));
            cell->size = sqlite3_column_bytes(mStatement, column);
            return true;
        }
    }

    // The statement's metadata names the table and column a result column
    // is read from (SQLite built with its column metadata, as Debian's is).
    QString columnOrigin(int column, Connection &) const override
    {
        if (column < 0 || column >= mColumns)
            return {};
        const char *table = sqlite3_column_table_name(mStatement, column);
        const char *origin = sqlite3_column_origin_name(mStatement, column);
        if (!table || !origin)
            return {};
        return (QString::fromUtf8(table) + QLatin1Char('.') + QString::fromUtf8(origin)).toUpper();
    }

    std::shared_ptr<const CellDecoder> decoder() const override
    {
        return mHandle ? mHandle->decoder : mOwnDecoder;
    }

private:
    SqliteConnection *mOwner;
    sqlite3_stmt *mStatement;
    SqliteConnection::Handle *mHandle;
    bool mPending;
    bool mAtEnd;
    bool mOnRow = false;
    int mColumns;
    std::shared_ptr<const CellDecoder> mOwnDecoder;
    const SqliteDecoder *mDecoder;
    SqliteConnection::BoundBytes mBound;
    struct LastDate
    {
        QByteArray text;
        QDateTime value;
    };
    mutable std::vector<LastDate> mLastDates;
};

// What a statement that returns no columns reads as.
class NoRowsCursor final : public Cursor
{
public:
    bool next() override { return false; }
    int columnCount() const override { return 0; }
    QVariant value(int) const override { return {}; }
};

std::shared_ptr<const SqliteDecoder> makeDecoder(sqlite3_stmt *st)
{
    auto decoder = std::make_shared<SqliteDecoder>();
    const int n = sqlite3_column_count(st);
    decoder->kinds.reserve(n);
    decoder->names.reserve(n);
    for (int i = 0; i < n; ++i) {
        decoder->kinds << columnKind(sqlite3_column_decltype(st, i));
        decoder->names << QString::fromUtf8(sqlite3_column_name(st, i)).toUpper();
    }
    return decoder;
}

// The Decimal's form SQLite stores, as the column's numeric affinity does:
// integer or real. Reads go back through the declared scale, which restores
// the exact value.
int bindDecimal(sqlite3_stmt *st, int index, const Decimal &d)
{
    // Amounts of up to 18 digits decide in 64 bits what the general test
    // below decides in 128 (a file's import binds one per number field).
    constexpr qint64 kPowers[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
                                  1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
                                  100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                                  1000000000000000000LL};
    constexpr qint64 kWholeLimit = Q_INT64_C(999999999999999999);
    if (const Decimal::Int128 m = d.mantissa(); m > -kWholeLimit && m < kWholeLimit && d.scale() < int(std::size(kPowers))) {
        const qint64 mantissa = static_cast<qint64>(m), power = kPowers[d.scale()];
        if (mantissa % power == 0)
            return sqlite3_bind_int64(st, index, mantissa / power);
        return sqlite3_bind_double(st, index, d.toDouble());
    }
    const Decimal limit(Q_INT64_C(999999999999999999));
    if (d.isInteger() && d < limit && -d < limit)
        return sqlite3_bind_int64(st, index, d.toInt64());
    return sqlite3_bind_double(st, index, d.toDouble());
}

// --- compatibility functions -------------------------------------------------

void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray now = StoredDateTime::format(QDateTime::currentDateTime());
    sqlite3_result_text(ctx, now.constData(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

void fnHashBytes(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString algorithm =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0]))).toUpper();
    QCryptographicHash::Algorithm a;
    if (algorithm == QLatin1String("SHA1") || algorithm == QLatin1String("SHA"))
        a = QCryptographicHash::Sha1;
    else if (algorithm == QLatin1String("MD5"))
        a = QCryptographicHash::Md5;
    else if (algorithm == QLatin1String("SHA2_256"))
        a = QCryptographicHash::Sha256;
    else if (algorithm == QLatin1String("SHA2_512"))
        a = QCryptographicHash::Sha512;
    else {
        sqlite3_result_error(ctx, "HASHBYTES: algoritmo não suportado", -1);
        return;
    }
    QByteArray input;
    if (sqlite3_value_type(argv[1]) == SQLITE_BLOB)
        input = QByteArray(static_cast<const char *>(sqlite3_value_blob(argv[1])), sqlite3_value_bytes(argv[1]));
    else
        input = toWindows1252(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])),
                                                sqlite3_value_bytes(argv[1])));
    const QByteArray digest = QCryptographicHash::hash(input, a);
    sqlite3_result_blob(ctx, digest.constData(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
}

void fnText(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto *text = static_cast<const QByteArray *>(sqlite3_user_data(ctx));
    sqlite3_result_text(ctx, text->constData(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
}

// UPPER over every letter, as PostgreSQL folds them: SQLite's own folds
// ASCII alone, so a search typed "ÓCULOS" missed "Óculos" here only.
void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = sqlite3_value_text(argv[0]);
    const int size = sqlite3_value_bytes(argv[0]);
    // Codes, numbers and most words are plain ASCII: folded here, without
    // the round trip through UTF-16 that a search pays on every row.
    int i = 0;
    while (i < size && text[i] < 0x80)
        ++i;
    if (i == size) {
        auto *out = static_cast<char *>(sqlite3_malloc(size + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (int k = 0; k < size; ++k)
            out[k] = (text[k] >= 'a' && text[k] <= 'z') ? char(text[k] - ('a' - 'A')) : char(text[k]);
        out[size] = 0;
        sqlite3_result_text(ctx, out, size, sqlite3_free);
        return;
    }
    const QByteArray upper = QString::fromUtf8(reinterpret_cast<const char *>(text), size).toUpper().toUtf8();
    sqlite3_result_text(ctx, upper.constData(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

// DECIMAL_SUM: the exact sum of numbers, as Decimal adds them. SQLite keeps
// a NUMERIC with decimals as a binary real, and its own SUM adds reals, so
// a long column of cents would drift; each real is read back as the shortest
// decimal that gives it, which is the value that was stored.
struct DecimalSum
{
    Decimal sum;
    bool any = false;
    QByteArray error;
};

DecimalSum *decimalSumOf(sqlite3_context *ctx, bool create)
{
    auto **slot = static_cast<DecimalSum **>(sqlite3_aggregate_context(ctx, create ? sizeof(DecimalSum *) : 0));
    if (!slot)
        return nullptr;
    if (!*slot && create)
        *slot = new DecimalSum;
    return *slot;
}

void fnDecimalSumStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    DecimalSum *acc = decimalSumOf(ctx, true);
    if (!acc || !acc->error.isEmpty())
        return;
    std::optional<Decimal> value;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER:
        value = Decimal(static_cast<qint64>(sqlite3_value_int64(argv[0])));
        break;
    case SQLITE_FLOAT:
        value = Decimal::fromVariant(sqlite3_value_double(argv[0]));
        break;
    default:
        value = Decimal::parsePlain(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0])));
        break;
    }
    // A text that is no number adds nothing, as SUM reads it.
    if (!value)
        return;
    try {
        acc->sum += *value;
        acc->any = true;
    } catch (const UserError &e) {
        acc->error = e.message().toUtf8();
    }
}

void fnDecimalSumFinal(sqlite3_context *ctx)
{
    std::unique_ptr<DecimalSum> acc(decimalSumOf(ctx, false));
    if (!acc || !acc->any) {
        sqlite3_result_null(ctx);
    } else if (!acc->error.isEmpty()) {
        sqlite3_result_error(ctx, acc->error.constData(), static_cast<int>(acc->error.size()));
    } else {
        const QByteArray text = acc->sum.toString().toLatin1();
        sqlite3_result_text(ctx, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
}

void fnSpid(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_int64(ctx, *static_cast<const qint64 *>(sqlite3_user_data(ctx)));
}

} // namespace

SqliteConnection::SqliteConnection(const ConnectionParams &params) : Connection(params)
{
    mProcessId = gNextProcessId.fetch_add(1);
    try {
        openFile();
        configure();
        for (const QString &name : params.attached)
            attach(name);
        registerFunctions();
    } catch (...) {
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection()
{
    for (const auto &[text, handle] : mStatements)
        sqlite3_finalize(handle->statement);
    sqlite3_close_v2(mDb);
}

void SqliteConnection::openFile()
{
    const QString path = params().server.databaseFile(params().database);
    prepareFile(path, params().createMissing);
    // SQLite's memory statistics take one process-wide lock on every
    // allocation: the log's thread and the windows would queue on it.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    // Never SQLITE_OPEN_CREATE: a file that vanished since it was checked is
    // refused, not made anew.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &mDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = mDb ? QString::fromUtf8(sqlite3_errmsg(mDb)) : QStringLiteral("sem memória");
        throw openFailure(path, why, QString::number(rc));
    }
    sqlite3_extended_result_codes(mDb, 1);
    // Before the first read: another program committing a dictionary change
    // holds the file for a moment, and the open waits for it like any statement.
    sqlite3_busy_timeout(mDb, params().busyTimeoutMs);
    if (sqlite3_db_readonly(mDb, "main") == 1)
        throw openFailure(path, QStringLiteral("sem permissão de gravação"));
    checkIsDatabase(QStringLiteral("main"), path);
}

void SqliteConnection::configure()
{
    runControl(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Durability, decided here alone. In WAL a commit that is not synced
    // can be lost by a power failure but never leaves the file damaged; a
    // row of the execution log (statements, window runs, errors) or a mark
    // of the outbox's drainer is worth that, not a sync: sessions that only
    // append such rows (logWriter) commit without one. Every other session,
    // a form window's among them, keeps SQLite's default (FULL) on every
    // file it attaches: its commit, the change log of a save included, is
    // on the disk when it returns. What a power cut can still part is a
    // save's records from its change log: on SQLite they commit one after
    // the other (see SavePipeline), so a cut between the two keeps the
    // records without their log rows; on PostgreSQL they commit together.
    if (params().logWriter && journalMode(QStringLiteral("main")) == QLatin1String("wal"))
        runControl(QStringLiteral("PRAGMA main.synchronous = NORMAL"));
}

QString SqliteConnection::journalMode(const QString &schema)
{
    return selectValue(QStringLiteral("PRAGMA %1.journal_mode").arg(schema)).toString().toLower();
}

bool SqliteConnection::backendRequireAtomicCommit(const QString &schema)
{
    // SQLite commits several attached files with one super-journal only when
    // each of them uses a rollback journal; in WAL each file commits on its
    // own and a crash between them keeps one change without the other.
    if (journalMode(schema) != QLatin1String("wal"))
        return true;
    try {
        return selectValue(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema)).toString().toLower()
               != QLatin1String("wal");
    } catch (const DatabaseError &) {
        // Open elsewhere: the next installation run tries again.
        return false;
    }
}

void SqliteConnection::backendBegin()
{
    // BEGIN IMMEDIATE would take the write lock of every attached file, so
    // one window's open transaction would hold the logs and the dictionary
    // of the whole installation. A write that touches no row takes the lock
    // of this connection's own file alone.
    runControl(QStringLiteral("BEGIN"));
    try {
        // Kept prepared among the connection's statements: compiling this
        // update again was most of what a BEGIN cost.
        static const QString lock = QStringLiteral("UPDATE main.VERSAO_ESQUEMA SET VERSAO = VERSAO WHERE 0 = 1");
        static const QString verb = QStringLiteral("UPDATE");
        Handle *handle = nullptr;
        sqlite3_stmt *st = acquireStatement(lock, verb, &handle);
        const auto release = qScopeGuard([&] { releaseStatement(st, handle); });
        if (stepStatement(st) != SQLITE_DONE)
            fail(verb);
    } catch (const DatabaseError &e) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        // A file the program did not make has no version table.
        if (e.kind() != DbErrorKind::Other)
            throw;
        runControl(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

void SqliteConnection::attach(const QString &name)
{
    const QString path = params().server.databaseFile(name);
    prepareFile(path, params().createMissing);
    const QByteArray uri = fileUri(path).toUtf8();
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(name).toUtf8();
    if (sqlite3_prepare_v2(mDb, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(QStringLiteral("ATTACH"));
    sqlite3_bind_text(st, 1, uri.constData(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        openFailed(path);
    checkIsDatabase(name, path);
}

void SqliteConnection::checkIsDatabase(const QString &schema, const QString &path)
{
    // Reading the schema is what tells a database from any other file, and it
    // must happen before any pragma that could write.
    const QByteArray check = QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema).toUtf8();
    if (sqlite3_exec(mDb, check.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        openFailed(path);
}

void SqliteConnection::openFailed(const QString &path) const
{
    const int code = sqlite3_extended_errcode(mDb);
    const QString driver = QString::fromUtf8(sqlite3_errmsg(mDb));
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        throw DatabaseError(DbErrorKind::Busy, kBusyMessage, QString::number(code), driver);
    throw openFailure(path, code == SQLITE_NOTADB ? kNotADatabase : driver, QString::number(code));
}

void SqliteConnection::registerFunctions()
{
    const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(mDb, "GETDATE", 0, SQLITE_UTF8, nullptr, fnGetDate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(mDb, "HASHBYTES", 2, deterministic, nullptr, fnHashBytes, nullptr, nullptr, nullptr);
    auto *app = new QByteArray(params().applicationName.toUtf8());
    sqlite3_create_function_v2(mDb, "APP_NAME", 0, SQLITE_UTF8, app, fnText, nullptr, nullptr,
                               [](void *p) { delete static_cast<QByteArray *>(p); });
    auto *host = new QByteArray(params().clientLogin.toUtf8());
    sqlite3_create_function_v2(mDb, "HOST_NAME", 0, SQLITE_UTF8, host, fnText, nullptr, nullptr,
                               [](void *p) { delete static_cast<QByteArray *>(p); });
    sqlite3_create_function_v2(mDb, "UPPER", 1, deterministic, nullptr, fnUpper, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(mDb, "SPID", 0, SQLITE_UTF8, &mProcessId, fnSpid, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(mDb, "DECIMAL_SUM", 1, deterministic, nullptr, nullptr, fnDecimalSumStep,
                               fnDecimalSumFinal, nullptr);
}

void SqliteConnection::fail(const QString &verb, const QString &context) const
{
    const int code = sqlite3_extended_errcode(mDb);
    const QString driver = QString::fromUtf8(sqlite3_errmsg(mDb));
    const DbErrorKind kind = dialect().classify(QString::number(code), verb);
    QString message = driver;
    if (kind == DbErrorKind::Busy)
        message = kBusyMessage;
    else if (const QString sentence = fileFailure(code); !sentence.isEmpty())
        message = sentence + QStringLiteral(": ") + driver;
    if (!context.isEmpty())
        message = context + QStringLiteral(": ") + message;
    throw DatabaseError(kind, message, QString::number(code), driver);
}

sqlite3_stmt *SqliteConnection::acquireStatement(const QString &sql, const QString &verb, Handle **kept)
{
    // The texts come from Connection's cache, the same string each time
    // a statement runs again: found by its address, a recent one is not
    // hashed again. Only strings that own their data are taken so, as the
    // copy kept here keeps that data from changing or being reused.
    Handle *handle = nullptr;
    for (const RecentText &recent : mRecentTexts) {
        if (recent.text.constData() == sql.constData() && recent.text.size() == sql.size()
            && recent.text.data_ptr().isMutable()) {
            handle = recent.handle;
            break;
        }
    }
    if (!handle) {
        const auto found = mStatements.find(sql);
        if (found != mStatements.end()) {
            handle = found->second.get();
            mRecentTexts[mNextRecent] = {sql, handle};
            mNextRecent = (mNextRecent + 1) % mRecentTexts.size();
        }
    }
    if (handle && !handle->busy) {
        handle->busy = true;
        *kept = handle;
        return handle->statement;
    }
    *kept = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(mDb, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           &tail)
        != SQLITE_OK)
        fail(verb);
    if (!st)
        throw DatabaseError(DbErrorKind::Other, QStringLiteral("Instrução SQL vazia..."));
    if (tail && *tail) {
        const QString rest = QString::fromUtf8(tail).trimmed();
        if (!rest.isEmpty() && rest != QLatin1String(";")) {
            sqlite3_finalize(st);
            throw DatabaseError(DbErrorKind::Other,
                                QStringLiteral("Mais de uma instrução SQL em um só comando: %1").arg(rest.left(80)));
        }
    }
    // A statement already running under this text (a cursor still open)
    // gets a handle of its own, finalized when done.
    if (!handle && mStatements.size() < 512) {
        auto made = std::make_unique<Handle>();
        made->statement = st;
        made->busy = true;
        *kept = made.get();
        mStatements.emplace(sql, std::move(made));
    }
    return st;
}

void SqliteConnection::releaseStatement(sqlite3_stmt *st, Handle *handle)
{
    if (!st)
        return;
    resetStatement(st);
    sqlite3_clear_bindings(st);
    if (handle) {
        handle->busy = false;
        return;
    }
    if (st == mLastWritten)
        mLastWritten = nullptr;
    sqlite3_finalize(st);
}

void SqliteConnection::releaseStatement(sqlite3_stmt *st, Handle *handle, BoundBytes &&bound)
{
    releaseStatement(st, handle);
    // A run that bound a long text once keeps no megabytes for the
    // connection's life.
    if (bound.text.capacity() > 256 * 1024 || mSpareBound.size() >= 8)
        return;
    bound.kept.clear();
    mSpareBound.push_back(std::move(bound));
}

SqliteConnection::BoundBytes SqliteConnection::spareBound()
{
    if (mSpareBound.empty())
        return {};
    BoundBytes bound = std::move(mSpareBound.back());
    mSpareBound.pop_back();
    return bound;
}

void SqliteConnection::bindValues(sqlite3_stmt *st, const ValueList &values, BoundBytes &bound)
{
    // Room for every text first, so that what is bound in place never moves.
    size_t room = 0;
    for (const QVariant *value : values)
        room += textRoom(*value, mUtf8);
    if (bound.text.size() < room)
        bound.text.resize(room);
    char *at = bound.text.data();
    // An empty text is bound as text, never through a null pointer (NULL).
    auto bindText = [st](int index, const char *text, size_t size) {
        return sqlite3_bind_text64(st, index, size > 0 ? text : "", static_cast<sqlite3_uint64>(size), SQLITE_STATIC,
                                   SQLITE_UTF8);
    };
    auto bindKept = [&bound, st, &bindText](int index, QByteArray bytes, bool blob) {
        bound.kept.push_back(std::move(bytes));
        const QByteArray &b = bound.kept.back();
        if (blob)
            return sqlite3_bind_blob64(st, index, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_STATIC);
        return bindText(index, b.constData(), static_cast<size_t>(b.size()));
    };
    const QMetaType decimal = QMetaType::fromType<Decimal>();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = *values.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        // The value's type asked once: a large import binds millions.
        const QMetaType type = v.isNull() ? QMetaType() : v.metaType();
        if (!type.isValid()) {
            rc = sqlite3_bind_null(st, index);
        } else if (type == decimal) {
            rc = bindDecimal(st, index, *static_cast<const Decimal *>(v.constData()));
        } else {
            switch (type.id()) {
            case QMetaType::QString: {
                char *end = appendUtf8(mUtf8, at, *static_cast<const QString *>(v.constData()));
                rc = bindText(index, at, static_cast<size_t>(end - at));
                at = end;
                break;
            }
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Long:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(st, index, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>(v.toULongLong()));
                break;
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(st, index, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(st, index, v.toDouble());
                break;
            case QMetaType::QByteArray:
                rc = bindKept(index, v.toByteArray(), true);
                break;
            case QMetaType::QDateTime:
            case QMetaType::QDate:
                if (formatBoundDateInto(v, at)) {
                    rc = bindText(index, at, StoredDateTime::FormattedSize);
                    at += StoredDateTime::FormattedSize;
                } else {
                    rc = bindKept(index, formattedBoundDate(v), false);
                }
                break;
            default:
                rc = bindKept(index, v.toString().toUtf8(), false);
                break;
            }
        }
        if (rc != SQLITE_OK)
            fail(QString());
    }
}

std::unique_ptr<Cursor> SqliteConnection::runStatement(const QString &sql, const QVariantList &values,
                                                       const QString &verb, qint64 *changedRows)
{
    ValueList list;
    list.reserve(values.size());
    for (const QVariant &v : values)
        list.append(&v);
    return runBound(sql, list, verb, changedRows);
}

std::unique_ptr<Cursor> SqliteConnection::runNamedStatement(const QString &sql, const NamedValues &values,
                                                            const QString &verb, qint64 *changedRows)
{
    ValueList list;
    list.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i)
        list.append(&values.at(i));
    return runBound(sql, list, verb, changedRows);
}

std::unique_ptr<Cursor> SqliteConnection::runBound(const QString &sql, const ValueList &values, const QString &verb,
                                                   qint64 *changedRows)
{
    Handle *handle = nullptr;
    sqlite3_stmt *st = acquireStatement(sql, verb, &handle);
    if (awaitsFirstWrite() && !sqlite3_stmt_readonly(st)) {
        try {
            aboutToWrite();
        } catch (...) {
            releaseStatement(st, handle);
            throw;
        }
    }
    if (changedRows) {
        // Only execute() asks for the count, and it reads no rows: the
        // statement is done with its values before this returns.
        auto done = qScopeGuard([this, st, handle] {
            releaseStatement(st, handle);
            mWriteBound.kept.clear();
        });
        bindValues(st, values, mWriteBound);
        int rc = stepStatement(st);
        while (rc == SQLITE_ROW)
            rc = stepStatement(st);
        if (rc != SQLITE_DONE)
            fail(verb);
        *changedRows = sqlite3_changes64(mDb);
        mLastWritten = st;
        return nullptr;
    }
    BoundBytes bound = spareBound();
    try {
        bindValues(st, values, bound);
        const int rc = stepStatement(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(verb);
        if (rc == SQLITE_DONE && sqlite3_column_count(st) == 0) {
            // A write run through query() (dictionary SQL does not say
            // which it is) is done: its handle goes back at once.
            releaseStatement(st, handle, std::move(bound));
            return std::make_unique<NoRowsCursor>();
        }
        // The cursor owns the handle from here, so every exit resets it.
        std::shared_ptr<const CellDecoder> own;
        if (handle && !handle->decoder)
            handle->decoder = makeDecoder(st);
        else if (!handle)
            own = makeDecoder(st);
        return std::make_unique<SqliteCursor>(this, st, handle, rc == SQLITE_ROW, std::move(own), std::move(bound));
    } catch (...) {
        releaseStatement(st, handle, std::move(bound));
        throw;
    }
}

bool SqliteConnection::backendInsertRows(const QString &table, const QStringList &columns,
                                         const QList<QVariantList> &rows)
{
    // One handle bound and stepped for every row, found and let go once.
    // Every row binds every placeholder, so none keeps the last row's.
    for (const QVariantList &row : rows) {
        if (row.size() != columns.size())
            return false;
    }
    const QString insert = SqlInsert::positional(dialect(), table, columns, 1);
    const QString verb = QStringLiteral("INSERT");
    Handle *handle = nullptr;
    sqlite3_stmt *st = acquireStatement(insert, verb, &handle);
    auto done = qScopeGuard([this, st, handle] {
        releaseStatement(st, handle);
        mWriteBound.kept.clear();
    });
    if (awaitsFirstWrite())
        aboutToWrite();
    ValueList list;
    for (const QVariantList &row : rows) {
        list.clear();
        for (const QVariant &v : row)
            list.append(&v);
        bindValues(st, list, mWriteBound);
        int rc = stepStatement(st);
        while (rc == SQLITE_ROW)
            rc = stepStatement(st);
        if (rc != SQLITE_DONE)
            fail(verb);
        resetStatement(st);
        mWriteBound.kept.clear();
    }
    return true;
}

void SqliteConnection::runControl(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        fail(sql.section(QLatin1Char(' '), 0, 0).toUpper());
    }
}

bool SqliteConnection::backendInTransaction() const
{
    return sqlite3_get_autocommit(mDb) == 0;
}

QString SqliteConnection::backendSchemaOf(const QString &database) const
{
    if (database.compare(params().database, Qt::CaseInsensitive) == 0)
        return QStringLiteral("main");
    return database.toUpper();
}

bool SqliteConnection::backendTableExists(const QString &schema, const QString &table)
{
    return selectValue(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND upper(name) = :NAME")
                           .arg(schema),
                       {{QStringLiteral("NAME"), table.toUpper()}})
               .toLongLong()
           > 0;
}

QStringList SqliteConnection::backendUniqueIndexColumns(const QString &schema, const QString &table)
{
    const RowSet rows = select(QStringLiteral("SELECT DISTINCT upper(ii.name) FROM pragma_index_list(:T, :S) il "
                                              "JOIN pragma_index_info(il.name, :S) ii WHERE il.\"unique\" = 1"),
                               {{QStringLiteral("T"), table}, {QStringLiteral("S"), schema}});
    QStringList columns;
    for (int r = 0; r < rows.rowCount(); ++r)
        columns << rows.value(r, 0).toString();
    return columns;
}

RowSet SqliteConnection::backendInsertReturning(const QString &table, const QString &insert, const SqlParams &params,
                                                const QStringList &columns)
{
    // SQLite gathers RETURNING rows in a temporary table it makes for every
    // run of the statement, which costs more than the insert itself. The row
    // just written is read back instead: its rowid, when that is all that is
    // asked for, or else the columns found by it.
    mLastWritten = nullptr;
    if (execute(insert, params) == 0)
        return {};
    if (const QStringList *names = rowidNames(table, columns))
        return RowSet::ofRow(*names, {QVariant::fromValue(static_cast<qlonglong>(sqlite3_last_insert_rowid(mDb)))});
    return select(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()")
                      .arg(columns.join(QStringLiteral(", ")), table));
}

QVariant SqliteConnection::backendReserveIdentity(const QString &table, const QString &column)
{
    if (!isRowidAlias(table, column))
        return {};
    const qsizetype dot = table.lastIndexOf(QLatin1Char('.'));
    const QString schema = dot > 0 ? table.left(dot) : QStringLiteral("main");
    const QString bare = table.mid(dot + 1);
    // The table's number is kept under the name it was made with.
    const QString name = selectValue(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' "
                                                    "AND UPPER(name) = UPPER(:N)")
                                         .arg(schema),
                                     {{QStringLiteral("N"), bare}})
                             .toString();
    if (name.isEmpty())
        return {};
    const SqlParams params{{QStringLiteral("N"), name}};
    const QString highest = QStringLiteral("(SELECT COALESCE(MAX(%1), 0) FROM %2)").arg(column, table);
    // A reservation need not outlive a power failure on its own: nothing
    // is kept under its number before a later commit, and in WAL that
    // commit's sync covers every frame written before it. So it commits
    // without a sync of its own, or a window's inserted rows would each
    // wait for the disk while nothing of theirs is written yet.
    QString synchronous;
    if (journalMode(schema) == QLatin1String("wal")) {
        synchronous = QString::number(selectValue(QStringLiteral("PRAGMA %1.synchronous").arg(schema)).toInt());
        runControl(QStringLiteral("PRAGMA %1.synchronous = NORMAL").arg(schema));
    }
    const auto restoreSync = [&] {
        if (!synchronous.isEmpty())
            sqlite3_exec(mDb, QStringLiteral("PRAGMA %1.synchronous = %2").arg(schema, synchronous).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
    };
    runControl(QStringLiteral("BEGIN"));
    try {
        // The write comes first, so the lock is taken before anything is read.
        if (execute(QStringLiteral("UPDATE %1.sqlite_sequence SET seq = MAX(seq, %2) + 1 WHERE name = :N")
                        .arg(schema, highest),
                    params)
            == 0) {
            execute(QStringLiteral("INSERT INTO %1.sqlite_sequence (name, seq) SELECT :N, %2 + 1").arg(schema, highest),
                    params);
        }
        const QVariant reserved =
            selectValue(QStringLiteral("SELECT seq FROM %1.sqlite_sequence WHERE name = :N").arg(schema), params);
        runControl(QStringLiteral("COMMIT"));
        restoreSync();
        return reserved;
    } catch (...) {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        restoreSync();
        throw;
    }
}

const QStringList *SqliteConnection::rowidNames(const QString &table, const QStringList &columns)
{
    sqlite3_stmt *st = std::exchange(mLastWritten, nullptr);
    if (!st || columns.size() != 1)
        return nullptr;
    const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    RowidReturn &known = mRowidReturns[st];
    if (known.prepared != prepared || known.columns != columns) {
        known.prepared = prepared;
        known.columns = columns;
        known.names = QStringList{columns.first().toUpper()};
        known.rowid = isRowidAlias(table, columns.first());
    }
    return known.rowid ? &known.names : nullptr;
}

bool SqliteConnection::isRowidAlias(const QString &table, const QString &column)
{
    // Only a column that is the rowid under another name (INTEGER PRIMARY
    // KEY) may be AUTOINCREMENT, and the program makes every identity column
    // so. Any other column is read back by a query.
    const qsizetype dot = table.lastIndexOf(QLatin1Char('.'));
    const QByteArray schema = table.left(qMax<qsizetype>(dot, 0)).toUtf8();
    const QByteArray name = table.mid(dot + 1).toUtf8();
    const QByteArray columnName = column.toUtf8();
    int autoIncrement = 0;
    const int rc = sqlite3_table_column_metadata(mDb, dot > 0 ? schema.constData() : nullptr, name.constData(),
                                                 columnName.constData(), nullptr, nullptr, nullptr, nullptr,
                                                 &autoIncrement);
    return rc == SQLITE_OK && autoIncrement != 0;
}
