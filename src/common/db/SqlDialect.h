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

// The periods a date is cut to, each member named by its first day: weeks
// start on Monday.
enum class DatePeriod { Day, Week, Month, Quarter, Year };

enum class ColumnType {
    Identity,  // generated whole-number key, read back with RETURNING
    Integer,   // whole number (NUMERIC(15) keys and counters)
    Numeric,   // exact decimal NUMERIC(size, scale)
    Text,      // VARCHAR(size)
    LongText,  // unbounded text
    DateTime,  // date and time to the millisecond
    Blob,      // binary
    Flag,      // 'S' / 'N'
    Float,     // approximate number
    Whole,     // NUMERIC(size) with no scale: a numbered column that NUMERIC
               // fields of other tables can refer to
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
    // A limit bound as the parameter :NAME, so that one prepared statement
    // serves every count.
    QString boundLimit(const QString &name) const { return QStringLiteral(" LIMIT :") + name; }
    // DATABASE.TABLE reads the same on both backends (attached file or schema).
    QString qualified(const QString &database, const QString &table) const { return database + QLatin1Char('.') + table; }

    // "ORDER BY" the columns of a key, every one backwards for reading a
    // keyed table from its end.
    QString orderBy(const QStringList &columns, bool descending) const
    {
        const QString direction = descending ? QStringLiteral(" DESC") : QString();
        return QStringLiteral(" ORDER BY ") + columns.join(direction + QStringLiteral(", ")) + direction;
    }

    // The longest identifier, in bytes, that the backend keeps whole (see
    // SqlName); the smallest of every backend's, for names checked before
    // their backend is known.
    virtual int maxIdentifierBytes() const = 0;
    static int portableIdentifierBytes();

    // The placeholder the backend expects for the index-th parameter (1-based).
    virtual QString placeholder(int index) const = 0;

    // Column DDL, the one list of column types (the table designer's too).
    // An Identity column is also the table's primary key.
    QString columnType(ColumnType type, int size = 0, int scale = 0) const;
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
    // The declared type (TYPE) of column :C of table :T in the named
    // database reached as the schema bound as :S; no row when there is none.
    virtual QString columnTypeQuery() const = 0;
    // How many tables the named database reached as `schema` holds; the
    // schema is also bound as :S.
    virtual QString tableCountQuery(const QString &schema) const = 0;

    // The error kind of a driver code; `verb` is the failed statement's first
    // keyword, which tells a refused delete from a refused insert.
    virtual DbErrorKind classify(const QString &nativeCode, const QString &verb) const = 0;

    // Routines kept on the server (PostgreSQL's procedures and functions).
    // The query reads one row, the kind of the routine named :NAME that takes
    // :ARGS arguments, or none; it is empty where the server keeps no
    // routines (SQLite), and routineCall() is then never asked.
    virtual QString routineKindQuery() const = 0;
    // The statement running a routine of that kind with `arguments`
    // (placeholders, comma-separated); it reads the routine's rows.
    virtual QString routineCall(const QString &kind, const QString &name, const QString &arguments) const = 0;

    // Statements creating the functions stored rules call (GETDATE,
    // ISNULL, HASHBYTES...) where the server lacks them; empty where the
    // connection provides them itself.
    virtual QStringList compatibilityFunctions() const = 0;

    // The whole seconds from the date-time `from` to `to` (both expressions),
    // the fraction dropped; NULL when either is NULL.
    virtual QString wholeSecondsBetween(const QString &from, const QString &to) const = 0;

    // The first day of the period holding the date-time `expression`, as a
    // date (SQLite: "yyyy-MM-dd" text); NULL for NULL and, on SQLite, for a
    // value that is not a date.
    virtual QString periodStart(DatePeriod period, const QString &expression) const = 0;
    // The exact sum of a numeric expression, as Decimal adds: SQLite's own
    // SUM adds binary reals. NULL when every value is NULL.
    virtual QString exactSum(const QString &expression) const = 0;
    // A text expression upper-cased letter by letter, accents included, the
    // same way on every backend, for searches that compare upper-cased on
    // both sides (SQLite's UPPER is the program's own, Unicode-aware one;
    // PostgreSQL's follows the database's character type, which may be "C",
    // so the folding names a collation that knows every letter).
    virtual QString caseFolded(const QString &expression) const = 0;

    // The server's sessions of the connection's own database that wait for
    // a lock another session holds: one row per (blocked, blocking) pair with
    // SPID_A, QUERY_A, ESTACAO_A, SPID_B, QUERY_B, ESTACAO_B, DATA_HORA (when
    // the blocked statement started, the same on every reading while it
    // waits) and ESPERA_MS (how long it has waited). Empty where the server
    // has no sessions to watch (SQLite); the two below are then never asked.
    virtual QString blockedSessionsQuery() const = 0;
    // The names of the tables the session :PID holds or waits for, one row each.
    virtual QString lockedTablesQuery() const = 0;
    // Ends the session :PID; reads one row whose first column is true when
    // the server accepted.
    virtual QString terminateSessionQuery() const = 0;

    // The compatibility functions that the parser itself refuses on this
    // backend are renamed here (ISNULL on SQLite); nothing else is touched.
    virtual QString adaptDictionarySql(const QString &text) const = 0;

    // The schema of the connection's own temporary tables, so that a drop
    // of one never reaches a real table of the same name.
    virtual QString temporarySchema() const = 0;

    // Appended to a SELECT of rows about to be written, so that no other
    // session changes them before this one's transaction ends. Empty where
    // the transaction's write lock already covers the whole file (SQLite).
    virtual QString lockingRead() const = 0;

protected:
    SqlDialect() = default;

private:
    // The types the backends spell differently (whole numbers, dates, binary).
    virtual QString ownColumnType(ColumnType type) const = 0;
};
