// The text of an INSERT the program writes itself, in one place.
//
// Promises:
// - Values are never in the text: each column takes a placeholder, named
//   after the column (":COLUMN", bound from SqlParams) or positional in the
//   dialect's own style, numbered across all rows of a multi-row insert.
// - An insert naming no column is "DEFAULT VALUES", so the table's defaults
//   and generated keys fill the row.
// - Table and column names are joined as given: they must already have
//   passed SqlName or be the program's own.
#pragma once

#include <QString>
#include <QStringList>

class SqlDialect;
class SqlParams;

class SqlInsert
{
public:
    // "INSERT INTO T (A, B) VALUES (:A, :B)".
    static QString named(const QString &table, const QStringList &columns);
    // The same, with the columns named by the parameters, in their order.
    static QString named(const QString &table, const SqlParams &values);
    // "INSERT INTO T (A, B) VALUES ($1, $2), ($3, $4)" for two rows.
    static QString positional(const SqlDialect &dialect, const QString &table, const QStringList &columns, int rows);

    SqlInsert() = delete;
};
