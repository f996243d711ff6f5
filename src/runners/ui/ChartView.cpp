/*
 * Paints one dashboard cell from the ChartSpec it is given, choosing at paint time among a series
 * painter for bars, columns, area and line, a round painter for pie and doughnut, a stacked
 * painter for funnel and pyramid, a two-series combined painter and a gauge painter. The Grid kind
 * works differently: the constructor builds a read-only table of label, colour swatch and value,
 * and paintEvent paints nothing for it. Every painter shares colour(), which prefers a point's own
 * colour to the cyclic palette, and valueText(), which formats numbers with the spec's affix.
 * paintEvent first places the caption, sub-caption and problem line, then hands only the remaining
 * rectangle to the chosen painter.
 */
#include "runners/ui/ChartView.h"

#include "common/Decimal.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ten colours used in order for points without a colour of their own; colour() wraps the index
// with a modulo, while paintCombined indexes entries 0 and 1 directly.
const QList<QColor> kPalette = {QColor(0x1f77b4), QColor(0xff7f0e), QColor(0x2ca02c), QColor(0xd62728),
                                QColor(0x9467bd), QColor(0x8c564b), QColor(0xe377c2), QColor(0x7f7f7f),
                                QColor(0xbcbd22), QColor(0x17becf)};

} // namespace

ChartView::ChartView(ChartSpec chart, int width, QWidget *parent) : QWidget(parent), mSpec(std::move(chart))
{
    // The width is floored at 50 pixels and a height of zero or less falls back to 300, so width
    // 30 with height 0 gives a 50×300 cell.
    setFixedSize(std::max(width, 50), mSpec.height > 0 ? mSpec.height : 300);
    if (mSpec.kind == ChartKind::Grid) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // One row per point and three columns: label, colour swatch, value.
        auto *table = new QTableWidget(int(mSpec.points.size()), 3, this);
        table->setObjectName(QStringLiteral("Grade"));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->hide();
        for (int i = 0; i < mSpec.points.size(); ++i) {
            table->setItem(i, 0, new QTableWidgetItem(mSpec.points[i].label));
            auto *swatch = new QTableWidgetItem;
            // The swatch cell has no text, only a background picked by the same colour rule the
            // painters use.
            swatch->setBackground(colour(i, mSpec.points[i].colour));
            table->setItem(i, 1, swatch);
            auto *value = new QTableWidgetItem(valueText(mSpec.points[i].value));
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(i, 2, value);
        }
        // Only the swatch column is narrowed; the label and value columns keep the table's default
        // width.
        table->setColumnWidth(1, 16);
        layout->addWidget(table);
    }
}

// Any non-empty own string is handed to QColor as is, so an unparsable name gives an invalid
// colour rather than a palette colour; only an empty string uses the palette, e.g. index 12 takes
// entry 2.
QColor ChartView::colour(int index, const QString &own) const
{
    if (!own.isEmpty())
        return QColor(own);
    return kPalette[index % kPalette.size()];
}

QString ChartView::valueText(double value) const
{
    // The value is first rounded to two places through Decimal, and it drops its decimals when it
    // lies within 1e-9 of a whole number, so 5.0 prints with no decimals while 5.25 keeps two.
    const QString number = Decimal::fromDouble(value, 2).toBrazilian(std::abs(value - std::round(value)) < 1e-9 ? 0 : 2);
    // Gauges put the affix after the number and every other kind puts it before, so affix "%" with
    // 12 reads "12%" on a gauge and "%12" elsewhere.
    return mSpec.kind == ChartKind::Gauge ? number + mSpec.affix : mSpec.affix + number;
}

void ChartView::paintEvent(QPaintEvent *)
{
    // The table child built in the constructor fills a Grid cell, so nothing is painted under it.
    if (mSpec.kind == ChartKind::Grid)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().color(QPalette::Base));
    QRect area = rect().adjusted(8, 8, -8, -8);
    if (mSpec.kind == ChartKind::None) {
        // A None chart shows only the spec's empty text, centred and wrapped.
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, mSpec.emptyText());
        return;
    }
    // The caption, sub-caption and problem text each take exactly one font line: captions shrink
    // the area from the top, problems from the bottom, and the painter receives what is left.
    const int line = fontMetrics().height();
    if (!mSpec.caption.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignCenter, mSpec.caption);
        // Restores the normal font so the sub-caption and the chart labels are not bold.
        p.setFont(font());
        area.setTop(area.top() + line);
    }
    if (!mSpec.subCaption.isEmpty()) {
        p.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignCenter, mSpec.subCaption);
        area.setTop(area.top() + line);
    }
    if (!mSpec.problems.isEmpty()) {
        p.setPen(Qt::red);
        p.drawText(QRect(area.left(), area.bottom() - line, area.width(), line), Qt::AlignLeft,
                   mSpec.problems.join(QStringLiteral("; ")));
        // The pen goes back to the Text colour because the painters draw their labels with
        // whatever pen is current.
        p.setPen(palette().color(QPalette::Text));
        area.setBottom(area.bottom() - line);
    }
    switch (mSpec.kind) {
    case ChartKind::Pie:
    case ChartKind::Doughnut:
        paintRound(p, area);
        break;
    case ChartKind::Funnel:
    case ChartKind::Pyramid:
        paintStack(p, area);
        break;
    case ChartKind::Combined:
        paintCombined(p, area);
        break;
    case ChartKind::Gauge:
        paintGauge(p, area);
        break;
    // Bars, Columns, Area, Line and any other kind not listed land here; Grid and None have
    // already returned above.
    default:
        paintSeries(p, area);
        break;
    }
}

// Draws one series either as horizontal bars with labels in the left quarter, or along an x axis
// as columns, a filled area or a line, scaling every value into a range that always contains zero.
void ChartView::paintSeries(QPainter &p, const QRect &full) const
{
    const QList<ChartPoint> &points = mSpec.points;
    if (points.isEmpty())
        return;
    const int line = fontMetrics().height();
    // Reserves one line at the bottom for the point labels, or two when the x name is printed
    // below them.
    QRect area = full.adjusted(0, 0, 0, -line * (mSpec.xName.isEmpty() ? 1 : 2));
    // Both limits start at zero so zero is always in range: values 3 and 7 give 0..7, values -2
    // and 5 give -2..5.
    double top = 0;
    double bottom = 0;
    for (const ChartPoint &pt : points) {
        top = std::max(top, pt.value);
        bottom = std::min(bottom, pt.value);
    }
    // All-zero values would make the range zero and the scale a division by zero, so the range
    // becomes 0..1.
    if (top == bottom)
        top = bottom + 1;
    const int n = int(points.size());
    if (mSpec.kind == ChartKind::Bars) {
        const double step = double(area.height()) / n;
        const int labelWidth = area.width() / 4;
        const double scale = (area.width() - labelWidth) / (top - bottom);
        // zero is the pixel column of value 0: with range -2..5 and 350 px of bar space the scale
        // is 50 px per unit, so zero sits 100 px right of the label column.
        const int zero = area.left() + labelWidth + int(-bottom * scale);
        for (int i = 0; i < n; ++i) {
            const QRect row(area.left(), area.top() + int(i * step), area.width(), int(step));
            p.drawText(QRect(row.left(), row.top(), labelWidth - 4, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                       points[i].label);
            const int end = zero + int(points[i].value * scale);
            // The bar runs from zero to end in either direction, so negative values grow
            // leftwards; it is inset 2 px top and bottom and is never less than 1 px tall.
            const QRect bar(std::min(zero, end), row.top() + 2, std::abs(end - zero), std::max(1, row.height() - 4));
            p.fillRect(bar, colour(i, points[i].colour));
            p.drawText(bar, Qt::AlignCenter, valueText(points[i].value));
        }
    } else {
        const double step = double(area.width()) / n;
        const double scale = area.height() / (top - bottom);
        // zero is the pixel row of value 0, measured up from the bottom of the plot area by the
        // negative part of the range.
        const int zero = area.bottom() - int(-bottom * scale);
        QPolygonF polyline;
        for (int i = 0; i < n; ++i) {
            // Each point sits in the middle of its slot: 4 points across 400 px put x at 50, 150,
            // 250 and 350 from the left edge.
            const double x = area.left() + (i + 0.5) * step;
            const double y = zero - points[i].value * scale;
            p.drawText(QRect(int(x - step / 2), area.bottom() + 2, int(step), line), Qt::AlignCenter, points[i].label);
            if (mSpec.kind == ChartKind::Columns) {
                // A column takes 70% of its slot, centred on x, and spans from the zero row to the
                // value in either direction.
                const QRectF bar(x - step * 0.35, std::min<double>(zero, y), step * 0.7, std::abs(zero - y));
                p.fillRect(bar, colour(i, points[i].colour));
            }
            // The polyline is collected for every kind, but only Area and Line draw it.
            polyline << QPointF(x, y);
            p.drawText(QRectF(x - step / 2, y - line - 2, step, line), Qt::AlignCenter, valueText(points[i].value));
        }
        if (mSpec.kind == ChartKind::Area) {
            QPolygonF shape = polyline;
            // Closes the outline down to the zero row under the last and first points, so the fill
            // sits between the values and zero.
            shape << QPointF(polyline.last().x(), zero) << QPointF(polyline.first().x(), zero);
            // The whole area takes the first point's colour at alpha 140, so the labels and axis
            // stay visible through it.
            QColor fill = colour(0, points[0].colour);
            fill.setAlpha(140);
            p.setBrush(fill);
            p.setPen(Qt::NoPen);
            p.drawPolygon(shape);
            p.setPen(palette().color(QPalette::Text));
            p.setBrush(Qt::NoBrush);
        } else if (mSpec.kind == ChartKind::Line) {
            // The line itself always uses the first palette colour (an empty own colour is
            // passed), while each dot takes its own point's colour.
            p.setPen(QPen(colour(0, QString()), 2));
            p.drawPolyline(polyline);
            for (int i = 0; i < n; ++i) {
                p.setBrush(colour(i, points[i].colour));
                p.drawEllipse(polyline[i], 3, 3);
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(palette().color(QPalette::Text));
        }
        // The zero axis is drawn last so it lies over the columns and the fill.
        p.drawLine(area.left(), zero, area.right(), zero);
    }
    if (!mSpec.xName.isEmpty())
        p.drawText(QRect(full.left(), full.bottom() - line, full.width(), line), Qt::AlignCenter, mSpec.xName);
}

void ChartView::paintRound(QPainter &p, const QRect &area) const
{
    QList<double> values;
    for (const ChartPoint &pt : mSpec.points)
        values << pt.value;
    // Each share is multiplied by a full turn below, so the code treats shares as fractions of the
    // circle; the legend and slices are indexed in the same order as the points.
    const QList<double> shares = ChartSpec::shares(values);
    // The circle's side is capped at half the width, leaving the right half for the legend, and at
    // the full height; it is then centred vertically.
    const int side = std::min(area.width() / 2, area.height());
    const QRect circle(area.left(), area.top() + (area.height() - side) / 2, side, side);
    // Qt measures angles in sixteenths of a degree, so 90*16 starts the first slice at twelve
    // o'clock.
    int start = 90 * 16;
    const int line = fontMetrics().height();
    for (int i = 0; i < shares.size(); ++i) {
        // The span is negative so slices run clockwise: a share of 0.25 gives -1440, a quarter
        // turn.
        const int span = -int(std::round(shares[i] * 360 * 16));
        p.setBrush(colour(i, mSpec.points[i].colour));
        p.drawPie(circle, start, span);
        // Each slice starts where the previous one ended; because every span is rounded on its
        // own, the last edge may miss the start by a few sixteenths.
        start += span;
        // Legend rows stack down from the top of the area, one font line each, 8 px right of the
        // circle.
        const QRect legend(circle.right() + 8, area.top() + i * line, area.right() - circle.right() - 8, line);
        p.fillRect(QRect(legend.left(), legend.top() + 2, line - 4, line - 4), colour(i, mSpec.points[i].colour));
        p.drawText(legend.adjusted(line, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   mSpec.points[i].label + QStringLiteral(": ") + valueText(mSpec.points[i].value));
    }
    if (mSpec.kind == ChartKind::Doughnut) {
        p.setBrush(palette().color(QPalette::Base));
        // The hole is a Base-coloured disc of radius side/4, half the pie's radius, painted over
        // the slices.
        p.drawEllipse(circle.center(), side / 4, side / 4);
    }
    p.setBrush(Qt::NoBrush);
}

void ChartView::paintStack(QPainter &p, const QRect &area) const
{
    QList<double> values;
    for (const ChartPoint &pt : mSpec.points)
        values << pt.value;
    const QList<double> shares = ChartSpec::shares(values);
    // A funnel narrows downwards, a pyramid upwards; each slice's height is
    // its share.
    const bool pyramid = mSpec.kind == ChartKind::Pyramid;
    // Both shapes are symmetric about this vertical centre line.
    const double centre = area.left() + area.width() / 2.0;
    double y = area.top();
    for (int i = 0; i < shares.size(); ++i) {
        const double h = shares[i] * area.height();
        // Half the width at a given y: t runs from 0 at the top to 1 at the bottom; a pyramid
        // widens from a point to the full width, a funnel narrows from the full width to 20% of
        // it, so a 200 px funnel is 120 px wide halfway down.
        const auto halfWidth = [&](double at) {
            // The height is floored at 1 so a zero-height area does not divide by zero.
            const double t = (at - area.top()) / std::max(1, area.height());
            return area.width() / 2.0 * (pyramid ? t : 1.0 - 0.8 * t);
        };
        QPolygonF slice;
        // Each slice is a trapezoid whose sides follow the overall outline, so the stacked slices
        // form one continuous shape.
        slice << QPointF(centre - halfWidth(y), y) << QPointF(centre + halfWidth(y), y)
              << QPointF(centre + halfWidth(y + h), y + h) << QPointF(centre - halfWidth(y + h), y + h);
        p.setBrush(colour(i, mSpec.points[i].colour));
        p.drawPolygon(slice);
        // The label is centred across the full width of the slice's band, even where the slice
        // itself is narrower.
        p.drawText(QRectF(area.left(), y, area.width(), h), Qt::AlignCenter,
                   mSpec.points[i].label + QStringLiteral(": ") + valueText(mSpec.points[i].value));
        y += h;
    }
    p.setBrush(Qt::NoBrush);
}

// Draws two series over shared categories, each as columns, a line or an area according to its
// kind text; a missing value leaves that category empty for that series.
void ChartView::paintCombined(QPainter &p, const QRect &full) const
{
    const int n = int(mSpec.categories.size());
    if (n == 0)
        return;
    const int line = fontMetrics().height();
    // One line at the top is kept for the series legend and one at the bottom for the category
    // labels.
    const QRect area = full.adjusted(0, line, 0, -line);
    double top = 0;
    double bottom = 0;
    // The range covers the present values of both series and, as in paintSeries, always includes
    // zero.
    for (const auto &list : {mSpec.values1, mSpec.values2}) {
        for (const std::optional<double> &v : list) {
            if (v) {
                top = std::max(top, *v);
                bottom = std::min(bottom, *v);
            }
        }
    }
    // An all-zero or empty range becomes 0..1 to avoid dividing by zero.
    if (top == bottom)
        top = bottom + 1;
    const double step = double(area.width()) / n;
    const double scale = area.height() / (top - bottom);
    const double zero = area.bottom() - (-bottom * scale);
    // `slot` is the series' place among the columns drawn side by side.
    const auto draw = [&](const QList<std::optional<double>> &values, const QString &kind, int series, int slot,
                          int count) {
        // The kind is compared trimmed and upper-cased, so " line " counts as LINE; any other
        // text, empty included, draws columns.
        const QString k = kind.trimmed().toUpper();
        // A series' colour comes from the palette by its number, 0 or 1, so the legend swatches
        // below match it.
        const QColor c = kPalette[series];
        QPolygonF points;
        for (int i = 0; i < n; ++i) {
            // QList::value returns an empty optional past the end of the list, so a shorter list
            // and a missing value both skip that category.
            if (!values.value(i))
                continue;
            const double x = area.left() + (i + 0.5) * step;
            const double y = zero - *values.value(i) * scale;
            if (k != QLatin1String("LINE") && k != QLatin1String("AREA")) {
                // Column series share the 70% slot: with two of them each is 35% wide and slot
                // shifts the second one right by its own width.
                const double w = step * 0.7 / count;
                p.fillRect(QRectF(x - step * 0.35 + w * slot, std::min(zero, y), w, std::abs(zero - y)), c);
            }
            // Skipped categories are bridged: the line or area joins the neighbouring present
            // points directly.
            points << QPointF(x, y);
        }
        if (k == QLatin1String("LINE")) {
            p.setPen(QPen(c, 2));
            p.drawPolyline(points);
            p.setPen(palette().color(QPalette::Text));
        } else if (k == QLatin1String("AREA") && !points.isEmpty()) {
            QPolygonF shape = points;
            shape << QPointF(points.last().x(), zero) << QPointF(points.first().x(), zero);
            QColor fill = c;
            fill.setAlpha(120);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPolygon(shape);
            p.setBrush(Qt::NoBrush);
            p.setPen(palette().color(QPalette::Text));
        }
    };
    const bool columns1 = mSpec.kind1.trimmed().toUpper() != QLatin1String("LINE")
                          && mSpec.kind1.trimmed().toUpper() != QLatin1String("AREA");
    const bool columns2 = mSpec.kind2.trimmed().toUpper() != QLatin1String("LINE")
                          && mSpec.kind2.trimmed().toUpper() != QLatin1String("AREA");
    // Only two column series sit side by side; if either series is a line or area, the column
    // series gets the full 70% width.
    const int count = (columns1 && columns2) ? 2 : 1;
    draw(mSpec.values1, mSpec.kind1, 0, 0, count);
    // The second series takes slot 1 only when both are columns, otherwise slot 0.
    draw(mSpec.values2, mSpec.kind2, 1, count - 1, count);
    for (int i = 0; i < n; ++i)
        p.drawText(QRectF(area.left() + i * step, area.bottom() + 2, step, line), Qt::AlignCenter, mSpec.categories[i]);
    p.drawLine(QPointF(area.left(), zero), QPointF(area.right(), zero));
    // Legend: the first series' swatch and name on the left half of the top line, the second's on
    // the right half.
    p.fillRect(QRect(full.left(), full.top(), line - 4, line - 4), kPalette[0]);
    p.drawText(QRect(full.left() + line, full.top(), full.width() / 2 - line, line), Qt::AlignLeft, mSpec.series1);
    p.fillRect(QRect(full.left() + full.width() / 2, full.top(), line - 4, line - 4), kPalette[1]);
    p.drawText(QRect(full.left() + full.width() / 2 + line, full.top(), full.width() / 2 - line, line), Qt::AlignLeft,
               mSpec.series2);
}

// Draws a dial from the angles that ChartSpec::gaugeAngle gives in degrees: coloured bands as
// thick arcs, tick marks, a trend mark with its label, the needle and the value and limit labels
// below the centre.
void ChartView::paintGauge(QPainter &p, const QRect &area) const
{
    const int line = fontMetrics().height();
    // The radius is capped by half the width and by the height minus two text lines, less 4 px,
    // but is never below 10.
    const int radius = std::max(10, std::min(area.width() / 2, area.height() - 2 * line) - 4);
    // The centre sits radius+4 below the top, so the dial fills the upper part and the text lines
    // fit under the centre.
    const QPointF centre(area.left() + area.width() / 2.0, area.top() + radius + 4);
    const QRectF outer(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Bands are drawn with a pen 20% of the radius thick.
    const double thickness = radius * 0.2;
    // The bands as arcs between their limits' angles.
    for (const GaugeBand &band : mSpec.bands) {
        const double a = ChartSpec::gaugeAngle(band.start, mSpec.lower, mSpec.upper);
        const double b = ChartSpec::gaugeAngle(band.end, mSpec.lower, mSpec.upper);
        QPen pen(band.colour.isEmpty() ? QColor(Qt::gray) : QColor(band.colour), thickness, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        // The arc is inset by half the pen width so the thick stroke stays inside the outer
        // circle.
        const QRectF arc = outer.adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2);
        // The arc starts at the end limit's angle and sweeps to the start limit's, in sixteenths
        // of a degree.
        p.drawArc(arc, int(b * 16), int((a - b) * 16));
    }
    p.setPen(palette().color(QPalette::Text));
    const auto pointAt = [&](double angle, double r) {
        const double rad = angle * M_PI / 180.0;
        // Angles count counter-clockwise from three o'clock; y is subtracted because screen y
        // grows downward, so 90° points straight up.
        return QPointF(centre.x() + r * std::cos(rad), centre.y() - r * std::sin(rad));
    };
    // Ticks need a positive spacing and a non-empty range.
    if (mSpec.tickDistance > 0 && mSpec.upper > mSpec.lower) {
        // At most 200 intervals: range 0..100 with spacing 10 draws 11 ticks including both ends,
        // while spacing 0.1 would give 1000 and is capped, so its ticks stop at 20.
        const int ticks = std::min(200, int((mSpec.upper - mSpec.lower) / mSpec.tickDistance));
        for (int i = 0; i <= ticks; ++i) {
            const double v = mSpec.lower + i * mSpec.tickDistance;
            const double angle = ChartSpec::gaugeAngle(v, mSpec.lower, mSpec.upper);
            // Ticks are drawn just inside the bands, between one and one and a half band
            // thicknesses from the rim.
            p.drawLine(pointAt(angle, radius - thickness), pointAt(angle, radius - thickness * 1.5));
        }
    }
    // The trend point, then the dial.
    const double trend = ChartSpec::gaugeAngle(mSpec.trendValue, mSpec.lower, mSpec.upper);
    p.setPen(QColor(mSpec.trendColour));
    p.drawLine(pointAt(trend, radius), pointAt(trend, radius - thickness));
    // A 100 px box centred on a point just outside the rim, one line tall and placed above that
    // point.
    p.drawText(QRectF(pointAt(trend, radius + 2) - QPointF(50, line), QSizeF(100, line)), Qt::AlignCenter,
               mSpec.trendLabel);
    p.setPen(QPen(palette().color(QPalette::Text), 3));
    // The needle is 3 px wide and reaches 85% of the radius, so it stops short of the bands.
    p.drawLine(centre, pointAt(ChartSpec::gaugeAngle(mSpec.dial, mSpec.lower, mSpec.upper), radius * 0.85));
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRectF(centre.x() - 100, centre.y() + 4, 200, line), Qt::AlignCenter, valueText(mSpec.dial));
    // The lower and upper labels sit on the same line as the value, flush with the left and right
    // ends of the dial.
    p.drawText(QRectF(outer.left(), centre.y() + 4, radius, line), Qt::AlignLeft, mSpec.lowerLabel);
    p.drawText(QRectF(centre.x(), centre.y() + 4, radius, line), Qt::AlignRight, mSpec.upperLabel);
}
