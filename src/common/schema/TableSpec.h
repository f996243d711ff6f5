// A table as the program declares it, independent of the backend; the
// dialect turns it into DDL.
#pragma once

#include "common/db/SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ColumnSpec
{
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;
    int scale = 0;
    bool notNull = false;
    bool defaultNow = false;
    // A literal default (a number or a quoted text), written as it stands.
    QString defaultLiteral;
};

struct IndexSpec
{
    QString name;
    QStringList columns;
    bool unique = false;
};

class TableSpec
{
public:
    explicit TableSpec(QString name) : mName(std::move(name)) {}

    TableSpec &identity(const QString &name) { return add({name, ColumnType::Identity}); }
    TableSpec &integer(const QString &name) { return add({name, ColumnType::Integer}); }
    TableSpec &numeric(const QString &name, int precision, int scale)
    {
        return add({name, ColumnType::Numeric, precision, scale});
    }
    TableSpec &text(const QString &name, int size) { return add({name, ColumnType::Text, size}); }
    TableSpec &longText(const QString &name) { return add({name, ColumnType::LongText}); }
    TableSpec &dateTime(const QString &name) { return add({name, ColumnType::DateTime}); }
    TableSpec &blob(const QString &name) { return add({name, ColumnType::Blob}); }
    TableSpec &flag(const QString &name) { return add({name, ColumnType::Flag, 1}); }
    // A column declared elsewhere, as it stands.
    TableSpec &column(const ColumnSpec &column) { return add(column); }

    // Modifiers of the column added last.
    TableSpec &notNull() { mColumns.last().notNull = true; return *this; }
    TableSpec &defaultNow() { mColumns.last().defaultNow = true; return *this; }
    TableSpec &defaultValue(const QString &literal) { mColumns.last().defaultLiteral = literal; return *this; }

    TableSpec &primaryKey(const QStringList &columns) { mPrimaryKey = columns; return *this; }
    TableSpec &index(const QString &name, const QStringList &columns, bool unique = false)
    {
        mIndexes.append({name, columns, unique});
        return *this;
    }

    const QString &name() const { return mName; }
    const QList<ColumnSpec> &columns() const { return mColumns; }
    const QStringList &primaryKey() const { return mPrimaryKey; }
    const QList<IndexSpec> &indexes() const { return mIndexes; }

    // CREATE TABLE for `schema` (as Connection::schemaOf gives it).
    QString createStatement(const SqlDialect &dialect, const QString &schema) const;
    static QString columnDefinition(const SqlDialect &dialect, const ColumnSpec &column);

private:
    TableSpec &add(ColumnSpec column)
    {
        mColumns.append(std::move(column));
        return *this;
    }

    QString mName;
    QList<ColumnSpec> mColumns;
    QStringList mPrimaryKey;
    QList<IndexSpec> mIndexes;
};
