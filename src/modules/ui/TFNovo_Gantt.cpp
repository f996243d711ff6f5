/*
 * Shows one project's lists as a maximised, read-only Gantt chart in a scroll area;
 * BuildProjectGantt reads the lists and their date range through ProjectService and refills the
 * chart's model with one row per list.
 */
#include "modules/ui/TFNovo_Gantt.h"

#include "modules/ProjectService.h"
#include "modules/ui/GanttChart.h"

#include <QScrollArea>
#include <QVBoxLayout>

TFNovo_Gantt::TFNovo_Gantt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FNovo_Gantt"));
    setWindowTitle(QStringLiteral("Gráfico de Gantt"));
    auto *layout = new QVBoxLayout(this);
    Gantt = new GanttChart(false);
    Gantt->setObjectName(QStringLiteral("Gantt"));
    // The colours of the task chart, on the window's own font.
    Gantt->setTreeFont(false);
    auto *scroll = new QScrollArea;
    scroll->setWidget(Gantt);
    scroll->setBackgroundRole(QPalette::Base);
    layout->addWidget(scroll);
    setWindowState(Qt::WindowMaximized);
}

void TFNovo_Gantt::BuildProjectGantt(Connection &dados, qint64 project)
{
    // Only reads: the author's number is not written.
    ProjectService service(dados, 0);
    const QList<ProjectList> lists = service.lists(project);
    const std::optional<DateRange> range = service.range(project, lists);
    GanttModel &m = Gantt->model();
    m.clear();
    for (const ProjectList &l : lists)
        m.append({l.sintese, l.inicio, l.conclusao, 0});
    // With a range the chart is set to its start and end dates; without one only rowsChanged is
    // called, and the range is left as it was.
    if (range)
        Gantt->setRange(range->start.date(), range->end.date());
    else
        Gantt->rowsChanged();
}
