// The binary component stream in which a control's stored properties are
// kept ("TPF0", then one component: class name, component name, typed
// properties, nested components).
//
// Promises:
// - read() never crashes and never reads past the blob: every length is
//   checked against the bytes left, nesting is capped at kMaxDepth, and a
//   blob that is truncated, has bytes after its end, an unknown type byte or
//   a foreign signature is refused with a message, never half read.
// - write(read(b)) == b for every blob read() accepts: values keep their
//   type byte and their stored bytes (strings in their own encoding, floats
//   in their own bits), so a blob nobody edited is written back unchanged.
// - Values a caller builds (StreamValue::fromInt, fromText, ...) are written
//   in the smallest form that holds them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct StreamProperty;
struct StreamCollectionItem;

struct StreamValue
{
    enum class Type : quint8 {
        None = 0,
        List = 1,
        Int8 = 2,
        Int16 = 3,
        Int32 = 4,
        Extended = 5,
        String = 6,
        Ident = 7,
        False = 8,
        True = 9,
        Binary = 10,
        Set = 11,
        LongString = 12,
        Nil = 13,
        Collection = 14,
        Single = 15,
        Currency = 16,
        Date = 17,
        WideString = 18,
        Int64 = 19,
        Utf8String = 20,
    };

    Type type = Type::None;
    // Int8..Int64 and the raw Currency (value × 10000).
    qint64 integer = 0;
    // The stored bytes of Extended (10), Single (4) and Date (8); the bytes
    // of strings, identifiers and binaries as stored (wide strings as
    // UTF-16 little endian).
    QByteArray bytes;
    QList<QByteArray> setItems;
    QList<StreamValue> list;
    QList<StreamCollectionItem> items;

    bool isInteger() const;
    bool isText() const;
    bool isFloat() const;
    // Integers as they are; Currency as value × 10000 (raw integer).
    qint64 toInteger() const { return integer; }
    // Floats, currency and dates as a double (dates as days since 30/12/1899).
    double toDouble() const;
    // Short strings and identifiers are single-byte text (Latin-1, as the
    // accented letters of Portuguese are the same in the Windows code page).
    QString toText() const;
    bool toBool() const { return type == Type::True; }
    QStringList toSetNames() const;

    static StreamValue fromInt(qint64 v);
    static StreamValue fromBool(bool v);
    static StreamValue fromText(const QString &text);
    static StreamValue fromIdent(const QString &name);
    static StreamValue fromDouble(double v);
    static StreamValue fromSet(const QStringList &names);
    static StreamValue fromBinary(const QByteArray &data);

};

struct StreamProperty
{
    // Dotted for properties of nested objects ("Font.Name").
    QByteArray name;
    StreamValue value;

};

struct StreamCollectionItem
{
    // Some items are preceded by an integer value (their index).
    std::optional<StreamValue> index;
    QList<StreamProperty> properties;

};

struct StreamComponent
{
    // The filer flags byte (0xF0 | flags) some writers put before the class
    // name, with the child position it may carry; kept for the round trip.
    std::optional<quint8> filerFlags;
    std::optional<StreamValue> childPosition;
    QByteArray className;
    QByteArray name;
    QList<StreamProperty> properties;
    QList<StreamComponent> children;

    const StreamValue *property(const QString &dottedName) const;
};

class ComponentStream
{
public:
    static constexpr int kMaxDepth = 32;

    struct Result
    {
        std::optional<StreamComponent> component;
        QString error;  // empty when component is set
    };

    static Result read(const QByteArray &blob);
    static QByteArray write(const StreamComponent &component);
};
