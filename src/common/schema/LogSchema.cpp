// QMZ_LOG_DADOS and QMZ_LOG_DICIONARIO: what ran, what failed and what
// changed. Rows are only ever added; the period columns are indexed because
// the log viewers filter by them.

#include "common/schema/SchemaCatalogue.h"

// Registers one step for the data log role and one for the dictionary log role, both numbered 1,
// so each log database gets only its own tables.
void addLogSchema(SchemaCatalogue &catalogue)
{
    // The five data-log tables are created in one step.
    catalogue.add({SchemaRole::LogData, 1, QStringLiteral("logs de execução e de dados"), [](SchemaWriter &w) {
                       // Each row takes DATA from the default when it is inserted. CHAVE has an
                       // index of its own, so the rows sharing a CHAVE are found without scanning
                       // a period.
                       w.createTable(TableSpec(QStringLiteral("EXECUCOES_SQL"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .integer(QStringLiteral("CHAVE"))
                                         .dateTime(QStringLiteral("DATA")).defaultNow()
                                         .integer(QStringLiteral("SPID"))
                                         .text(QStringLiteral("TIPO"), 1)
                                         .text(QStringLiteral("FUNCAO"), 50)
                                         .text(QStringLiteral("LOCAL"), 100)
                                         .longText(QStringLiteral("SQL"))
                                         .dateTime(QStringLiteral("INICIO"))
                                         .dateTime(QStringLiteral("FIM"))
                                         .longText(QStringLiteral("MENSAGEM"))
                                         .index(QStringLiteral("IX_EXECUCOES_SQL_DATA"), {QStringLiteral("DATA")})
                                         .index(QStringLiteral("IX_EXECUCOES_SQL_CHAVE"), {QStringLiteral("CHAVE")}));
                       // Only INICIO has a default and an index, so FIM stays null until a writer
                       // sets it.
                       w.createTable(TableSpec(QStringLiteral("EXECUCOES_FUNCOES"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .dateTime(QStringLiteral("INICIO")).defaultNow()
                                         .text(QStringLiteral("USUARIO"), 50)
                                         .text(QStringLiteral("TIPO"), 1)
                                         .text(QStringLiteral("FUNCAO"), 50)
                                         .integer(QStringLiteral("SPID"))
                                         .dateTime(QStringLiteral("FIM"))
                                         .index(QStringLiteral("IX_EXECUCOES_FUNCOES_INICIO"), {QStringLiteral("INICIO")}));
                       // Messages are indexed by their insertion date only; CHAVE and USUARIO are
                       // not indexed.
                       w.createTable(TableSpec(QStringLiteral("EXECUCOES_MENSAGENS"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .integer(QStringLiteral("CHAVE"))
                                         .dateTime(QStringLiteral("DATA")).defaultNow()
                                         .longText(QStringLiteral("MENSAGEM"))
                                         .text(QStringLiteral("USUARIO"), 50)
                                         .index(QStringLiteral("IX_EXECUCOES_MENSAGENS_DATA"), {QStringLiteral("DATA")}));
                       // This is the only table in this step with no identity column, no default
                       // and no index, so the writer must supply DATA itself.
                       w.createTable(TableSpec(QStringLiteral("EXECUCOES"))
                                         .integer(QStringLiteral("CHAVE"))
                                         .dateTime(QStringLiteral("DATA"))
                                         .text(QStringLiteral("NSHD"), 10)
                                         .text(QStringLiteral("NMET"), 100)
                                         .text(QStringLiteral("NMSS"), 100)
                                         .text(QStringLiteral("NMCR"), 100)
                                         .text(QStringLiteral("NMOS"), 100)
                                         .text(QStringLiteral("NUSR"), 100));
                       // Each row holds one field's change, with its before and after values as
                       // long text. The three-column index returns one record's history of a form
                       // in date order, and the DATA index serves filters by period.
                       w.createTable(TableSpec(QStringLiteral("LOG_DADOS"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .dateTime(QStringLiteral("DATA")).defaultNow()
                                         .text(QStringLiteral("USUARIO"), 50)
                                         .text(QStringLiteral("BANCO_DE_DADOS"), 50)
                                         .text(QStringLiteral("FORMULARIO"), 50)
                                         .text(QStringLiteral("TABELA"), 50)
                                         .text(QStringLiteral("CAMPO"), 50)
                                         .text(QStringLiteral("CHAVE"), 50)
                                         .longText(QStringLiteral("ANTERIOR"))
                                         .longText(QStringLiteral("ATUAL"))
                                         .index(QStringLiteral("IX_LOG_DADOS_FORMULARIO"),
                                                {QStringLiteral("FORMULARIO"), QStringLiteral("CHAVE"),
                                                 QStringLiteral("DATA")})
                                         .index(QStringLiteral("IX_LOG_DADOS_DATA"), {QStringLiteral("DATA")}));
                   }});

    // The dictionary log has the same shape as LOG_DADOS, with OBJETO in place of FORMULARIO and
    // CHAVE, and only the DATA index.
    catalogue.add({SchemaRole::LogDictionary, 1, QStringLiteral("log do dicionário"), [](SchemaWriter &w) {
                       w.createTable(TableSpec(QStringLiteral("LOG_DICIONARIO"))
                                         .identity(QStringLiteral("REGISTRO"))
                                         .dateTime(QStringLiteral("DATA")).defaultNow()
                                         .text(QStringLiteral("USUARIO"), 50)
                                         .text(QStringLiteral("BANCO_DE_DADOS"), 50)
                                         .text(QStringLiteral("TABELA"), 50)
                                         .text(QStringLiteral("OBJETO"), 255)
                                         .text(QStringLiteral("CAMPO"), 50)
                                         .longText(QStringLiteral("ANTERIOR"))
                                         .longText(QStringLiteral("ATUAL"))
                                         .index(QStringLiteral("IX_LOG_DICIONARIO_DATA"), {QStringLiteral("DATA")}));
                   }});
}
