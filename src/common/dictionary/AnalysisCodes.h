// The codes the analysis objects of the dictionary store, read in one place:
// a query column's footer function, a parameter's editor kind, a query's
// drill-down target, and the cube's dimension and measure types.
#pragma once

#include <QString>

#include <optional>

// CONSULTAS_CAMPOS.TOTALIZAR.
enum class Totalizar { None, Group, Sum, RatioX, RatioZ };
// "G", "S", "X", "Z"; anything else (empty, other letters, lower case) is None.
Totalizar parseTotalizar(const QString &code);

// CONSULTAS_PARAMS.LOOKUP (and the report's and cube's).
struct ParamLookup
{
    enum class Kind { Plain, Date, Single, Multiple };
    Kind kind = Kind::Plain;
    // The lookup (a table of TABELAS) the record finder opens; empty for
    // Plain and Date.
    QString table;
};
// Empty: Plain; "DATA": Date; "#NAME": Multiple on NAME; any other text:
// Single on that text. Blanks around the code are not part of it.
ParamLookup parseParamLookup(const QString &lookup);

// CONSULTAS.DRILLDOWN.
struct DrillDownTarget
{
    enum class Kind { None, Origin, Edit, Query };
    Kind kind = Kind::None;
    // The query a Query drill-down opens.
    QString query;
};
// Empty: None; "[ORIGEM]": Origin (read-only); "[ALTERAR]": Edit; any other
// text: the code of a query.
DrillDownTarget parseDrillDown(const QString &drillDown);

// DIMENSOES.TIPO_DIMENSAO: how a date column is grouped.
enum class DimensionType { None = 1, Days, Weeks, Months, Quarters, Years };
// MEDIDAS.TIPO_MEDIDA: the aggregate.
enum class MeasureType { Sum = 1, Minimum, Maximum, Average, Count, WeightedAverage };
// 1 to 6; nothing for any other code.
std::optional<DimensionType> parseDimensionType(int code);
std::optional<MeasureType> parseMeasureType(int code);
