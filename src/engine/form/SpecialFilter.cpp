/*
 * Turns the grid's special filter into one Filter over a dataset. filterFor builds a Filter for
 * each condition with specialCondition, joins a group's conditions by that group's join with
 * joined, then joins the group filters by the top-level join. Groups with no conditions are
 * skipped. A condition whose column is missing or calculated, or whose value does not parse for
 * its column, throws UserError out of filterFor, so no partial Filter is returned.
 */
#include "engine/form/SpecialFilter.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"

#include <QDateTime>

namespace {

// A one-to-one map from the dialog's operators; the two emptiness operators become null tests.
Filter::Op specialFilterOp(SpecialFilter::Operator op)
{
    switch (op) {
    case SpecialFilter::Operator::Equal: return Filter::Op::Equal;
    case SpecialFilter::Operator::NotEqual: return Filter::Op::NotEqual;
    case SpecialFilter::Operator::Less: return Filter::Op::Less;
    case SpecialFilter::Operator::LessOrEqual: return Filter::Op::LessOrEqual;
    case SpecialFilter::Operator::Greater: return Filter::Op::Greater;
    case SpecialFilter::Operator::GreaterOrEqual: return Filter::Op::GreaterOrEqual;
    case SpecialFilter::Operator::Contains: return Filter::Op::Contains;
    case SpecialFilter::Operator::IsEmpty: return Filter::Op::IsNull;
    case SpecialFilter::Operator::IsNotEmpty: return Filter::Op::IsNotNull;
    }
    // Reached only for a value outside the listed enumerators; it falls back to Equal.
    return Filter::Op::Equal;
}

Filter specialCondition(const Dataset &dataset, const SpecialFilter::Condition &c)
{
    const Field *field = dataset.findField(c.field.trimmed());
    // A calculated field is refused like a missing one, because it is no column of the table to
    // filter on.
    if (!field || field->isCalculated())
        throw UserError(QStringLiteral("O Campo \"%1\" Não Existe na Tabela %2...").arg(c.field, dataset.table()));
    const QString column = field->name().toUpper();
    Filter filter;
    // The null tests bind no value, so the typed text is never read for them.
    if (c.op == SpecialFilter::Operator::IsEmpty || c.op == SpecialFilter::Operator::IsNotEmpty)
        return filter.where(column, specialFilterOp(c.op));
    const QString text = c.value.trimmed();
    const auto refused = [&] {
        return UserError(QStringLiteral("Valor Inválido para o Campo %1: \"%2\"...").arg(field->label(), c.value));
    };
    // Contains is taken before any kind check, so on numeric and date columns too the text is
    // bound unparsed.
    if (c.op == SpecialFilter::Operator::Contains)
        return filter.where(column, Filter::Op::Contains, c.value);
    if (field->isNumeric()) {
        // A text that does not parse as a number throws the refusal naming the field's label.
        const std::optional<Decimal> number = Decimal::parseBrazilian(text);
        if (!number)
            throw refused();
        return filter.where(column, specialFilterOp(c.op), QVariant::fromValue(*number));
    }
    if (field->kind() == FieldKind::DateTime) {
        // Tried with seconds, then with minutes, then as a date alone; only the date-alone form
        // sets wholeDay and takes midnight as its time.
        QDateTime when = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!when.isValid())
            when = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy HH:mm"));
        const bool wholeDay = !when.isValid();
        if (wholeDay) {
            const QDate day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
            if (!day.isValid())
                throw refused();
            when = QDateTime(day, QTime(0, 0));
        }
        // A day typed alone is that whole day.
        if (wholeDay && c.op == SpecialFilter::Operator::Equal)
            return filter.where(column, Filter::Op::GreaterOrEqual, when).where(column, Filter::Op::Less, when.addDays(1));
        // A day D that is not wanted is any time before D 00:00 or from D+1 00:00 on, as two
        // alternatives.
        if (wholeDay && c.op == SpecialFilter::Operator::NotEqual) {
            Filter before, after;
            before.where(column, Filter::Op::Less, when);
            after.where(column, Filter::Op::GreaterOrEqual, when.addDays(1));
            return filter.anyOf({before, after});
        }
        // For a whole day D, "<= D" becomes "< D+1 00:00" and "> D" becomes ">= D+1 00:00"; "< D"
        // and ">= D" already cover the day with D 00:00 as their bound.
        if (wholeDay && (c.op == SpecialFilter::Operator::LessOrEqual || c.op == SpecialFilter::Operator::Greater))
            when = when.addDays(1);
        const Filter::Op op = !wholeDay ? specialFilterOp(c.op)
                              : c.op == SpecialFilter::Operator::LessOrEqual ? Filter::Op::Less
                              : c.op == SpecialFilter::Operator::Greater     ? Filter::Op::GreaterOrEqual
                                                                             : specialFilterOp(c.op);
        return filter.where(column, op, when);
    }
    // Other kinds compare against the typed text as it was entered.
    return filter.where(column, specialFilterOp(c.op), c.value);
}

// Or wraps the parts as alternatives; And adds each part in turn to an empty Filter.
Filter joined(SpecialFilter::Join join, const QList<Filter> &parts)
{
    Filter filter;
    if (join == SpecialFilter::Join::Or)
        return filter.anyOf(parts);
    for (const Filter &part : parts)
        filter.andAlso(part);
    return filter;
}

} // namespace

// True when no group has a condition, even if empty groups are present.
bool SpecialFilter::isEmpty() const
{
    for (const Group &g : groups) {
        if (!g.conditions.isEmpty())
            return false;
    }
    return true;
}

Filter SpecialFilter::filterFor(const Dataset &dataset) const
{
    QList<Filter> groupFilters;
    for (const Group &g : groups) {
        if (g.conditions.isEmpty())
            continue;
        QList<Filter> conditions;
        for (const Condition &c : g.conditions)
            conditions << specialCondition(dataset, c);
        groupFilters << joined(g.join, conditions);
    }
    return joined(join, groupFilters);
}

// Nine captions, one per Operator enumerator in its order, so a caption's index is the operator's
// position.
QStringList SpecialFilter::operatorCaptions()
{
    return {QStringLiteral("igual a"),       QStringLiteral("diferente de"),      QStringLiteral("menor que"),
            QStringLiteral("menor ou igual a"), QStringLiteral("maior que"),      QStringLiteral("maior ou igual a"),
            QStringLiteral("contém"),        QStringLiteral("está vazio"),        QStringLiteral("não está vazio")};
}
