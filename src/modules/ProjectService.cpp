/*
 * ProjectService reads and writes project data through the mDados connection: the project list
 * with client, status and manager names, a project's tasks as chart rows, task inserts and
 * updates, a project's lists, and the date span covering a project and its lists. Each method that
 * touches mDados first calls requireTable, so an installation without a table gets a UserError
 * naming that table instead of an SQL error. Dates are converted at the edges: a NULL column comes
 * back as an invalid QDateTime, and an invalid QDateTime is bound as NULL. Task writes stamp
 * DATA_HORA with the dialect's current-timestamp expression and USUARIO_LOGADO with mUser.
 */
#include "modules/ProjectService.h"

#include "common/Errors.h"
#include "common/db/Connection.h"

namespace {

// A NULL column becomes an invalid QDateTime, so callers can test isValid() instead of comparing
// against an epoch value; range() relies on this to skip dates that were never set.
QDateTime dateOf(const QVariant &v)
{
    return v.isNull() ? QDateTime() : v.toDateTime();
}

// An invalid date is bound as NULL, so a task without a start or deadline stores NULL rather than
// a converted invalid timestamp.
QVariant bound(const QDateTime &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

// Checks the table in the database named by mDados' own parameters.
void ProjectService::requireTable(const QString &table)
{
    if (!mDados.tableExists(mDados.params().database, table))
        throw UserError(QStringLiteral("A Tabela %1 Não Existe Nesta Instalação...").arg(table));
}

// All three tables are checked before the query runs. The LEFT JOINs keep a project with no
// client, status or manager, and its missing names arrive as empty strings. Rows come newest
// forecast start first, ties broken by the higher project number.
QList<ProjectRow> ProjectService::projects()
{
    for (const char *t : {"PROJETOS", "ENTIDADES", "STATUS_PROJETOS"})
        requireTable(QString::fromLatin1(t));
    std::unique_ptr<Cursor> c = mDados.query(QStringLiteral(
        "SELECT P.PROJETO, P.SINTESE, C.NOME, P.PREVISAO_INICIO, P.PREVISAO_CONCLUSAO, S.DESCRICAO, G.NOME AS GESTOR "
        "FROM PROJETOS P LEFT JOIN ENTIDADES C ON C.ENTIDADE = P.CLIENTE "
        "LEFT JOIN STATUS_PROJETOS S ON S.STATUS = P.STATUS "
        "LEFT JOIN ENTIDADES G ON G.ENTIDADE = P.GESTOR "
        "ORDER BY P.PREVISAO_INICIO DESC, P.PROJETO DESC"));
    QList<ProjectRow> out;
    while (c->next())
        out.append({c->value(0).toLongLong(), c->value(1).toString(), c->value(2).toString(), dateOf(c->value(3)),
                    dateOf(c->value(4)), c->value(5).toString(), c->value(6).toString()});
    return out;
}

// Only TAREFAS is checked. The select lists TAREFA first, but GanttRow takes it last, after the
// summary, start and deadline.
QList<GanttRow> ProjectService::taskChart(qint64 projeto)
{
    requireTable(QStringLiteral("TAREFAS"));
    std::unique_ptr<Cursor> c = mDados.query(QStringLiteral("SELECT TAREFA, SINTESE, INICIO, DEAD_LINE FROM TAREFAS "
                                                            "WHERE PROJETO = :PROJETO ORDER BY INICIO, TAREFA"),
                                             {{QStringLiteral("PROJETO"), projeto}});
    QList<GanttRow> out;
    while (c->next())
        out.append({c->value(1).toString(), dateOf(c->value(2)), dateOf(c->value(3)), c->value(0).toLongLong()});
    return out;
}

// The summary is cut to 255 characters. The timestamp is spliced into the SQL text because it is a
// dialect expression, not a bindable value. insertReturning hands back the generated TAREFA, and
// its first value is the new task's number.
qint64 ProjectService::addTask(qint64 projeto, const QString &sintese, const QDateTime &inicio,
                               const QDateTime &deadLine)
{
    requireTable(QStringLiteral("TAREFAS"));
    const QString sql = QStringLiteral("INSERT INTO TAREFAS (SINTESE, INICIO, DEAD_LINE, PROJETO, DATA_HORA, "
                                       "USUARIO_LOGADO) VALUES (:SINTESE, :INICIO, :DEAD_LINE, :PROJETO, %1, :USUARIO)")
                            .arg(mDados.dialect().currentTimestamp());
    const RowSet key = mDados.insertReturning(
        QStringLiteral("TAREFAS"), sql,
        {{QStringLiteral("SINTESE"), sintese.left(255)}, {QStringLiteral("INICIO"), bound(inicio)},
         {QStringLiteral("DEAD_LINE"), bound(deadLine)}, {QStringLiteral("PROJETO"), projeto},
         {QStringLiteral("USUARIO"), mUser}},
        {QStringLiteral("TAREFA")});
    return key.firstValue().toLongLong();
}

// The task may also be moved to another project. Zero affected rows means no row with that TAREFA
// exists any more, which becomes a UserError instead of a silent no-op.
void ProjectService::changeTask(qint64 tarefa, qint64 projeto, const QString &sintese, const QDateTime &inicio,
                                const QDateTime &deadLine)
{
    requireTable(QStringLiteral("TAREFAS"));
    const qint64 changed = mDados.execute(
        QStringLiteral("UPDATE TAREFAS SET SINTESE = :SINTESE, INICIO = :INICIO, DEAD_LINE = :DEAD_LINE, "
                       "PROJETO = :PROJETO, DATA_HORA = %1, USUARIO_LOGADO = :USUARIO WHERE TAREFA = :TAREFA")
            .arg(mDados.dialect().currentTimestamp()),
        {{QStringLiteral("SINTESE"), sintese.left(255)}, {QStringLiteral("INICIO"), bound(inicio)},
         {QStringLiteral("DEAD_LINE"), bound(deadLine)}, {QStringLiteral("PROJETO"), projeto},
         {QStringLiteral("USUARIO"), mUser}, {QStringLiteral("TAREFA"), tarefa}});
    if (changed == 0)
        throw UserError(QStringLiteral("A Tarefa %1 Não Existe Mais...").arg(tarefa));
}

// The inner join through PROJETOS means a project number that no longer exists yields an empty
// list, even if list rows still reference it.
QList<ProjectList> ProjectService::lists(qint64 projeto)
{
    requireTable(QStringLiteral("PROJETOS_LISTAS"));
    std::unique_ptr<Cursor> c = mDados.query(
        QStringLiteral("SELECT L.SINTESE_LISTA, L.PREVISAO_INICIO, L.PREVISAO_CONCLUSAO FROM PROJETOS P "
                       "JOIN PROJETOS_LISTAS L ON L.PROJETO = P.PROJETO WHERE P.PROJETO = :PROJETO "
                       "ORDER BY L.PREVISAO_INICIO"),
        {{QStringLiteral("PROJETO"), projeto}});
    QList<ProjectList> out;
    while (c->next())
        out.append({c->value(0).toString(), dateOf(c->value(1)), dateOf(c->value(2))});
    return out;
}

// Takes the earliest and latest valid date among the project's two forecasts and every list's
// start and conclusion. Example: forecast days 10 to 40 and a list from day 5 to 30 give the range
// day 5 to day 40. When no date is valid the result is empty.
std::optional<DateRange> ProjectService::range(qint64 projeto, const QList<ProjectList> &lists)
{
    requireTable(QStringLiteral("PROJETOS"));
    // The columns themselves, not MAX(): an aggregate loses the column's
    // type on SQLite and would come back as text.
    const RowSet forecast = mDados.select(
        QStringLiteral("SELECT PREVISAO_INICIO, PREVISAO_CONCLUSAO FROM PROJETOS WHERE PROJETO = :PROJETO"),
        {{QStringLiteral("PROJETO"), projeto}});
    QList<QDateTime> dates;
    for (qsizetype r = 0; r < forecast.rowCount(); ++r)
        dates << dateOf(forecast.value(r, 0)) << dateOf(forecast.value(r, 1));
    for (const ProjectList &l : lists)
        dates << l.inicio << l.conclusao;
    std::optional<DateRange> out;
    for (const QDateTime &d : dates) {
        if (!d.isValid())
            continue;
        // The first valid date seeds both ends, so qMin and qMax never compare against an invalid
        // default.
        if (!out)
            out = DateRange{d, d};
        out->start = qMin(out->start, d);
        out->end = qMax(out->end, d);
    }
    return out;
}

// Runs on the dictionary connection passed in, not on mDados, and calls no requireTable. It counts
// the FORMULARIOS rows for PROJETOS.
qint64 ProjectService::projectForms(Connection &dicionario)
{
    return dicionario.selectValue(QStringLiteral("SELECT COUNT(*) FROM FORMULARIOS WHERE FORMULARIO = 'PROJETOS'"))
        .toLongLong();
}
