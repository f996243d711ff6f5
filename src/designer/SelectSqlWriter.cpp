/*
 * Builds SELECT text from a SelectModel one line at a time. It writes the select list, then a FROM
 * line that gathers comma-separated sources until a source with join conditions starts a new line,
 * then WHERE, GROUP BY, HAVING and ORDER BY only when they hold something. The helpers render the
 * join words, one source and one column.
 */
#include "designer/SelectSqlWriter.h"

namespace {

// Comma and None give no words; write puts such sources after a comma instead.
QString selectWriterJoinWords(SelectSource::Join join)
{
    switch (join) {
    case SelectSource::Join::Inner:
        return QStringLiteral("INNER JOIN ");
    case SelectSource::Join::Left:
        return QStringLiteral("LEFT JOIN ");
    case SelectSource::Join::Right:
        return QStringLiteral("RIGHT JOIN ");
    case SelectSource::Join::None:
    case SelectSource::Join::Comma:
        break;
    }
    return {};
}

QString selectWriterSource(const SelectSource &s)
{
    return s.alias.isEmpty() ? s.table : s.table + QLatin1Char(' ') + s.alias;
}

QString selectWriterColumn(const SelectColumn &c)
{
    // SUM, A and alias T give SUM(A) AS T, which readColumn splits back the same way.
    QString text = c.aggregate.isEmpty() ? c.expression : c.aggregate + QLatin1Char('(') + c.expression + QLatin1Char(')');
    if (!c.alias.isEmpty())
        text += QStringLiteral(" AS ") + c.alias;
    return text;
}

} // namespace

QString SelectSqlWriter::write(const SelectModel &model, const QString &lineEnd)
{
    if (model.sources.isEmpty())
        return {};
    QStringList lines;
    QStringList columns;
    for (const SelectColumn &c : model.columns)
        columns << selectWriterColumn(c);
    // No columns are written as *, which the reader turns back into no columns.
    if (columns.isEmpty())
        columns << QStringLiteral("*");
    lines << (model.distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT "))
                 + columns.join(QStringLiteral(", "));
    QString from = QStringLiteral("FROM ") + selectWriterSource(model.sources.first());
    for (qsizetype i = 1; i < model.sources.size(); ++i) {
        const SelectSource &s = model.sources.at(i);
        // A source without conditions is written after a comma even when its join is inner, left
        // or right, so that join kind does not reach the text.
        if (s.join == SelectSource::Join::Comma || s.join == SelectSource::Join::None || s.conditions.isEmpty()) {
            from += QStringLiteral(", ") + selectWriterSource(s);
            continue;
        }
        // The pending FROM or join line is closed before this join starts its own; the last one is
        // added after the loop.
        lines << from;
        QStringList equalities;
        for (const SelectJoinCondition &c : s.conditions)
            equalities << QStringLiteral("%1.%2 = %3.%4").arg(c.leftQualifier, c.leftColumn, c.rightQualifier, c.rightColumn);
        from = selectWriterJoinWords(s.join) + selectWriterSource(s) + QStringLiteral(" ON ")
               + equalities.join(QStringLiteral(" AND "));
    }
    lines << from;
    if (!model.where.trimmed().isEmpty())
        lines << QStringLiteral("WHERE ") + model.where.trimmed();
    if (!model.groupBy.isEmpty())
        lines << QStringLiteral("GROUP BY ") + model.groupBy.join(QStringLiteral(", "));
    if (!model.having.trimmed().isEmpty())
        lines << QStringLiteral("HAVING ") + model.having.trimmed();
    if (!model.orderBy.isEmpty()) {
        QStringList items;
        for (const SelectOrder &o : model.orderBy)
            items << (o.descending ? o.expression + QStringLiteral(" DESC") : o.expression);
        lines << QStringLiteral("ORDER BY ") + items.join(QStringLiteral(", "));
    }
    return lines.join(lineEnd);
}
