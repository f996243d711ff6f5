// The SQL the program writes itself, per backend.
//
// Dictionary SQL is written by the installation in its backend's own
// dialect and is not translated; only the statements the program generates
// (logs, schema, look-ups) go through here, so that callers never ask which
// backend they are on. One instance per backend, shared and immutable.
#pragma once

#include "common/Errors.h"
#include "common/db/ServerAddress.h"

#include <QString>
#include <QStringList>

enum class ColumnType {
    Identity,  // generated whole-number key, read back with RETURNING
    Integer,   // whole number (NUMERIC(15) keys and counters)
    Numeric,   // exact decimal NUMERIC(size, scale)
    Text,      // VARCHAR(size)
    LongText,  // unbounded text
    DateTime,  // date and time to the millisecond
    Blob,      // binary
    Flag,      // 'S' / 'N'
};

class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    static const SqlDialect &forBackend(Backend backend);

    virtual Backend backend() const = 0;

    // An expression for the server's local time, to the millisecond.
    virtual QString currentTimestamp() const = 0;
    // The server's local wall clock as a whole number of milliseconds from
    // 1970-01-01 00:00 of the same calendar (no time zone applied).
    virtual QString localClockMilliseconds() const = 0;
    // Appended to an INSERT to read generated columns back.
    QString returning(const QString &columns) const { return QStringLiteral(" RETURNING ") + columns; }
    QString limit(int rows) const { return QStringLiteral(" LIMIT ") + QString::number(rows); }
    // DATABASE.TABLE reads the same on both backends (attached file or schema).
    QString qualified(const QString &database, const QString &table) const { return database + QLatin1Char('.') + table; }

    // "ORDER BY" the columns of a key, every one backwards for reading a
    // keyed table from its end.
    QString orderBy(const QStringList &columns, bool descending) const
    {
        const QString direction = descending ? QStringLiteral(" DESC") : QString();
        return QStringLiteral(" ORDER BY ") + columns.join(direction + QStringLiteral(", ")) + direction;
    }

    // The placeholder the backend expects for the index-th parameter (1-based).
    virtual QString placeholder(int index) const = 0;

    // Column DDL. An Identity column is also the table's primary key.
    virtual QString columnType(ColumnType type, int size = 0, int scale = 0) const = 0;
    virtual QString identityColumn(const QString &name) const = 0;
    // DEFAULT clause filling a date-time column with the server's local time.
    virtual QString defaultNow() const = 0;
    virtual QString createIndex(const QString &schema, const QString &index, const QString &table,
                                const QStringList &columns, bool unique) const = 0;

    // The catalogue's columns of the table bound as :T in the connection's
    // own database, in their order: NAME, TYPE (as declared) and SIZE (the
    // length of a text column or the precision of a number when the
    // catalogue keeps it apart from TYPE, else NULL).
    virtual QString tableColumnsQuery() const = 0;

    // The error kind of a driver code; `verb` is the failed statement's first
    // keyword, which tells a refused delete from a refused insert.
    virtual DbErrorKind classify(const QString &nativeCode, const QString &verb) const = 0;

    // The compatibility functions that the parser itself refuses on this
    // backend are renamed here (ISNULL on SQLite); nothing else is touched.
    virtual QString adaptDictionarySql(const QString &text) const = 0;

protected:
    SqlDialect() = default;
};
