// Reading refuses by throwing a private exception that read() turns into the
// message; nothing here trusts a length before checking it against the bytes
// left, because these blobs arrive in dictionary packages from outside.
#include "engine/properties/ComponentStream.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Every blob read() accepts begins with these four bytes, and write() puts them back before the
// component.
const QByteArray kSignature = QByteArrayLiteral("TPF0");

// Thrown only by Reader::refuse and caught only in ComponentStream::read, so a refusal reaches
// callers as a message, not as an exception.
struct Refused
{
    QString message;
};

template<typename Io>
void transferProperties(Io &io, QList<StreamProperty> &props, int depth);

// Every typed value is described once, here, and run both ways: by the
// Reader, which fills the value from the bytes and refuses what does not
// fit, and by the Writer, which puts the value's bytes out. Reading and
// writing can therefore never disagree on a layout.
template<typename Io>
void transferValue(Io &io, StreamValue &v, int depth)
{
    // The Reader refuses past kMaxDepth here, before the type byte is read; the Writer ignores
    // depth.
    io.enter(depth);
    // The type byte comes first, and the switch then runs on that byte, so the payload layout
    // always follows it.
    io.type(v.type);
    using T = StreamValue::Type;
    switch (v.type) {
    case T::None:
    case T::False:
    case T::True:
    case T::Nil:
        break;
    case T::List:
        // Each nested value is one level deeper, so lists nested beyond kMaxDepth are refused by
        // enter().
        io.run(v.list, [&](StreamValue &item) { transferValue(io, item, depth + 1); });
        break;
    case T::Int8:
        // Read at its own width and sign-extended into the shared 64-bit field, so an Int8 byte
        // 0xFF gives -1. It is written back cut to the same width.
        io.template little<qint8>(v.integer);
        break;
    case T::Int16:
        io.template little<qint16>(v.integer);
        break;
    case T::Int32:
        io.template little<qint32>(v.integer);
        break;
    case T::Int64:
    case T::Currency:
        io.template little<qint64>(v.integer);
        break;
    case T::Extended:
        // Floats keep their raw bytes rather than a double, so an unedited value is written back
        // bit for bit.
        io.fixed(v.bytes, 10);
        break;
    case T::Single:
        io.fixed(v.bytes, 4);
        break;
    case T::Date:
        io.fixed(v.bytes, 8);
        break;
    case T::String:
    case T::Ident:
        // A single length byte, so at most 255 bytes.
        io.shortText(v.bytes);
        break;
    case T::Binary:
    case T::LongString:
    case T::Utf8String:
        // A four-byte little-endian length, then that many bytes.
        io.longText(v.bytes);
        break;
    case T::WideString:
        // The length counts UTF-16 code units, so the bytes are twice that.
        io.wideText(v.bytes);
        break;
    case T::Set:
        // Short strings ended by an empty one: its zero length byte ends
        // the run like any other.
        io.run(v.setItems, [&](QByteArray &item) { io.shortText(item); });
        break;
    case T::Collection:
        io.run(v.items, [&](StreamCollectionItem &item) {
            // An optional index comes before the item's list marker.
            io.collectionIndex(item.index, depth + 1);
            io.listMarker();
            transferProperties(io, item.properties, depth + 1);
        });
        break;
    }
}

template<typename Io>
void transferProperties(Io &io, QList<StreamProperty> &props, int depth)
{
    // Each property is a short-string name and then its value, and the run ends with a zero byte.
    // On reading, a name of length zero is therefore taken as the end of the run.
    io.run(props, [&](StreamProperty &p) {
        io.shortText(p.name);
        transferValue(io, p.value, depth + 1);
    });
}

class Reader
{
public:
    // Holds only a reference, so the blob must outlive the Reader; read() keeps it alive for the
    // whole parse.
    explicit Reader(const QByteArray &blob) : mData(blob) {}

    StreamComponent readRoot()
    {
        // Checked before anything else, so a foreign blob is refused at position 0.
        if (mData.size() < 4 || mData.left(4) != kSignature)
            refuse(QStringLiteral("assinatura ausente"));
        mPos = 4;
        StreamComponent c = readComponent(0);
        // Trailing bytes are refused so that writing back an accepted blob reproduces it exactly.
        if (mPos != mData.size())
            refuse(QStringLiteral("bytes após o fim do componente"));
        return c;
    }

    // The codec's side (see transferValue).
    void enter(int depth) const
    {
        if (depth > ComponentStream::kMaxDepth)
            refuse(QStringLiteral("aninhamento profundo demais"));
    }
    void type(StreamValue::Type &t)
    {
        const quint8 b = byte();
        // The types run without gaps from 0 to Utf8String, so anything above is unknown and the
        // cast below always names an enumerator.
        if (b > quint8(StreamValue::Type::Utf8String))
            refuse(QStringLiteral("tipo de valor desconhecido %1").arg(b));
        t = StreamValue::Type(b);
    }
    template<typename I>
    void little(qint64 &v)
    {
        // take() checks the width first, so a truncated integer is refused rather than read past
        // the end.
        v = qFromLittleEndian<I>(take(sizeof(I)).constData());
    }
    void fixed(QByteArray &b, int size) { b = take(size); }
    void shortText(QByteArray &b) { b = take(byte()); }
    void longText(QByteArray &b) { b = take(length32()); }
    void wideText(QByteArray &b)
    {
        const qint64 count = length32();
        // The count is in code units and is checked against half the bytes left before it is
        // doubled. A count of 3 needs 6 bytes, and a huge count is refused without being
        // multiplied.
        if (count > (mData.size() - mPos) / 2)
            refuse(QStringLiteral("dados truncados"));
        b = take(count * 2);
    }
    // Items up to the zero byte that ends them.
    template<typename Item, typename F>
    void run(QList<Item> &items, F each)
    {
        // peek() refuses at the end of the data, so a run missing its zero byte is refused as
        // truncated. An empty run is just the zero byte.
        while (peek() != 0) {
            Item item{};
            each(item);
            items.append(std::move(item));
        }
        // Consumes the zero byte the loop stopped at.
        ++mPos;
    }
    void collectionIndex(std::optional<StreamValue> &index, int depth)
    {
        const quint8 next = peek();
        using T = StreamValue::Type;
        // Only these three integer types are taken as an index. Any other byte leaves the index
        // empty, and the Writer then writes none, so the round trip holds.
        if (next == quint8(T::Int8) || next == quint8(T::Int16) || next == quint8(T::Int32)) {
            StreamValue v;
            transferValue(*this, v, depth);
            index = std::move(v);
        }
    }
    void listMarker()
    {
        // Every collection item must open with the List byte, after its optional index.
        if (byte() != quint8(StreamValue::Type::List))
            refuse(QStringLiteral("item de coleção sem lista"));
    }

private:
    [[noreturn]] void refuse(const QString &why) const
    {
        // The position is mPos at the moment of refusal, the offset where reading stopped.
        throw Refused{QStringLiteral("Propriedades armazenadas inválidas (posição %1): %2").arg(mPos).arg(why)};
    }

    void need(qint64 n) const
    {
        // Compared against the bytes left rather than as mPos + n, so a huge n cannot overflow the
        // sum. Negative counts are refused too.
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
        // Lengths are signed 32-bit on disk; a negative one is refused before need() sees it.
        const qint32 n = qFromLittleEndian<qint32>(b.constData());
        if (n < 0)
            refuse(QStringLiteral("comprimento negativo"));
        return n;
    }

    StreamComponent readComponent(int depth)
    {
        enter(depth);
        StreamComponent c;
        // Any first byte from 0xF0 up is taken as the flags byte, not as a class-name length.
        if ((peek() & 0xF0) == 0xF0) {
            c.filerFlags = byte();
            // The child-position flag carries an integer after the flags.
            if (*c.filerFlags & 0x02) {
                StreamValue pos;
                transferValue(*this, pos, depth + 1);
                if (!pos.isInteger())
                    refuse(QStringLiteral("posição de filho inválida"));
                c.childPosition = pos;
            }
        }
        shortText(c.className);
        // A class name is required; the component name may be empty.
        if (c.className.isEmpty())
            refuse(QStringLiteral("classe sem nome"));
        shortText(c.name);
        // Properties start at the component's own depth, and each value is one deeper.
        transferProperties(*this, c.properties, depth);
        // Children recurse one level deeper until the zero byte that ends this component, which
        // the increment after the loop consumes.
        while (peek() != 0)
            c.children.append(readComponent(depth + 1));
        ++mPos;
        return c;
    }

    const QByteArray &mData;
    qint64 mPos = 0;
};

class Writer
{
public:
    explicit Writer(QByteArray &out) : mOut(out) {}

    // Takes copies: the codec's descriptions are written for values it may
    // fill, and writing leaves the caller's component as it was.
    void component(StreamComponent c)
    {
        // As in readComponent, the child position is written only under a flags byte.
        if (c.filerFlags) {
            mOut.append(char(*c.filerFlags));
            if (c.childPosition)
                transferValue(*this, *c.childPosition, 0);
        }
        shortText(c.className);
        shortText(c.name);
        transferProperties(*this, c.properties, 0);
        // std::as_const keeps the loop from detaching the copied child list.
        for (const StreamComponent &child : std::as_const(c.children))
            component(child);
        // The same zero byte the reader's child loop stops at.
        mOut.append('\0');
    }

    // The codec's side (see transferValue). Depth is the reader's concern.
    void enter(int) const {}
    void type(StreamValue::Type &t) { mOut.append(char(t)); }
    template<typename I>
    void little(qint64 &v)
    {
        char b[sizeof(I)];
        qToLittleEndian<I>(I(v), b);
        mOut.append(b, sizeof(I));
    }
    void fixed(QByteArray &b, int size)
    {
        mOut.append(b.left(size));
        // A short value is padded with zeros and a long one is cut by left(), so the field is
        // always size bytes: a 3-byte Single gets one zero.
        mOut.append(QByteArray(size - qMin<qsizetype>(size, b.size()), '\0'));
    }
    void shortText(QByteArray &s)
    {
        // Values built by callers are cut to what a short string holds;
        // stored values are never longer, as the reader read them through
        // one length byte.
        const QByteArray cut = s.left(255);
        // 255 fits as the byte 0xFF, which the reader reads back as unsigned.
        mOut.append(char(cut.size()));
        mOut.append(cut);
    }
    void longText(QByteArray &b)
    {
        qint64 size = b.size();
        // The size goes out through the 32-bit length field, little endian.
        little<qint32>(size);
        mOut.append(b);
    }
    void wideText(QByteArray &b)
    {
        // The count is in code units, and an odd trailing byte is dropped: 5 bytes give a count of
        // 2 and 4 bytes written.
        qint64 count = b.size() / 2;
        little<qint32>(count);
        mOut.append(b.left(count * 2));
    }
    template<typename Item, typename F>
    void run(QList<Item> &items, F each)
    {
        for (Item &item : items)
            each(item);
        // The zero byte is written even for an empty list, as the reader expects.
        mOut.append('\0');
    }
    void collectionIndex(std::optional<StreamValue> &index, int depth)
    {
        // No index is written when none was read, mirroring the Reader.
        if (index)
            transferValue(*this, *index, depth);
    }
    void listMarker() { mOut.append(char(StreamValue::Type::List)); }

private:
    QByteArray &mOut;
};

// The 80-bit x87 format: sign and 15-bit exponent over a 64-bit mantissa
// with an explicit integer bit.
double extendedToDouble(const QByteArray &b)
{
    // The first eight bytes are the mantissa, and the last two hold the sign and exponent.
    const quint64 mantissa = qFromLittleEndian<quint64>(b.constData());
    const quint16 se = qFromLittleEndian<quint16>(b.constData() + 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    double value;
    // With the integer bit shifted out, any fraction bits left mean NaN, and none mean infinity.
    // Otherwise the value is mantissa × 2^(exponent − 16383 − 63): 1.0 is stored as exponent 16383
    // with mantissa 2^63, which gives 2^63 × 2^−63 = 1.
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
    // signbit() rather than v < 0, so -0.0 keeps its sign bit.
    quint16 se = std::signbit(v) ? 0x8000 : 0;
    if (std::isnan(v)) {
        se |= 0x7FFF;
        // The integer bit plus the top fraction bit, which reads back as NaN because fraction bits
        // remain after the shift.
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(v)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (v != 0.0) {
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
        // m × 2^64 puts m's leading bit at bit 63, the explicit integer bit; this is exact, as a
        // double has 53 bits. For 1.0, frexp gives 0.5 and e = 1, so the mantissa is 2^63 and the
        // exponent is 16383.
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
        // A payload of the wrong size, possible for hand-built values, gives 0.0 instead of a read
        // out of range.
        return bytes.size() == 10 ? extendedToDouble(bytes) : 0.0;
    case Type::Single:
        return bytes.size() == 4 ? double(qFromLittleEndian<float>(bytes.constData())) : 0.0;
    case Type::Date:
        return bytes.size() == 8 ? qFromLittleEndian<double>(bytes.constData()) : 0.0;
    case Type::Currency:
        // The raw integer holds value × 10000, so 12345 gives 1.2345.
        return double(integer) / 10000.0;
    default:
        // Text, sets and any other non-numeric type give 0.0.
        return isInteger() ? double(integer) : 0.0;
    }
}

QString StreamValue::toText() const
{
    switch (type) {
    case Type::WideString:
        // bytes.size() / 2 units are decoded, so an odd trailing byte is ignored.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    case Type::Utf8String:
        return QString::fromUtf8(bytes);
    default:
        // Every other type, identifiers and binaries included, is decoded as Latin-1, one byte per
        // character.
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
    // The narrowest type that holds v: 100 gives Int8, 200 gives Int16, 70000 gives Int32 and 2^40
    // gives Int64.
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
    // Any code unit above 255 forces UTF-8, while accented letters such as "ã" stay single-byte.
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 256;
    if (latin1) {
        // Latin-1 text over 255 characters needs LongString's four-byte length; UTF-8 text is
        // Utf8String at any length.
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
    // Cut to 255 bytes to fit the single length byte.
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
        // Matches the whole name ignoring case, so "font.name" finds "Font.Name". The pointer is
        // into this component's list, and nullptr means the property is absent.
        if (QString::fromLatin1(p.name).compare(dottedName, Qt::CaseInsensitive) == 0)
            return &p.value;
    }
    return nullptr;
}

ComponentStream::Result ComponentStream::read(const QByteArray &blob)
{
    // Only Refused is caught; on success the error stays empty.
    try {
        Reader reader(blob);
        return {reader.readRoot(), {}};
    } catch (const Refused &r) {
        return {std::nullopt, r.message};
    }
}

QByteArray ComponentStream::write(const StreamComponent &component)
{
    // The signature goes first, and the Writer appends the component to out in place.
    QByteArray out = kSignature;
    Writer(out).component(component);
    return out;
}
