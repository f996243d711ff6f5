/*
 * Builds and runs the session behind one runner window. open() trims the code and calls build(),
 * which checks both connections, reads the definition row and the parameter rows, and only then
 * opens the execution row. run() and runReading() pick a connection through connectionFor(), which
 * may keep asking the user while the central connection is unavailable. They then run the
 * statements inside logged(), which gives the StatementRunner its session variables and wraps the
 * work in the execution log under the execution key. close() and the destructor share mClosed, so
 * the execution row is closed once.
 */
#include "runners/RunnerSession.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/ProductEan.h"
#include "common/db/StatementRunner.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/log/IncludedRoutines.h"
#include "common/session/SessionState.h"

#include <QDebug>

namespace {

// Looked for anywhere in the SQL text with QString::contains, which is case-sensitive by default,
// so only this exact spelling moves a run to the central connection.
const QString kCentralMarker = QStringLiteral("--SERVIDOR_REMOTO");

} // namespace

// A function-local static, so the returned reference stays valid for the whole program, and
// callers can offer the question to the AskRetry callback.
const QString &RunnerSession::retryQuestion()
{
    static const QString text = QStringLiteral("Não Foi Possível Acessar o Servidor Central, Tentar Novamente ?");
    return text;
}

const QString &RunnerSession::eanNotFound()
{
    static const QString text = QStringLiteral("EAN Não Encontrado...");
    return text;
}

RunnerSession::RunnerSession(SessionState &session, const RunnerPolicy &policy, QString code)
    : mSession(session), mPolicy(policy), mCode(std::move(code))
{
    // The default supplier hands back the raw central connection pointer, which may be null, and
    // it captures this, so it is valid only while the session lives; setCentralConnection()
    // replaces it.
    mCentral = [this]() -> Connection * { return mSession.dadosRemoto.get(); };
}

std::unique_ptr<RunnerSession> RunnerSession::open(SessionState &session, const RunnerPolicy &policy,
                                                   const QString &code)
{
    // The constructor is private, so sessions are made only here. The code is trimmed first, so "
    // ABC " is looked up, titled and logged as "ABC".
    std::unique_ptr<RunnerSession> s(new RunnerSession(session, policy, code.trimmed()));
    s->build();
    return s;
}

UserError RunnerSession::notFound(const QString &code)
{
    return UserError(QStringLiteral("%1 Não Encontrado no Dicionário...").arg(code));
}

Connection &RunnerSession::dictionary() const
{
    return *mSession.dicionario;
}

RunnerSession::~RunnerSession()
{
    // Closes only a session whose close() has not already run.
    if (!mClosed)
        close();
}

void RunnerSession::build()
{
    if (!mSession.dados)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    if (!mSession.dicionario)
        throw UserError(QStringLiteral("Não Há Conexão com o Dicionário..."));
    Connection &dictionary = *mSession.dicionario;
    // The definition first: a missing object opens no execution row.
    // A dashboard's text lives in its panels, and it has no parameters.
    const bool hasParameters = !mPolicy.parameterTable.isEmpty();
    // QString::arg fills %1, %2 and %3 by number, not by position. With a parameter table this
    // reads "SELECT DESCRICAO, SQL FROM <table> WHERE <key> = :CODIGO"; a dashboard reads
    // DESCRICAO only.
    const RowSet row = dictionary.select(QStringLiteral("SELECT DESCRICAO%3 FROM %1 WHERE %2 = :CODIGO")
                                             .arg(mPolicy.definitionTable, mPolicy.keyColumn,
                                                  hasParameters ? QStringLiteral(", SQL") : QString()),
                                         {{QStringLiteral("CODIGO"), mCode}});
    if (row.isEmpty())
        throw notFound(mCode);
    // Only the first row is used; further rows with the same key are ignored.
    mTitle = row.value(0, 0).toString();
    if (hasParameters) {
        mStoredSql = row.value(0, 1).toString();
        mParams = AnalysisDictionary(dictionary).params(mPolicy.parameterTable, mPolicy.keyColumn, mPolicy.labelColumn,
                                                        mCode);
    }
    // Opened last, after every lookup that can throw, and stamped with the data connection's
    // server process id.
    mExecutionKey = mSession.executionLog.openExecution(mPolicy.logKind, mCode, mSession.dados->serverProcessId());
}

QString RunnerSession::fixedCompany() const
{
    return mSession.options.fixedCompany().trimmed();
}

QString RunnerSession::assembleSql(const QString &stored) const
{
    return IncludedRoutines::ExpandIncludedRoutines(stored, *mSession.dicionario);
}

Connection *RunnerSession::connectionFor(const QString &sql, const AskRetry &askRetry)
{
    Connection *connection = mSession.dados.get();
    // Only policies with centralServer honour the marker; otherwise the data connection, already
    // checked by build(), is used.
    if (mPolicy.centralServer && sql.contains(kCentralMarker)) {
        connection = nullptr;
        // The user decides how long to wait for the link to come back.
        for (;;) {
            try {
                // A UserError from the supplier counts the same as a null connection: it is only
                // warned about and the loop asks again. Other exception types propagate.
                connection = mCentral ? mCentral() : nullptr;
            } catch (const UserError &e) {
                qWarning() << "central" << e.message();
                connection = nullptr;
            }
            if (connection)
                break;
            // With no callback, or when the user answers false, nothing runs and null is returned.
            if (!askRetry || !askRetry(retryQuestion()))
                return nullptr;
        }
    }
    return connection;
}

RunnerSession::Result RunnerSession::run(const QString &sql, const SqlParams &params, const AskRetry &askRetry)
{
    RowSet rows;
    // Every cursor with columns replaces rows, so when several statements return columns the last
    // one's rows win. A cancelled result carries empty rows.
    if (!runReading(sql, params, askRetry,
                    [&rows](std::unique_ptr<Cursor> &cursor, bool) { rows = RowSet::readAll(*cursor); }))
        return {{}, true};
    return {std::move(rows), false};
}

bool RunnerSession::runReading(const QString &sql, const SqlParams &params, const AskRetry &askRetry,
                               const ReadCursor &read)
{
    Connection *connection = connectionFor(sql, askRetry);
    if (!connection)
        return false;
    logged(*connection, sql, params, [&](StatementRunner &runner) {
        // As StatementRunner::run() runs them; the last that returns
        // columns is the result.
        const QStringList statements = runner.statementsOf(sql);
        for (qsizetype i = 0; i < statements.size(); ++i) {
            // Statements are queried one by one with the runner's session parameters, inside
            // logged(), so a failure in any of them is logged under the execution. A cursor that
            // `read` did not take is destroyed at the end of the iteration.
            std::unique_ptr<Cursor> cursor = connection->query(statements[i], params, runner.sessionParams());
            if (cursor->columnCount() > 0)
                read(cursor, i == statements.size() - 1);
        }
    });
    return true;
}

void RunnerSession::runLogged(const QString &loggedSql, const SqlParams &params,
                               const std::function<void(StatementRunner &)> &work)
{
    // Always the data connection; the central marker is not looked at here.
    logged(*mSession.dados, loggedSql, params, work);
}

void RunnerSession::logged(Connection &connection, const QString &loggedSql, const SqlParams &params,
                           const std::function<void(StatementRunner &)> &work)
{
    StatementRunner runner(connection);
    // Set before any statement runs: the object's code, the build's version, the login and the
    // local company.
    runner.setSessionVariables({mCode, QStringLiteral(TALVENOR_VERSION), mSession.options.login(), mSession.localCompany});
    SqlLogEntry entry;
    entry.key = mExecutionKey;
    entry.kind = mPolicy.logKind;
    entry.sql = loggedSql;
    entry.place = QStringLiteral("Execução da SQL");
    entry.functionName = mCode;
    entry.params = params;
    // The process id of the connection actually used, so a central run logs the central server's
    // id.
    entry.spid = connection.serverProcessId();
    // work runs inside the log's runLogged; runner lives on this frame, so it is valid only until
    // this call returns.
    mSession.executionLog.runLogged(entry, [&] { work(runner); });
}

void RunnerSession::checkLookupTable(const QString &table, const QString &parametro) const
{
    // UPPER on the column and toUpper on the argument make the match case-insensitive; a count of
    // 0 throws.
    const qint64 found = mSession.dicionario
                             ->selectValue(QStringLiteral("SELECT COUNT(*) FROM TABELAS WHERE UPPER(TABELA) = :TABELA"),
                                           {{QStringLiteral("TABELA"), table.toUpper()}})
                             .toLongLong();
    if (found == 0)
        throw UserError(QStringLiteral("A Tabela %1 do Parâmetro %2 Não Existe no Dicionário...").arg(table, parametro));
}

QString RunnerSession::findEanProduct(const QString &ean) const
{
    const QVariant product = ProductEan::product(*mSession.dados, ean);
    // A null QVariant from ProductEan means no row for the EAN.
    if (product.isNull())
        throw UserError(eanNotFound());
    return product.toString();
}

void RunnerSession::close()
{
    if (mClosed)
        return;
    // Set before the attempt, so a failing close is not tried again, not even by the destructor.
    mClosed = true;
    try {
        mSession.executionLog.closeExecution(mExecutionKey);
    } catch (const std::exception &e) {
        // std::exception failures are only warned about, so the destructor's call does not throw
        // from this.
        qWarning() << "EXECUCOES_FUNCOES" << mExecutionKey << e.what();
    }
}
