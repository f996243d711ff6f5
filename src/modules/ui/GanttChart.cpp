#include "modules/ui/GanttChart.h"

#include "modules/GanttScale.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

const QColor GanttChart::kScaleColour(0x31, 0x6A, 0xC5);
const QColor GanttChart::kLineColour(0xA0, 0xA0, 0xA0);
const QColor GanttChart::kTextColour(0x00, 0x35, 0x6A);
const QColor GanttChart::kHighlightColour(0xFB, 0xE6, 0xBF);
const QColor GanttChart::kFocusColour(0x00, 0x35, 0x6A);

GanttChart::GanttChart(bool withKeys, QWidget *parent) : QWidget(parent)
{
    mColumns = {{QStringLiteral("#"), 85},
                {QStringLiteral("Descrição"), 300},
                {QStringLiteral("Data Inicial"), 100},
                {QStringLiteral("Data Final"), 100}};
    if (withKeys)
        mColumns.append({QStringLiteral("Registro"), 100});
    setAutoFillBackground(false);
    // The paint fills every pixel it is asked for, so what lies under the
    // chart (the scroll area's viewport, filled at every paint) is left
    // unpainted: that fill was as large as the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    rowsChanged();
}

void GanttChart::rowsChanged()
{
    if (mCurrent >= mModel.size())
        mCurrent = mModel.size() - 1;
    mSpan = mModel.span();
    resize(sizeHint());
    updateGeometry();
    update();
}

void GanttChart::setRange(const QDate &from, const QDate &to)
{
    mFrom = from;
    mTo = to;
    rowsChanged();
}

QDate GanttChart::from() const
{
    if (mFrom.isValid())
        return mFrom;
    return mSpan ? mSpan->first : QDate::currentDate();
}

QDate GanttChart::to() const
{
    if (mTo.isValid())
        return qMax(mTo, from());
    return mSpan ? mSpan->second : from();
}

void GanttChart::setTreeFont(bool on)
{
    mTreeFont = on;
    update();
}

void GanttChart::setCurrentRow(int row)
{
    const int next = row >= 0 && row < mModel.size() ? row : -1;
    if (next == mCurrent)
        return;
    mCurrent = next;
    update();
    Q_EMIT currentRowChanged(mCurrent);
}

QString GanttChart::cellText(int row, int column) const
{
    if (row < 0 || row >= mModel.size())
        return {};
    const GanttRow &r = mModel.at(row);
    const auto date = [](const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); };
    switch (column) {
    case 1:
        return r.description;
    case 2:
        return date(r.start);
    case 3:
        return date(r.end);
    case 4:
        return r.key > 0 ? QString::number(r.key) : QString();
    default:
        // "#": its content is hidden.
        return {};
    }
}

int GanttChart::tableWidth() const
{
    int w = 0;
    for (const auto &c : mColumns)
        w += c.second;
    return w;
}

QRect GanttChart::rowRect(int row) const
{
    return QRect(0, headerHeight() + row * kRowHeight, width(), kRowHeight);
}

QRect GanttChart::barRect(int row) const
{
    if (row < 0 || row >= mModel.size())
        return {};
    const GanttRow &r = mModel.at(row);
    if (!r.start.isValid() && !r.end.isValid())
        return {};
    const QDate a = r.start.isValid() ? r.start.date() : r.end.date();
    const QDate b = r.end.isValid() ? r.end.date() : a;
    const GanttScale::Bar bar = GanttScale::bar(from(), a, b, kDayWidth);
    // Clipped to the range, as the axis shows it.
    const int left = tableWidth();
    const int right = left + GanttScale::x(from(), to(), kDayWidth) + kDayWidth;
    const int x1 = qMax(left, left + bar.x);
    const int x2 = qMin(right, left + bar.x + bar.width);
    if (x2 <= x1)
        return {};
    const QRect line = rowRect(row);
    return QRect(x1, line.top() + 4, x2 - x1, kRowHeight - 8);
}

QSize GanttChart::sizeHint() const
{
    const int days = int(from().daysTo(to())) + 1;
    return QSize(tableWidth() + days * kDayWidth + 1, headerHeight() + mModel.size() * kRowHeight + 1);
}

void GanttChart::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, Qt::white);
    if (mTreeFont) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(8);
        p.setFont(f);
    }
    const int left = tableWidth();
    const QDate origin = from();
    const int rh = kRowHeight;

    // The table's header, then the two scales.
    int x = 0;
    for (const auto &[title, w] : mColumns) {
        const QRect cell(x, 0, w, headerHeight());
        p.fillRect(cell, QColor(0xF4, 0xF4, 0xF4));
        p.setPen(kTextColour);
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
        p.setPen(kLineColour);
        p.drawRect(cell.adjusted(0, 0, 0, -1));
        x += w;
    }
    // Only the ticks the paint needs: a long project has hundreds of days,
    // most of them scrolled out of sight, and each is a text to lay out.
    for (const GanttScale::Tick &t : GanttScale::months(origin, to())) {
        const QRect cell(left + GanttScale::x(origin, t.start, kDayWidth), 0, t.days * kDayWidth, rh);
        if (!cell.adjusted(0, 0, 1, 1).intersects(dirty))
            continue;
        p.fillRect(cell, kScaleColour);
        p.setPen(Qt::white);
        p.drawText(cell, Qt::AlignCenter, t.label);
        p.setPen(kLineColour);
        p.drawRect(cell);
    }
    for (const GanttScale::Tick &t : GanttScale::days(origin, to())) {
        const QRect cell(left + GanttScale::x(origin, t.start, kDayWidth), rh, kDayWidth, rh);
        if (!cell.adjusted(0, 0, 1, 1).intersects(dirty))
            continue;
        p.fillRect(cell, kScaleColour);
        p.setPen(Qt::white);
        p.drawText(cell, Qt::AlignCenter, t.label);
        p.setPen(kLineColour);
        p.drawRect(cell.adjusted(0, 0, 0, -1));
    }

    const int right = left + int(origin.daysTo(to()) + 1) * kDayWidth;
    // Only the rows the paint needs: a long project has thousands.
    const int first = qMax(0, (dirty.top() - headerHeight()) / rh);
    const int last = qMin(mModel.size() - 1, (dirty.bottom() - headerHeight()) / rh);
    if (first > last)
        return;
    p.setPen(kTextColour);
    for (int row = first; row <= last; ++row) {
        const QRect line = rowRect(row);
        if (row == mCurrent)
            p.fillRect(QRect(0, line.top(), left, rh), kHighlightColour);
        x = 0;
        for (int c = 0; c < mColumns.size(); ++c) {
            const int w = mColumns[c].second;
            p.drawText(QRect(x, line.top(), w, rh).adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       cellText(row, c));
            x += w;
        }
    }
    // The rows' lines as solid rectangles one pixel wide, each column's and
    // each day's drawn once down all the rows: a line at a time, per row,
    // was hundreds of calls per paint, and the raster engine draws a line
    // pixel by pixel where it fills a rectangle row by row. Rows do not
    // overlap and the text stays inside its cell, so drawing the lines
    // after the text leaves every pixel as before.
    const int top = rowRect(first).top();
    const int height = rowRect(last).bottom() - top + 1;
    x = 0;
    for (const auto &column : std::as_const(mColumns)) {
        x += column.second;
        p.fillRect(QRect(x - 1, top, 1, height), kLineColour);
    }
    for (int row = first; row <= last; ++row)
        p.fillRect(QRect(0, rowRect(row).bottom(), right + 1, 1), kLineColour);
    const int firstDay = qMax(left, left + (dirty.left() - left) / kDayWidth * kDayWidth);
    for (int d = firstDay; d <= qMin(right, dirty.right() + kDayWidth); d += kDayWidth)
        p.fillRect(QRect(d, top, 1, height), kLineColour);
    for (int row = first; row <= last; ++row) {
        const QRect bar = barRect(row);
        if (!bar.isEmpty())
            p.fillRect(bar, kScaleColour);
    }
    if (mCurrent >= first && mCurrent <= last) {
        p.setPen(kFocusColour);
        p.drawRect(QRect(0, rowRect(mCurrent).top(), left - 1, rh - 1));
    }
}

void GanttChart::mousePressEvent(QMouseEvent *event)
{
    const int y = int(event->position().y()) - headerHeight();
    if (y >= 0)
        setCurrentRow(y / kRowHeight);
    QWidget::mousePressEvent(event);
}
