// The data and dictionary tables the session itself reads: users and their
// grants, installation parameters, favourites, the EDI agent's folders and
// the stored SQL routines.

#include "common/session/CurrentUser.h"
#include "common/schema/AdministrationForms.h"
#include "common/schema/SchemaCatalogue.h"

namespace {

// One row per user and granted object name. The key pair (USUARIO, column) lets a user hold a
// given object at most once. The spec is returned by value, so a caller can append columns before
// creating it, as the forms grant does.
TableSpec grantTable(const QString &table, const QString &column)
{
    return TableSpec(table)
        .integer(QStringLiteral("USUARIO")).notNull()
        .text(column, 50).notNull()
        .primaryKey({QStringLiteral("USUARIO"), column});
}

// Shared by Dictionary step 1 and LocalDictionary step 1, so both databases get the same
// INSTRUCOES_SQL: a routine's name in SQL as the key and its text in INSTRUCOES.
TableSpec routineTable()
{
    return TableSpec(QStringLiteral("INSTRUCOES_SQL"))
        .text(QStringLiteral("SQL"), 255).notNull()
        .longText(QStringLiteral("INSTRUCOES"))
        .primaryKey({QStringLiteral("SQL")});
}

} // namespace

// catalogue.add sorts these steps by version within their role and throws std::logic_error when a
// role and version pair is already taken, including by another area's add function. A database
// that has passed a step never runs it again, so editing an applied step's body does not reach
// installed databases. Such a change needs a new step with a higher number.
void addSessionSchema(SchemaCatalogue &catalogue)
{
    // Every table here goes through CREATE TABLE IF NOT EXISTS, so a table that already exists
    // under one of these names is left as it is rather than altered.
    catalogue.add({SchemaRole::Data, 1, QStringLiteral("usuários, direitos e parâmetros"), [](SchemaWriter &w) {
                       // Built as a named variable rather than one chain, because a loop in the
                       // middle appends the right columns.
                       TableSpec users(QStringLiteral("USUARIOS"));
                       users.integer(QStringLiteral("USUARIO")).notNull()
                           .text(QStringLiteral("LOGIN"), 50).notNull()
                           .blob(QStringLiteral("SENHA"))
                           .text(QStringLiteral("NOME"), 100)
                           .flag(QStringLiteral("ATIVO")).defaultValue(QStringLiteral("'S'"));
                       // One flag per entry of rightColumns(), defaulting to 'N', so a new user
                       // holds no module right until one is set to 'S'. A name added to that list
                       // after this step has run never reaches existing databases without an
                       // addColumn step.
                       for (const QString &right : CurrentUser::rightColumns())
                           users.flag(right).defaultValue(QStringLiteral("'N'"));
                       // The login index has unique left false, and SchemaWriter::createTable
                       // creates it through the dialect after the table.
                       users.text(QStringLiteral("SMTP"), 100)
                           .text(QStringLiteral("POP"), 100)
                           .text(QStringLiteral("EMAIL"), 100)
                           .text(QStringLiteral("SENHA_EMAIL"), 100)
                           .text(QStringLiteral("CRM_ATIVOS"), 255)
                           .text(QStringLiteral("DASHBOARD"), 50)
                           .primaryKey({QStringLiteral("USUARIO")})
                           .index(QStringLiteral("IX_USUARIOS_LOGIN"), {QStringLiteral("LOGIN")});
                       w.createTable(users);

                       // Only the form grants carry extra right flags. The other grant tables
                       // below hold just the key pair.
                       TableSpec forms = grantTable(QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("FORMULARIO"));
                       for (const QString &right : CurrentUser::formRightColumns())
                           forms.flag(right).defaultValue(QStringLiteral("'N'"));
                       w.createTable(forms);
                       w.createTable(grantTable(QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA")));
                       w.createTable(grantTable(QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("RELATORIO")));
                       w.createTable(grantTable(QStringLiteral("USUARIOS_CUBOS"), QStringLiteral("CUBO")));
                       w.createTable(grantTable(QStringLiteral("USUARIOS_PAINEIS"), QStringLiteral("PAINEL")));
                       w.createTable(grantTable(QStringLiteral("USUARIOS_MASTER"), QStringLiteral("TABELA")));
                       w.createTable(grantTable(QStringLiteral("USUARIOS_DETAIL"), QStringLiteral("TABELA")));

                       // PARAMETROS gets no key here; Data step 4 adds REGISTRO and a unique index
                       // on it.
                       w.createTable(TableSpec(QStringLiteral("PARAMETROS"))
                                         .text(QStringLiteral("NFE_IP"), 100)
                                         .integer(QStringLiteral("NFE_PORTA"))
                                         .integer(QStringLiteral("CCONTABIL_NIVEL_VALIDO"))
                                         .text(QStringLiteral("CCONTABIL_FORMATO"), 50));
                       w.createTable(TableSpec(QStringLiteral("EMPRESA_LOCAL")).integer(QStringLiteral("EMPRESA")));
                       // FAVORITOS has no primary key, only an index on USUARIO for reading one
                       // user's favourites.
                       w.createTable(TableSpec(QStringLiteral("FAVORITOS"))
                                         .integer(QStringLiteral("USUARIO")).notNull()
                                         .integer(QStringLiteral("TIPO")).notNull()
                                         .text(QStringLiteral("NOME"), 50).notNull()
                                         .text(QStringLiteral("TITULO"), 100)
                                         .index(QStringLiteral("IX_FAVORITOS_USUARIO"), {QStringLiteral("USUARIO")}));
                       // TIPO is a flag, a one-character column.
                       w.createTable(TableSpec(QStringLiteral("AGENTE_EDI"))
                                         .flag(QStringLiteral("TIPO")).notNull()
                                         .text(QStringLiteral("FORMULARIO"), 50).notNull()
                                         .text(QStringLiteral("CAMINHO"), 255));
                   }});

    // The developers' statement trace of field rules and totals.
    catalogue.add({SchemaRole::Data, 2, QStringLiteral("rastreamento de instruções"), [](SchemaWriter &w) {
                       // REGISTRO is numbered by the backend through the dialect's identity
                       // column, and DATA takes the dialect's current-time default when an insert
                       // leaves it out.
                       w.createTable(TableSpec(QStringLiteral("DEBUG"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .dateTime(QStringLiteral("DATA")).defaultNow()
                                         .text(QStringLiteral("FORMULARIO"), 50)
                                         .text(QStringLiteral("TABELA"), 50)
                                         .text(QStringLiteral("CAMPO"), 50)
                                         .longText(QStringLiteral("DEBUG"))
                                         .text(QStringLiteral("SECAO"), 20));
                   }});

    // The lock monitor's history: one row per blocked session and statement
    // (DATA_HORA, SPID_A), TEMPO in minutes waited so far, and the tables
    // that session held or waited for.
    catalogue.add({SchemaRole::Data, 3, QStringLiteral("histórico de bloqueios"), [](SchemaWriter &w) {
                       // The key index is not unique. LOG_LOCKS_OBJETOS repeats DATA_HORA and
                       // SPID_A with its own index, so a lock's objects can be matched to its row.
                       w.createTable(TableSpec(QStringLiteral("LOG_LOCKS"))
                                         .dateTime(QStringLiteral("DATA_HORA")).notNull()
                                         .integer(QStringLiteral("SPID_A")).notNull()
                                         .longText(QStringLiteral("QUERY_A"))
                                         .text(QStringLiteral("ESTACAO_A"), 255)
                                         .integer(QStringLiteral("SPID_B"))
                                         .longText(QStringLiteral("QUERY_B"))
                                         .text(QStringLiteral("ESTACAO_B"), 255)
                                         .numeric(QStringLiteral("TEMPO"), 15, 2)
                                         .index(QStringLiteral("IX_LOG_LOCKS_CHAVE"),
                                                {QStringLiteral("DATA_HORA"), QStringLiteral("SPID_A")}));
                       w.createTable(TableSpec(QStringLiteral("LOG_LOCKS_OBJETOS"))
                                         .dateTime(QStringLiteral("DATA_HORA")).notNull()
                                         .integer(QStringLiteral("SPID_A")).notNull()
                                         .text(QStringLiteral("OBJETO"), 255)
                                         .index(QStringLiteral("IX_LOG_LOCKS_OBJETOS_CHAVE"),
                                                {QStringLiteral("DATA_HORA"), QStringLiteral("SPID_A")}));
                   }});

    // The tables the administration forms show take the origin columns a
    // form writes into every table it saves; PARAMETROS, one row, gets a
    // key the form can find it by.
    catalogue.add({SchemaRole::Data, 4, QStringLiteral("formulários de administração"), [](SchemaWriter &w) {
                       // Names are kept apart from the ColumnSpecs, which are left unnamed. The
                       // widths are numeric with scale 0: 6 digits for the form and master table,
                       // and 15 for the record numbers.
                       const QList<std::pair<const char *, ColumnSpec>> origin = {
                           {"FORMULARIO_ORIGEM", {QString(), ColumnType::Numeric, 6, 0}},
                           {"TAB_MASTER_ORIGEM", {QString(), ColumnType::Numeric, 6, 0}},
                           {"REG_MASTER_ORIGEM", {QString(), ColumnType::Numeric, 15, 0}},
                           {"REG_LOG_INCLUSAO", {QString(), ColumnType::Numeric, 15, 0}}};
                       // Four ALTER TABLE ADD statements for every table
                       // AdministrationForms::tables() lists at upgrade time. A table added to
                       // that list after a database has passed this step does not get the columns
                       // there.
                       for (const QString &table : AdministrationForms::tables()) {
                           // The structured binding copies each pair, so setting the name changes
                           // only this iteration's column and never the origin list.
                           for (auto [name, column] : origin) {
                               column.name = QString::fromLatin1(name);
                               w.addColumn(table, column);
                           }
                       }
                       // NOT NULL with default 1, so PARAMETROS's single row gets REGISTRO 1, as
                       // does any row inserted without it.
                       ColumnSpec key{QStringLiteral("REGISTRO"), ColumnType::Integer};
                       key.notNull = true;
                       key.defaultLiteral = QStringLiteral("1");
                       w.addColumn(QStringLiteral("PARAMETROS"), key);
                       // addColumn touches no index, so the unique index is requested from the
                       // dialect directly. Passing true makes the database refuse a second row
                       // with the same REGISTRO.
                       w.execute(w.dialect().createIndex(w.schema(), QStringLiteral("UX_PARAMETROS_REGISTRO"),
                                                         QStringLiteral("PARAMETROS"), {QStringLiteral("REGISTRO")},
                                                         true));
                       // Runs last, once the origin columns and the key exist. It takes the
                       // connection and the schema qualifier instead of the writer.
                       AdministrationForms::grantToUserManagers(w.connection(), w.schema());
                   }});

    // The steps of the form windows' synchronisation with this server, one
    // row per stored text run (this database as the central server).
    catalogue.add({SchemaRole::Data, 6, QStringLiteral("sincronização"), [](SchemaWriter &w) {
                       // No key and no not-null columns, so each run is simply appended as a new
                       // row.
                       w.createTable(TableSpec(QStringLiteral("SYNC_QMZ"))
                                         .integer(QStringLiteral("EMPRESA"))
                                         .text(QStringLiteral("NOME"), 100)
                                         .dateTime(QStringLiteral("INICIO"))
                                         .dateTime(QStringLiteral("FIM"))
                                         .text(QStringLiteral("RETORNO"), 255));
                   }});

    // Versions count per role, because add and latestVersion both compare role. This version 1 is
    // therefore independent of Data step 1, and of LocalDictionary step 1 just below.
    catalogue.add({SchemaRole::Dictionary, 1, QStringLiteral("rotinas SQL"),
                   [](SchemaWriter &w) { w.createTable(routineTable()); }});
    catalogue.add({SchemaRole::LocalDictionary, 1, QStringLiteral("rotinas SQL locais"),
                   [](SchemaWriter &w) { w.createTable(routineTable()); }});
}
