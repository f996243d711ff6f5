// The business tables the CRM reads, made directly on a test's data
// connection with the columns its lists name, for tests that need no
// dictionary description of them. Tables named in `except` are left to the
// caller (a test that describes them in its dictionary for a form).
#pragma once

#include "common/db/Connection.h"
#include "common/schema/SchemaCatalogue.h"
#include "common/schema/TableSpec.h"

namespace CrmTables {

// A SchemaWriter on the data connection's own database that creates each table given to it unless
// its name is in the except list. Tests use it to leave some tables to their own dictionary setup.
class CrmSchemaWriter : public SchemaWriter
{
public:
    // The schema name handed to SchemaWriter is the database named in the connection's parameters,
    // so the tables land where that connection reads.
    CrmSchemaWriter(Connection &c, QStringList except) : SchemaWriter(c, c.params().database), mExcept(std::move(except)) {}
    // Calls made through a CrmSchemaWriter pass this filter. The match is exact and case-sensitive
    // against TableSpec::name(), so "entidades" in the except list would not skip ENTIDADES.
    void createTable(const TableSpec &t)
    {
        if (!mExcept.contains(t.name()))
            SchemaWriter::createTable(t);
    }

private:
    // Table names the caller creates itself; empty means every table below is created.
    QStringList mExcept;
};

// Creates every CRM table through one writer, in a fixed order. A table named in `except` is
// skipped silently, so the caller must create it before the CRM reads it.
inline void create(Connection &data, const QStringList &except = {})
{
    CrmSchemaWriter w(data, except);
    // Turns the Latin-1 literals below into QString names.
    const auto key = [](const char *name) { return QString::fromLatin1(name); };
    // ENTIDADES is keyed by ENTIDADE as NUMERIC(15,0). The tables below that refer to an entity
    // carry ENTIDADE with the same type, but no foreign key ties them.
    w.createTable(TableSpec(key("ENTIDADES"))
                      .numeric(key("ENTIDADE"), 15, 0).notNull()
                      .text(key("NOME"), 100)
                      .text(key("NOME_FANTASIA"), 100)
                      .text(key("INSCRICAO_FEDERAL"), 20)
                      .integer(key("COR"))
                      .primaryKey({key("ENTIDADE")}));
    // Addresses and phones get identity keys of their own and point to an entity only through
    // ENTIDADE, so one entity may have many of each.
    w.createTable(TableSpec(key("ENDERECOS"))
                      .identity(key("ENDERECO_ENTIDADE"))
                      .numeric(key("ENTIDADE"), 15, 0)
                      .text(key("TIPO_ENDERECO"), 20)
                      .text(key("CIDADE"), 60)
                      .text(key("ESTADO"), 2)
                      .text(key("PAIS"), 40));
    w.createTable(TableSpec(key("TELEFONES"))
                      .identity(key("TELEFONE"))
                      .numeric(key("ENTIDADE"), 15, 0)
                      .text(key("CONTATO"), 60)
                      .numeric(key("DDD"), 5, 0)
                      .numeric(key("NUMERO"), 15, 0));
    // The legal-person and natural-person tables share one shape: an ENTIDADE key and a NOME.
    for (const char *t : {"PESSOAS_JURIDICAS", "PESSOAS_FISICAS"})
        w.createTable(TableSpec(key(t)).numeric(key("ENTIDADE"), 15, 0).notNull().text(key("NOME"), 100)
                          .primaryKey({key("ENTIDADE")}));
    // SCRIPT is a long text column, so an action type's script has no length limit.
    w.createTable(TableSpec(key("TIPOS_ACOES"))
                      .integer(key("TIPO_ACAO")).notNull()
                      .text(key("DESCRICAO"), 60)
                      .longText(key("SCRIPT"))
                      .primaryKey({key("TIPO_ACAO")}));
    // ACOES has no primary key beyond its identity column. The three *_ORIGEM columns record the
    // form, master table and master record the action came from.
    w.createTable(TableSpec(key("ACOES"))
                      .identity(key("ACAO"))
                      .numeric(key("FORMULARIO_ORIGEM"), 6, 0)
                      .numeric(key("TAB_MASTER_ORIGEM"), 6, 0)
                      .numeric(key("REG_MASTER_ORIGEM"), 15, 0)
                      .numeric(key("ENTIDADE"), 15, 0)
                      .text(key("NOME"), 100).text(key("CONTATO"), 60).text(key("TIPO_ENDERECO"), 20)
                      .text(key("ENDERECO"), 100).text(key("NUMERO"), 10).text(key("COMPLEMENTO"), 40)
                      .text(key("BAIRRO"), 60).text(key("CEP"), 9).text(key("CIDADE"), 60).text(key("ESTADO"), 2)
                      .text(key("TELEFONE"), 30)
                      .text(key("SAUDACAO"), 100)
                      .dateTime(key("FOLLOW_UP"))
                      .integer(key("TIPO_ACAO"))
                      .flag(key("STATUS"))
                      .text(key("FORMULARIO"), 50)
                      .integer(key("USUARIO_LOGADO")));
    // Both status lists share one shape: an integer STATUS key and a DESCRICAO.
    for (const char *t : {"STATUS_LEADS", "STATUS_OPORTUNIDADES"})
        w.createTable(TableSpec(key(t)).integer(key("STATUS")).notNull().text(key("DESCRICAO"), 60)
                          .primaryKey({key("STATUS")}));
    w.createTable(TableSpec(key("ATIVIDADES_CRM")).integer(key("ATIVIDADE")).notNull().text(key("DESCRICAO"), 60)
                      .primaryKey({key("ATIVIDADE")}));
    w.createTable(TableSpec(key("TIPOS_QUALIFICACOES"))
                      .integer(key("TIPO_QUALIFICACAO")).notNull().text(key("DESCRICAO"), 60)
                      .primaryKey({key("TIPO_QUALIFICACAO")}));
    // LEADS.STATUS and OPORTUNIDADES.STATUS hold integers that match the keys of STATUS_LEADS and
    // STATUS_OPORTUNIDADES.
    w.createTable(TableSpec(key("LEADS"))
                      .identity(key("LEAD"))
                      .text(key("PROPRIETARIO"), 50)
                      .text(key("NOME"), 100).text(key("FANTASIA"), 100)
                      .text(key("TELEFONE"), 30).text(key("CELULAR"), 30).text(key("EMAIL"), 100)
                      .integer(key("STATUS"))
                      .dateTime(key("DATA_HORA")).dateTime(key("ULTIMA_ATIVIDADE")));
    w.createTable(TableSpec(key("OPORTUNIDADES"))
                      .identity(key("OPORTUNIDADE"))
                      .text(key("PROPRIETARIO"), 50)
                      .dateTime(key("DATA_HORA"))
                      .numeric(key("EMPRESA_USUARIA"), 15, 0)
                      .numeric(key("ENTIDADE"), 15, 0)
                      .text(key("SINTESE"), 255)
                      .integer(key("STATUS"))
                      .numeric(key("PROBABILIDADE"), 5, 2)
                      .dateTime(key("ULTIMA_ATIVIDADE")));
    // Makes the activity and appointment tables for leads and opportunities. For "LEAD" this gives
    // LEADS_ATIVIDADES keyed by LEAD_ATIVIDADE with a LEAD column, then LEADS_COMPROMISSOS keyed
    // by LEAD_COMPROMISSO.
    for (const char *master : {"LEAD", "OPORTUNIDADE"}) {
        const QString m = key(master);
        // Any master other than LEAD maps to OPORTUNIDADES. The loop only ever passes the two
        // names shown.
        const QString table = m == key("LEAD") ? key("LEADS") : key("OPORTUNIDADES");
        w.createTable(TableSpec(table + key("_ATIVIDADES"))
                          .identity(m + key("_ATIVIDADE"))
                          .numeric(m, 15, 0)
                          .dateTime(key("DATA_HORA"))
                          .integer(key("ATIVIDADE"))
                          .integer(key("USUARIO_LOGADO"))
                          .text(key("DESCRICAO"), 255));
        w.createTable(TableSpec(table + key("_COMPROMISSOS"))
                          .identity(m + key("_COMPROMISSO"))
                          .numeric(m, 15, 0)
                          .dateTime(key("AGENDAMENTO"))
                          .text(key("DESCRICAO"), 255));
    }
    // Qualifications point to a lead through LEAD and to their type through TIPO_QUALIFICACAO.
    w.createTable(TableSpec(key("LEADS_QUALIFICACOES"))
                      .identity(key("LEAD_QUALIFICACAO"))
                      .numeric(key("LEAD"), 15, 0)
                      .integer(key("TIPO_QUALIFICACAO"))
                      .text(key("OBSERVACAO"), 255));
}

} // namespace CrmTables
