// A Gantt chart of our own: a table part (columns "#", "Descrição", "Data
// Inicial", "Data Final" and, on the task chart, "Registro") beside a
// timeline of months over days, one bar per row, both parts sharing rows.
//
// The rows live in a GanttModel; the chart paints what the model holds
// after rowsChanged(). The time axis is GanttScale's: a chart's range is
// set, or else the rows' own span. It does not print.
#pragma once

#include "modules/GanttModel.h"

#include <QColor>
#include <QDate>
#include <QWidget>

#include <optional>
#include <utility>

class GanttChart : public QWidget
{
    Q_OBJECT

public:
    // `withKeys`: the "Registro" column showing each row's key.
    explicit GanttChart(bool withKeys, QWidget *parent = nullptr);

    static const QColor kScaleColour;
    static const QColor kLineColour;
    static const QColor kTextColour;
    static const QColor kHighlightColour;
    static const QColor kFocusColour;
    static constexpr int kDayWidth = 20;
    static constexpr int kRowHeight = 18;

    GanttModel &model() { return mModel; }
    const GanttModel &model() const { return mModel; }
    // The model changed: size and paint again.
    void rowsChanged();

    // The days shown; an invalid pair shows the rows' own span.
    void setRange(const QDate &from, const QDate &to);
    QDate from() const;
    QDate to() const;
    // The tree's font (Arial 8) on the rows; off, the window's own font
    // (the colours stay).
    void setTreeFont(bool on);

    int currentRow() const { return mCurrent; }
    void setCurrentRow(int row);

    int columnCount() const { return int(mColumns.size()); }
    QString columnTitle(int column) const { return mColumns.value(column).first; }
    int columnWidth(int column) const { return mColumns.value(column).second; }
    // What a cell shows ("#" shows nothing).
    QString cellText(int row, int column) const;
    QRect rowRect(int row) const;
    QRect barRect(int row) const;
    int tableWidth() const;
    int headerHeight() const { return 2 * kRowHeight; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void currentRowChanged(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    GanttModel mModel;
    QList<std::pair<QString, int>> mColumns;
    QDate mFrom;
    QDate mTo;
    // The rows' first and last dates, taken again at every rowsChanged():
    // the axis and every bar ask for them, and a walk of thousands of rows
    // per painted bar made a large project slow to show.
    std::optional<std::pair<QDate, QDate>> mSpan;
    int mCurrent = -1;
    bool mTreeFont = true;
};
