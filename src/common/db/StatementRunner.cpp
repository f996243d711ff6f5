/*
 * Turns dictionary SQL text into statements and runs them on one connection. Each text is
 * rewritten for the dictionary syntax, then adapted to the connection's dialect, then split, and
 * the split is cached by text. Each statement runs in order with the caller's parameters, and the
 * session variables are passed as defaults.
 */
#include "common/db/StatementRunner.h"

#include "common/db/SqlText.h"

SqlParams SessionVariables::asParams() const
{
    return SqlParams{{QStringLiteral("@FORMULARIO"), formulario},
                     {QStringLiteral("@VERSAO"), versao},
                     {QStringLiteral("@LOGIN"), login},
                     {QStringLiteral("@EMPRESA_LOCAL"), QVariant::fromValue(static_cast<qlonglong>(empresaLocal))}};
}

StatementRunner::StatementRunner(Connection &connection) : mConnection(connection)
{
    // Fills mSessionParams from the start, so the four @ names can be bound even before any
    // session is set.
    setSessionVariables({});
}

void StatementRunner::setSessionVariables(const SessionVariables &variables)
{
    mVariables = variables;
    mSessionParams = variables.asParams();
}

QStringList StatementRunner::statementsOf(const QString &text)
{
    // Returns a copy, because split()'s reference is only good until the next call.
    return split(text);
}

const QStringList &StatementRunner::split(const QString &text)
{
    return mSplit.get(text, [&] {
        // The order matters: the dictionary rewrite comes before the dialect's adaptation, and
        // splitting comes last.
        return SqlText::splitStatements(
            mConnection.dialect().adaptDictionarySql(SqlText::rewriteDictionarySql(text)));
    });
}

RowSet StatementRunner::run(const QString &text, const SqlParams &params)
{
    const QStringList statements = split(text);
    // The record's own fields win over a session variable of the same name
    // only when the caller says so explicitly; session names carry '@'.
    return runStatements(statements, params, mSessionParams);
}

std::optional<RowSet> StatementRunner::run(const QString &text, const SqlParams &params,
                                           const std::function<void(Cursor &)> &read)
{
    const QStringList statements = split(text);
    RowSet last;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        std::unique_ptr<Cursor> cursor = mConnection.query(statements.at(i), params, mSessionParams);
        // Statements without columns are skipped. For "UPDATE; SELECT; UPDATE", the SELECT's rows
        // are returned and read is never called.
        if (cursor->columnCount() == 0)
            continue;
        if (i + 1 == statements.size()) {
            read(*cursor);
            return std::nullopt;
        }
        last = RowSet::readAll(*cursor);
    }
    return last;
}

RowSet StatementRunner::runStatements(const QStringList &statements, const SqlParams &bound)
{
    // No defaults, because the caller has already put the session variables among bound.
    return runStatements(statements, bound, {});
}

RowSet StatementRunner::runStatements(const QStringList &statements, const SqlParams &params,
                                      const SqlParams &defaults)
{
    RowSet last;
    for (const QString &statement : statements) {
        std::unique_ptr<Cursor> cursor = mConnection.query(statement, params, defaults);
        if (cursor->columnCount() > 0)
            last = RowSet::readAll(*cursor);
    }
    return last;
}
