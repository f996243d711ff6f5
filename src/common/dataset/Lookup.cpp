/*
 * Describes a key by running one prepared SELECT on the given connection and caching the last
 * answer. The constructor upper-cases and validates the names, renders the restriction into the
 * statement once and keeps its bound values. description() copies those values and adds the key.
 */
#include "common/dataset/Lookup.h"

#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/Errors.h"


Lookup::Lookup(Connection &connection, QString table, QString keyColumn, QString displayColumn, Filter restriction)
    : mConnection(connection), mTable(std::move(table).toUpper()), mKeyColumn(std::move(keyColumn).toUpper()),
      mDisplayColumn(std::move(displayColumn).toUpper()), mRestriction(std::move(restriction))
{
    const SqlDialect &dialect = mConnection.dialect();
    SqlName::require(mTable, dialect, SqlName::Form::Qualified, QStringLiteral("Nome de Tabela Inválido: \"%1\"..."));
    for (const QString &column : {mKeyColumn, mDisplayColumn})
        SqlName::require(column, dialect, SqlName::Form::Plain, QStringLiteral("Nome de Campo Inválido: \"%1\"..."));
    // Restriction placeholders are numbered F1, F2 and so on, so they never clash with LOOKUP_KEY.
    int counter = 1;
    const QString extra = mRestriction.sql(mParams, &counter);
    mSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :LOOKUP_KEY").arg(mDisplayColumn, mTable, mKeyColumn);
    if (!extra.isEmpty())
        mSql += QStringLiteral(" AND ") + extra;
}

QString Lookup::description(const QVariant &key)
{
    // A null or blank key is answered without a query.
    if (key.isNull() || key.toString().isEmpty())
        return {};
    if (mHasCached && mCachedKey == key)
        return mCachedDescription;
    // A copy, so mParams keeps only the restriction's values between calls.
    SqlParams params = mParams;
    params.set(QStringLiteral("LOOKUP_KEY"), key);
    const QVariant v = mConnection.selectValue(mSql, params);
    mCachedKey = key;
    // A missing row gives an invalid QVariant whose text is empty, and that empty answer is cached
    // as well.
    mCachedDescription = v.toString();
    mHasCached = true;
    return mCachedDescription;
}
