#include "common/dictionary/IntegrationTables.h"
#include "common/schema/SchemaCatalogue.h"

namespace {

const QStringList kOrigin = {QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"),
                             QStringLiteral("REG_MASTER_ORIGEM")};

void createOutboxAndStores(SchemaWriter &w)
{
    // Work for outside peers, written in the transaction that produced it
    // and sent after its commit (common/outbox).
    w.createTable(TableSpec(QStringLiteral("FILA_ENVIOS"))
                      .identity(QStringLiteral("ENVIO"))
                      .text(QStringLiteral("TIPO"), 30).notNull()
                      .text(QStringLiteral("DESTINO"), 100).notNull()
                      .integer(QStringLiteral("FORMULARIO_ORIGEM"))
                      .integer(QStringLiteral("TAB_MASTER_ORIGEM"))
                      .text(QStringLiteral("REG_MASTER_ORIGEM"), 50)
                      .text(QStringLiteral("IDENTIFICADOR"), 40).notNull()
                      .longText(QStringLiteral("CONTEUDO"))
                      .dateTime(QStringLiteral("CRIADO_EM")).defaultNow()
                      .integer(QStringLiteral("TENTATIVAS")).notNull().defaultValue(QStringLiteral("0"))
                      .dateTime(QStringLiteral("PROXIMA_TENTATIVA"))
                      .longText(QStringLiteral("ULTIMO_ERRO"))
                      .text(QStringLiteral("SITUACAO"), 12).notNull()
                      .text(QStringLiteral("RESERVADO_POR"), 100)
                      .dateTime(QStringLiteral("RESERVADO_ATE"))
                      .index(QStringLiteral("IX_FILA_ENVIOS_SITUACAO"),
                             {QStringLiteral("SITUACAO"), QStringLiteral("PROXIMA_TENTATIVA")})
                      .index(QStringLiteral("IX_FILA_ENVIOS_ORIGEM"),
                             QStringList{QStringLiteral("TIPO"), QStringLiteral("DESTINO")} + kOrigin)
                      .index(QStringLiteral("UX_FILA_ENVIOS_IDENTIFICADOR"), {QStringLiteral("IDENTIFICADOR")}, true));

    // Every installation can stand as a store: the stores it sends stock
    // to, and the stock movements other installations send it.
    w.createTable(TableSpec(QStringLiteral("LOJAS"))
                      .integer(QStringLiteral("LOJA")).notNull()
                      .text(QStringLiteral("IP_SERVIDOR_LOJA"), 255)
                      .text(QStringLiteral("USUARIO_BANCO"), 100)
                      .text(QStringLiteral("SENHA_BANCO"), 100)
                      .text(QStringLiteral("BANCO_LOJA"), 100)
                      .integer(QStringLiteral("CENTRO_ESTOQUE_ONLINE"))
                      .primaryKey({QStringLiteral("LOJA")}));
    w.createTable(TableSpec(QStringLiteral("ESTOQUE_MOVIMENTOS"))
                      .numeric(QStringLiteral("PRODUTO"), 15, 0)
                      .numeric(QStringLiteral("ENTRADA"), 30, 8)
                      .numeric(QStringLiteral("SAIDA"), 30, 8)
                      .numeric(QStringLiteral("FORMULARIO_ORIGEM"), 15, 0)
                      .numeric(QStringLiteral("TAB_MASTER_ORIGEM"), 15, 0)
                      .numeric(QStringLiteral("REG_MASTER_ORIGEM"), 15, 0)
                      .dateTime(QStringLiteral("DATA"))
                      .index(QStringLiteral("IX_ESTOQUE_MOVIMENTOS_ORIGEM"), kOrigin));
}

void createRobotAndReplicationTables(SchemaWriter &w)
{
    // The fiscal robot of each company, when it has one of its own; the
    // business adds its own columns through the dictionary.
    w.createTable(TableSpec(QStringLiteral("EMPRESAS_USUARIAS"))
                      .numeric(QStringLiteral("EMPRESA_USUARIA"), 15, 0).notNull()
                      .text(QStringLiteral("NFE_IP"), 100)
                      .integer(QStringLiteral("NFE_PORTA"))
                      .primaryKey({QStringLiteral("EMPRESA_USUARIA")}));
    // On a central server: one row per replication committed here, so that
    // a sender whose answer was lost learns that its copy arrived.
    w.createTable(TableSpec(QStringLiteral("REPLICACOES_RECEBIDAS"))
                      .text(QStringLiteral("IDENTIFICADOR"), 40).notNull()
                      .text(QStringLiteral("TABELA"), 100)
                      .text(QStringLiteral("CHAVE"), 50)
                      .dateTime(QStringLiteral("DATA")).defaultNow()
                      .primaryKey({QStringLiteral("IDENTIFICADOR")}));
    // The central server's processing of a replicated record belongs to the
    // installation; this one does nothing, so a central server works out
    // of the box. A procedure of the installation's own replaces it.
    if (w.connection().backend() == Backend::Postgres)
        w.execute(QStringLiteral("DO $OUTER$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON "
                                 "n.oid = p.pronamespace WHERE p.proname = 'usp_kolmari_tabela_exec_transacoes' AND "
                                 "n.nspname = lower('%1')) THEN CREATE FUNCTION "
                                 "%1.USP_KOLMARI_TABELA_EXEC_TRANSACOES(P1 TEXT, P2 TEXT) RETURNS VOID "
                                 "LANGUAGE plpgsql AS $BODY$ BEGIN NULL; END $BODY$; END IF; END $OUTER$")
                      .arg(w.schema()));
}

void nameIntegrationTargets(SchemaWriter &w)
{
    // Only where the installation named none: a table chosen there stays.
    const QString update = QStringLiteral("UPDATE %1.TIPOS_INTEGRACOES SET TABELA = :TABELA "
                                          "WHERE TIPO = :TIPO AND (TABELA IS NULL OR TABELA = '')")
                               .arg(w.schema());
    for (const IntegrationTables::TypeTarget &t : IntegrationTables::types())
        w.connection().execute(update, {{QStringLiteral("TABELA"), t.target}, {QStringLiteral("TIPO"), t.type}});
}

} // namespace

void addIntegrationSchema(SchemaCatalogue &catalogue)
{
    catalogue.add({SchemaRole::Data, 7, QStringLiteral("fila de envios, lojas e movimentos de estoque"),
                   createOutboxAndStores});
    catalogue.add({SchemaRole::Data, 8, QStringLiteral("robôs fiscais das empresas e replicações recebidas"),
                   createRobotAndReplicationTables});
    catalogue.add({SchemaRole::Dictionary, 11, QStringLiteral("tabelas de destino das integrações"),
                   nameIntegrationTargets});
    // A destination that takes its rows in order looks, at every claim, for
    // an older pending row of its own: without this index each claim read
    // all of the destination's rows, a thousand queued commands a million
    // rows.
    catalogue.add({SchemaRole::Data, 14, QStringLiteral("ordem da fila de envios"), [](SchemaWriter &w) {
                       w.execute(w.dialect().createIndex(w.schema(), QStringLiteral("IX_FILA_ENVIOS_ORDEM"),
                                                         QStringLiteral("FILA_ENVIOS"),
                                                         {QStringLiteral("TIPO"), QStringLiteral("DESTINO"),
                                                          QStringLiteral("SITUACAO"), QStringLiteral("ENVIO")},
                                                         false));
                   }});
}
