/*
 * Reads from the dictionary, once per distinct table of the form's datasets, which fields of that
 * table hold sums of fields of other tables. For each table it builds one SELECT per origin table,
 * summing every origin column into its target's name. It also records, per target, the decimals
 * the sum must be rounded to. A name that fails the dialect's identifier check refuses the whole
 * read with a UserError naming the table.
 */
#include "engine/events/FormTotals.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/dictionary/TableDictionary.h"
#include "engine/form/FormModel.h"

#include <algorithm>

namespace {

// Decimals kept of a sum whose field the dictionary does not describe.
constexpr int kUnknownScale = 10;

// Names from the dictionary are joined straight into SQL text, so each is trimmed, checked against
// the dialect and upper-cased. The error quotes the name as the dictionary wrote it, untrimmed.
QString checkedName(const SqlDialect &dialect, const QString &name, SqlName::Form form, const QString &table)
{
    const QString trimmed = name.trimmed();
    if (!SqlName::isValid(trimmed, dialect, form))
        throw UserError(QStringLiteral("Nome Inválido na Totalização da Tabela %1: \"%2\"...").arg(table, name));
    return trimmed.toUpper();
}

} // namespace

QList<TotalsEntry> FormTotals::read(const FormModel &model, Connection &dictionary)
{
    QList<TotalsEntry> entries;
    TableDictionary tables(dictionary);
    // Several views can show the same table; only the first dataset of a table gets an entry, so
    // its totals are read and recomputed once.
    QStringList seen;
    const SqlDialect &dialect = model.masterDataSet().connection().dialect();
    const QString masterKey = model.masterKey();
    for (int i = 0; i < model.dataSetCount(); ++i) {
        const QString table = model.dataSet(i).table().toUpper();
        if (seen.contains(table))
            continue;
        seen << table;
        const QList<TotalDef> totals = tables.totals(table);
        TotalsEntry entry;
        // The index of that first dataset showing the table, which is the one the sums are written
        // to.
        entry.target = i;
        // Per origin, the sum terms in the order of the targets they feed.
        QList<QStringList> terms;
        for (const TotalDef &total : totals) {
            const QString target = checkedName(dialect, total.campo, SqlName::Form::Plain, table);
            if (!entry.targets.contains(target))
                entry.targets << target;
            for (const TotalOriginDef &origin : total.origins) {
                const QString from = checkedName(dialect, origin.tabelaOrigem, SqlName::Form::Qualified, table);
                const QString column = checkedName(dialect, origin.campo, SqlName::Form::Plain, table);
                // Terms are grouped by origin table, so two targets summed from one origin share a
                // single SELECT; e.g. ITENS feeding TOTAL and QTDE gives one statement with two AS
                // columns.
                qsizetype at = entry.origins.indexOf(from);
                if (at < 0) {
                    entry.origins << from;
                    terms.append(QStringList());
                    at = entry.origins.size() - 1;
                }
                terms[at] << QStringLiteral("COALESCE(SUM(COALESCE(%1, 0)), 0) AS %2").arg(column, target);
                // The dictionary's decimals of the origin column, or 10 when it does not describe
                // the column. Across origins a target keeps the largest, e.g. 2 and 4 gives 4.
                int scale = kUnknownScale;
                if (const std::optional<TableDef> def = tables.table(from)) {
                    if (const FieldDef *f = def->field(column); f && f->decimal)
                        scale = *f->decimal;
                }
                entry.scales[target] = std::max(entry.scales.value(target, 0), scale);
            }
        }
        // A table whose totals name no origin gets no entry, even with targets read.
        if (entry.origins.isEmpty())
            continue;
        for (qsizetype o = 0; o < entry.origins.size(); ++o) {
            entry.sums << QStringLiteral("SELECT ") + terms.at(o).join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                              + entry.origins.at(o) + QStringLiteral(" WHERE ") + masterKey + QStringLiteral(" = :REGISTRO");
        }
        entries << entry;
    }
    return entries;
}
