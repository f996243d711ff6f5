/*
 * Holds the write rules for every dictionary table a designer saves, as one constant list built
 * once and searched by table name. row() turns compact dotted strings into the key, delete-key and
 * numbering-scope lists, and makeTables() lists each table with its flags, keeping each object's
 * row ahead of its details. DesignerWrites looks tables up through find() and refuses to attach a
 * dataset whose table is absent here.
 */
#include "designer/DesignerTables.h"

namespace {

// Null or empty text gives an empty list rather than one empty part: "FORMULARIO.ORDEM_VISAO"
// gives two names, "" gives none, so a table without scope or key gets no columns.
QStringList parts(const char *dotted)
{
    return dotted && *dotted ? QString::fromLatin1(dotted).split(QLatin1Char('.')) : QStringList();
}

// Positional arguments: table, owning object's table (empty for an object row), dotted key,
// numbered column, dotted scope, flags, and an optional dotted delete key.
DesignerTable row(const char *table, const char *object, const char *key, const char *order, const char *scope,
                  unsigned flags, const char *deleteKey = nullptr)
{
    DesignerTable t;
    t.table = QString::fromLatin1(table);
    t.object = QString::fromLatin1(object);
    t.key = parts(key);
    // Without a separate delete key, deletes log the same key text as inserts and edits;
    // TABELAS_DETAIL is the one row that differs, keyed by DETAIL but deleted as TABELA.DETAIL.
    t.deleteKey = deleteKey ? parts(deleteKey) : t.key;
    t.order = QString::fromLatin1(order);
    t.orderScope = parts(scope);
    t.flags = flags;
    return t;
}

QList<DesignerTable> makeTables()
{
    using T = DesignerTable;
    // Every object row is stamped and numbered ones also get a NUMID; details flagged with reposts
    // save their object row again after each write.
    const unsigned object = T::Stamped;
    const unsigned numbered = T::Stamped | T::Numbered;
    const unsigned reposts = T::RepostsObject;
    // An object row comes before its details here, as all() promises. An empty order column means
    // the number is typed; with one, as in CAMPOS_VISOES, a new row gets MAX(ORDEM_CAMPO) + 10
    // within the same FORMULARIO and ORDEM_VISAO.
    return {
        // Forms. Their details leave the form to its save.
        row("FORMULARIOS", "", "FORMULARIO", "", "", numbered),
        row("VISOES", "FORMULARIOS", "FORMULARIO.ORDEM", "ORDEM", "FORMULARIO", 0),
        row("CAMPOS_VISOES", "FORMULARIOS", "FORMULARIO.ORDEM_VISAO.ORDEM_CAMPO", "ORDEM_CAMPO",
            "FORMULARIO.ORDEM_VISAO", 0),
        row("FUNCOES", "FORMULARIOS", "FORMULARIO.ORDEM", "ORDEM", "FORMULARIO", 0),
        row("AUXILIARES", "FORMULARIOS", "FORMULARIO.ORDEM", "ORDEM", "FORMULARIO", 0),
        row("WORKFLOW", "FORMULARIOS", "FORMULARIO.ORDEM", "ORDEM", "FORMULARIO", 0),
        row("OBJETOS", "FORMULARIOS", "FORMULARIO.OBJETO", "", "", 0),
        // Queries, reports, cubes, dashboards.
        row("CONSULTAS", "", "CONSULTA", "", "", object),
        row("CONSULTAS_CAMPOS", "CONSULTAS", "CONSULTA.ORDEM", "ORDEM", "CONSULTA", reposts),
        row("CONSULTAS_PARAMS", "CONSULTAS", "CONSULTA.ORDEM", "ORDEM", "CONSULTA", reposts),
        row("CONSULTAS_NIVEIS", "CONSULTAS", "CONSULTA.ORDEM", "ORDEM", "CONSULTA", reposts),
        row("RELATORIOS", "", "RELATORIO", "", "", object),
        row("RELATORIOS_PARAMS", "RELATORIOS", "RELATORIO.ORDEM", "ORDEM", "RELATORIO", reposts),
        row("CUBOS", "", "CUBO", "", "", numbered),
        row("DIMENSOES", "CUBOS", "CUBO.CAMPO", "DIMENSAO", "CUBO", reposts),
        row("MEDIDAS", "CUBOS", "CUBO.CAMPO", "MEDIDA", "CUBO", reposts),
        row("CUBOS_PARAMS", "CUBOS", "CUBO.ORDEM", "ORDEM", "CUBO", reposts),
        // Stamped like every other object: an unstamped dashboard looked
        // older than its central copy to every comparison of change dates.
        row("DASHBOARD", "", "DASHBOARD", "", "", numbered),
        row("DASHBOARD_OBJETOS", "DASHBOARD", "DASHBOARD.ORDEM", "ORDEM", "DASHBOARD", reposts),
        // EDI layouts: every number of theirs is typed.
        row("EDI", "", "EDI", "", "", object),
        row("EDI_REGISTROS", "EDI", "EDI.TIPO_REGISTRO", "", "", reposts),
        row("EDI_TXT", "EDI", "EDI.TIPO_REGISTRO.ORDEM", "", "", reposts),
        row("EDI_DE_PARA", "EDI", "EDI.TIPO_REGISTRO.ORDEM", "", "", reposts),
        row("EDI_EXPORT", "", "EDI", "", "", object),
        row("EDI_EXPORT_REGISTROS", "EDI_EXPORT", "EDI.TIPO_REGISTRO", "", "", reposts),
        row("EDI_EXPORT_TXT", "EDI_EXPORT", "EDI.TIPO_REGISTRO.ORDEM", "", "", reposts),
        // CRM tabs: typed numbers; the one-row CRM table is neither stamped
        // nor logged.
        row("CRM_PARAMS", "", "ORDEM", "", "", object),
        row("CRM_CAMPOS", "CRM_PARAMS", "ORDEM.ORDEM_CAMPO", "", "", 0),
        row("CRM", "", "", "", "", T::Unlogged),
        // Tables and fields. Their details mark the table for its save.
        row("TABELAS", "", "TABELA", "", "", numbered),
        row("CAMPOS", "TABELAS", "TABELA.CAMPO", "ORDEM", "TABELA", 0),
        row("TABELAS_DETAIL", "TABELAS", "DETAIL", "ORDEM", "TABELA", 0, "TABELA.DETAIL"),
        row("TABELAS_DEPENDENTES", "TABELAS", "TABELA.DEPENDENTE", "ORDEM", "TABELA", 0),
        row("TABELAS_ROTINAS", "TABELAS", "TABELA.ROTINA", "ORDEM", "TABELA", 0),
        row("TOTALIZACAO", "TABELAS", "TABELA.CAMPO", "ORDEM", "TABELA", 0),
        row("TOTALIZACAO_ORIGEM", "TABELAS", "TABELA.TABELA_ORIGEM", "ORDEM", "TABELA.ORDEM_TOTALIZACAO", 0),
        row("RATEIOS", "TABELAS", "TABELA.CAMPO", "ORDEM", "TABELA", 0),
        row("RATEIOS_ORIGEM", "TABELAS", "TABELA.TABELA_ORIGEM", "ORDEM", "TABELA.ORDEM_RATEIO", 0),
        row("ATUALIZACOES", "TABELAS", "TABELA.ORDEM", "ORDEM", "TABELA", 0),
        row("ATUALIZACOES_CAMPOS", "TABELAS", "TABELA.ORDEM", "ORDEM", "TABELA.ORDEM_ATUALIZACAO", 0),
        row("INTEGRACOES", "TABELAS", "TABELA.ORDEM", "ORDEM", "TABELA", 0),
        row("INSTRUCOES_SQL", "", "SQL", "", "", object),
    };
}

} // namespace

// A function-local static, so the list is built on the first call and every later call returns the
// same object.
const QList<DesignerTable> &DesignerTable::all()
{
    static const QList<DesignerTable> tables = makeTables();
    return tables;
}

// Linear, case-sensitive match on the table name; the pointer refers into the static list and
// stays valid for the program's life.
const DesignerTable *DesignerTable::find(const QString &table)
{
    for (const DesignerTable &t : all()) {
        if (t.table == table)
            return &t;
    }
    return nullptr;
}
