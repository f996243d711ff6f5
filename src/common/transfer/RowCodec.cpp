#include "common/transfer/RowCodec.h"

#include "common/Decimal.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>

namespace {

const QString kRowCodecDateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

void appendTagged(QByteArray &out, char tag, QByteArrayView bytes)
{
    out.append(tag);
    char length[4];
    qToBigEndian(static_cast<quint32>(bytes.size()), length);
    out.append(length, 4);
    out.append(bytes);
}

// The exact text of a whole number; nothing when the value has a fraction.
std::optional<QByteArray> wholeText(const QVariant &value)
{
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
    const std::optional<Decimal> d = Decimal::fromVariant(value);
    if (!d || !d->isInteger())
        return std::nullopt;
    return d->rounded(0).toString().toLatin1();
}

std::optional<QByteArray> decimalText(const QVariant &value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QByteArray::number(value.toLongLong());
    const std::optional<Decimal> d = Decimal::fromVariant(value);
    if (!d)
        return std::nullopt;
    return d->toString().toLatin1();
}

std::optional<QByteArray> dateTimeText(const QVariant &value)
{
    QDateTime dt;
    if (value.typeId() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        dt = value.toDate().startOfDay();
    else if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toString(kRowCodecDateFormat).toLatin1();
}

// How many ASCII digits `text` holds from `from` on.
qsizetype codecDigitsFrom(QByteArrayView text, qsizetype from)
{
    qsizetype at = from;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at - from;
}

// -?[0-9]{1,38}, checked by hand: a file's every number passes here.
bool isWholeText(QByteArrayView text)
{
    const qsizetype start = !text.isEmpty() && text[0] == '-' ? 1 : 0;
    const qsizetype digits = codecDigitsFrom(text, start);
    return digits >= 1 && digits <= 38 && start + digits == text.size();
}

// -?[0-9]{1,38}(\.[0-9]{1,30})?
bool isDecimalText(QByteArrayView text)
{
    const qsizetype start = !text.isEmpty() && text[0] == '-' ? 1 : 0;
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
        return type.mid(comma + 1, close - comma - 1).trimmed().toInt() == 0 ? Kind::Integer : Kind::Decimal;
    }
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"))
        || type.contains(QLatin1String("MONEY")))
        return Kind::Decimal;
    return Kind::Text;
}

bool RowCodec::append(QByteArray &out, Kind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        appendTagged(out, 0, {});
        return true;
    }
    std::optional<QByteArray> bytes;
    switch (kind) {
    case Kind::Integer: bytes = wholeText(value); break;
    case Kind::Decimal: bytes = decimalText(value); break;
    case Kind::DateTime: bytes = dateTimeText(value); break;
    case Kind::Bytes: bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8(); break;
    case Kind::Text:
        if (value.typeId() == QMetaType::QDateTime)
            bytes = dateTimeText(value);
        else
            bytes = value.toString().toUtf8();
        break;
    }
    if (!bytes)
        return false;
    appendTagged(out, static_cast<char>(kind), *bytes);
    return true;
}

bool RowCodec::read(QByteArrayView bytes, qsizetype &pos, Kind kind, QVariant *value, QString *why)
{
    if (bytes.size() - pos < 5) {
        *why = QStringLiteral("valor incompleto");
        return false;
    }
    const char tag = bytes[pos];
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + pos + 1);
    if (tag != 0 && tag != static_cast<char>(kind)) {
        *why = QStringLiteral("tipo de valor inesperado");
        return false;
    }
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
        *value = QVariant();
        pos += 5;
        return true;
    }
    switch (kind) {
    case Kind::Integer: {
        if (!isWholeText(payload)) {
            *why = QStringLiteral("número inteiro inválido");
            return false;
        }
        bool ok = false;
        const qlonglong n = payload.toLongLong(&ok);
        if (ok)
            *value = QVariant::fromValue(n);
        else
            *value = QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(payload)));
        break;
    }
    case Kind::Decimal: {
        const std::optional<Decimal> d = isDecimalText(payload) ? Decimal::parsePlain(QString::fromLatin1(payload))
                                                                 : std::nullopt;
        if (!d) {
            *why = QStringLiteral("número decimal inválido");
            return false;
        }
        *value = QVariant::fromValue(*d);
        break;
    }
    case Kind::DateTime: {
        const QString text = QString::fromLatin1(payload);
        const QDateTime dt = text.size() == 23 ? QDateTime::fromString(text, kRowCodecDateFormat) : QDateTime();
        if (!dt.isValid()) {
            *why = QStringLiteral("data e hora inválida");
            return false;
        }
        *value = dt;
        break;
    }
    case Kind::Text: {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(payload);
        if (decoder.hasError()) {
            *why = QStringLiteral("texto que não é UTF-8");
            return false;
        }
        *value = text;
        break;
    }
    case Kind::Bytes: *value = QByteArray(payload.data(), payload.size()); break;
    }
    pos += 5 + length;
    return true;
}
