/*
 * Builds row conditions as a list of terms joined by AND. Each term is either a column comparison
 * or a group of alternative filters joined by OR. where(), andAlso() and anyOf() append terms and
 * check column names as they go. A nothing flag overrides both renderings. text() writes values as
 * literals for display and comparison. sql() writes named placeholders and puts the values into
 * SqlParams, sharing one counter across nested groups so every name is unique.
 */
#include "common/dataset/Filter.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/SqlName.h"
#include "common/log/LikePattern.h"

#include <QDateTime>

namespace {

// The three LIKE operators differ only in the UPPER() wrapping their callers add. The null tests
// carry no trailing space because no value follows them.
QString opText(Filter::Op op)
{
    switch (op) {
    case Filter::Op::Equal: return QStringLiteral(" = ");
    case Filter::Op::NotEqual: return QStringLiteral(" <> ");
    case Filter::Op::Less: return QStringLiteral(" < ");
    case Filter::Op::LessOrEqual: return QStringLiteral(" <= ");
    case Filter::Op::Greater: return QStringLiteral(" > ");
    case Filter::Op::GreaterOrEqual: return QStringLiteral(" >= ");
    case Filter::Op::Like: return QStringLiteral(" LIKE ");
    case Filter::Op::IsNull: return QStringLiteral(" IS NULL");
    case Filter::Op::IsNotNull: return QStringLiteral(" IS NOT NULL");
    case Filter::Op::LikeAnyCase: return QStringLiteral(" LIKE ");
    case Filter::Op::In: return QStringLiteral(" IN ");
    case Filter::Op::Contains: return QStringLiteral(" LIKE ");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// How the engine has always written a value into a filter text: numbers
// bare, everything else as a quoted literal.
QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    // Decimal is a custom metatype, not among the typeId cases below, so it is tested first and
    // written bare.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toString();
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'');
    default: {
        QString t = v.toString();
        // Quotes are doubled, so O'Brien becomes 'O''Brien'.
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    }
}

QString groupedText(const QString &conjunction, bool severalTerms)
{
    // Wraps only a compound part: "A = 1 AND B = 2" becomes "(A = 1 AND B = 2)", while a single
    // term stays bare.
    return severalTerms ? QLatin1Char('(') + conjunction + QLatin1Char(')') : conjunction;
}

} // namespace

Filter Filter::nothing(const QString &text)
{
    Filter f;
    f.mNothing = true;
    f.mNothingText = text;
    return f;
}

Filter Filter::equals(const QString &column, const QVariant &value)
{
    Filter f;
    f.where(column, Op::Equal, value);
    return f;
}

Filter &Filter::where(const QString &column, Op op, const QVariant &value)
{
    if (!SqlName::isPortable(column, SqlName::Form::Qualified))
        throw UserError(QStringLiteral("Nome de Campo Inválido no Filtro: \"%1\"...").arg(column));
    // Columns are stored upper-cased, so text() and operator== treat "nome" and "NOME" alike.
    mTerms.append({column.toUpper(), op, value});
    return *this;
}

Filter &Filter::andAlso(const Filter &other)
{
    // Matching nothing is sticky and the first nothing text is kept. The other filter's terms are
    // still appended, but neither rendering reads terms while mNothing is set.
    if (other.mNothing && !mNothing) {
        mNothing = true;
        mNothingText = other.mNothingText;
    }
    mTerms.append(other.mTerms);
    return *this;
}

Filter &Filter::anyOf(const QList<Filter> &alternatives)
{
    // An empty list adds no term and leaves the filter as it was.
    if (alternatives.isEmpty())
        return *this;
    auto kept = std::make_shared<QList<Filter>>();
    for (const Filter &f : alternatives) {
        if (f.isEmpty())
            return *this; // one alternative holds for every row
        // Alternatives that match nothing can never hold, so they are dropped.
        if (!f.mNothing)
            kept->append(f);
    }
    if (kept->isEmpty()) {
        // A filter that already matches nothing keeps its own text.
        if (!mNothing) {
            mNothing = true;
            mNothingText = QStringLiteral("1=2");
        }
        return *this;
    }
    // The const shared list lets copies of this filter share the group.
    Term term{QString(), Op::Equal, QVariant(), nullptr};
    term.alternatives = std::move(kept);
    mTerms.append(term);
    return *this;
}

QString Filter::text() const
{
    if (mNothing)
        return mNothingText;
    QStringList parts;
    for (const Term &t : mTerms) {
        if (t.alternatives) {
            QStringList any;
            // Alternatives A = 1 and (B = 2 AND C = 3) give "(A = 1 OR (B = 2 AND C = 3))". A lone
            // alternative is left unwrapped.
            for (const Filter &f : *t.alternatives)
                any << groupedText(f.text(), f.mTerms.size() > 1);
            parts << groupedText(any.join(QStringLiteral(" OR ")), any.size() > 1);
        } else if (t.op == Op::Contains) {
            parts << QStringLiteral("UPPER(") + t.column + QStringLiteral(") LIKE UPPER(") +
                         literal(LikePattern::containsLiteral(t.value.toString())) + QLatin1Char(')');
        } else if (t.op == Op::IsNull || t.op == Op::IsNotNull) {
            parts << t.column + opText(t.op);
        } else if (t.op == Op::In) {
            QStringList items;
            for (const QVariant &v : t.value.toList())
                items << literal(v);
            // An empty IN list becomes a constant false condition.
            parts << (items.isEmpty() ? QStringLiteral("1=0") : t.column + opText(t.op) + QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')'));
        } else if (t.op == Op::LikeAnyCase) {
            parts << QStringLiteral("UPPER(") + t.column + QStringLiteral(")") + opText(t.op) + QStringLiteral("UPPER(") + literal(t.value) + QLatin1Char(')');
        } else {
            parts << t.column + opText(t.op) + literal(t.value);
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

QString Filter::sql(SqlParams &params, int *counter, const QString &prefix) const
{
    // Always "1=0" here, whatever mNothingText holds.
    if (mNothing)
        return QStringLiteral("1=0");
    QStringList parts;
    for (const Term &t : mTerms) {
        if (t.alternatives) {
            QStringList any;
            for (const Filter &f : *t.alternatives)
                any << QLatin1Char('(') + f.sql(params, counter, prefix) + QLatin1Char(')');
            parts << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            continue;
        }
        if (t.op == Op::IsNull || t.op == Op::IsNotNull) {
            parts << t.column + opText(t.op);
            continue;
        }
        if (t.op == Op::In) {
            QStringList names;
            for (const QVariant &v : t.value.toList()) {
                // With prefix F and *counter at 1, two values give "COL IN (:F1, :F2)" and leave
                // *counter at 3. An empty list takes no number.
                const QString name = prefix + QString::number((*counter)++);
                params.set(name, v);
                names << QLatin1Char(':') + name;
            }
            parts << (names.isEmpty() ? QStringLiteral("1=0") : t.column + opText(t.op) + QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')'));
            continue;
        }
        // Every remaining operator binds exactly one value under one new name.
        const QString name = prefix + QString::number((*counter)++);
        if (t.op == Op::Contains) {
            params.set(name, LikePattern::containsLiteral(t.value.toString()));
            // The ESCAPE clause declares backslash as the escape character for the bound pattern.
            parts << QStringLiteral("UPPER(") + t.column + QStringLiteral(") LIKE UPPER(:") + name +
                         QStringLiteral(") ESCAPE '\\'");
            continue;
        }
        params.set(name, t.value);
        if (t.op == Op::LikeAnyCase)
            parts << QStringLiteral("UPPER(") + t.column + QStringLiteral(") LIKE UPPER(:") + name + QLatin1Char(')');
        else
            parts << t.column + opText(t.op) + QLatin1Char(':') + name;
    }
    // A filter with no terms yields an empty string; Lookup checks for that before appending it.
    return parts.join(QStringLiteral(" AND "));
}
