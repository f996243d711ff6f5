// The workflow inbox against the C APIs, on SQLite and (with --pg URL)
// PostgreSQL, medians of interleaved rounds, over 200,000 events of which
// 10,000 are pending for the user:
// - the inbox opened to its first painted grid against reading the same
//   rows (the pending events with both users' names, by deadline) through
//   sqlite3/libpq;
// - 100 events approved in one batch against the same statements run raw
//   in one transaction (the event read, the guarded update, a savepoint
//   per event on both sides).
//
//   bench_workflow [--pg URL] [--pg-only] [--events N]
#include "BenchSupport.h"

#include "common/db/Connection.h"
#include "modules/ui/TFWorkflw.h"
#include "modules/workflow/WorkflowApproval.h"

#include <QApplication>

using namespace BenchSupport;

namespace {

constexpr qint64 kUser = 7;
constexpr int kApproved = 100;

const char *const kInboxSql =
    "SELECT W.WORKFLOW, W.FORMULARIO_ORIGEM, W.TAB_MASTER_ORIGEM, W.REG_MASTER_ORIGEM, W.DATA_HORA, "
    "W.USUARIO_LOGADO, U.NOME, W.DESTINATARIO, D.NOME, W.EVENTO, W.ACAO, W.LIMITE, W.ENTIDADE, W.PAI, W.ANTERIOR, "
    "W.ACIONAMENTO, W.STATUS, W.TIPO, W.WORKFLOW_FORMULARIO, W.WORKFLOW_ORDEM, W.OBSERVACOES FROM WORKFLOW W "
    "LEFT JOIN USUARIOS U ON U.USUARIO = W.USUARIO_LOGADO LEFT JOIN USUARIOS D ON D.USUARIO = W.DESTINATARIO "
    "WHERE W.DESTINATARIO = 7 AND W.STATUS = 'P' ORDER BY W.LIMITE, W.WORKFLOW";

// The approval's statements for `events`, raw, in one transaction.
std::function<void()> cApproval(const QString &server, const std::vector<qint64> &events)
{
    const char *read = "SELECT TIPO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, WORKFLOW_FORMULARIO, "
                       "WORKFLOW_ORDEM FROM WORKFLOW WHERE WORKFLOW = $1";
    // The user bound, as the approval binds him.
    const char *update = "UPDATE WORKFLOW SET STATUS = 'A', LIMITE = $1 WHERE WORKFLOW = $2 AND STATUS = 'P' "
                         "AND DESTINATARIO = $3";
    const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        return [db, events, read, update, now] {
            sqlite3_stmt *r = sqlitePrepare(db, QByteArray(read).replace("$1", "?1").constData());
            sqlite3_stmt *u = sqlitePrepare(db, QByteArray(update).replace("$1", "?1").replace("$2", "?2").replace("$3", "?3").constData());
            sqliteExec(db, "BEGIN IMMEDIATE");
            for (const qint64 e : events) {
                sqliteExec(db, "SAVEPOINT WORKFLOW_EVENTO");
                sqlite3_bind_int64(r, 1, e);
                while (sqlite3_step(r) == SQLITE_ROW) {
                }
                sqlite3_reset(r);
                sqlite3_bind_text(u, 1, now.constData(), int(now.size()), SQLITE_STATIC);
                sqlite3_bind_int64(u, 2, e);
                sqlite3_bind_int64(u, 3, kUser);
                sqlite3_step(u);
                sqlite3_reset(u);
                sqliteExec(db, "RELEASE SAVEPOINT WORKFLOW_EVENTO");
            }
            sqliteExec(db, "COMMIT");
            sqlite3_finalize(r);
            sqlite3_finalize(u);
        };
    }
    PGconn *c = rawPg(server);
    pgPrepare(c, "ler", read, 1);
    pgPrepare(c, "baixar", update, 3);
    const QByteArray user = QByteArray::number(kUser);
    return [c, events, now, user] {
        pgExec(c, "BEGIN");
        for (const qint64 e : events) {
            pgExec(c, "SAVEPOINT WORKFLOW_EVENTO");
            const QByteArray key = QByteArray::number(e);
            const char *readValues[] = {key.constData()};
            PQclear(PQexecPrepared(c, "ler", 1, readValues, nullptr, nullptr, 0));
            const char *updateValues[] = {now.constData(), key.constData(), user.constData()};
            PQclear(PQexecPrepared(c, "baixar", 3, updateValues, nullptr, nullptr, 0));
            pgExec(c, "RELEASE SAVEPOINT WORKFLOW_EVENTO");
        }
        pgExec(c, "COMMIT");
    };
}

void measure(const QString &label, const QString &root, const QString &server, int count)
{
    QTextStream out(stdout);
    SessionState session;
    openWindowSession(session, root, server);
    Connection &d = *session.dados;
    d.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, NOME, ATIVO) VALUES (7, 'U7', 'Aprovador', 'S')"));
    d.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, NOME, ATIVO) VALUES (8, 'U8', 'Outro', 'S')"));
    // One event in twenty is the user's.
    d.execute(QStringLiteral("INSERT INTO WORKFLOW (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, DATA_HORA, "
                             "USUARIO_LOGADO, DESTINATARIO, EVENTO, ACAO, STATUS, LIMITE, ACIONAMENTO, TIPO) "
                             "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :TOTAL) "
                             "SELECT 200001, 100001, I, :DATA, 8, CASE WHEN I % 20 = 0 THEN 7 ELSE 8 END, "
                             "'Pedido', 'Aprovar', 'P', :DATA, 'PEDIDOS', 'A' FROM N"),
              {{QStringLiteral("TOTAL"), count}, {QStringLiteral("DATA"), QDateTime(QDate(2026, 6, 1), QTime(8, 0))}});
    // Statistics, as the server's own analysis would have them by now:
    // without any, the planner took the inbox index for an update by key
    // (both cost one row) and walked the user's inbox for every event.
    d.execute(QStringLiteral("ANALYZE WORKFLOW"));
    session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 7")));
    const RowSet first = d.select(QStringLiteral("SELECT WORKFLOW FROM WORKFLOW WHERE DESTINATARIO = 7 "
                                                 "ORDER BY WORKFLOW LIMIT %1").arg(kApproved));
    std::vector<qint64> events;
    QList<WorkflowApproval::Decision> decisions;
    for (qsizetype i = 0; i < first.rowCount(); ++i) {
        events.push_back(first.value(i, 0).toLongLong());
        decisions << WorkflowApproval::Decision{events.back(), {}};
    }
    const int rounds = 5;
    BenchShell shell(session);

    const std::vector<Contender> inbox = {
        {QStringLiteral("inbox"), {},
         [&] {
             TFWorkflw window(session, shell);
             window.resize(900, 700);
             window.grab();
         }},
        {QStringLiteral("C API"), {}, fetchAllRaw(server, kInboxSql)},
    };
    out << label << " inbox of " << count / 20 << " among " << count
        << " events: " << sideBySide(inbox, interleaved(inbox, rounds),
                                   Baseline::otherStatements(QStringLiteral("one SELECT of the same rows"))) << Qt::endl;

    auto connection = d.clone();
    WorkflowApprovalContext context;
    context.connection = connection.get();
    context.dictionary = session.dicionario.get();
    context.user = kUser;
    const auto pending = [&] {
        d.execute(QStringLiteral("UPDATE WORKFLOW SET STATUS = 'P' WHERE DESTINATARIO = 7 AND STATUS <> 'P'"));
    };
    const std::vector<Contender> approval = {
        {QStringLiteral("approval"), pending,
         [&] {
             if (WorkflowApproval(context).approve(decisions, true).approved != kApproved)
                 qFatal("not every event was approved");
         }},
        {QStringLiteral("C API"), pending, cApproval(server, events)},
    };
    out << label << " " << kApproved << " events approved: " << sideBySide(approval, interleaved(approval, rounds),
                                                                                  Baseline::sameStatements(QStringLiteral("written out, a savepoint per event")))
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return onEachBackend(app.arguments(), QStringLiteral("--events"), 200000, measure);
}
