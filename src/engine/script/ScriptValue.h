// A value of the form-script language: what variables hold, expressions
// yield and the host bridge exchanges with the script.
//
// Small and cheap to copy (texts are Qt's shared strings, objects and sets
// are shared pointers). Dates are days since 30/12/1899 as a double, so that
// "Date + 1" means tomorrow as scripts expect.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class ScriptObject;

class ScriptValue
{
public:
    enum class Type : quint8 { Null, Boolean, Integer, Double, String, Char, DateTime, Object, Set, Procedure };

    // An inclusive range of ordinals (character codes or integers).
    struct SetRange
    {
        qint64 low;
        qint64 high;
        bool operator==(const SetRange &) const = default;
    };

    ScriptValue() = default;

    static ScriptValue fromBool(bool v);
    static ScriptValue fromInt(qint64 v);
    static ScriptValue fromDouble(double v);
    static ScriptValue fromString(QString v);
    static ScriptValue fromChar(QChar v);
    static ScriptValue fromDateTime(double days);
    static ScriptValue fromDateTime(const QDateTime &v);
    static ScriptValue fromObject(std::shared_ptr<ScriptObject> v);
    static ScriptValue nil() { return fromObject(nullptr); }
    static ScriptValue fromSet(QList<SetRange> ranges);
    static ScriptValue fromProcedure(QString upperName);
    // Null, bool, integers, doubles, texts and date-times; anything else is Null.
    static ScriptValue fromVariant(const QVariant &v);

    Type type() const { return mType; }
    bool isNull() const { return mType == Type::Null; }
    bool isNumber() const { return mType == Type::Integer || mType == Type::Double || mType == Type::DateTime; }
    bool isText() const { return mType == Type::String || mType == Type::Char; }

    bool toBool() const { return mType == Type::Boolean && mInt != 0; }
    qint64 toInt() const { return mType == Type::Double || mType == Type::DateTime ? qint64(mDouble) : mInt; }
    double toDouble() const { return mType == Type::Double || mType == Type::DateTime ? mDouble : double(mInt); }
    // Texts and characters as text; numbers in the pt_BR way; Null as "".
    QString toString() const;
    QChar toChar() const;
    QDateTime toDateTime() const;
    const std::shared_ptr<ScriptObject> &toObject() const { return mObject; }
    bool setContains(qint64 ordinal) const;
    QList<SetRange> setRanges() const;
    // The upper-cased name of a script procedure value.
    const QString &procedureName() const { return mString; }
    QVariant toVariant() const;

    // The type's name as scripts write it, for messages.
    static QString typeName(Type t);

private:
    Type mType = Type::Null;
    qint64 mInt = 0;
    double mDouble = 0;
    QString mString;
    std::shared_ptr<ScriptObject> mObject;
    std::shared_ptr<const QList<SetRange>> mSet;
};
