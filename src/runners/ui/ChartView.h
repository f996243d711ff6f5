// One dashboard cell drawn from its ChartSpec: bars, columns, area, line,
// pie, doughnut, funnel, pyramid, the combined chart and the gauge are
// painted here; "GRADE" is a read-only table of label, colour and value;
// a kind without a chart shows its text.
#pragma once

#include "runners/ChartSpec.h"

#include <QWidget>

class ChartView : public QWidget
{
    Q_OBJECT

public:
    ChartView(ChartSpec chart, int width, QWidget *parent = nullptr);

    const ChartSpec &chart() const { return mSpec; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintSeries(QPainter &p, const QRect &area) const;
    void paintRound(QPainter &p, const QRect &area) const;
    void paintStack(QPainter &p, const QRect &area) const;
    void paintCombined(QPainter &p, const QRect &area) const;
    void paintGauge(QPainter &p, const QRect &area) const;
    QColor colour(int index, const QString &own) const;
    QString valueText(double value) const;

    ChartSpec mSpec;
};
