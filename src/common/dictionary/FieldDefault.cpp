/*
 * Reads a field's PADRAO into a kind and a value, and turns that back into SQL text; what read()
 * accepts depends on the field's type code.
 */
#include "common/dictionary/FieldDefault.h"

#include "common/dictionary/TableDef.h"

#include <QRegularExpression>

namespace {

bool takesBareText(const QString &tipo)
{
    // "S" is a text of the views alone; the tables never hold it.
    const std::optional<FieldType> type = FieldTypes::fromCode(tipo);
    // Alpha, Logical and "S" take an unquoted default as literal text; other types need quotes for
    // text.
    return tipo == QLatin1String("S") || type == FieldType::Alpha || type == FieldType::Logical;
}

} // namespace

std::optional<FieldDefault> FieldDefault::read(const FieldDef &field)
{
    static const QRegularExpression quoted(QStringLiteral("^'((?:[^']|'')*)'$"));
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    static const QRegularExpression now(QStringLiteral("^GETDATE\\s*\\(\\s*\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString value = field.padrao.trimmed();
    if (value.isEmpty())
        return FieldDefault{};
    // Text wholly inside single quotes, with inner quotes doubled: "'it''s'" reads as it's,
    // whatever the field's type.
    if (const QRegularExpressionMatch m = quoted.match(value); m.hasMatch())
        return FieldDefault{Kind::Text, m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))};
    if (takesBareText(field.tipo)) {
        // A leading quote that does not close the text is a typing error,
        // not a text that starts with a quote.
        if (value.startsWith(QLatin1Char('\'')))
            return std::nullopt;
        return FieldDefault{Kind::Text, value};
    }
    // GETDATE() means now only for types outside the bare-text ones; an Alpha field keeps it as
    // text.
    if (now.match(value).hasMatch())
        return FieldDefault{Kind::Now, {}};
    // An optional sign, digits, and an optional decimal part: "-3" and "1.50" pass, while ".5",
    // "1." and "1e3" do not.
    if (number.match(value).hasMatch())
        return FieldDefault{Kind::Number, value};
    return std::nullopt;
}

QString FieldDefault::sqlLiteral() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Text:
        // Inner quotes are doubled again, so read() of this literal gives back the same text.
        return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    case Kind::Number:
        return value;
    case Kind::Now:
        return QStringLiteral("GETDATE()");
    }
    return {};
}
