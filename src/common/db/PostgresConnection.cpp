#include "common/db/PostgresConnection.h"

#include "common/Decimal.h"
#include "common/db/ColumnOrigin.h"
#include "common/db/RawCells.h"
#include "common/db/SqlText.h"
#include "common/db/StoredDateTime.h"
#include "common/db/TextRoom.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include <poll.h>

#include "common/db/LibPq.h"

#include <vector>

namespace {

// Read on every cell, so kept here rather than asked of the loader each time.
std::atomic<const LibPq *> gLibPq{nullptr};

const LibPq &pq()
{
    const LibPq *api = gLibPq.load(std::memory_order_acquire);
    if (!api) {
        api = &libPq();
        gLibPq.store(api, std::memory_order_release);
    }
    return *api;
}

// Type OIDs of the server's built-in types that values are bound as or read from.
enum Oid_ : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

// Whole numbers of every width travel as int8 text; unsigned ones keep
// their full range.
enum class WholeKind { None, Signed, Unsigned };

WholeKind wholeKindOf(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return WholeKind::Signed;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return WholeKind::Unsigned;
    default:
        return WholeKind::None;
    }
}

QDateTime parseTimestamp(const char *raw, int length)
{
    // The server writes "2026-12-14 10:00:00" or "...:00.123" (ISO style,
    // which configure() sets); a time-zoned value carries "+00" at the end
    // and goes through the general parser.
    QDateTime dt = StoredDateTime::parse(raw, length);
    if (dt.isValid())
        return dt;
    const QString text = QString::fromLatin1(raw, length);
    dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        QString t = text;
        t.replace(QLatin1Char(' '), QLatin1Char('T'));
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        static const QRegularExpression shortOffset(QStringLiteral("[+-]\\d\\d$"));
        if (!dt.isValid() && shortOffset.match(t).hasMatch())
            dt = QDateTime::fromString(t + QStringLiteral(":00"), Qt::ISODateWithMs);
    }
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return dt;
}

qlonglong wholeNumber(const char *raw, int length)
{
    qlonglong n = 0;
    std::from_chars(raw, raw + length, n);
    return n;
}

// NUMERIC(p) of at most 18 digits: keys, read as whole numbers as they are
// on SQLite.
bool isWholeNumeric(int mod)
{
    if (mod < 4)
        return false;
    const int precision = ((mod - 4) >> 16) & 0xffff;
    const int scale = (mod - 4) & 0xffff;
    return scale == 0 && precision <= 18;
}

// A NUMERIC's text as the exact number; false for NaN.
bool numericOfText(int mod, const char *raw, int length, Decimal *out)
{
    if (isWholeNumeric(mod)) {
        *out = Decimal(wholeNumber(raw, length));
        return true;
    }
    // Widened on the stack: an amount in every row costs no allocation.
    char16_t wide[64];
    std::optional<Decimal> d;
    if (length <= 64) {
        for (int i = 0; i < length; ++i)
            wide[i] = static_cast<unsigned char>(raw[i]);
        d = Decimal::parsePlain(QStringView(wide, length));
    } else {
        d = Decimal::parsePlain(QString::fromLatin1(raw, length));
    }
    if (!d)
        return false;
    *out = *d;
    return true;
}

QVariant convertText(unsigned type, int mod, const char *raw, int length)
{
    switch (type) {
    case kBool:
        return raw[0] == 't';
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return QVariant::fromValue(wholeNumber(raw, length));
    case kFloat4:
    case kFloat8:
        return QByteArray::fromRawData(raw, length).toDouble();
    case kNumeric: {
        if (isWholeNumeric(mod))
            return QVariant::fromValue(wholeNumber(raw, length));
        Decimal d;
        if (numericOfText(mod, raw, length, &d))
            return QVariant::fromValue(d);
        return QString::fromLatin1(raw, length); // NaN
    }
    case kBytea: {
        const QByteArray hex = QByteArray::fromRawData(raw, length);
        if (hex.startsWith("\\x"))
            return QByteArray::fromHex(hex.mid(2));
        size_t size = 0;
        unsigned char *bytes = pq().PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &size);
        QByteArray out(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(size));
        pq().PQfreemem(bytes);
        return out;
    }
    case kDate: {
        const QDateTime dt = StoredDateTime::parse(raw, length);
        if (dt.isValid())
            return dt;
        return StoredDateTime::localDateTime(QDate::fromString(QString::fromLatin1(raw, length), Qt::ISODate),
                                             QTime(0, 0));
    }
    case kTimestamp:
    case kTimestampTz:
        return parseTimestamp(raw, length);
    default:
        return QString::fromUtf8(raw, length);
    }
}

struct ColumnType_
{
    unsigned type;
    int mod;
};

// A result as libpq holds it; cells are converted from its text when read.
class PostgresRows final : public KeptRows, public RawRowsSource, public DecimalRows, public RawColumns
{
public:
    // As convertText() converts the column's cells.
    RawColumn rawColumn(int column) const override
    {
        if (column < 0 || column >= mColumns)
            return RawColumn::Other;
        switch (mTypes[column].type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return RawColumn::Whole;
        case kNumeric:
            return isWholeNumeric(mTypes[column].mod) ? RawColumn::Whole : RawColumn::Exact;
        case kDate:
        case kTimestamp:
            return RawColumn::DateTime;
        case kBool:
        case kBytea:
        case kFloat4:
        case kFloat8:
        case kTimestampTz:
            return RawColumn::Other;
        default:
            return RawColumn::Text;
        }
    }
    explicit PostgresRows(PGresult *r) : mResult(r), mRows(pq().PQntuples(r)), mColumns(pq().PQnfields(r))
    {
        mTypes.reserve(mColumns);
        for (int i = 0; i < mColumns; ++i)
            mTypes.append({pq().PQftype(r, i), pq().PQfmod(r, i)});
    }
    ~PostgresRows() override { pq().PQclear(mResult); }
    PostgresRows(const PostgresRows &) = delete;
    PostgresRows &operator=(const PostgresRows &) = delete;

    int rowCount() const override { return mRows; }
    int columnCount() const { return mColumns; }
    PGresult *result() const { return mResult; }
    const ColumnType_ &type(int column) const { return mTypes[column]; }

    bool isCell(int row, int column) const
    {
        return row >= 0 && row < mRows && column >= 0 && column < mColumns
               && !pq().PQgetisnull(mResult, row, column);
    }
    QVariant value(int row, int column) const override
    {
        if (!isCell(row, column))
            return {};
        return convertText(mTypes[column].type, mTypes[column].mod, pq().PQgetvalue(mResult, row, column),
                           pq().PQgetlength(mResult, row, column));
    }
    bool rawCell(int row, int column, RawCell *cell) const override
    {
        if (row < 0 || row >= mRows || column < 0 || column >= mColumns)
            return false;
        if (pq().PQgetisnull(mResult, row, column)) {
            cell->type = RawCell::Null;
            return true;
        }
        cell->type = RawCell::Text;
        cell->data = pq().PQgetvalue(mResult, row, column);
        cell->size = pq().PQgetlength(mResult, row, column);
        return true;
    }
    bool decimal(int row, int column, Decimal *out) const override
    {
        if (!isCell(row, column))
            return false;
        const char *raw = pq().PQgetvalue(mResult, row, column);
        const int length = pq().PQgetlength(mResult, row, column);
        switch (mTypes[column].type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            *out = Decimal(wholeNumber(raw, length));
            return true;
        case kNumeric:
            return numericOfText(mTypes[column].mod, raw, length, out);
        default: {
            const QVariant cell = value(row, column);
            const std::optional<Decimal> d = Decimal::fromVariant(cell);
            if (d)
                *out = *d;
            return d.has_value();
        }
        }
    }
    bool storedDateTime(int row, int column, StoredDateTime::Parts *parts) const override
    {
        if (!isCell(row, column) || (mTypes[column].type != kTimestamp && mTypes[column].type != kDate))
            return false;
        return StoredDateTime::parseParts(pq().PQgetvalue(mResult, row, column),
                                          pq().PQgetlength(mResult, row, column), parts);
    }

private:
    PGresult *mResult;
    int mRows;
    int mColumns;
    // Most results, and every returned key, have a few columns: no
    // allocation for them.
    QVarLengthArray<ColumnType_, 8> mTypes;
};

class PostgresCursor final : public Cursor, public ColumnOriginSource, public RawCellSource
{
public:
    explicit PostgresCursor(PGresult *r) : mRows(std::make_shared<PostgresRows>(r)), mRowCount(mRows->rowCount()) {}

    bool next() override
    {
        if (mRow + 1 >= mRowCount) {
            mRow = mRowCount;
            return false;
        }
        ++mRow;
        return true;
    }
    int columnCount() const override { return mRows->columnCount(); }
    QString driverColumnName(int column) const override
    {
        return QString::fromUtf8(pq().PQfname(mRows->result(), column));
    }
    QVariant value(int column) const override { return mRows->value(mRow, column); }
    std::shared_ptr<const KeptRows> keptRows() const override { return mRows; }
    int rowIndex() const override { return mRow; }
    // Text columns as the server sent them, which value() decodes as UTF-8;
    // every other type is left to value(), which converts it by its type.
    bool rawCell(int column, RawCell *cell) const override
    {
        if (column < 0 || column >= mRows->columnCount())
            return false;
        switch (mRows->type(column).type) {
        case 25:   // text
        case 1042: // char(n)
        case 1043: // varchar(n)
            return mRows->rawCell(mRow, column, cell);
        default:
            return false;
        }
    }

    // The server gives the table's id and the column's number; the names
    // are read from the catalogue once per table.
    QString columnOrigin(int column, Connection &connection) const override
    {
        if (column < 0 || column >= mRows->columnCount())
            return {};
        const quint32 table = pq().PQftable(mRows->result(), column);
        const int number = pq().PQftablecol(mRows->result(), column);
        if (table == 0 || number <= 0)
            return {};
        auto known = mOrigins.find(table);
        if (known == mOrigins.end()) {
            QHash<int, QString> names;
            const RowSet rows = connection.select(
                QStringLiteral("SELECT a.attnum, c.relname, a.attname FROM pg_catalog.pg_attribute a JOIN "
                               "pg_catalog.pg_class c ON c.oid = a.attrelid WHERE a.attrelid::bigint = :T AND "
                               "a.attnum > 0"),
                {{QStringLiteral("T"), qint64(table)}});
            for (const QVariantList &r : rows.rows())
                names.insert(r.value(0).toInt(), (r.value(1).toString() + QLatin1Char('.') + r.value(2).toString()).toUpper());
            known = mOrigins.insert(table, names);
        }
        return known->value(number);
    }

private:
    mutable QHash<quint32, QHash<int, QString>> mOrigins;
    std::shared_ptr<PostgresRows> mRows;
    int mRowCount;
    int mRow = -1;
};

qint64 rowsChanged(PGresult *r)
{
    const char *tuples = pq().PQcmdTuples(r);
    qint64 changed = 0;
    std::from_chars(tuples, tuples + qstrlen(tuples), changed);
    return changed;
}

bool isPreparable(const QString &verb)
{
    return verb == QLatin1String("SELECT") || verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE")
           || verb == QLatin1String("DELETE") || verb == QLatin1String("WITH") || verb == QLatin1String("VALUES");
}

void ignoreNotice(void *, const char *) {}

const QString kLost = QStringLiteral("A Conexão com o Servidor de Banco de Dados Foi Perdida. "
                                     "Ela Será Refeita na Próxima Operação");
const QString kLostInTransaction = QStringLiteral("A Conexão com o Servidor de Banco de Dados Foi Perdida e a "
                                                  "Transação em Andamento Foi Desfeita");
const QString kTransactionGone = QStringLiteral("A Transação em Andamento Foi Desfeita Porque a Conexão com o "
                                                "Servidor de Banco de Dados Foi Perdida...");
const QString kUndoneAfterFailure = QStringLiteral("A Transação em Andamento Foi Desfeita: Após uma Falha, os Registros "
                                               "Já Gravados Nela Não Puderam Ser Gravados Novamente. Refaça a "
                                               "Operação...");
const QString kFailedTransaction =
    QStringLiteral("A Transação Foi Desfeita Porque um de Seus Comandos Falhou, e Nada Dela Foi Gravado...");
// Writes sharing one savepoint before a new one is taken: what a failure
// makes again at most.
const qsizetype kRunLength = 256;
// Guards a query sent ahead inside a transaction: its failure must not
// cost the transaction anything unless its rows are asked for.
const QByteArray kAheadSavepoint = QByteArrayLiteral("TALVENOR_AHEAD");

// The text of COPY's text format, written at the end of a buffer kept from
// one call to the next. A value's text is what a bound insert gives the
// column's input: texts as they are, numbers with a point, dates in ISO
// form (read as such whatever DateStyle says) without the zero fractions
// the server leaves out of its own. Tabs, line ends and backslashes are
// escaped; NULL is \N.
class CopyRowsText
{
public:
    explicit CopyRowsText(std::vector<char> &buffer) : mBuffer(buffer) {}

    // False for a value whose text would not read as its bound form does:
    // a double is converted by the server from its binary form.
    bool append(const QVariant &v, QStringEncoder &utf8)
    {
        if (!v.isValid() || v.isNull()) {
            put("\\N", 2);
            return true;
        }
        if (v.metaType() == QMetaType::fromType<Decimal>()) {
            char *at = room(Decimal::PlainTextSize);
            mUsed += size_t(static_cast<const Decimal *>(v.constData())->writePlain(at));
            return true;
        }
        switch (wholeKindOf(v.typeId())) {
        case WholeKind::Signed:
            putNumber(v.toLongLong());
            return true;
        case WholeKind::Unsigned:
            putNumber(v.toULongLong());
            return true;
        case WholeKind::None:
            break;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            if (v.toBool())
                put("true", 4);
            else
                put("false", 5);
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            return false;
        case QMetaType::QByteArray: {
            // Bytes in the hex form, its backslash escaped for COPY.
            const QByteArray bytes = v.toByteArray();
            put("\\\\x", 3);
            const QByteArray hex = bytes.toHex();
            put(hex.constData(), size_t(hex.size()));
            return true;
        }
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            char *at = room(StoredDateTime::FormattedSize);
            if (!formatBoundDateInto(v, at)) {
                putEscaped(formattedBoundDate(v));
                return true;
            }
            // "yyyy-MM-dd HH:mm:ss.zzz", its fraction as the server writes it.
            int length = StoredDateTime::FormattedSize;
            while (at[length - 1] == '0')
                --length;
            if (at[length - 1] == '.')
                --length;
            mUsed += size_t(length);
            return true;
        }
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(v.constData());
            char *at = room(size_t(utf8.requiredSpace(text.size())));
            char *end = appendUtf8(utf8, at, text);
            const size_t length = size_t(end - at);
            if (std::none_of(at, end, isCopySpecial)) {
                mUsed += length;
                return true;
            }
            putEscaped(QByteArray(at, qsizetype(length)));
            return true;
        }
        default:
            putEscaped(v.toString().toUtf8());
            return true;
        }
    }
    void endValue(bool last) { put(last ? "\n" : "\t", 1); }

    const char *data() const { return mBuffer.data(); }
    size_t size() const { return mUsed; }

private:
    static bool isCopySpecial(char c) { return c == '\\' || c == '\t' || c == '\n' || c == '\r'; }

    char *room(size_t n)
    {
        if (mUsed + n > mBuffer.size())
            mBuffer.resize(std::max(mUsed + n, mBuffer.size() * 2));
        return mBuffer.data() + mUsed;
    }
    void put(const char *bytes, size_t n)
    {
        std::memcpy(room(n), bytes, n);
        mUsed += n;
    }
    template <typename Number>
    void putNumber(Number number)
    {
        char *at = room(24);
        mUsed += size_t(std::to_chars(at, at + 24, number).ptr - at);
    }
    void putEscaped(const QByteArray &bytes)
    {
        char *out = room(size_t(bytes.size()) * 2);
        char *o = out;
        for (const char c : bytes) {
            if (!isCopySpecial(c)) {
                *o++ = c;
                continue;
            }
            *o++ = '\\';
            *o++ = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        }
        mUsed += size_t(o - out);
    }

    std::vector<char> &mBuffer;
    size_t mUsed = 0;
};
// How long rows sent ahead and then not wanted are waited for before the
// server is asked to stop making them.
const int kAheadPatienceMs = 5;

} // namespace

PostgresConnection::PostgresConnection(const ConnectionParams &params) : Connection(params)
{
    openSession();
}

void PostgresConnection::openSession()
{
    connectToServer();
    try {
        configure();
    } catch (...) {
        pq().PQfinish(mConn);
        mConn = nullptr;
        throw;
    }
}

PostgresConnection::~PostgresConnection()
{
    if (mConn)
        pq().PQfinish(mConn);
}

void PostgresConnection::connectToServer()
{
    const ServerAddress &s = params().server;
    const QString user = s.user().isEmpty() ? params().user : s.user();
    const QString password = s.password().isEmpty() ? params().password : s.password();
    std::vector<QByteArray> keys{"host", "port", "dbname", "connect_timeout", "client_encoding", "application_name"};
    std::vector<QByteArray> values{s.host().toUtf8(), QByteArray::number(s.port()), s.database().toUtf8(), "10",
                                   "UTF8", params().applicationName.left(63).toUtf8()};
    if (!user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.toUtf8());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.toUtf8());
    }
    const QStringList options = s.options().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &option : options) {
        keys.push_back(option.section(QLatin1Char('='), 0, 0).toUtf8());
        values.push_back(option.section(QLatin1Char('='), 1).toUtf8());
    }
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    mConn = pq().PQconnectdbParams(k.data(), v.data(), 0);
    if (pq().PQstatus(mConn) != CONNECTION_OK) {
        const QString driver = QString::fromUtf8(pq().PQerrorMessage(mConn)).trimmed();
        pq().PQfinish(mConn);
        mConn = nullptr;
        throw DatabaseError(DbErrorKind::ConnectionFailed,
                            QStringLiteral("Não Foi Possível Conectar ao Servidor PostgreSQL %1:%2/%3: %4")
                                .arg(s.host())
                                .arg(s.port())
                                .arg(s.database(), driver),
                            QStringLiteral("08001"), driver);
    }
    pq().PQsetNoticeProcessor(mConn, ignoreNotice, nullptr);
}

void PostgresConnection::configure()
{
    const QString schema = params().database.toLower();
    QStringList wanted = params().attached;
    wanted.prepend(params().database);
    if (params().createMissing) {
        for (const QString &name : std::as_const(wanted))
            runControl(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + name.toLower());
    }
    // Every clone checks its named databases, so one round trip asks for all.
    SqlParams names;
    QStringList placeholders;
    for (int i = 0; i < wanted.size(); ++i) {
        names.set(QStringLiteral("N%1").arg(i), wanted.at(i).toLower());
        placeholders << QStringLiteral(":N%1").arg(i);
    }
    const RowSet found = select(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname IN (%1)")
                                    .arg(placeholders.join(QStringLiteral(", "))),
                                names);
    QStringList present;
    for (const QVariantList &row : found.rows())
        present << row.value(0).toString();
    QStringList missing;
    for (const QString &name : std::as_const(wanted)) {
        if (!present.contains(name.toLower()))
            missing << name;
    }
    if (!missing.isEmpty()) {
        const QString why = QStringLiteral("banco de dados %1 não encontrado").arg(missing.join(QStringLiteral(", ")));
        throw DatabaseError(DbErrorKind::ConnectionFailed,
                            QStringLiteral("Não Foi Possível Abrir o Banco de Dados %1 em %2: %3")
                                .arg(params().database, params().server.text(), why),
                            QStringLiteral("3F000"), why);
    }
    selectValue(QStringLiteral("SELECT set_config('search_path', :PATH, false), set_config('qmz.login', :LOGIN, false), "
                               "set_config('datestyle', 'ISO, YMD', false)"),
                {{QStringLiteral("PATH"), schema + QStringLiteral(", public")},
                 {QStringLiteral("LOGIN"), params().clientLogin}});
    if (params().logWriter)
        selectValue(QStringLiteral("SELECT set_config('synchronous_commit', 'off', false), "
                                   "set_config('lock_timeout', :WAIT, false)"),
                    {{QStringLiteral("WAIT"), QString::number(params().busyTimeoutMs)}});
}

void PostgresConnection::fail(PGresult *result, const QString &verb, bool wasInTransaction)
{
    QString state = QString::fromLatin1(result ? pq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
    QString driver = QString::fromUtf8(result ? pq().PQresultErrorMessage(result) : pq().PQerrorMessage(mConn)).trimmed();
    if (driver.isEmpty())
        driver = QString::fromUtf8(pq().PQerrorMessage(mConn)).trimmed();
    const bool lost = pq().PQstatus(mConn) != CONNECTION_OK;
    if (state.isEmpty() && lost)
        state = QStringLiteral("08006");
    if (result)
        pq().PQclear(result);
    if (lost) {
        // The server is gone with whatever the transaction had done; the
        // caller still ends it (commit fails, rollback is quiet), and the next
        // use opens a new session.
        mLostTransaction = wasInTransaction;
        mLostMessage = kTransactionGone;
        mRun.close();
        mDeferred.clear();
        mBeginDeferred = false;
        throw DatabaseError(DbErrorKind::ConnectionFailed,
                            (wasInTransaction ? kLostInTransaction : kLost) + QStringLiteral(": ") + driver, state,
                            driver);
    }
    const DbErrorKind kind = dialect().classify(state, verb);
    QString message = driver;
    if (kind == DbErrorKind::Busy)
        message = kBusyMessage;
    else if (kind == DbErrorKind::ConnectionFailed)
        message = kLost + QStringLiteral(": ") + driver;
    throw DatabaseError(kind, message, state, driver);
}

DatabaseError PostgresConnection::lostError() const
{
    if (mLostMessage == kUndoneAfterFailure)
        return DatabaseError(DbErrorKind::Other, mLostMessage, QStringLiteral("40000"));
    return DatabaseError(DbErrorKind::ConnectionFailed, mLostMessage, QStringLiteral("08006"));
}

void PostgresConnection::ensureOpen()
{
    settleAhead();
    if (mLostTransaction) {
        // Nothing runs inside a transaction that the server has dropped.
        throw lostError();
    }
    if (mConn && pq().PQstatus(mConn) == CONNECTION_OK)
        return;
    if (mConn)
        pq().PQfinish(mConn);
    mConn = nullptr;
    mPrepared.clear();
    mLastSql.clear();
    mRun = {};
    // A BEGIN not sent yet still opens the transaction, on the new session.
    if (!mBeginDeferred)
        mDeferred.clear();
    openSession();
}

struct PostgresConnection::BoundValues
{
    // The texts are written into `buffer`, whose room is kept from one
    // statement to the next, or into a buffer of their own.
    template <typename Values>
    BoundValues(const Values &values, QStringEncoder &utf8, std::vector<char> *buffer = nullptr);
    BoundValues(const BoundValues &) = delete;
    BoundValues &operator=(const BoundValues &) = delete;

    QVarLengthArray<::Oid, 16> types;
    QVarLengthArray<const char *, 16> data;
    QVarLengthArray<int, 16> lengths, formats;

private:
    std::vector<char> mOwn;
    // Values whose text has no bound known beforehand (bytes, rare types).
    std::vector<QByteArray> mKept;
};

template <typename Values>
PostgresConnection::BoundValues::BoundValues(const Values &values, QStringEncoder &utf8, std::vector<char> *buffer)
{
    // Every value's text is written straight into one buffer made large
    // enough first, so that no pointer into it moves; a row of values
    // costs no allocation once the buffer has grown. libpq reads a text
    // value up to its NUL, whatever length it is given.
    const qsizetype n = values.size();
    types.resize(n);
    data.resize(n);
    lengths.resize(n);
    formats.resize(n);
    // Each value found once: values held by name are looked up by it.
    QVarLengthArray<const QVariant *, 16> found(n);
    size_t room = 1;
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant &v = values.at(i);
        found[i] = &v;
        // Its NUL, and room enough for a Decimal or an integer whatever
        // it is: the buffer is kept, so a generous size costs nothing.
        if (!v.isNull())
            room += 1 + Decimal::PlainTextSize + textRoom(v, utf8);
    }
    std::vector<char> &text = buffer ? *buffer : mOwn;
    if (text.size() < room)
        text.resize(room);
    char *at = text.data();
    const auto keep = [this](qsizetype i, QByteArray bytes) {
        mKept.push_back(std::move(bytes));
        data[i] = mKept.back().constData();
        lengths[i] = static_cast<int>(mKept.back().size());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant &v = *found[i];
        types[i] = 0; // let the server infer it from the statement
        formats[i] = 0;
        data[i] = nullptr;
        lengths[i] = 0;
        if (!v.isValid() || v.isNull())
            continue;
        if (v.metaType() == QMetaType::fromType<Decimal>()) {
            types[i] = kNumeric;
            const int length = static_cast<const Decimal *>(v.constData())->writePlain(at);
            data[i] = at;
            lengths[i] = length;
            at += length;
            *at++ = '\0';
            continue;
        }
        const auto putInteger = [&](auto number) {
            const std::to_chars_result r = std::to_chars(at, at + 24, number);
            data[i] = at;
            lengths[i] = static_cast<int>(r.ptr - at);
            at = r.ptr;
            *at++ = '\0';
        };
        if (const WholeKind whole = wholeKindOf(v.typeId()); whole != WholeKind::None) {
            types[i] = kInt8;
            if (whole == WholeKind::Signed)
                putInteger(v.toLongLong());
            else
                putInteger(v.toULongLong());
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            types[i] = kBool;
            data[i] = v.toBool() ? "t" : "f";
            lengths[i] = 1;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            types[i] = kFloat8;
            keep(i, QByteArray::number(v.toDouble(), 'g', 17));
            break;
        case QMetaType::QByteArray:
            types[i] = kBytea;
            formats[i] = 1;
            keep(i, v.toByteArray());
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            types[i] = kTimestamp;
            if (formatBoundDateInto(v, at)) {
                data[i] = at;
                lengths[i] = StoredDateTime::FormattedSize;
                at += StoredDateTime::FormattedSize;
                *at++ = '\0';
            } else {
                keep(i, formattedBoundDate(v));
            }
            break;
        }
        case QMetaType::QString: {
            // Text goes untyped so that it compares with numeric and date
            // columns the way typed-in values always did. An empty text
            // still points somewhere: a null pointer is SQL NULL.
            char *end = appendUtf8(utf8, at, *static_cast<const QString *>(v.constData()));
            data[i] = at;
            lengths[i] = static_cast<int>(end - at);
            at = end;
            *at++ = '\0';
            break;
        }
        default:
            keep(i, v.toString().toUtf8());
            break;
        }
    }
}

const PostgresConnection::PreparedStatement *PostgresConnection::findPrepared(const QString &sql,
                                                                              const BoundValues &bound)
{
    const auto sameTypes = [&bound](const PreparedStatement &form) {
        return form.types.size() == bound.types.size()
               && std::equal(form.types.cbegin(), form.types.cend(), bound.types.cbegin());
    };
    if (!mLastSql.isNull() && sql == mLastSql && sameTypes(mLastFound))
        return &mLastFound;
    // One text may be prepared for several sets of parameter types (a NULL
    // here, a number there).
    const auto it = mPrepared.constFind(sql);
    if (it == mPrepared.constEnd())
        return nullptr;
    for (const PreparedStatement &form : *it) {
        if (sameTypes(form)) {
            mLastSql = sql;
            mLastFound = form;
            return &mLastFound;
        }
    }
    return nullptr;
}

QByteArray PostgresConnection::newStatementName()
{
    // The server keeps every prepared statement for the session's life.
    if (mPreparedCount >= 1000) {
        execControl(QStringLiteral("DEALLOCATE ALL"));
        mPrepared.clear();
        mLastSql = QString();
        mPreparedCount = 0;
    }
    return "s" + QByteArray::number(++mNextStatement);
}

const PostgresConnection::PreparedStatement &PostgresConnection::rememberPrepared(const QString &sql,
                                                                                const BoundValues &bound,
                                                                                const QByteArray &name)
{
    QList<PreparedStatement> &list = mPrepared[sql];
    list.append({QList<unsigned>(bound.types.cbegin(), bound.types.cend()), name});
    ++mPreparedCount;
    return list.last();
}

std::unique_ptr<Cursor> PostgresConnection::finish(PGresult *r, const QString &verb, bool wasInTransaction,
                                                   qint64 *changedRows)
{
    const ExecStatusType status = pq().PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r, verb, wasInTransaction);
    if (changedRows) {
        *changedRows = rowsChanged(r);
        pq().PQclear(r);
        return nullptr;
    }
    return std::make_unique<PostgresCursor>(r);
}

qint64 PostgresConnection::finishShared(PGresult *r, const QString &verb, bool wasInTransaction,
                                        QVariantList *returned)
{
    const ExecStatusType status = pq().PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r, verb, wasInTransaction);
    qint64 count = 0;
    if (!returned) {
        count = rowsChanged(r);
    } else if (pq().PQntuples(r) > 0) {
        // The keys a row was given, read as a cursor reads them.
        const int columns = pq().PQnfields(r);
        returned->reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (pq().PQgetisnull(r, 0, c))
                returned->append(QVariant());
            else
                returned->append(convertText(pq().PQftype(r, c), pq().PQfmod(r, c), pq().PQgetvalue(r, 0, c),
                                             pq().PQgetlength(r, 0, c)));
        }
        count = 1;
    }
    pq().PQclear(r);
    return count;
}

std::unique_ptr<Cursor> PostgresConnection::runStatement(const QString &sql, const QVariantList &values,
                                                         const QString &verb, qint64 *changedRows)
{
    // Not with controls still to be sent (a BEGIN, savepoints): the
    // statement takes them to the server, and its rows are read after them.
    if (mAhead.pending && mDeferred.isEmpty()) {
        const bool wasInTransaction = mAhead.wasInTransaction;
        if (PGresult *r = takeAhead(sql, values))
            return finish(r, verb, wasInTransaction, changedRows);
    }
    if (mRun.open || !mDeferred.isEmpty()) {
        // The savepoints still to be taken or released go on the way, in
        // the same trip.
        Pipeline p = sendTogether(takePending(), sql, values, verb, {});
        if (p.done)
            return finish(p.result, verb, true, changedRows);
        fail(p.error, verb, true);
    }
    return runPlain(sql, values, verb, changedRows);
}

std::unique_ptr<Cursor> PostgresConnection::runPlain(const QString &sql, const QVariantList &values,
                                                     const QString &verb, qint64 *changedRows)
{
    bool wasInTransaction = false;
    PGresult *r = execPlain(sql, values, verb, &wasInTransaction);
    return finish(r, verb, wasInTransaction, changedRows);
}

template <typename Values>
PGresult *PostgresConnection::execPlain(const QString &sql, const Values &values, const QString &verb,
                                        bool *wasInTransaction)
{
    // Opened first: a session opened again runs its set-up through the
    // buffer the values are written into.
    ensureOpen();
    const BoundValues b(values, mUtf8, &mBindBuffer);
    const int n = static_cast<int>(values.size());
    *wasInTransaction = backendInTransaction();
    if (!isPreparable(verb))
        return pq().PQexecParams(mConn, sql.toUtf8().constData(), n, b.types.constData(), b.data.constData(),
                                 b.lengths.constData(), b.formats.constData(), 0);
    const PreparedStatement *found = findPrepared(sql, b);
    if (!found) {
        const QByteArray name = newStatementName();
        PGresult *p = pq().PQprepare(mConn, name.constData(), sql.toUtf8().constData(), n, b.types.constData());
        if (pq().PQresultStatus(p) != PGRES_COMMAND_OK)
            fail(p, verb, *wasInTransaction);
        pq().PQclear(p);
        found = &rememberPrepared(sql, b, name);
    }
    return pq().PQexecPrepared(mConn, found->name.constData(), n, b.data.constData(), b.lengths.constData(),
                               b.formats.constData(), 0);
}

PostgresConnection::PipelineEnd
PostgresConnection::readPipeline(qsizetype steps, const std::function<bool(qsizetype, PGresult *)> &succeeded,
                                 const std::function<void()> &beforeWaiting)
{
    // Each step gives its result and then a null; the sync ends the round.
    PipelineEnd end;
    qsizetype step = 0;
    int nulls = 0;
    while (steps > 0 && nulls <= steps) {
        if (beforeWaiting && pq().PQisBusy(mConn))
            beforeWaiting();
        PGresult *r = pq().PQgetResult(mConn);
        if (!r) {
            ++step;
            ++nulls;
            if (pq().PQstatus(mConn) != CONNECTION_OK)
                break;
            continue;
        }
        nulls = 0;
        const ExecStatusType status = pq().PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            pq().PQclear(r);
            end.synced = true;
            break;
        }
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (ok && step < steps && succeeded(step, r))
            continue;
        if (!ok && status != PGRES_PIPELINE_ABORTED && !end.error) {
            end.error = r;
            end.failedStep = step < steps ? step : -1;
            continue;
        }
        pq().PQclear(r);
    }
    return end;
}

template <typename Values>
PostgresConnection::Pipeline PostgresConnection::sendTogether(const QList<QByteArray> &before, const QString &sql,
                                                              const Values &values, const QString &verb,
                                                              const QList<QByteArray> &after)
{
    // The controls, the statement (prepared on its first run) and the
    // controls after it go to the server together and come back in one
    // round trip. Nothing after a failed step runs.
    // Opened first: a session opened again runs its set-up through the
    // buffer the values are written into.
    ensureOpen();
    const BoundValues b(values, mUtf8, &mBindBuffer);
    const int n = static_cast<int>(values.size());
    const bool preparable = isPreparable(verb);
    const PreparedStatement *found = preparable ? findPrepared(sql, b) : nullptr;
    const QByteArray newName = preparable && !found ? newStatementName() : QByteArray();
    const QByteArray text = sql.toUtf8();

    enum Step { Before, Prepare, Run, After };
    QVarLengthArray<Step, 8> steps;
    bool sent = pq().PQenterPipelineMode(mConn) == 1;
    const auto send = [&](Step step, bool ok) {
        sent = sent && ok;
        if (sent)
            steps.append(step);
    };
    const auto sendControl = [&](Step step, const QByteArray &control) {
        send(step, pq().PQsendQueryParams(mConn, control.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1);
    };
    for (const QByteArray &control : before) {
        if (sent)
            sendControl(Before, control);
    }
    if (sent && !newName.isEmpty())
        send(Prepare, pq().PQsendPrepare(mConn, newName.constData(), text.constData(), n, b.types.constData()) == 1);
    if (sent && preparable)
        send(Run, pq().PQsendQueryPrepared(mConn, found ? found->name.constData() : newName.constData(), n,
                                           b.data.constData(), b.lengths.constData(), b.formats.constData(), 0)
                      == 1);
    else if (sent)
        send(Run, pq().PQsendQueryParams(mConn, text.constData(), n, b.types.constData(), b.data.constData(),
                                         b.lengths.constData(), b.formats.constData(), 0)
                      == 1);
    for (const QByteArray &control : after) {
        if (sent)
            sendControl(After, control);
    }
    if (!steps.isEmpty())
        sent = pq().PQpipelineSync(mConn) == 1 && sent;

    Pipeline out;
    bool prepared = false;
    int afterDone = 0;
    const PipelineEnd end = readPipeline(steps.size(), [&](qsizetype step, PGresult *r) {
        if (steps[step] == Run && !out.result) {
            out.result = r;
            return true;
        }
        out.controlsDone += steps[step] == Before;
        prepared = prepared || steps[step] == Prepare;
        afterDone += steps[step] == After;
        return false;
    });
    out.error = end.error;
    const bool synced = end.synced;
    pq().PQexitPipelineMode(mConn);
    // A statement the server prepared stays prepared whatever came after it.
    if (prepared)
        rememberPrepared(sql, b, newName);
    out.done = sent && synced && out.result && !out.error && out.controlsDone == before.size()
               && afterDone == after.size();
    if (!out.done && out.result) {
        pq().PQclear(out.result);
        out.result = nullptr;
    }
    return out;
}

std::unique_ptr<Cursor> PostgresConnection::backendRunGuardedStatement(const QString &sql, const QVariantList &values,
                                                                       const QString &verb, qint64 *changedRows,
                                                                       const QString &savepoint)
{
    // Only a failure costs a second round trip: the savepoint is then
    // rolled back to.
    QList<QByteArray> before = takePending();
    before << "SAVEPOINT " + savepoint.toLatin1();
    Pipeline p = sendTogether(before, sql, values, verb, {"RELEASE SAVEPOINT " + savepoint.toLatin1()});
    if (p.done)
        return finish(p.result, verb, true, changedRows);
    // Not when the savepoint was never taken: an older one of that name
    // would be rolled back to instead.
    if (p.controlsDone == before.size())
        undoTo(savepoint.toLatin1(), true);
    fail(p.error, verb, true);
}

QByteArray PostgresConnection::endRun()
{
    mRun.close();
    return "RELEASE SAVEPOINT " + mRun.savepoint;
}

QList<QByteArray> PostgresConnection::takePending()
{
    QList<QByteArray> pending = std::exchange(mDeferred, {});
    mBeginDeferred = false;
    if (mRun.open)
        pending << endRun();
    return pending;
}

void PostgresConnection::undoTo(const QByteArray &savepoint, bool release)
{
    if (pq().PQstatus(mConn) != CONNECTION_OK)
        return;
    try {
        execControl(QStringLiteral("ROLLBACK TO SAVEPOINT ") + QString::fromLatin1(savepoint));
        if (release)
            execControl(QStringLiteral("RELEASE SAVEPOINT ") + QString::fromLatin1(savepoint));
    } catch (const DatabaseError &) {
        // The savepoint itself was refused (the transaction had already
        // failed): the failure the caller reports is the one to report.
    }
}

qint64 PostgresConnection::backendRunShared(const QString &sql, const NamedValues &values, const QString &verb,
                                            QVariantList *returned, int depth)
{
    // The first write of a run takes the savepoint in its own round trip;
    // a run that grew long is released there too, so that making its
    // writes again after a failure stays short.
    if (!mRun.open || mRun.kept >= kRunLength) {
        QList<QByteArray> before = takePending();
        const QByteArray name = guardName(depth).toLatin1();
        before << "SAVEPOINT " + name;
        Pipeline p = sendTogether(before, sql, values, verb, {});
        if (p.done) {
            mRun.open = true;
            mRun.savepoint = name;
            mRun.writes.reserve(kRunLength);
            return finishShared(p.result, verb, true, returned);
        }
        if (p.controlsDone == before.size())
            undoTo(name, true);
        fail(p.error, verb, true);
    }
    try {
        bool wasInTransaction = false;
        PGresult *r = execPlain(sql, values, verb, &wasInTransaction);
        return finishShared(r, verb, wasInTransaction, returned);
    } catch (const DatabaseError &) {
        if (pq().PQstatus(mConn) != CONNECTION_OK || mLostTransaction) {
            mRun.close();
            throw;
        }
        remakeRun();
        throw;
    }
}

void PostgresConnection::remakeRun()
{
    // The failed write took the transaction with it: back to the run's
    // savepoint, and the writes before it are made again as they were.
    try {
        execControl(QStringLiteral("ROLLBACK TO SAVEPOINT ") + QString::fromLatin1(mRun.savepoint));
        for (qsizetype i = 0; i < mRun.kept; ++i) {
            const SharedWrite &w = mRun.writes.at(i);
            SqlParams params = w.params;
            for (qsizetype k = 0; k < w.returning.size() && k < w.returned.size(); ++k)
                params.set(w.returning.at(k), w.returned.at(k));
            const Positional again = positional(w.sql, params);
            qint64 changed = 0;
            runPlain(again.text, again.values, again.verb, &changed);
            if (w.mustTouchRow && changed == 0)
                throw DatabaseError(DbErrorKind::Other, QString(), QStringLiteral("40000"));
        }
        return;
    } catch (const DatabaseError &) {
    }
    // What the transaction had written is no longer what its owner was
    // told was written: it is undone whole rather than committed short.
    mRun.close();
    if (pq().PQstatus(mConn) == CONNECTION_OK) {
        try {
            execControl(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError &) {
        }
    }
    mLostTransaction = true;
    mLostMessage = kUndoneAfterFailure;
    throw DatabaseError(DbErrorKind::Other, kUndoneAfterFailure, QStringLiteral("40000"));
}

void PostgresConnection::backendKeepShared(SharedWrite write)
{
    if (!mRun.open)
        return;
    if (mRun.kept < mRun.writes.size())
        mRun.writes[mRun.kept] = std::move(write);
    else
        mRun.writes.append(std::move(write));
    ++mRun.kept;
}

void PostgresConnection::runControl(const QString &sql)
{
    // A server lost under a query sent ahead is the transaction's loss.
    settleAhead();
    if (mLostTransaction) {
        if (sql == QLatin1String("ROLLBACK")) {
            mLostTransaction = false;
            return;
        }
        if (sql == QLatin1String("COMMIT")) {
            mLostTransaction = false;
            throw lostError();
        }
    }
    if (sql == QLatin1String("COMMIT") || sql == QLatin1String("ROLLBACK")) {
        // The transaction's end ends every savepoint in it, sent or not; a
        // transaction whose BEGIN was not even sent has nothing to end.
        const bool begun = !mBeginDeferred;
        mDeferred.clear();
        mBeginDeferred = false;
        if (mRun.open)
            endRun();
        if (begun)
            execControl(sql);
        return;
    }
    // A savepoint taken or released costs no round trip of its own: it goes
    // with the next statement. Outside a transaction it is refused now.
    if ((sql.startsWith(QLatin1String("SAVEPOINT ")) || sql.startsWith(QLatin1String("RELEASE SAVEPOINT ")))
        && !mLostTransaction && backendInTransaction()) {
        if (mRun.open)
            mDeferred << endRun();
        mDeferred << sql.toLatin1();
        return;
    }
    QList<QByteArray> pending = takePending();
    if (pending.isEmpty()) {
        execControl(sql);
        return;
    }
    pending << sql.toUtf8();
    execControl(QString::fromUtf8(pending.join("; ")), sql.section(QLatin1Char(' '), 0, 0).toUpper());
}

void PostgresConnection::execControl(const QString &sql, const QString &verb)
{
    ensureOpen();
    const bool wasInTransaction = backendInTransaction();
    PGresult *r = pq().PQexec(mConn, sql.toUtf8().constData());
    const ExecStatusType status = pq().PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r, verb.isEmpty() ? sql.section(QLatin1Char(' '), 0, 0).toUpper() : verb, wasInTransaction);
    // The commit of a transaction a failed statement aborted succeeds as a
    // rollback: nothing of it was written, and the caller must hear so.
    const bool rolledBack = sql == QLatin1String("COMMIT") && qstrcmp(pq().PQcmdStatus(r), "ROLLBACK") == 0;
    pq().PQclear(r);
    if (rolledBack)
        throw DatabaseError(DbErrorKind::Other, kFailedTransaction, QStringLiteral("25P02"));
}

void PostgresConnection::backendBegin()
{
    // Sent with the transaction's first statement.
    if (!mLostTransaction && !backendInTransaction()) {
        mDeferred = {QByteArrayLiteral("BEGIN")};
        mBeginDeferred = true;
        return;
    }
    runControl(QStringLiteral("BEGIN"));
}

void PostgresConnection::backendRunGuarded(const std::function<void()> &statement)
{
    // A failed statement aborts the whole transaction here; rolling back to
    // a savepoint taken just before it is the only way to go on.
    Savepoint savepoint(*this);
    statement();
    savepoint.commit();
}

bool PostgresConnection::backendInTransaction() const
{
    // A transaction lost with the server stays open to the caller until it
    // ends it, as an aborted one does.
    if (mLostTransaction || mBeginDeferred)
        return true;
    // A read sent ahead leaves the transaction as it found it.
    if (mAhead.pending)
        return mAhead.wasInTransaction;
    const PGTransactionStatusType s = pq().PQtransactionStatus(mConn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool PostgresConnection::backendTableExists(const QString &schema, const QString &table)
{
    return selectValue(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = :S "
                                      "AND table_name = :T"),
                       {{QStringLiteral("S"), schema.toLower()}, {QStringLiteral("T"), table.toLower()}})
               .toLongLong()
           > 0;
}

QStringList PostgresConnection::backendUniqueIndexColumns(const QString &schema, const QString &table)
{
    // The catalogue, not information_schema: a unique index that backs no
    // constraint is unique all the same.
    const RowSet rows = select(
        QStringLiteral("SELECT DISTINCT upper(a.attname) FROM pg_index i "
                       "JOIN pg_class c ON c.oid = i.indrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY(i.indkey) "
                       "WHERE i.indisunique AND n.nspname = :S AND c.relname = :T"),
        {{QStringLiteral("S"), schema.toLower()}, {QStringLiteral("T"), table.toLower()}});
    QStringList columns;
    for (int r = 0; r < rows.rowCount(); ++r)
        columns << rows.value(r, 0).toString();
    return columns;
}

qint64 PostgresConnection::backendProcessId() const
{
    return pq().PQbackendPID(mConn);
}

void PostgresConnection::backendRunBatch(const QList<PositionalStatement> &statements)
{
    // Naming a statement may first drop every prepared one, which cannot
    // happen in the middle of a pipeline: near that bound, or with a
    // statement that is not prepared, they go one by one.
    // A text repeated in a row keeps its verb: a long insert's text is
    // scanned once, not at every use.
    QList<QString> verbs;
    verbs.reserve(statements.size());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString &sql = statements.at(i).sql;
        verbs.append(i > 0 && sql == statements.at(i - 1).sql ? verbs.back() : SqlText::leadingKeyword(sql));
    }
    const bool preparable = std::all_of(verbs.cbegin(), verbs.cend(), isPreparable);
    if (!preparable || mPreparedCount + statements.size() >= 1000) {
        Connection::backendRunBatch(statements);
        return;
    }
    ensureOpen();
    const bool wasInTransaction = backendInTransaction();

    // Each statement's values, name, and whether it is prepared on the way
    // (a text repeated in the batch is prepared once, by its first use).
    struct Item
    {
        std::unique_ptr<BoundValues> bound;
        QByteArray name;
        bool prepares = false;
    };
    std::vector<Item> items;
    items.reserve(statements.size());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const PositionalStatement &st = statements.at(i);
        Item item{std::make_unique<BoundValues>(st.values, mUtf8), {}, false};
        if (const PreparedStatement *found = findPrepared(st.sql, *item.bound)) {
            item.name = found->name;
        } else {
            for (qsizetype j = 0; j < i && item.name.isEmpty(); ++j) {
                if (items[j].prepares && statements.at(j).sql == st.sql
                    && std::equal(items[j].bound->types.cbegin(), items[j].bound->types.cend(),
                                  item.bound->types.cbegin(), item.bound->types.cend()))
                    item.name = items[j].name;
            }
            if (item.name.isEmpty()) {
                item.name = newStatementName();
                item.prepares = true;
            }
        }
        items.push_back(std::move(item));
    }

    enum Kind { Control, Prepare, Run };
    struct Step
    {
        Kind kind;
        qsizetype item;
    };
    QVarLengthArray<Step, 32> steps;
    bool sent = pq().PQenterPipelineMode(mConn) == 1;
    // The open run's savepoint is released first: a later failure of the
    // run would otherwise roll back to before the batch, and the batch is
    // not among the writes it makes again.
    for (const QByteArray &control : takePending()) {
        sent = sent && pq().PQsendQueryParams(mConn, control.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        if (sent)
            steps.append({Control, -1});
    }
    for (qsizetype i = 0; sent && i < statements.size(); ++i) {
        const Item &item = items[i];
        const BoundValues &b = *item.bound;
        const int n = static_cast<int>(b.types.size());
        if (item.prepares) {
            sent = pq().PQsendPrepare(mConn, item.name.constData(), statements.at(i).sql.toUtf8().constData(), n,
                                      b.types.constData())
                   == 1;
            if (sent)
                steps.append({Prepare, i});
        }
        if (sent) {
            sent = pq().PQsendQueryPrepared(mConn, item.name.constData(), n, b.data.constData(), b.lengths.constData(),
                                            b.formats.constData(), 0)
                   == 1;
            if (sent)
                steps.append({Run, i});
        }
    }
    if (!steps.isEmpty())
        sent = pq().PQpipelineSync(mConn) == 1 && sent;

    const PipelineEnd end = readPipeline(steps.size(), [&](qsizetype step, PGresult *) {
        // A statement the server prepared stays prepared whatever came after it.
        if (steps[step].kind == Prepare) {
            const Item &item = items[steps[step].item];
            rememberPrepared(statements.at(steps[step].item).sql, *item.bound, item.name);
        }
        return false;
    });
    const qsizetype failedItem = end.failedStep >= 0 ? steps[end.failedStep].item : -1;
    pq().PQexitPipelineMode(mConn);
    if (sent && end.synced && !end.error)
        return;
    fail(end.error, failedItem >= 0 ? verbs.at(failedItem) : QStringLiteral("INSERT"), wasInTransaction);
}

bool PostgresConnection::backendInsertRows(const QString &table, const QStringList &columns,
                                           const QList<QVariantList> &rows)
{
    // The rows' text is made whole before anything is sent, so rows that
    // cannot all go as text go as inserts with nothing sent yet.
    CopyRowsText text(mCopyBuffer);
    const qsizetype n = columns.size();
    for (const QVariantList &row : rows) {
        if (row.size() != n)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            if (!text.append(row.at(i), mUtf8))
                return false;
            text.endValue(i + 1 == n);
        }
    }
    ensureOpen();
    const bool wasInTransaction = backendInTransaction();
    // The savepoints and BEGIN still to be sent go first, in the same
    // trip; the open run's savepoint is released, as before a batch.
    QList<QByteArray> commands = takePending();
    commands << "COPY " + table.toUtf8() + " (" + columns.join(QStringLiteral(", ")).toUtf8() + ") FROM STDIN";
    const QString verb = QStringLiteral("INSERT");
    PGresult *r = pq().PQexec(mConn, commands.join("; ").constData());
    if (pq().PQresultStatus(r) != PGRES_COPY_IN)
        fail(r, verb, wasInTransaction);
    pq().PQclear(r);
    // Sent in pieces that an int can count; libpq sends as its buffer fills.
    constexpr size_t piece = size_t(1) << 20;
    bool sent = true;
    for (size_t at = 0; sent && at < text.size(); at += piece)
        sent = pq().PQputCopyData(mConn, text.data() + at, int(std::min(piece, text.size() - at))) == 1;
    sent = pq().PQputCopyEnd(mConn, sent ? nullptr : "envio interrompido") == 1 && sent;
    PGresult *error = nullptr;
    while ((r = pq().PQgetResult(mConn))) {
        const ExecStatusType status = pq().PQresultStatus(r);
        if (status == PGRES_COMMAND_OK) {
            pq().PQclear(r);
            continue;
        }
        // Still in COPY: the end never reached the server, whose session
        // is then gone.
        const bool stuck = status == PGRES_COPY_IN;
        if (!error && !stuck)
            error = r;
        else
            pq().PQclear(r);
        if (stuck)
            break;
    }
    if (error || !sent)
        fail(error, verb, wasInTransaction);
    return true;
}

void PostgresConnection::backendQueryAhead(const QString &sql, const QVariantList &values, const QString &verb)
{
    settleAhead();
    // Only a plain read of a sound session is sent ahead. Outside a run of
    // shared writes, and with no control waiting to be sent: those go with
    // a statement the caller asked for, which reports their failure.
    if (verb != QLatin1String("SELECT") || mLostTransaction || mRun.open || !mDeferred.isEmpty() || !mConn
        || pq().PQstatus(mConn) != CONNECTION_OK)
        return;
    const PGTransactionStatusType status = pq().PQtransactionStatus(mConn);
    if (status != PQTRANS_IDLE && status != PQTRANS_INTRANS)
        return;
    // Its own buffer: the values are compared with those of the query that
    // comes to take its rows.
    auto bound = std::make_unique<BoundValues>(values, mUtf8);
    const PreparedStatement *found = findPrepared(sql, *bound);
    // Naming one more statement would first drop them all: not for a guess.
    if (!found && mPreparedCount + 1 >= 1000)
        return;
    Ahead ahead;
    ahead.sql = sql;
    ahead.name = found ? found->name : newStatementName();
    ahead.wasInTransaction = status == PQTRANS_INTRANS;
    const int n = static_cast<int>(values.size());
    const QByteArray savepoint = "SAVEPOINT " + kAheadSavepoint;
    const QByteArray release = "RELEASE SAVEPOINT " + kAheadSavepoint;
    bool sent = pq().PQenterPipelineMode(mConn) == 1;
    if (!sent)
        return;
    const auto send = [&](Ahead::Step step, int ok) {
        sent = sent && ok == 1;
        if (sent)
            ahead.steps.append(step);
    };
    // The savepoint's answer is asked for at once (the server would hold it
    // back until the sync), so that the read may be cancelled knowing the
    // guard is in place.
    if (ahead.wasInTransaction)
        send(Ahead::Savepoint,
             pq().PQsendQueryParams(mConn, savepoint.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1
                 && pq().PQsendFlushRequest(mConn));
    if (sent && !found)
        send(Ahead::Prepare, pq().PQsendPrepare(mConn, ahead.name.constData(), sql.toUtf8().constData(), n,
                                                bound->types.constData()));
    if (sent)
        send(Ahead::Run, pq().PQsendQueryPrepared(mConn, ahead.name.constData(), n, bound->data.constData(),
                                                  bound->lengths.constData(), bound->formats.constData(), 0));
    if (sent && ahead.wasInTransaction)
        send(Ahead::Release,
             pq().PQsendQueryParams(mConn, release.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    // The sync sends it all; the results wait on the socket until asked for.
    if (!ahead.steps.isEmpty())
        sent = pq().PQpipelineSync(mConn) == 1 && sent;
    ahead.bound = std::move(bound);
    ahead.pending = true;
    mAhead = std::move(ahead);
    // One that could not be sent whole is read back at once, as a failure.
    if (!sent)
        settleAhead();
}

PGresult *PostgresConnection::takeAhead(const QString &sql, const QVariantList &values)
{
    // The same values as the server receives them: types, forms and bytes.
    const auto sameBound = [](const BoundValues &a, const BoundValues &b) {
        if (a.types.size() != b.types.size())
            return false;
        for (qsizetype i = 0; i < a.types.size(); ++i) {
            if (a.types[i] != b.types[i] || a.formats[i] != b.formats[i] || !a.data[i] != !b.data[i]
                || a.lengths[i] != b.lengths[i] || (a.data[i] && std::memcmp(a.data[i], b.data[i], a.lengths[i]) != 0))
                return false;
        }
        return true;
    };
    const bool same = sql == mAhead.sql && sameBound(*mAhead.bound, BoundValues(values, mUtf8, &mBindBuffer));
    PGresult *rows = readAhead(same);
    if (same || !rows)
        return rows;
    pq().PQclear(rows);
    return nullptr;
}

void PostgresConnection::settleAhead()
{
    if (mAhead.pending)
        pq().PQclear(readAhead(false));
}

PGresult *PostgresConnection::readAhead(bool wanted)
{
    // No longer pending first: undoing the savepoint below sends statements.
    const Ahead ahead = std::move(mAhead);
    mAhead = {};
    // Rows nobody wants are waited for a moment (a block is usually made in
    // less), then cancelled: a read that scans far for a sparse filter must
    // not hold up the statement that comes instead.
    const QDeadlineTimer patience(kAheadPatienceMs);
    bool cancelled = false;
    // Not before the guard is in place: a savepoint cancelled would take
    // the transaction with it.
    bool guarded = !ahead.wasInTransaction;
    const auto cancelWhenLate = [&] {
        while (!cancelled && guarded && pq().PQisBusy(mConn)) {
            if (patience.hasExpired()) {
                cancelled = true;
                if (PGcancel *cancel = pq().PQgetCancel(mConn)) {
                    char why[256];
                    pq().PQcancel(cancel, why, sizeof why);
                    pq().PQfreeCancel(cancel);
                }
                return;
            }
            pollfd socket{pq().PQsocket(mConn), POLLIN, 0};
            if ((::poll(&socket, 1, static_cast<int>(patience.remainingTime())) < 0 && errno != EINTR)
                || pq().PQconsumeInput(mConn) != 1)
                return;
        }
    };
    PGresult *rows = nullptr;
    bool savepointTaken = false;
    const auto keep = [&](qsizetype step, PGresult *r) {
        switch (ahead.steps.at(step)) {
        case Ahead::Run:
            rows = r;
            return true;
        case Ahead::Prepare:
            // Prepared whatever came after it.
            rememberPrepared(ahead.sql, *ahead.bound, ahead.name);
            return false;
        case Ahead::Savepoint:
            savepointTaken = true;
            guarded = true;
            return false;
        case Ahead::Release:
            savepointTaken = false;
            return false;
        }
        return false;
    };
    const PipelineEnd end = wanted ? readPipeline(ahead.steps.size(), keep)
                                   : readPipeline(ahead.steps.size(), keep, cancelWhenLate);
    pq().PQexitPipelineMode(mConn);
    const bool done = end.synced && !end.error && rows && !savepointTaken;
    if (end.error)
        pq().PQclear(end.error);
    if (done)
        return rows;
    if (rows)
        pq().PQclear(rows);
    if (pq().PQstatus(mConn) != CONNECTION_OK) {
        // Lost with the server: inside a transaction its work is gone, and
        // what runs next says so (the commit fails, the rollback is quiet).
        if (ahead.wasInTransaction) {
            mLostTransaction = true;
            mLostMessage = kTransactionGone;
        }
        return nullptr;
    }
    // The transaction is left as the read found it; the query, if it is
    // asked for, runs again and fails where its rows are read.
    if (savepointTaken)
        undoTo(kAheadSavepoint, true);
    return nullptr;
}
