/*
 * Edits the SQL assistant's SELECT model by qualifier. Sources are found by qualifier without
 * regard to case, plain output columns are kept as "qualifier.column" texts, and a join condition
 * is stored on the later of its two sources. Removing a source also removes every column and
 * condition that names it, and re-derives the remaining sources' join kinds.
 */
#include "designer/SelectModel.h"

namespace {

QString selectModelColumnText(const QString &qualifier, const QString &column)
{
    return qualifier + QLatin1Char('.') + column;
}

bool selectModelNames(const SelectJoinCondition &c, const QString &qualifier)
{
    return c.leftQualifier.compare(qualifier, Qt::CaseInsensitive) == 0
           || c.rightQualifier.compare(qualifier, Qt::CaseInsensitive) == 0;
}

} // namespace

int SelectModel::sourceIndex(const QString &qualifier) const
{
    for (int i = 0; i < sources.size(); ++i) {
        if (sources.at(i).qualifier().compare(qualifier, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString SelectModel::freeQualifier(const QString &table) const
{
    QString candidate = table;
    // Numbering starts at 2: with ITEM already a qualifier, the next instance gets ITEM2, then
    // ITEM3.
    for (int n = 2; sourceIndex(candidate) >= 0; ++n)
        candidate = table + QString::number(n);
    return candidate;
}

bool SelectModel::hasColumn(const QString &qualifier, const QString &column) const
{
    const QString text = selectModelColumnText(qualifier, column);
    for (const SelectColumn &c : columns) {
        if (c.aggregate.isEmpty() && c.expression.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void SelectModel::setColumn(const QString &qualifier, const QString &column, bool on)
{
    // Returning when the state already matches keeps a second "on" from adding a duplicate.
    if (on == hasColumn(qualifier, column))
        return;
    const QString text = selectModelColumnText(qualifier, column);
    if (on) {
        columns.append(SelectColumn{text, {}, {}});
        return;
    }
    // Removal drops every plain entry of that text, in any letter case; aggregated uses of the
    // column stay.
    columns.removeIf([&](const SelectColumn &c) {
        return c.aggregate.isEmpty() && c.expression.compare(text, Qt::CaseInsensitive) == 0;
    });
}

bool SelectModel::join(const QString &qualifierA, const QString &columnA, const QString &qualifierB,
                       const QString &columnB)
{
    const int a = sourceIndex(qualifierA);
    const int b = sourceIndex(qualifierB);
    if (a < 0 || b < 0 || a == b)
        return false;
    // The condition goes on whichever source comes later in the list, and keeps the sources' own
    // qualifiers rather than the letter case the caller used.
    SelectSource &later = sources[std::max(a, b)];
    const SelectJoinCondition condition{sources.at(a).qualifier(), columnA, sources.at(b).qualifier(), columnB};
    // A left or right join keeps its kind; only an unjoined or comma source turns inner. A
    // condition already present is not added again, yet the call still returns true.
    if (later.join == SelectSource::Join::None || later.join == SelectSource::Join::Comma)
        later.join = SelectSource::Join::Inner;
    if (!later.conditions.contains(condition))
        later.conditions.append(condition);
    return true;
}

void SelectModel::removeSource(int index)
{
    if (index < 0 || index >= sources.size())
        return;
    const QString qualifier = sources.at(index).qualifier();
    sources.removeAt(index);
    const QString prefix = qualifier + QLatin1Char('.');
    // Any column whose expression starts with "qualifier." goes, aggregated or not.
    columns.removeIf([&](const SelectColumn &c) { return c.expression.startsWith(prefix, Qt::CaseInsensitive); });
    for (int i = 0; i < sources.size(); ++i) {
        SelectSource &s = sources[i];
        s.conditions.removeIf([&](const SelectJoinCondition &c) { return selectModelNames(c, qualifier); });
        // The source now first loses its join and conditions. A later source left without
        // conditions becomes a comma source: removing B from A, B joined to A, C joined to B
        // leaves C after a comma.
        if (i == 0) {
            s.join = SelectSource::Join::None;
            s.conditions.clear();
        } else if (s.conditions.isEmpty()) {
            s.join = SelectSource::Join::Comma;
        }
    }
}
