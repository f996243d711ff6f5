/*
 * Copies a table's rows between two connections through a cached plan: a SELECT of the source
 * columns worth carrying and an INSERT naming their target columns plus the caller's extra ones.
 * planFor validates the names, reads both tables' columns and stores the plan. check only builds
 * it, while copy runs the SELECT (optionally filtered by one key and ordered) and executes the
 * INSERT once per row. Plans stay in mPlans for the copier's lifetime.
 */
#include "designer/RowCopier.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlInsert.h"
#include "common/db/SqlName.h"
#include "common/transfer/TableColumns.h"

RowCopier::RowCopier(Connection &source, Connection &target) : mSource(source), mTarget(target) {}

const RowCopier::Plan &RowCopier::planFor(const QString &table, const QStringList &sourceOnly, const SqlParams &extra)
{
    QStringList extraNames;
    for (const auto &[name, value] : extra.items())
        extraNames << name;
    // The key joins the upper-cased table and source-only names with the extra names as given, so
    // one table copied with and without extras gets two plans.
    const QString id = table.toUpper() + QLatin1Char('|') + sourceOnly.join(QLatin1Char(',')).toUpper()
                       + QLatin1Char('|') + extraNames.join(QLatin1Char(','));
    if (const auto found = mPlans.constFind(id); found != mPlans.constEnd())
        return *found;

    SqlName::require(table, mSource.dialect(), SqlName::Form::Plain, QStringLiteral("O Nome de Tabela \"%1\" Não É Válido..."));
    const QList<TableColumn> source = TableColumns::forConnection(mSource).read(mSource, table);
    const QList<TableColumn> target = TableColumns::forConnection(mTarget).read(mTarget, table);
    if (source.isEmpty())
        throw UserError(QStringLiteral("A Tabela %1 Não Existe no Banco de Origem: Nada Foi Copiado...").arg(table.toUpper()));
    if (target.isEmpty())
        throw UserError(QStringLiteral("A Tabela %1 Não Existe no Banco de Destino: Nada Foi Copiado...").arg(table.toUpper()));

    Plan plan;
    QStringList selected;
    for (const TableColumn &c : source) {
        if (sourceOnly.contains(c.name, Qt::CaseInsensitive))
            continue;
        const int at = TableColumns::indexOf(target, c.name);
        if (at < 0)
            throw UserError(QStringLiteral("A Coluna %2 da Tabela %1 Não Existe no Banco de Destino: Nada Foi Copiado...")
                                .arg(table.toUpper(), c.name));
        SqlName::require(c.name, mSource.dialect(), SqlName::Form::Plain,
                         QStringLiteral("O Nome de Coluna \"%1\" Não É Válido..."));
        // Target columns the server fills, or whose exact name an extra value supplies, are left
        // out of both the SELECT and the INSERT.
        if (target[at].serverFilled || extraNames.contains(target[at].name))
            continue;
        // sourceAt records the column's position in the SELECT list, not in the source table: with
        // source A, B, C and B server-filled, selected is A, C and sourceAt is 0, 1.
        plan.sourceAt << int(selected.size());
        selected << c.name;
        plan.targetNames << target[at].name;
    }
    plan.select = QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), table);
    plan.insert = SqlInsert::named(table, plan.targetNames + extraNames);
    // Only a finished plan is stored; a call that threw stored nothing, and the next call reads
    // both tables again.
    return *mPlans.insert(id, plan);
}

void RowCopier::check(const QString &table, const QStringList &sourceOnly)
{
    planFor(table, sourceOnly, {});
}

qsizetype RowCopier::copy(const Copy &c)
{
    const Plan &plan = planFor(c.table, c.sourceOnly, c.extra);
    QString sql = plan.select;
    SqlParams params;
    if (!c.keyColumn.isEmpty()) {
        SqlName::require(c.keyColumn, mSource.dialect(), SqlName::Form::Plain,
                         QStringLiteral("O Nome de Coluna \"%1\" Não É Válido..."));
        // The key value is bound as :KEY rather than pasted into the text.
        sql += QStringLiteral(" WHERE %1 = :KEY").arg(c.keyColumn);
        params.set(QStringLiteral("KEY"), c.keyValue);
    }
    if (!c.orderBy.isEmpty()) {
        for (const QString &column : c.orderBy)
            SqlName::require(column, mSource.dialect(), SqlName::Form::Plain,
                             QStringLiteral("O Nome de Coluna \"%1\" Não É Válido..."));
        sql += mSource.dialect().orderBy(c.orderBy, false);
    }
    const auto rows = mSource.query(sql, params);
    qsizetype written = 0;
    while (rows->next()) {
        SqlParams values;
        values.reserve(plan.targetNames.size() + c.extra.size());
        // Each target column takes the value at its SELECT position, then each extra value is
        // added under its own column name.
        for (qsizetype i = 0; i < plan.targetNames.size(); ++i)
            values.addNormal(plan.targetNames[i], rows->value(plan.sourceAt[i]));
        for (const auto &[name, value] : c.extra.items())
            values.addNormal(name, value);
        mTarget.execute(plan.insert, values);
        ++written;
    }
    return written;
}
