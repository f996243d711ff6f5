// The generic auto-fill dialog's work without its widgets: the query of
// the dictionary it offers, run with the master's values, the grid's
// columns, and the copy of chosen rows into the target dataset or the
// master.
//
// Promises:
// - Values reach the query only as parameters: each one takes the master's
//   field of its name, NULL when the master has none.
// - A query text marked "--SERVIDOR_REMOTO" runs on the window's session
//   with the central server; while that cannot be reached the user is asked
//   whether to try again, and giving up runs nothing (run() returns
//   nothing, ensureCentralServer() throws centralUnreachable()).
// - For the four user-rights codes the query's second line reads the
//   dictionary database, named only after the shared name guard passed it.
// - A row copied into a target is appended, its same-named fields set and
//   posted; a failure cancels that row and propagates its message, and the
//   rows posted before it stay in the window's operation.
#pragma once

#include "common/db/Cursor.h"
#include "common/dictionary/AnalysisDef.h"
#include "engine/form/DictionarySql.h"

#include <QString>

#include <memory>
#include <optional>

class Dataset;
class FormSession;
class SessionState;
class UserPrompts;

class AutoFillQuery
{
public:
    static const QString &notFoundMessage();     // + the code
    static const QString &centralUnreachable();  // "Não Foi Possível Conectar ao Servidor Remoto..."
    static const QString &missingFieldMessage(); // %1: the field

    AutoFillQuery(SessionState &session, FormSession &form, UserPrompts *prompts);
    ~AutoFillQuery();

    // Reads the CONSULTAS row of `code` and its CONSULTAS_CAMPOS; throws
    // notFoundMessage() + code when there is no such query.
    void load(const QString &code);
    // load() that answers false when there is no such query.
    bool find(const QString &code);
    const QueryDef &definition() const { return mDef; }
    // The text the dialog runs (the user-rights rewrite applied).
    QString sqlText() const;
    // For a text marked for the central server: connects, asking while it
    // fails; throws centralUnreachable() when the user gives up.
    void ensureCentralServer();
    // Runs the query with the master's values; nothing when the user gave
    // up on the central server.
    std::optional<RowSet> run(const Dataset &master);

    // "FROM <dictionary>.FORMULARIOS FORMULARIOS" in place of line 2 for the
    // codes USUARIOS_FORMULARIOS, _CONSULTAS, _RELATORIOS and _CUBOS; the
    // text as it is for any other code.
    static QString rightsRewrite(const QString &code, const QString &sql, const QString &dictionaryDatabase);
    // The grid's column rows: a sum in footer and groups for a format
    // holding ",0.00", nothing else totalled or grouped. Throws naming the
    // first field the result lacks.
    static QList<QueryColumnDef> gridColumns(const QList<QueryColumnDef> &rows, const RowSet &result);
    // Appends row `row` of `result` to `target` with the fields both have,
    // and posts it. `unlock`: read-only target fields take the value too.
    static void fillRow(Dataset &target, const RowSet &result, int row, bool unlock);
    // Without a target: the row's first column into the master's field of
    // that name, when the master has one.
    static void fillMaster(Dataset &master, const RowSet &result, int row);

private:
    SessionState &mSession;
    FormSession &mForm;
    QueryDef mDef;
    std::unique_ptr<DictionarySql> mSql;
};
