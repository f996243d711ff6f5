// The projects window: the project list ("Projetos"), the project form
// opened on a new or the current project, and the current project's tasks
// as a Gantt chart in which tasks are added and changed ("Tarefas").
//
// An MDI child named "FProjetos", found again by that name; it writes the
// projects through the dictionary form "PROJETOS" (opened by the window
// factory) and the tasks itself (ProjectService).
#pragma once

#include "modules/ProjectService.h"

#include <QWidget>

class GanttChart;
class QPushButton;
class QTabWidget;
class QTableWidget;
class SessionState;
class TFTarefa;
class WindowShell;

class TFProjetos : public QWidget
{
    Q_OBJECT

public:
    TFProjetos(SessionState &session, WindowShell &shell, QWidget *parent = nullptr);

    QTabWidget *PageControl = nullptr;
    QWidget *TabProjetos = nullptr;
    QWidget *TabTarefas = nullptr;
    QWidget *TabApontamentos = nullptr;
    QTableWidget *GridProjetos = nullptr;
    GanttChart *Gantt = nullptr;
    QPushButton *btnAtualizar = nullptr;
    QPushButton *btnIncluirProjeto = nullptr;
    QPushButton *btnAlterarProjeto = nullptr;
    QPushButton *btnSair = nullptr;
    QPushButton *btnIncluirTarefa = nullptr;
    QPushButton *btnAlterarTarefa = nullptr;
    QPushButton *btnSairTarefas = nullptr;

    const QList<ProjectRow> &projects() const { return mProjects; }
    // The project of the list's current row; 0 for none.
    qint64 currentProject() const;

    // The buttons' actions; each throws UserError.
    void refresh();
    void openProjectForm(bool edit);
    void showTasks();
    void addTask();
    void changeTask();

    // The task dialog the buttons show; the shared one unless a test
    // gives another.
    void setTaskDialog(TFTarefa *dialog) { mTaskDialog = dialog; }

private:
    ProjectService service() const;
    TFTarefa &taskDialog();

    SessionState &mSession;
    WindowShell &mShell;
    QList<ProjectRow> mProjects;
    TFTarefa *mTaskDialog = nullptr;
};
