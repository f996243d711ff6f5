/*
 * Turns each cell of a row into a tagged, length-prefixed record, and checks and decodes such
 * records back. Writers pick a kind per column with kindOf, kindOfDeclared or kindOfLetter, then
 * add values through append, appendCell or appendWholeText. All of these end in appendTagged, so
 * every record is a tag byte, a four-byte big-endian length and the payload. Readers first run
 * skip over the whole buffer to check each record against its column's kind. Only after that do
 * they call valueAt, which depends on skip's checks and makes none of its own.
 */
#include "common/transfer/RowCodec.h"

#include "common/Decimal.h"
#include "common/db/RawCells.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>

#include <charconv>
#include <cstring>

namespace {

// Both dateTimeText and the readers use this one pattern. With a four-digit year it always renders
// 4+1+2+1+2+1+2+1+2+1+2+1+3 = 23 characters, which is the exact length skip demands.
const QString kRowCodecDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

// One resize and the bytes written in place: a file of 200,000 rows appends
// a million values, and three appends apiece copied the buffer on growth
// instead of letting it grow where it stands.
void appendTagged(QByteArray &out, char tag, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    // The header is five bytes: one tag byte and four length bytes. A three-byte payload such as
    // "123" therefore grows `out` by 8.
    out.resize(at + 5 + bytes.size());
    char *to = out.data() + at;
    to[0] = tag;
    // The length is stored big-endian so the file reads the same on any platform; skip and valueAt
    // read it back with qFromBigEndian.
    qToBigEndian(static_cast<quint32>(bytes.size()), to + 1);
    // An empty payload, which is what every NULL record has, writes only the five header bytes and
    // skips the copy.
    if (!bytes.isEmpty())
        std::memcpy(to + 5, bytes.data(), size_t(bytes.size()));
}

// A whole number's text, written without a buffer of its own: the common
// key and counter.
void appendWhole(QByteArray &out, RowCodec::Kind kind, qint64 n)
{
    // The longest qint64 text, "-9223372036854775808", is 20 characters, so to_chars always fits
    // in 24 bytes and its error code is not checked.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    // The tag is the kind letter itself, so the same number written as Integer or as Decimal
    // differs only in the first byte.
    appendTagged(out, static_cast<char>(kind), QByteArrayView(digits, end - digits));
}

// The exact text of a whole number; nothing when the value has a fraction.
std::optional<QByteArray> wholeText(const QVariant &value)
{
    // Built-in integer types cannot hold a fraction, so they are formatted directly. ULongLong has
    // its own branch because toLongLong would wrap values above the qint64 maximum.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
        return QByteArray::number(value.toLongLong());
    case QMetaType::ULongLong:
        return QByteArray::number(value.toULongLong());
    default:
        break;
    }
    // Every other type, such as double, Decimal or string, goes through Decimal. A value with a
    // nonzero fraction, such as 15.5, gives nothing, and append then refuses it.
    const std::optional<Decimal> d = Decimal::fromVariant(value);
    if (!d || !d->isInteger())
        return std::nullopt;
    // isInteger has already held, so rounding to scale 0 only removes zero fraction digits before
    // the text is taken.
    return d->rounded(0).toString().toLatin1();
}

std::optional<QByteArray> decimalText(const QVariant &value)
{
    // The plain integer types are written without a fraction. Anything else takes Decimal's own
    // text, and a value Decimal cannot read gives nothing.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QByteArray::number(value.toLongLong());
    const std::optional<Decimal> d = Decimal::fromVariant(value);
    if (!d)
        return std::nullopt;
    return d->toString().toLatin1();
}

std::optional<QByteArray> dateTimeText(const QVariant &value)
{
    // A date becomes the start of its day, and text must be ISO with optional milliseconds. Any
    // other type leaves `dt` invalid, which gives nothing.
    QDateTime dt;
    if (value.typeId() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        dt = value.toDate().startOfDay();
    else if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    // No time zone conversion happens: the text is dt's own clock fields in the fixed pattern.
    return dt.toString(kRowCodecDateFormat).toLatin1();
}

// How many ASCII digits `text` holds from `from` on.
qsizetype codecDigitsFrom(QByteArrayView text, qsizetype from)
{
    qsizetype at = from;
    // The scan stops at the first non-digit or at the end, so the result is 0 when `from` is
    // already at the end.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at - from;
}

// -?[0-9]{1,38}, checked by hand: a file's every number passes here.
bool isWholeText(QByteArrayView text)
{
    // For "-0123", start is 1 and there are 4 digits, so the text passes; leading zeros are
    // allowed. "-" alone has 0 digits and "12a" fails the size match.
    const qsizetype start = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    const qsizetype digits = codecDigitsFrom(text, start);
    return digits >= 1 && digits <= 38 && start + digits == text.size();
}

// -?[0-9]{1,38}(\.[0-9]{1,30})?
bool isDecimalText(QByteArrayView text)
{
    const qsizetype start = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    // For "-12.50", start is 1, whole is 2, point is 3 and fraction is 2, and 3+1+2 = 6 matches
    // the size. "12." fails on the empty fraction and ".5" fails on the empty whole part.
    const qsizetype whole = codecDigitsFrom(text, start);
    if (whole < 1 || whole > 38)
        return false;
    const qsizetype point = start + whole;
    if (point == text.size())
        return true;
    if (text[point] != '.')
        return false;
    const qsizetype fraction = codecDigitsFrom(text, point + 1);
    return fraction >= 1 && fraction <= 30 && point + 1 + fraction == text.size();
}

} // namespace

std::optional<RowCodec::Kind> RowCodec::kindOfLetter(const QString &letter)
{
    // This is the inverse of letterOf: an empty or multi-character string gives nothing.
    if (letter.size() != 1)
        return std::nullopt;
    switch (letter.front().unicode()) {
    case 'I': return Kind::Integer;
    case 'D': return Kind::Decimal;
    case 'T': return Kind::Text;
    case 'H': return Kind::DateTime;
    case 'B': return Kind::Bytes;
    default: return std::nullopt;
    }
}

RowCodec::Kind RowCodec::kindOf(ColumnType type)
{
    // Flag columns are written as text. The return after the switch covers a value outside the
    // enum's listed members.
    switch (type) {
    case ColumnType::Identity:
    case ColumnType::Integer:
    case ColumnType::Whole:
        return Kind::Integer;
    case ColumnType::Numeric:
    case ColumnType::Float:
        return Kind::Decimal;
    case ColumnType::DateTime:
        return Kind::DateTime;
    case ColumnType::Blob:
        return Kind::Bytes;
    case ColumnType::Text:
    case ColumnType::LongText:
    case ColumnType::Flag:
        return Kind::Text;
    }
    return Kind::Text;
}

RowCodec::Kind RowCodec::kindOfDeclared(const QString &declared)
{
    // The checks run in order and the first match wins. "timestamp(3) without time zone" is
    // DateTime and "BIGINT" is Integer, and NUMERIC is looked at only when neither has matched.
    const QString type = declared.trimmed().toUpper();
    if (type.contains(QLatin1String("BLOB")) || type.contains(QLatin1String("BYTEA")))
        return Kind::Bytes;
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return Kind::DateTime;
    if (type.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (type.startsWith(QLatin1String("NUMERIC")) || type.startsWith(QLatin1String("DECIMAL"))) {
        // NUMERIC(15) and NUMERIC(15,0) hold whole numbers; a bare NUMERIC
        // may hold any.
        const qsizetype open = type.indexOf(QLatin1Char('('));
        if (open < 0)
            return Kind::Decimal;
        const qsizetype comma = type.indexOf(QLatin1Char(','), open);
        if (comma < 0)
            return Kind::Integer;
        const qsizetype close = type.indexOf(QLatin1Char(')'), comma);
        // For "NUMERIC(15,2)", open is 7, comma is 10 and close is 12, so the scale text is "2"
        // and the kind is Decimal. "NUMERIC(15, 0)" trims to "0" and is Integer.
        return type.mid(comma + 1, close - comma - 1).trimmed().toInt() == 0 ? Kind::Integer : Kind::Decimal;
    }
    // Types that match nothing above or here, such as VARCHAR or BOOLEAN, are written as Text.
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"))
        || type.contains(QLatin1String("MONEY")))
        return Kind::Decimal;
    return Kind::Text;
}

bool RowCodec::append(QByteArray &out, Kind kind, const QVariant &value)
{
    // NULL is checked before the kind, so a NULL of any kind is tag 0 with an empty payload, which
    // is the only form skip accepts for it.
    if (!value.isValid() || value.isNull()) {
        appendTagged(out, 0, {});
        return true;
    }
    // qlonglong and int values go straight through to_chars, with no QByteArray made on the way.
    if ((kind == Kind::Integer || kind == Kind::Decimal)
        && (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)) {
        appendWhole(out, kind, value.toLongLong());
        return true;
    }
    std::optional<QByteArray> bytes;
    switch (kind) {
    case Kind::Integer: bytes = wholeText(value); break;
    case Kind::Decimal: bytes = decimalText(value); break;
    case Kind::DateTime: bytes = dateTimeText(value); break;
    // A Bytes column holding a value that is not a byte array stores that value's UTF-8 text.
    case Kind::Bytes: bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8(); break;
    case Kind::Text:
        // A date-time in a text column is written in the codec's own pattern, not in QVariant's
        // string form, so each backend gives the same bytes.
        if (value.typeId() == QMetaType::QDateTime)
            bytes = dateTimeText(value);
        else
            bytes = value.toString().toUtf8();
        break;
    }
    // Only the Integer, Decimal and DateTime conversions can fail, and `out` is untouched when
    // they do.
    if (!bytes)
        return false;
    appendTagged(out, static_cast<char>(kind), *bytes);
    return true;
}

bool RowCodec::appendCell(QByteArray &out, Kind kind, const Cursor &cursor, const RawCellSource *raw, int column)
{
    RawCell cell;
    // `raw` may be null, and rawCell may decline a column. Either way the cell falls back to the
    // QVariant path at the end.
    if (raw && raw->rawCell(column, &cell)) {
        switch (cell.type) {
        case RawCell::Null:
            appendTagged(out, 0, {});
            return true;
        case RawCell::Integer:
            // value() gives the number itself, or a whole Decimal of it in a
            // NUMERIC column: its text either way.
            if (kind == Kind::Integer) {
                appendWhole(out, kind, cell.integer);
                return true;
            }
            // A raw integer in a Decimal column, and text that is malformed, starts with a
            // byte-order mark or sits in a non-Text column, leave the switch and take the QVariant
            // path.
            break;
        case RawCell::Text: {
            // value() decodes the text, and its UTF-8 is these bytes again
            // unless they are malformed or open with a byte-order mark.
            const QByteArrayView text(cell.data, cell.size);
            if (kind == Kind::Text && text.isValidUtf8() && !text.startsWith("\xEF\xBB\xBF")) {
                appendTagged(out, static_cast<char>(kind), text);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Every cell not written above goes through append, so the bytes match what append gives for
    // cursor.value(column).
    return append(out, kind, cursor.value(column));
}

bool RowCodec::appendWholeText(QByteArray &out, Kind kind, QByteArrayView text)
{
    // Only the two numeric kinds accept this shortcut.
    if (kind != Kind::Integer && kind != Kind::Decimal)
        return false;
    qint64 n = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, n);
    // from_chars must use the whole text, so "+5", " 5" and "5 " are all refused. A value outside
    // qint64 reports result_out_of_range and is refused too, which leaves `out` untouched.
    if (error != std::errc() || at != end || text.isEmpty())
        return false;
    // This goes through the same writer as append's integer path, so the bytes match what append
    // gives for that number.
    appendWhole(out, kind, n);
    return true;
}

bool RowCodec::skip(QByteArrayView bytes, qsizetype &pos, Kind kind, QString *why)
{
    // Five bytes are needed just for the header. `why` is written on every failure, so callers
    // must pass a non-null pointer.
    if (bytes.size() - pos < 5) {
        *why = QStringLiteral("valor incompleto");
        return false;
    }
    const char tag = bytes[pos];
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + pos + 1);
    // Only tag 0 (NULL) or this column's own letter is accepted. A Decimal record in an Integer
    // column is therefore refused even though its text could be a whole number.
    if (tag != 0 && tag != static_cast<char>(kind)) {
        *why = QStringLiteral("tipo de valor inesperado");
        return false;
    }
    // The comparison is done in 64 bits, so a length near 4 GiB cannot wrap past the bound. After
    // this check the slice below stays inside `bytes`.
    if (quint64(length) > quint64(bytes.size() - pos - 5)) {
        *why = QStringLiteral("tamanho de valor além do fim do arquivo");
        return false;
    }
    const QByteArrayView payload = bytes.sliced(pos + 5, length);
    if (tag == 0) {
        if (length != 0) {
            *why = QStringLiteral("valor nulo com conteúdo");
            return false;
        }
        pos += 5;
        return true;
    }
    switch (kind) {
    case Kind::Integer:
        if (!isWholeText(payload)) {
            *why = QStringLiteral("número inteiro inválido");
            return false;
        }
        break;
    case Kind::Decimal:
        // The shape test bounds the digit counts, and parsePlain must also accept the text,
        // because valueAt later dereferences its result.
        if (!isDecimalText(payload) || !Decimal::parsePlain(QString::fromLatin1(payload))) {
            *why = QStringLiteral("número decimal inválido");
            return false;
        }
        break;
    case Kind::DateTime:
        // The length check refuses otherwise valid forms, such as one without milliseconds, that
        // the looser parse might accept.
        if (payload.size() != 23 || !QDateTime::fromString(QString::fromLatin1(payload), kRowCodecDateFormat).isValid()) {
            *why = QStringLiteral("data e hora inválida");
            return false;
        }
        break;
    case Kind::Text:
        // The decoder's own test: what passes here decodes without error.
        if (!payload.isValidUtf8()) {
            *why = QStringLiteral("texto que não é UTF-8");
            return false;
        }
        break;
    case Kind::Bytes: break;
    }
    // `pos` moves only on success, so after a failure it still points at the bad record.
    pos += 5 + length;
    return true;
}

QVariant RowCodec::valueAt(QByteArrayView bytes, qsizetype pos, Kind kind, qsizetype *next)
{
    // There are no bounds or tag checks here: the record must be one that skip accepted or append
    // wrote.
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + pos + 1);
    *next = pos + 5 + length;
    // A NULL record gives a default, invalid QVariant.
    if (bytes[pos] == 0)
        return {};
    const QByteArrayView payload = bytes.sliced(pos + 5, length);
    switch (kind) {
    case Kind::Integer: {
        bool ok = false;
        // Text too large for qlonglong fails here and falls through to Decimal; for example,
        // twenty nines are returned as a Decimal.
        const qlonglong n = payload.toLongLong(&ok);
        if (ok)
            return QVariant::fromValue(n);
        return QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(payload)));
    }
    case Kind::Decimal: return QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(payload)));
    case Kind::DateTime: return QDateTime::fromString(QString::fromLatin1(payload), kRowCodecDateFormat);
    case Kind::Text: {
        // The payload was already checked as UTF-8 by skip, so decoding without error handling
        // does not lose characters.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        return QString(decoder.decode(payload));
    }
    // The value is copied out, so it stays valid after the file's buffer is gone.
    case Kind::Bytes: return QByteArray(payload.data(), payload.size());
    }
    return {};
}
