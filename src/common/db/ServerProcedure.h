// Calls to the server procedures that the installation provides and the
// program does not define (INTEGRACAO, EXCLUSAO_INTEGRACAO, ...).
//
// The first that exists answers: a procedure or function of that name on
// PostgreSQL; else the SQL text stored under that name in the dictionary's
// INSTRUCOES_SQL, run through the statement runner with the arguments bound
// as :P1, :P2, ...; else the call fails with a message naming the procedure.
#pragma once

#include "common/db/StatementRunner.h"

class ServerProcedure
{
public:
    // `runner` works on the connection the call runs on; `dictionary` is
    // where INSTRUCOES_SQL is read.
    static RowSet call(StatementRunner &runner, Connection &dictionary, const QString &name,
                       const QVariantList &arguments);
    // As call(), taking effect whole or not at all, and costing the
    // connection's open transaction nothing when it fails: a server routine
    // is one statement, run as a guarded statement (see Connection; on a
    // server its savepoint travels with it, outside a transaction it needs
    // none); a stored text's statements run inside one Savepoint.
    static RowSet callWhole(StatementRunner &runner, Connection &dictionary, const QString &name,
                            const QVariantList &arguments);

private:
    static RowSet run(StatementRunner &runner, Connection &dictionary, const QString &name,
                      const QVariantList &arguments, bool whole);
};
