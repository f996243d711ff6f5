// A table's columns as the server's catalogue gives them, on either
// backend: the one place that asks each backend which columns a table
// has, how they are declared, which form its primary key and which the
// server fills itself (identity and generated columns).
//
// Names are bound, compared without regard to case and given upper-cased.
// The table is looked up in the connection's own database.
#pragma once

#include "common/transfer/RowCodec.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Connection;

struct TableColumn
{
    QString name;
    QString declared;
    RowCodec::Kind kind = RowCodec::Kind::Text;
    // 1-based place in the primary key; 0 outside it.
    int keyPosition = 0;
    // Filled by the server (identity, generated): never written by a copy.
    bool serverFilled = false;
};

class TableColumns
{
public:
    virtual ~TableColumns() = default;

    static const TableColumns &forConnection(const Connection &connection);

    // The table's columns in their order; empty when there is no such table.
    QList<TableColumn> read(Connection &connection, const QString &table) const;
    // The primary key's columns in key order.
    static QStringList primaryKey(const QList<TableColumn> &columns);
    // -1 when there is no column of that name.
    static int indexOf(const QList<TableColumn> &columns, const QString &name);

protected:
    TableColumns() = default;

private:
    // Rows of NAME, TYPE, PK (place in the primary key, 0 outside) and
    // FILLED (1 for a column the server fills), in column order.
    virtual QString catalogueQuery() const = 0;
    // Whatever the catalogue cannot say in one query.
    virtual void complete(Connection &, const QString &, QList<TableColumn> &) const {}
};
