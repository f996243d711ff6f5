/*
 * Turns the codes that analysis objects store into the typed values declared alongside; each
 * parser maps input it does not know to a neutral value or to nothing instead of failing.
 */
#include "common/dictionary/AnalysisCodes.h"

Totalizar parseTotalizar(const QString &code)
{
    // Anything but one character, such as "GS" or "", is None before the switch looks at it.
    if (code.size() != 1)
        return Totalizar::None;
    switch (code.at(0).unicode()) {
    case 'G':
        return Totalizar::Group;
    case 'S':
        return Totalizar::Sum;
    case 'X':
        return Totalizar::RatioX;
    case 'Z':
        return Totalizar::RatioZ;
    default:
        return Totalizar::None;
    }
}

ParamLookup parseParamLookup(const QString &lookup)
{
    const QString code = lookup.trimmed();
    if (code.isEmpty())
        return {};
    if (code == QLatin1String("DATA"))
        return {ParamLookup::Kind::Date, {}};
    // The marker is dropped: "#CLIENTES" gives Multiple on CLIENTES, and "#" alone gives Multiple
    // with an empty table.
    if (code.startsWith(QLatin1Char('#')))
        return {ParamLookup::Kind::Multiple, code.mid(1)};
    return {ParamLookup::Kind::Single, code};
}

DrillDownTarget parseDrillDown(const QString &drillDown)
{
    const QString code = drillDown.trimmed();
    if (code.isEmpty())
        return {};
    if (code == QLatin1String("[ORIGEM]"))
        return {DrillDownTarget::Kind::Origin, {}};
    if (code == QLatin1String("[ALTERAR]"))
        return {DrillDownTarget::Kind::Edit, {}};
    return {DrillDownTarget::Kind::Query, code};
}

std::optional<DimensionType> parseDimensionType(int code)
{
    // Both enums run from 1 to 6, so each cast that passes this check names an enumerator.
    if (code < 1 || code > 6)
        return std::nullopt;
    return static_cast<DimensionType>(code);
}

std::optional<MeasureType> parseMeasureType(int code)
{
    if (code < 1 || code > 6)
        return std::nullopt;
    return static_cast<MeasureType>(code);
}
