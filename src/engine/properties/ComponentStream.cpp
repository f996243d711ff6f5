// Reading refuses by throwing a private exception that read() turns into the
// message; nothing here trusts a length before checking it against the bytes
// left, because these blobs arrive in dictionary packages from outside.
#include "engine/properties/ComponentStream.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QByteArray kSignature = QByteArrayLiteral("TPF0");

struct Refused
{
    QString message;
};

class Reader
{
public:
    explicit Reader(const QByteArray &blob) : mData(blob) {}

    StreamComponent readRoot()
    {
        if (mData.size() < 4 || mData.left(4) != kSignature)
            refuse(QStringLiteral("assinatura ausente"));
        mPos = 4;
        StreamComponent c = readComponent(0);
        if (mPos != mData.size())
            refuse(QStringLiteral("bytes após o fim do componente"));
        return c;
    }

private:
    [[noreturn]] void refuse(const QString &why) const
    {
        throw Refused{QStringLiteral("Propriedades armazenadas inválidas (posição %1): %2").arg(mPos).arg(why)};
    }

    void need(qint64 n) const
    {
        if (n < 0 || n > mData.size() - mPos)
            refuse(QStringLiteral("dados truncados"));
    }

    quint8 byte()
    {
        need(1);
        return quint8(mData[mPos++]);
    }

    quint8 peek() const
    {
        need(1);
        return quint8(mData[mPos]);
    }

    QByteArray take(qint64 n)
    {
        need(n);
        QByteArray out = mData.mid(mPos, n);
        mPos += n;
        return out;
    }

    qint64 length32()
    {
        const QByteArray b = take(4);
        const qint32 n = qFromLittleEndian<qint32>(b.constData());
        if (n < 0)
            refuse(QStringLiteral("comprimento negativo"));
        return n;
    }

    QByteArray shortString() { return take(byte()); }

    void enter(int depth) const
    {
        if (depth > ComponentStream::kMaxDepth)
            refuse(QStringLiteral("aninhamento profundo demais"));
    }

    StreamComponent readComponent(int depth)
    {
        enter(depth);
        StreamComponent c;
        if ((peek() & 0xF0) == 0xF0) {
            c.filerFlags = byte();
            // The child-position flag carries an integer after the flags.
            if (*c.filerFlags & 0x02) {
                StreamValue pos = readValue(depth + 1);
                if (!pos.isInteger())
                    refuse(QStringLiteral("posição de filho inválida"));
                c.childPosition = pos;
            }
        }
        c.className = shortString();
        if (c.className.isEmpty())
            refuse(QStringLiteral("classe sem nome"));
        c.name = shortString();
        c.properties = readProperties(depth);
        while (peek() != 0)
            c.children.append(readComponent(depth + 1));
        ++mPos;
        return c;
    }

    QList<StreamProperty> readProperties(int depth)
    {
        QList<StreamProperty> props;
        while (peek() != 0) {
            StreamProperty p;
            p.name = shortString();
            p.value = readValue(depth + 1);
            props.append(std::move(p));
        }
        ++mPos;
        return props;
    }

    StreamValue readValue(int depth)
    {
        enter(depth);
        StreamValue v;
        const quint8 t = byte();
        if (t > quint8(StreamValue::Type::Utf8String))
            refuse(QStringLiteral("tipo de valor desconhecido %1").arg(t));
        v.type = StreamValue::Type(t);
        using T = StreamValue::Type;
        switch (v.type) {
        case T::None:
        case T::False:
        case T::True:
        case T::Nil:
            break;
        case T::List:
            while (peek() != 0)
                v.list.append(readValue(depth + 1));
            ++mPos;
            break;
        case T::Int8:
            v.integer = qint8(byte());
            break;
        case T::Int16:
            v.integer = qFromLittleEndian<qint16>(take(2).constData());
            break;
        case T::Int32:
            v.integer = qFromLittleEndian<qint32>(take(4).constData());
            break;
        case T::Int64:
        case T::Currency:
            v.integer = qFromLittleEndian<qint64>(take(8).constData());
            break;
        case T::Extended:
            v.bytes = take(10);
            break;
        case T::Single:
            v.bytes = take(4);
            break;
        case T::Date:
            v.bytes = take(8);
            break;
        case T::String:
        case T::Ident:
            v.bytes = shortString();
            break;
        case T::Binary:
        case T::LongString:
        case T::Utf8String:
            v.bytes = take(length32());
            break;
        case T::WideString: {
            const qint64 count = length32();
            if (count > (mData.size() - mPos) / 2)
                refuse(QStringLiteral("dados truncados"));
            v.bytes = take(count * 2);
            break;
        }
        case T::Set:
            for (;;) {
                QByteArray item = shortString();
                if (item.isEmpty())
                    break;
                v.setItems.append(std::move(item));
            }
            break;
        case T::Collection:
            while (peek() != 0) {
                StreamCollectionItem item;
                const quint8 next = peek();
                if (next == quint8(T::Int8) || next == quint8(T::Int16) || next == quint8(T::Int32))
                    item.index = readValue(depth + 1);
                if (byte() != quint8(T::List))
                    refuse(QStringLiteral("item de coleção sem lista"));
                item.properties = readProperties(depth + 1);
                v.items.append(std::move(item));
            }
            ++mPos;
            break;
        }
        return v;
    }

    const QByteArray &mData;
    qint64 mPos = 0;
};

void putShort(QByteArray &out, const QByteArray &s)
{
    // Values built by callers are cut to what a short string holds; stored
    // values are never longer, as the reader read them through one length byte.
    const QByteArray cut = s.left(255);
    out.append(char(cut.size()));
    out.append(cut);
}

template<typename I>
void putLittle(QByteArray &out, I v)
{
    char b[sizeof(I)];
    qToLittleEndian<I>(v, b);
    out.append(b, sizeof(I));
}

void writeValue(QByteArray &out, const StreamValue &v);

void writeProperties(QByteArray &out, const QList<StreamProperty> &props)
{
    for (const StreamProperty &p : props) {
        putShort(out, p.name);
        writeValue(out, p.value);
    }
    out.append('\0');
}

void writeValue(QByteArray &out, const StreamValue &v)
{
    using T = StreamValue::Type;
    out.append(char(v.type));
    switch (v.type) {
    case T::None:
    case T::False:
    case T::True:
    case T::Nil:
        break;
    case T::List:
        for (const StreamValue &item : v.list)
            writeValue(out, item);
        out.append('\0');
        break;
    case T::Int8:
        out.append(char(qint8(v.integer)));
        break;
    case T::Int16:
        putLittle<qint16>(out, qint16(v.integer));
        break;
    case T::Int32:
        putLittle<qint32>(out, qint32(v.integer));
        break;
    case T::Int64:
    case T::Currency:
        putLittle<qint64>(out, v.integer);
        break;
    case T::Extended:
    case T::Single:
    case T::Date: {
        const int size = v.type == T::Extended ? 10 : v.type == T::Single ? 4 : 8;
        out.append(v.bytes.left(size));
        out.append(QByteArray(size - qMin<qsizetype>(size, v.bytes.size()), '\0'));
        break;
    }
    case T::String:
    case T::Ident:
        putShort(out, v.bytes);
        break;
    case T::Binary:
    case T::LongString:
    case T::Utf8String:
        putLittle<qint32>(out, qint32(v.bytes.size()));
        out.append(v.bytes);
        break;
    case T::WideString:
        putLittle<qint32>(out, qint32(v.bytes.size() / 2));
        out.append(v.bytes.left(v.bytes.size() / 2 * 2));
        break;
    case T::Set:
        for (const QByteArray &item : v.setItems)
            putShort(out, item);
        out.append('\0');
        break;
    case T::Collection:
        for (const StreamCollectionItem &item : v.items) {
            if (item.index)
                writeValue(out, *item.index);
            out.append(char(T::List));
            writeProperties(out, item.properties);
        }
        out.append('\0');
        break;
    }
}

void writeComponent(QByteArray &out, const StreamComponent &c)
{
    if (c.filerFlags) {
        out.append(char(*c.filerFlags));
        if (c.childPosition)
            writeValue(out, *c.childPosition);
    }
    putShort(out, c.className);
    putShort(out, c.name);
    writeProperties(out, c.properties);
    for (const StreamComponent &child : c.children)
        writeComponent(out, child);
    out.append('\0');
}

// The 80-bit x87 format: sign and 15-bit exponent over a 64-bit mantissa
// with an explicit integer bit.
double extendedToDouble(const QByteArray &b)
{
    const quint64 mantissa = qFromLittleEndian<quint64>(b.constData());
    const quint16 se = qFromLittleEndian<quint16>(b.constData() + 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    double value;
    if (exponent == 0 && mantissa == 0)
        value = 0.0;
    else if (exponent == 0x7FFF)
        value = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else
        value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

QByteArray doubleToExtended(double v)
{
    QByteArray b(10, '\0');
    quint64 mantissa = 0;
    quint16 se = std::signbit(v) ? 0x8000 : 0;
    if (std::isnan(v)) {
        se |= 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(v)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (v != 0.0) {
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
        mantissa = quint64(std::ldexp(m, 64));
        se |= quint16(e - 1 + 16383);
    }
    qToLittleEndian<quint64>(mantissa, b.data());
    qToLittleEndian<quint16>(se, b.data() + 8);
    return b;
}

}  // namespace

bool StreamValue::isInteger() const
{
    return type == Type::Int8 || type == Type::Int16 || type == Type::Int32 || type == Type::Int64;
}

bool StreamValue::isText() const
{
    return type == Type::String || type == Type::LongString || type == Type::WideString || type == Type::Utf8String;
}

bool StreamValue::isFloat() const
{
    return type == Type::Extended || type == Type::Single || type == Type::Date || type == Type::Currency;
}

double StreamValue::toDouble() const
{
    switch (type) {
    case Type::Extended:
        return bytes.size() == 10 ? extendedToDouble(bytes) : 0.0;
    case Type::Single:
        return bytes.size() == 4 ? double(qFromLittleEndian<float>(bytes.constData())) : 0.0;
    case Type::Date:
        return bytes.size() == 8 ? qFromLittleEndian<double>(bytes.constData()) : 0.0;
    case Type::Currency:
        return double(integer) / 10000.0;
    default:
        return isInteger() ? double(integer) : 0.0;
    }
}

QString StreamValue::toText() const
{
    switch (type) {
    case Type::WideString:
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    case Type::Utf8String:
        return QString::fromUtf8(bytes);
    default:
        return QString::fromLatin1(bytes);
    }
}

QStringList StreamValue::toSetNames() const
{
    QStringList names;
    for (const QByteArray &item : setItems)
        names.append(QString::fromLatin1(item));
    return names;
}

StreamValue StreamValue::fromInt(qint64 v)
{
    StreamValue s;
    s.integer = v;
    if (v >= -128 && v <= 127)
        s.type = Type::Int8;
    else if (v >= -32768 && v <= 32767)
        s.type = Type::Int16;
    else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
        s.type = Type::Int32;
    else
        s.type = Type::Int64;
    return s;
}

StreamValue StreamValue::fromBool(bool v)
{
    StreamValue s;
    s.type = v ? Type::True : Type::False;
    return s;
}

StreamValue StreamValue::fromText(const QString &text)
{
    StreamValue s;
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 256;
    if (latin1) {
        s.type = text.size() <= 255 ? Type::String : Type::LongString;
        s.bytes = text.toLatin1();
    } else {
        s.type = Type::Utf8String;
        s.bytes = text.toUtf8();
    }
    return s;
}

StreamValue StreamValue::fromIdent(const QString &name)
{
    StreamValue s;
    s.type = Type::Ident;
    s.bytes = name.toLatin1().left(255);
    return s;
}

StreamValue StreamValue::fromDouble(double v)
{
    StreamValue s;
    s.type = Type::Extended;
    s.bytes = doubleToExtended(v);
    return s;
}

StreamValue StreamValue::fromSet(const QStringList &names)
{
    StreamValue s;
    s.type = Type::Set;
    for (const QString &n : names)
        s.setItems.append(n.toLatin1().left(255));
    return s;
}

StreamValue StreamValue::fromBinary(const QByteArray &data)
{
    StreamValue s;
    s.type = Type::Binary;
    s.bytes = data;
    return s;
}

const StreamValue *StreamComponent::property(const QString &dottedName) const
{
    for (const StreamProperty &p : properties) {
        if (QString::fromLatin1(p.name).compare(dottedName, Qt::CaseInsensitive) == 0)
            return &p.value;
    }
    return nullptr;
}

ComponentStream::Result ComponentStream::read(const QByteArray &blob)
{
    try {
        Reader reader(blob);
        return {reader.readRoot(), {}};
    } catch (const Refused &r) {
        return {std::nullopt, r.message};
    }
}

QByteArray ComponentStream::write(const StreamComponent &component)
{
    QByteArray out = kSignature;
    writeComponent(out, component);
    return out;
}
