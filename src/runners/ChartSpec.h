// What one dashboard statement's result draws: the chart kind from TIPO,
// its captions, points, series, and the gauge's limits, bands, dial and
// trend point, read from the result's columns. Every chart the dashboard
// shows is drawn from a ChartSpec alone.
//
// Promises:
// - TIPO is matched whole, trimmed, in any letter case; an empty or
//   unknown kind gives an empty cell whose text names the kind.
// - A column the kind needs and the result lacks refuses the build with a
//   UserError naming the column and the panel. COR_GRAFICO is optional.
// - Colours are "RRGGBB" texts (with or without "#"), kept as "#RRGGBB";
//   anything else is no colour.
// - A value that is not a number leaves its point out, and `problems`
//   says so; values are for drawing only.
#pragma once

#include "common/db/Cursor.h"

#include <optional>

enum class ChartKind { None, Bars, Columns, Area, Doughnut, Funnel, Line, Pie, Pyramid, Grid, Combined, Gauge };

struct ChartPoint
{
    QString label;
    double value = 0;
    QString colour;
};

struct GaugeBand
{
    double start = 0;
    double end = 0;
    QString colour;
};

struct ChartSpec
{
    ChartKind kind = ChartKind::None;
    QString tipo;
    int height = 0;
    QString caption;
    QString subCaption;
    QString xName;
    QString yName;
    // SUFIXO: the number prefix of charts, the suffix of gauges.
    QString affix;
    // Single series (one point per row).
    QList<ChartPoint> points;
    // Combined: categories and two series drawn as each kind says.
    QStringList categories;
    QString series1;
    QString series2;
    QString kind1;
    QString kind2;
    QList<std::optional<double>> values1;
    QList<std::optional<double>> values2;
    // Gauge.
    double lower = 0;
    double upper = 0;
    QString lowerLabel;
    QString upperLabel;
    double tickDistance = 0;
    QList<GaugeBand> bands;
    double dial = 0;
    QString trendLabel;
    double trendValue = 51;
    QString trendColour = QStringLiteral("#666666");
    // What was left out (not a number), for the cell to say.
    QStringList problems;

    static ChartKind kindOf(const QString &tipo);
    static QString colourOf(const QString &text);
    // The chart of `rows`, the result of a statement of `panel`.
    static ChartSpec build(const RowSet &rows, const QString &panel);
    // The text of an empty cell: the kind that has no chart.
    QString emptyText() const;

    // Geometry the painters share. The gauge's dial runs from 180 degrees
    // (the lower limit, on the left) to 0 (the upper one), clamped to the
    // limits.
    static double gaugeAngle(double value, double lower, double upper);
    // Each value's share of the sum of the absolute values (a funnel's or
    // pyramid's slice heights, a pie's angles); all zero for a zero sum.
    static QList<double> shares(const QList<double> &values);
};
