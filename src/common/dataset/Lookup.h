// The description of a key in another table, as shown beside a lookup field.
//
// It reads "SELECT display FROM table WHERE key = :key" on the connection it
// was given (the window's own, so that rows the window has written but not
// committed are described too) and keeps the last row: asking again for the
// same key does not query. Table and column names must be plain identifiers
// (a table may be DATABASE.TABLE); the key is always bound.
#pragma once

#include "common/dataset/Filter.h"

#include <QString>
#include <QVariant>

class Connection;

class Lookup
{
public:
    Lookup(Connection &connection, QString table, QString keyColumn, QString displayColumn,
           Filter restriction = {});
    Lookup(const Lookup &) = delete;
    Lookup &operator=(const Lookup &) = delete;

    const QString &table() const { return mTable; }
    const QString &keyColumn() const { return mKeyColumn; }
    const QString &displayColumn() const { return mDisplayColumn; }
    const Filter &restriction() const { return mRestriction; }

    // Empty for an empty key or a key with no row.
    QString description(const QVariant &key);
    // Forgets the kept row, so the next description reads again.
    void refresh() { mHasCached = false; }

private:
    Connection &mConnection;
    QString mTable;
    QString mKeyColumn;
    QString mDisplayColumn;
    Filter mRestriction;
    QString mSql;
    SqlParams mParams;
    bool mHasCached = false;
    QVariant mCachedKey;
    QString mCachedDescription;
};
