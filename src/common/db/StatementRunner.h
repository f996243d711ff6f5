// Runs SQL written in the dictionary.
//
// The text is read in the backend's own dialect. The runner only reads
// NAME..TABLE as NAME.TABLE, drops WITH(NOLOCK), renames the compatibility
// functions the backend's parser refuses, binds the session variables
// (@FORMULARIO, @VERSAO, @LOGIN, @EMPRESA_LOCAL) and the record's :NAME
// parameters, and runs a text of several statements one at a time, in order,
// on its connection, with the same bindings. The result is the last result
// set any of them produced. Nothing is ever pasted into the text.
#pragma once

#include "common/db/Connection.h"

#include <functional>
#include <optional>

struct SessionVariables
{
    QString formulario;
    QString versao;
    QString login;
    qint64 empresaLocal = 0;

    SqlParams asParams() const;
};

class StatementRunner
{
public:
    explicit StatementRunner(Connection &connection);

    void setSessionVariables(const SessionVariables &variables);
    const SessionVariables &sessionVariables() const { return mVariables; }
    Connection &connection() const { return mConnection; }

    // Throws DatabaseError from the first statement that fails; the ones
    // before it have run (the caller's transaction decides their fate).
    RowSet run(const QString &text, const SqlParams &params = {});

    // The statements `text` runs as, after the rewrites.
    QStringList statementsOf(const QString &text);
    // The session variables as parameters, for a caller that binds them
    // once and then runs statementsOf() many times through runStatements().
    const SqlParams &sessionParams() const { return mSessionParams; }
    // What run() does once the text is split and the session variables are
    // among `bound`.
    RowSet runStatements(const QStringList &statements, const SqlParams &bound);
    // As run(), for a caller that reads a large answer once: when the last
    // statement returns rows they go to `read` through its cursor as they
    // arrive, never kept, and nothing is returned; otherwise the answer (an
    // earlier statement's rows, or none) is returned and `read` not called.
    std::optional<RowSet> run(const QString &text, const SqlParams &params,
                              const std::function<void(Cursor &)> &read);

private:
    RowSet runStatements(const QStringList &statements, const SqlParams &params, const SqlParams &defaults);
    // The cached split of `text`, until the next call.
    const QStringList &split(const QString &text);

    Connection &mConnection;
    SessionVariables mVariables;
    SqlParams mSessionParams;
    SqlTextCache<QStringList> mSplit{1000};
};
