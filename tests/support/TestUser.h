// A session user made in the test, without a database: his id and the
// rights given, each 'S'.
#pragma once

#include "common/db/Cursor.h"
#include "common/session/CurrentUser.h"

namespace TestUser {

inline void load(CurrentUser &user, qint64 id, const QStringList &rights)
{
    class Row : public Cursor
    {
    public:
        Row(qint64 id, const QStringList &rights) : mColumns(QStringList{QStringLiteral("USUARIO")} + rights)
        {
            mValues << id;
            for (qsizetype i = 0; i < rights.size(); ++i)
                mValues << QStringLiteral("S");
        }
        bool next() override { return !mRead && (mRead = true); }
        int columnCount() const override { return static_cast<int>(mColumns.size()); }
        QVariant value(int column) const override { return mValues.value(column); }

    protected:
        QString driverColumnName(int column) const override { return mColumns.value(column); }

    private:
        QStringList mColumns;
        QVariantList mValues;
        bool mRead = false;
    } row(id, rights);
    user.load(RowSet::readAll(row));
}

} // namespace TestUser
