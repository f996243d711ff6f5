#include "common/dataset/Filter.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/SqlName.h"

#include <QDateTime>

namespace {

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
    }
    return {};
}

// How the engine has always written a value into a filter text: numbers
// bare, everything else as a quoted literal.
QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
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
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    }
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
    if (!SqlName::isPortable(column))
        throw UserError(QStringLiteral("Nome de Campo Inválido no Filtro: \"%1\"...").arg(column));
    mTerms.append({column.toUpper(), op, value});
    return *this;
}

Filter &Filter::andAlso(const Filter &other)
{
    if (other.mNothing && !mNothing) {
        mNothing = true;
        mNothingText = other.mNothingText;
    }
    mTerms.append(other.mTerms);
    return *this;
}

QString Filter::text() const
{
    if (mNothing)
        return mNothingText;
    QStringList parts;
    for (const Term &t : mTerms) {
        if (t.op == Op::IsNull || t.op == Op::IsNotNull) {
            parts << t.column + opText(t.op);
        } else if (t.op == Op::In) {
            QStringList items;
            for (const QVariant &v : t.value.toList())
                items << literal(v);
            parts << (items.isEmpty() ? QStringLiteral("1=0") : t.column + opText(t.op) + QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')'));
        } else if (t.op == Op::LikeAnyCase) {
            parts << QStringLiteral("UPPER(") + t.column + QStringLiteral(")") + opText(t.op) + QStringLiteral("UPPER(") + literal(t.value) + QLatin1Char(')');
        } else {
            parts << t.column + opText(t.op) + literal(t.value);
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

QString Filter::sql(SqlParams &params, int *counter) const
{
    if (mNothing)
        return QStringLiteral("1=0");
    QStringList parts;
    for (const Term &t : mTerms) {
        if (t.op == Op::IsNull || t.op == Op::IsNotNull) {
            parts << t.column + opText(t.op);
            continue;
        }
        if (t.op == Op::In) {
            QStringList names;
            for (const QVariant &v : t.value.toList()) {
                const QString name = QStringLiteral("F%1").arg((*counter)++);
                params.set(name, v);
                names << QLatin1Char(':') + name;
            }
            parts << (names.isEmpty() ? QStringLiteral("1=0") : t.column + opText(t.op) + QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')'));
            continue;
        }
        const QString name = QStringLiteral("F%1").arg((*counter)++);
        params.set(name, t.value);
        if (t.op == Op::LikeAnyCase)
            parts << QStringLiteral("UPPER(") + t.column + QStringLiteral(") LIKE UPPER(:") + name + QLatin1Char(')');
        else
            parts << t.column + opText(t.op) + QLatin1Char(':') + name;
    }
    return parts.join(QStringLiteral(" AND "));
}
