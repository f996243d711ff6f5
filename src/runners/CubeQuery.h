// How a cube's SQL becomes its base cells.
//
// The database aggregates once, to the cube's finest grain: the earlier
// statements of the text run first, as the statement runner runs every
// text, and the last one is wrapped as
//   SELECT <each dimension, a date one through its period>,
//          COUNT of each measure, and its exact sum, MIN or MAX as its
//          aggregate reads, COUNT(*), COUNT of each date dimension
//   FROM (<last statement>) GROUP BY <the same>
// so that only the base cells travel. The periods come from the dialect,
// so both backends give the same members. Accumulators a measure's
// aggregate does not read stay zero in the base cells.
//
// Promises:
// - When the last statement is not a query, or its wrapped form fails, the
//   raw rows of the last statement are read and aggregated here through
//   the same accumulators (a raw row is a cell of count 1). The fallback is
//   written in the statement log's text (a second row whose text begins
//   with a comment giving the reason), never silent; a text that fails
//   raw too raises the server's message + " Log SQL:" + the row.
// - A dimension or measure whose CAMPO is not a column of the result, and
//   a date dimension whose column holds a value that is not a date, are
//   left out with a message naming them and the cube; the rest builds.
#pragma once

#include "common/db/SqlParams.h"
#include "common/dictionary/AnalysisDef.h"
#include "runners/CubeBase.h"

class RunnerSession;
class SqlDialect;

class CubeQuery
{
public:
    struct Result
    {
        CubeBase base;
        // What was left out, one message each.
        QStringList messages;
        // The base cells were aggregated here from raw rows.
        bool fallback = false;
    };

    // The measures that accumulate: those without a formula.
    static QList<MeasureDef> baseMeasures(const CubeDef &cube);
    // What the database sums or compares for a measure (its count always).
    struct Aggregates
    {
        bool sum = false;
        bool min = false;
        bool max = false;
    };
    static Aggregates aggregatesOf(const MeasureDef &measure);
    // Whether `statement` reads rows (its first word SELECT or WITH).
    static bool isQuery(const QString &statement);
    // The wrapped form of `last` (see the class head).
    static QString wrapped(const QString &last, const QList<DimensionDef> &dimensions,
                           const QList<MeasureDef> &measures, const SqlDialect &dialect);

    // Raw reads the raw rows even when the text could be wrapped: the
    // benchmark's and the tests' measure of the fallback.
    enum class Mode { Wrapped, Raw };
    static Result fetch(RunnerSession &session, const CubeDef &cube, const QString &sql, const SqlParams &params,
                        Mode mode = Mode::Wrapped);
};
