// The read-only Gantt chart of one project's lists ("Gráfico de Gantt"),
// shown maximised and modally by its creator.
#pragma once

#include <QDialog>

class Connection;
class GanttChart;

class TFNovo_Gantt : public QDialog
{
    Q_OBJECT

public:
    explicit TFNovo_Gantt(QWidget *parent = nullptr);

    GanttChart *Gantt = nullptr;

    // Fills the chart with the lists of `project`: one row per list, the
    // range covering the project's forecast and every list. Throws
    // UserError.
    void BuildProjectGantt(Connection &dados, qint64 project);
};
