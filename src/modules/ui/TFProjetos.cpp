/*
 * The projects window has three tabs: a read-only grid of the user's projects, the current
 * project's tasks drawn as a Gantt chart, and an empty tab. Grid rows match mProjects by index,
 * and currentProject reads that list, so refresh must rebuild both together. The task tab reloads
 * its chart each time it becomes current. Adding or changing a task goes through a TFTarefa
 * dialog, is stored through ProjectService, and only then updates the chart model. Project forms
 * open through the window shell, one at a time.
 */
#include "modules/ui/TFProjetos.h"

#include "common/Errors.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFTarefa.h"
#include "modules/ui/GanttChart.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An invalid date, such as a project with no forecast, gives empty text, so its cell stays blank.
QString shownDate(const QDateTime &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// The dialog's date on the old value's time of day: a date left as it was
// keeps its time.
QDateTime withTimeOf(const QDate &date, const QDateTime &old)
{
    // With old at 05/03 14:30, date 05/03 returns old unchanged, while 06/03 gives 06/03 00:00. An
    // invalid old value always gives midnight.
    if (old.isValid() && old.date() == date)
        return old;
    return QDateTime(date, QTime(0, 0));
}

} // namespace

TFProjetos::TFProjetos(SessionState &session, WindowShell &shell, QWidget *parent)
    : QWidget(parent), mSession(session), mShell(shell)
{
    setObjectName(QStringLiteral("FProjetos"));
    setWindowTitle(QStringLiteral("Projetos"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Creates the button into the given member and adds it to the row. Each click runs the action
    // wrapped in ErrorReporter::guarded.
    const auto button = [this](QPushButton *&b, const char *name, const QString &text, QHBoxLayout *row,
                               std::function<void()> action) {
        b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [action] { ErrorReporter::guarded(action); });
    };

    TabProjetos = new QWidget;
    auto *projects = new QVBoxLayout(TabProjetos);
    // Seven columns, in the same order as the cells that refresh builds for each project.
    GridProjetos = new QTableWidget(0, 7);
    GridProjetos->setObjectName(QStringLiteral("GridProjetos"));
    GridProjetos->setHorizontalHeaderLabels({QStringLiteral("Projeto"), QStringLiteral("Sintese"), QStringLiteral("Empresa"),
                                             QStringLiteral("Previsão Inicio"), QStringLiteral("Previsão Conclusão"),
                                             QStringLiteral("Status"), QStringLiteral("Gestor")});
    // Whole rows, one at a time and never edited, so the current row alone picks the project.
    GridProjetos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridProjetos->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridProjetos->setSelectionMode(QAbstractItemView::SingleSelection);
    GridProjetos->verticalHeader()->hide();
    projects->addWidget(GridProjetos, 1);
    auto *projectButtons = new QHBoxLayout;
    button(btnAtualizar, "btnAtualizar", QStringLiteral("Atualizar"), projectButtons, [this] { refresh(); });
    button(btnIncluirProjeto, "btnIncluirProjeto", QStringLiteral("Incluir Projeto"), projectButtons,
           [this] { openProjectForm(false); });
    button(btnAlterarProjeto, "btnAlterarProjeto", QStringLiteral("Alterar Projeto"), projectButtons,
           [this] { openProjectForm(true); });
    projectButtons->addStretch();
    button(btnSair, "btnSair", QStringLiteral("Sair"), projectButtons, [this] { close(); });
    projects->addLayout(projectButtons);
    PageControl->addTab(TabProjetos, QStringLiteral("Projetos"));

    TabTarefas = new QWidget;
    auto *tasks = new QVBoxLayout(TabTarefas);
    Gantt = new GanttChart(true);
    Gantt->setObjectName(QStringLiteral("Gantt"));
    auto *scroll = new QScrollArea;
    scroll->setWidget(Gantt);
    // The chart keeps its own size, and the scroll area scrolls it instead of shrinking it.
    scroll->setWidgetResizable(false);
    scroll->setBackgroundRole(QPalette::Base);
    tasks->addWidget(scroll, 1);
    auto *taskButtons = new QHBoxLayout;
    button(btnIncluirTarefa, "btnIncluirTarefa", QStringLiteral("Incluir Tarefa"), taskButtons, [this] { addTask(); });
    button(btnAlterarTarefa, "btnAlterarTarefa", QStringLiteral("Alterar Tarefa"), taskButtons,
           [this] { changeTask(); });
    taskButtons->addStretch();
    button(btnSairTarefas, "btnSairTarefas", QStringLiteral("Sair"), taskButtons, [this] { close(); });
    tasks->addLayout(taskButtons);
    PageControl->addTab(TabTarefas, QStringLiteral("Tarefas"));

    // This tab is added with no content.
    TabApontamentos = new QWidget;
    PageControl->addTab(TabApontamentos, QStringLiteral("Apontamentos"));
    // Reloading on every switch to the task tab keeps the chart on whichever project is current in
    // the grid.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl->widget(index) == TabTarefas)
            ErrorReporter::guarded([this] { showTasks(); });
    });
}

ProjectService TFProjetos::service() const
{
    // A fresh service for each call, built from the session's data object and user id.
    return ProjectService(*mSession.dados, mSession.user.userId());
}

TFTarefa &TFProjetos::taskDialog()
{
    // Uses the window's own dialog when one is set, else the shared TFTarefa instance.
    return mTaskDialog ? *mTaskDialog : SharedDialogs::get<TFTarefa>();
}

qint64 TFProjetos::currentProject() const
{
    const int row = GridProjetos->currentRow();
    // Returns 0 when no row is current or the row lies outside mProjects; callers treat 0 as "no
    // project".
    return row >= 0 && row < mProjects.size() ? mProjects[row].projeto : 0;
}

void TFProjetos::refresh()
{
    // The selected key is read before reloading, so the selection follows the project even if its
    // row moves.
    const qint64 keep = currentProject();
    mProjects = service().projects();
    GridProjetos->setRowCount(int(mProjects.size()));
    // Falls back to the first row when the kept project is gone, and to -1 on an empty list, which
    // clears the current cell.
    int current = mProjects.isEmpty() ? -1 : 0;
    for (int i = 0; i < mProjects.size(); ++i) {
        const ProjectRow &p = mProjects[i];
        const QStringList cells{QString::number(p.projeto), p.sintese, p.cliente, shownDate(p.previsaoInicio),
                                shownDate(p.previsaoConclusao), p.status, p.gestor};
        for (int c = 0; c < cells.size(); ++c)
            GridProjetos->setItem(i, c, new QTableWidgetItem(cells[c]));
        if (p.projeto == keep)
            current = i;
    }
    GridProjetos->setCurrentCell(current, 0);
}

void TFProjetos::openProjectForm(bool edit)
{
    // Refused when the dictionary has no project form.
    if (ProjectService::projectForms(*mSession.dicionario) == 0)
        throw UserError(QStringLiteral("Acesso Negado..."));
    const QString name = QStringLiteral("FORM_PROJETOS");
    // Only one project form at a time: an open one is brought forward and reported instead of
    // opening another.
    if (mShell.FindChildByName(name)) {
        mShell.ShowChildByName(name);
        ErrorReporter::report(UserError(QStringLiteral(
            "Existe Uma Instancia Aberta do Formulário de Ação, Favor Fechar Antes de Abrir um Novo Registro...")));
        return;
    }
    OpenRequest request =
        OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PROJETOS"));
    if (edit) {
        // The current project, to be changed.
        const qint64 project = currentProject();
        if (project == 0)
            throw UserError(QStringLiteral("Selecione um Projeto..."));
        // Only an edit sets the record key; an include opens with none.
        request.recordKeyToEdit = project;
    }
    QObject *form = mShell.open(request);
    // A null form is skipped; startForCaller is invoked by name at runtime, with the edit flag.
    if (form)
        QMetaObject::invokeMethod(form, "startForCaller", Q_ARG(bool, edit));
}

void TFProjetos::showTasks()
{
    GanttModel &m = Gantt->model();
    const qint64 project = currentProject();
    // Project 0 gives an empty chart instead of a read.
    m.setRows(project > 0 ? service().taskChart(project) : QList<GanttRow>());
    Gantt->rowsChanged();
    // Selects the last row; on an empty model this is -1.
    Gantt->setCurrentRow(m.size() - 1);
}

void TFProjetos::addTask()
{
    const qint64 project = currentProject();
    if (project == 0)
        throw UserError(QStringLiteral("Selecione um Projeto Antes de Incluir uma Tarefa..."));
    TFTarefa &d = taskDialog();
    d.Edit1->clear();
    d.DateTimePicker1->setDate(QDate::currentDate());
    d.DateTimePicker2->setDate(QDate::currentDate());
    // Reset to 2 before exec, so only a confirmation that sets 1 adds the task.
    d.TaskDialogResult = 2;
    d.exec();
    if (d.TaskDialogResult != 1)
        return;
    // The key is 0 until the service returns the stored one.
    const GanttRow row{d.Edit1->text(), QDateTime(d.DateTimePicker1->date(), QTime(0, 0)),
                       QDateTime(d.DateTimePicker2->date(), QTime(0, 0)), 0};
    GanttRow added = row;
    added.key = service().addTask(project, row.description, row.start, row.end);
    // Inserted at the current row, or at 0 when none is current; the index the model reports is
    // then selected.
    const int at = Gantt->model().insert(qMax(0, Gantt->currentRow()), added);
    Gantt->rowsChanged();
    Gantt->setCurrentRow(at);
}

void TFProjetos::changeTask()
{
    const int at = Gantt->currentRow();
    if (at < 0)
        return;
    // A copy taken before the dialog; its key and times of day are kept in the change.
    const GanttRow old = Gantt->model().at(at);
    TFTarefa &d = taskDialog();
    d.Edit1->setText(old.description);
    d.DateTimePicker1->setDate(old.start.isValid() ? old.start.date() : QDate::currentDate());
    d.DateTimePicker2->setDate(old.end.isValid() ? old.end.date() : QDate::currentDate());
    d.TaskDialogResult = 2;
    d.exec();
    if (d.TaskDialogResult != 1)
        return;
    const GanttRow changed{d.Edit1->text(), withTimeOf(d.DateTimePicker1->date(), old.start),
                           withTimeOf(d.DateTimePicker2->date(), old.end), old.key};
    try {
        // Stored before the chart changes. A UserError reloads the chart from storage and is
        // rethrown, so the button's error handling still sees it.
        service().changeTask(old.key, currentProject(), changed.description, changed.start, changed.end);
    } catch (const UserError &) {
        // Gone meanwhile: the chart shows what is stored now.
        showTasks();
        throw;
    }
    // Reached only after the store succeeded, so the chart never shows an unsaved change.
    Gantt->model().replace(at, changed);
    Gantt->rowsChanged();
}
