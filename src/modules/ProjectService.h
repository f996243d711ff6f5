// The projects and their tasks as the projects window and the read-only
// Gantt chart read and write them, on the data connection.
//
// Promises:
// - The project list keeps a project whose client, status or manager is
//   not filled (it shows them empty).
// - Dates are read and written as dates; a task's time of day is kept when
//   its dates are written back unchanged.
// - A task is changed by its key; a key that no longer exists is an error,
//   never a silent nothing.
// - A table the installation lacks is named in the error, before any
//   statement runs on it.
#pragma once

#include "modules/GanttModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Connection;

struct ProjectRow
{
    qint64 projeto = 0;
    QString sintese;
    QString cliente;
    QDateTime previsaoInicio;
    QDateTime previsaoConclusao;
    QString status;
    QString gestor;
};

struct ProjectList
{
    QString sintese;
    QDateTime inicio;
    QDateTime conclusao;
};

struct DateRange
{
    QDateTime start;
    QDateTime end;
};

class ProjectService
{
public:
    // `user`: the number written as the tasks' author.
    ProjectService(Connection &dados, qint64 user) : mDados(dados), mUser(user) {}

    // Newest forecast start first.
    QList<ProjectRow> projects();
    // A project's tasks by start, as the chart's rows (description, start,
    // end, key), reading only what the chart shows: a project has thousands
    // of tasks and each column read is a value made per row.
    QList<GanttRow> taskChart(qint64 projeto);
    // Returns the new TAREFA.
    qint64 addTask(qint64 projeto, const QString &sintese, const QDateTime &inicio, const QDateTime &deadLine);
    // Throws UserError when the task no longer exists.
    void changeTask(qint64 tarefa, qint64 projeto, const QString &sintese, const QDateTime &inicio,
                    const QDateTime &deadLine);
    // The project's lists, by start.
    QList<ProjectList> lists(qint64 projeto);
    // The project's forecast widened to every list's dates; the lists'
    // dates alone when the project has no forecast; none when nothing has a
    // date.
    std::optional<DateRange> range(qint64 projeto, const QList<ProjectList> &lists);

    // The dictionary forms named "PROJETOS".
    static qint64 projectForms(Connection &dicionario);

private:
    void requireTable(const QString &table);

    Connection &mDados;
    qint64 mUser;
};
