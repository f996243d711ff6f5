// The session user's USUARIOS row: the id, the module rights and the
// personal settings every subsystem reads.
//
// A right is granted only by the exact text "S"; "s", "N" or a missing
// column refuse it. A user id of 0 means there is no user.
#pragma once

#include "common/db/Cursor.h"

#include <QHash>

class CurrentUser
{
public:
    // The 'S'/'N' right columns of USUARIOS.
    static const QStringList &rightColumns();
    // The 'S'/'N' right columns of a grant in USUARIOS_FORMULARIOS.
    static const QStringList &formRightColumns();

    // Takes the first row of `row`; an empty set leaves no user.
    void load(const RowSet &row);
    void clear() { mValues.clear(); }

    bool isLoaded() const { return !mValues.isEmpty(); }
    qint64 userId() const;
    bool hasRight(const QString &column) const;
    QString text(const QString &column) const;
    QVariant value(const QString &column) const { return mValues.value(column.toUpper()); }

private:
    QHash<QString, QVariant> mValues;
};
