// The data tables of the business modules every installation has: the
// document store, the reminders and the workflow events. Every form's
// documents button opens the store, every login opens the reminders and
// every save of a form with workflow steps posts events, so they cannot
// wait for a dictionary to describe them.

#include "common/schema/SchemaCatalogue.h"

namespace {

// The origin columns every table the forms write carries.
TableSpec &addOrigin(TableSpec &table)
{
    return table.numeric(QStringLiteral("FORMULARIO_ORIGEM"), 6, 0)
        .numeric(QStringLiteral("TAB_MASTER_ORIGEM"), 6, 0)
        .numeric(QStringLiteral("REG_MASTER_ORIGEM"), 15, 0)
        .numeric(QStringLiteral("REG_LOG_INCLUSAO"), 15, 0);
}

} // namespace

void addModuleSchema(SchemaCatalogue &catalogue)
{
    catalogue.add({SchemaRole::Data, 5, QStringLiteral("documentos eletrônicos e lembretes"), [](SchemaWriter &w) {
                       TableSpec documents(QStringLiteral("GED"));
                       documents.identity(QStringLiteral("GED"));
                       addOrigin(documents)
                           .dateTime(QStringLiteral("DATA_HORA"))
                           .integer(QStringLiteral("USUARIO_LOGADO"))
                           .numeric(QStringLiteral("EMPRESA"), 15, 0)
                           .numeric(QStringLiteral("ENTIDADE"), 15, 0)
                           .numeric(QStringLiteral("PRODUTO"), 15, 0)
                           .flag(QStringLiteral("VISUALIZACAO_PUBLICA")).defaultValue(QStringLiteral("'S'"))
                           .longText(QStringLiteral("OBSERVACOES"))
                           .text(QStringLiteral("NOME_ARQUIVO"), 255)
                           // A file's bytes as they are, never read as text.
                           .blob(QStringLiteral("CONTEUDO"))
                           .numeric(QStringLiteral("ACAO"), 15, 0)
                           .index(QStringLiteral("IX_GED_ORIGEM"),
                                  {QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"),
                                   QStringLiteral("REG_MASTER_ORIGEM")});
                       w.createTable(documents);
                       // The versions of a document; the CRM files its messages here.
                       w.createTable(TableSpec(QStringLiteral("GED_VERSOES"))
                                         .identity(QStringLiteral("GED_VERSAO"))
                                         .numeric(QStringLiteral("GED"), 15, 0).notNull()
                                         .integer(QStringLiteral("VERSAO"))
                                         .dateTime(QStringLiteral("DATA_HORA"))
                                         .integer(QStringLiteral("USUARIO_LOGADO"))
                                         .blob(QStringLiteral("CONTEUDO"))
                                         .index(QStringLiteral("IX_GED_VERSOES_GED"), {QStringLiteral("GED")}));
                       TableSpec reminders(QStringLiteral("LEMBRETES"));
                       reminders.identity(QStringLiteral("LEMBRETE"))
                           .integer(QStringLiteral("USUARIO")).notNull()
                           .text(QStringLiteral("DESCRICAO"), 255);
                       addOrigin(reminders).index(QStringLiteral("IX_LEMBRETES_USUARIO"), {QStringLiteral("USUARIO")});
                       w.createTable(reminders);
                   }});
    // The events a form's save posts for someone's approval, and the tables
    // each one holds back. Not the dictionary's steps table of the same
    // name: that one lives in the dictionary database.
    catalogue.add({SchemaRole::Data, 9, QStringLiteral("eventos de workflow"), [](SchemaWriter &w) {
                       TableSpec events(QStringLiteral("WORKFLOW"));
                       events.identity(QStringLiteral("WORKFLOW"))
                           .numeric(QStringLiteral("FORMULARIO_ORIGEM"), 6, 0)
                           .numeric(QStringLiteral("TAB_MASTER_ORIGEM"), 6, 0)
                           .numeric(QStringLiteral("REG_MASTER_ORIGEM"), 15, 0)
                           .dateTime(QStringLiteral("DATA_HORA"))
                           .numeric(QStringLiteral("USUARIO_LOGADO"), 15, 0)
                           .numeric(QStringLiteral("DESTINATARIO"), 15, 0)
                           .numeric(QStringLiteral("SUPERIOR"), 15, 0)
                           .text(QStringLiteral("EVENTO"), 255)
                           .text(QStringLiteral("ACAO"), 255)
                           .text(QStringLiteral("STATUS"), 1)
                           .numeric(QStringLiteral("ANTECESSOR"), 15, 0)
                           .numeric(QStringLiteral("PRINCIPAL"), 15, 0)
                           .numeric(QStringLiteral("PAI"), 15, 0)
                           .numeric(QStringLiteral("ANTERIOR"), 15, 0)
                           .dateTime(QStringLiteral("LIMITE"))
                           .text(QStringLiteral("ACIONAMENTO"), 50)
                           .numeric(QStringLiteral("ENTIDADE"), 15, 0)
                           .longText(QStringLiteral("OBSERVACOES"))
                           .text(QStringLiteral("WORKFLOW_FORMULARIO"), 50)
                           .text(QStringLiteral("TIPO"), 1)
                           .numeric(QStringLiteral("WORKFLOW_ORDEM"), 6, 0)
                           // The inbox: a user's events of one state by deadline.
                           .index(QStringLiteral("IX_WORKFLOW_DESTINATARIO"),
                                  {QStringLiteral("DESTINATARIO"), QStringLiteral("STATUS"), QStringLiteral("LIMITE")})
                           // The sibling counts and the field rules' lock: one record's events.
                           .index(QStringLiteral("IX_WORKFLOW_ORIGEM"),
                                  {QStringLiteral("REG_MASTER_ORIGEM"), QStringLiteral("FORMULARIO_ORIGEM"),
                                   QStringLiteral("TIPO"), QStringLiteral("STATUS")});
                       w.createTable(events);
                       w.createTable(TableSpec(QStringLiteral("WORKFLOW_TABELAS"))
                                         .identity(QStringLiteral("WORKFLOW_TABELA"))
                                         .numeric(QStringLiteral("WORKFLOW"), 15, 0).notNull()
                                         .text(QStringLiteral("TABELA"), 50)
                                         .index(QStringLiteral("IX_WORKFLOW_TABELAS"),
                                                {QStringLiteral("WORKFLOW"), QStringLiteral("TABELA")}));
                   }});
    // The messages the CRM files under an account: GED holds the key of the
    // message's version in the document store (GED_VERSOES.GED_VERSAO).
    catalogue.add({SchemaRole::Data, 11, QStringLiteral("e-mails do CRM"), [](SchemaWriter &w) {
                       w.createTable(TableSpec(QStringLiteral("CRM_EMAIL"))
                                         .identity(QStringLiteral("CRM_EMAIL"))
                                         .dateTime(QStringLiteral("DATA"))
                                         .text(QStringLiteral("DE"), 255)
                                         .longText(QStringLiteral("PARA"))
                                         .text(QStringLiteral("ASSUNTO"), 255)
                                         .numeric(QStringLiteral("GED"), 15, 0)
                                         .numeric(QStringLiteral("ENTIDADE"), 15, 0)
                                         .numeric(QStringLiteral("ACAO"), 15, 0)
                                         .index(QStringLiteral("IX_CRM_EMAIL_ENTIDADE"), {QStringLiteral("ENTIDADE")}));
                   }});
    // The CRM's special account filters: INSTRUCAO is a statement listing
    // ENTIDADE values, written by the installation's developers.
    catalogue.add({SchemaRole::Dictionary, 13, QStringLiteral("filtros especiais do CRM"), [](SchemaWriter &w) {
                       w.createTable(TableSpec(QStringLiteral("FILTROS_ESPECIAIS"))
                                         .integer(QStringLiteral("OPCAO")).notNull()
                                         .text(QStringLiteral("DESCRICAO"), 100)
                                         .longText(QStringLiteral("INSTRUCAO"))
                                         .primaryKey({QStringLiteral("OPCAO")}));
                   }});
    // The form whose system lines the reconciliation takes for store cash
    // deposits: a form's number is made where it was created, so each
    // installation names its own.
    catalogue.add({SchemaRole::Data, 13, QStringLiteral("formulário dos depósitos das lojas"), [](SchemaWriter &w) {
                       ColumnSpec form{QStringLiteral("FORMULARIO_DEPOSITO_LOJA"), ColumnType::Integer};
                       form.defaultLiteral = QStringLiteral("469520");
                       w.addColumn(QStringLiteral("PARAMETROS"), form);
                   }});
}
