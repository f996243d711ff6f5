// The program's failure types.
//
// A UserError carries the Portuguese text that the user sees; the global
// handler logs it and shows the error window. SilentAbort unwinds an operation
// that has already told the user whatever was needed (or needs to tell
// nothing): handlers catch it, restore their state and show nothing.
// DatabaseError is a UserError classified by the driver's codes, never by
// the text of its message.
#pragma once

#include <QString>

#include <exception>

class UserError : public std::exception
{
public:
    explicit UserError(QString message) : mMessage(std::move(message)), mUtf8(mMessage.toUtf8()) {}

    const QString &message() const noexcept { return mMessage; }
    const char *what() const noexcept override { return mUtf8.constData(); }

private:
    QString mMessage;
    QByteArray mUtf8;
};

class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "silent abort"; }
};

enum class DbErrorKind {
    Other,
    ConnectionFailed,  // could not open, or the link to the server was lost
    ForeignKey,        // a row refers to a parent that does not exist
    DeleteReferenced,  // a row still referred to was deleted (or its key changed)
    UniqueViolation,   // primary key or unique index
    NotNull,           // a required column was left empty
    Busy,              // a lock was not granted in time
};

class DatabaseError : public UserError
{
public:
    DatabaseError(DbErrorKind kind, QString message, QString nativeCode = {}, QString driverMessage = {})
        : UserError(std::move(message)), mKind(kind), mNativeCode(std::move(nativeCode)),
          mDriverMessage(std::move(driverMessage))
    {
    }

    DbErrorKind kind() const noexcept { return mKind; }
    // SQLSTATE on PostgreSQL, the extended result code on SQLite.
    const QString &nativeCode() const noexcept { return mNativeCode; }
    // The driver's own text, untouched, for logs and for messages that quote it.
    const QString &driverMessage() const noexcept { return mDriverMessage; }

private:
    DbErrorKind mKind;
    QString mNativeCode;
    QString mDriverMessage;
};
