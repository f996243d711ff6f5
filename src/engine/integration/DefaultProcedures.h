// Working defaults of the server procedures INTEGRACAO and
// EXCLUSAO_INTEGRACAO for an installation whose business posts into
// the target tables of the integration types it names, generated from the
// integration column table: a PostgreSQL function each, or a named SQL
// text each in INSTRUCOES_SQL on SQLite (ServerProcedure finds either).
//
// INTEGRACAO(flags): for every flagged type, the origin's earlier postings
// (by the three origin columns of the temporary rows) are deleted from its
// target and the temporary rows inserted by column name; then the
// temporary tables are dropped. EXCLUSAO_INTEGRACAO(flags, form, table,
// key) deletes the origin's postings of the flagged types. Each text first
// creates, empty, every temporary table it names that is not there, so it
// runs whatever the batch made.
#pragma once

#include "common/db/Connection.h"
#include "common/schema/TableSpec.h"

namespace DefaultProcedures {

// A target table for the types of `type`'s group: the columns every type of
// the group has, an identity key LANCAMENTO, indexed on the origin columns.
TableSpec targetTable(int type);

// The statements of each procedure on `dialect`, one statement each, with
// the flags as :P1 (and form, table and key as :P2, :P3, :P4).
QStringList integrationStatements(const SqlDialect &dialect, const QList<int> &targetTypes);
QStringList removalStatements(const SqlDialect &dialect, const QList<int> &targetTypes);

// Installs both for the targets of `targetTypes`: functions on the data
// connection (PostgreSQL), else rows of INSTRUCOES_SQL on `dictionary`.
void install(Connection &data, Connection &dictionary, const QList<int> &targetTypes);

} // namespace DefaultProcedures
