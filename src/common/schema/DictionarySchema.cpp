// The dictionary's description of tables, fields and forms.
//
// Keys and orders are whole numbers (exact comparison of floating keys is
// fragile); memos are unbounded text. No foreign keys are declared between
// dictionary tables: downloads and packages copy rows table by table, in
// whatever order they arrive. The one invariant added over the rows as they
// were kept is a field name unique within its table, which the form engine's
// join of view fields to fields depends on.

#include "common/schema/AdministrationForms.h"
#include "common/schema/DictionaryTables.h"
#include "common/schema/DictionaryReports.h"
#include "common/schema/SchemaCatalogue.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Appends the parent text column (NOT NULL, width parentSize, default 50) and then an integer
// ORDEM (NOT NULL), and returns the same TableSpec so callers keep chaining. It declares no key:
// each caller adds primaryKey(parent, ORDEM) itself. For example, detailKey(functions,
// "FORMULARIO", 60) starts FUNCOES with FORMULARIO text(60) followed by ORDEM.
TableSpec &detailKey(TableSpec &t, const QString &parent, int parentSize = 50)
{
    return t.text(parent, parentSize).notNull().integer(QStringLiteral("ORDEM")).notNull();
}

// TABELA + ORDEM + one text column: the shape of several satellites.
TableSpec orderedList(const QString &name, const QString &column, int size = 50)
{
    // The spec is built locally and returned by value. Callers chain extra columns onto the
    // returned copy before appending it, as TABELAS_ROTINAS does with RETORNO.
    TableSpec t(name);
    detailKey(t, QStringLiteral("TABELA")).text(column, size);
    // The key is declared before callers add their columns, so those extras follow the list
    // column. The key still names only TABELA and ORDEM, whatever is added later.
    t.primaryKey({QStringLiteral("TABELA"), QStringLiteral("ORDEM")});
    return t;
}

// A sum or apportionment: the target field and, per origin, the summed field.
void addTotals(QList<TableSpec> &declared, const QString &table, const QString &parentOrder)
{
    // Declares two tables. The first is the target list (TABELA, ORDEM, CAMPO). The second is its
    // _ORIGEM child, keyed by TABELA, the parent-order column and ORDEM. For example,
    // addTotals(declared, "RATEIOS", "ORDEM_RATEIO") yields RATEIOS and RATEIOS_ORIGEM keyed by
    // (TABELA, ORDEM_RATEIO, ORDEM).
    declared << orderedList(table, QStringLiteral("CAMPO"));
    TableSpec origin(table + QStringLiteral("_ORIGEM"));
    origin.text(QStringLiteral("TABELA"), 50).notNull()
        .integer(parentOrder).notNull()
        .integer(QStringLiteral("ORDEM")).notNull()
        .text(QStringLiteral("TABELA_ORIGEM"), 50)
        .text(QStringLiteral("CAMPO"), 50)
        .primaryKey({QStringLiteral("TABELA"), parentOrder, QStringLiteral("ORDEM")});
    declared << origin;
}

// Creates the tables in list order through the writer; the lists add no rows.
void createAll(SchemaWriter &w, const QList<TableSpec> &declared)
{
    for (const TableSpec &declaredTable : declared)
        w.createTable(declaredTable);
}

} // namespace

// Only builds declarations and touches no database. The same list feeds createTableDictionary and
// the lookup in created(), so a column added here is both created and reported.
QList<TableSpec> DictionaryTables::tablesAndFields()
{
    QList<TableSpec> declared;
    TableSpec tables(QStringLiteral("TABELAS"));
    tables.text(QStringLiteral("TABELA"), 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .text(QStringLiteral("TABELA_GUIA"), 50)
        .text(QStringLiteral("TOTALIZACAO"), 50)
        .text(QStringLiteral("VALIDACAO_FINAL"), 50)
        .longText(QStringLiteral("INTEGRACOES"));
    // Adds nine memo columns, each named exactly as the string is written, in the listed order
    // after INTEGRACOES.
    for (const char *sql : {"SQL_TRIGGER", "SQL_INTEGRIDADE", "SQL_RESTRITIVA", "SQL_VALIDACAO_FINAL", "SQL_INCLUSAO",
                            "SQL_ALTERACAO", "SQL_EXCLUSAO", "SQL_GRAVACAO", "SQL_GRAVACAO_FINAL"})
        tables.longText(QString::fromLatin1(sql));
    // NUMID and the LOOKUP_VISIVEL flag follow the memos, then the audit columns; the key on
    // TABELA alone is declared last.
    tables.integer(QStringLiteral("NUMID")).flag(QStringLiteral("LOOKUP_VISIVEL"));
    addAuditColumns(tables);
    tables.primaryKey({QStringLiteral("TABELA")});
    declared << tables;

    TableSpec fields(QStringLiteral("CAMPOS"));
    // CAMPOS is keyed by (TABELA, ORDEM), and the unique index also forbids repeating a name
    // within a table. Rows (CLIENTES, 10, NOME) and (CLIENTES, 20, NOME) have distinct keys, yet
    // the second is rejected. TIPO holds a single character.
    detailKey(fields, QStringLiteral("TABELA"))
        .text(QStringLiteral("CAMPO"), 50)
        .text(QStringLiteral("TITULO"), 50)
        .text(QStringLiteral("TIPO"), 1)
        .integer(QStringLiteral("TAMANHO"))
        .integer(QStringLiteral("DECIMAL"))
        .text(QStringLiteral("LOOKUP"), 50)
        .integer(QStringLiteral("TIPO_LOOKUP"))
        .text(QStringLiteral("FORMATACAO"), 50)
        .text(QStringLiteral("MINIMO"), 50)
        .text(QStringLiteral("MAXIMO"), 50)
        .text(QStringLiteral("PADRAO"), 50)
        .flag(QStringLiteral("REQUERIDO"))
        .integer(QStringLiteral("LARGURA"))
        .flag(QStringLiteral("EDITAVEL"))
        .integer(QStringLiteral("LINHAS"))
        .text(QStringLiteral("DADOS_TABELA"), 50)
        .text(QStringLiteral("DADOS_CAMPO"), 50)
        .text(QStringLiteral("DADOS_CHAVE"), 50)
        .longText(QStringLiteral("SQL_CALCULO"))
        .longText(QStringLiteral("SQL_VALIDACAO"))
        .longText(QStringLiteral("SQL_ROTINA"))
        .text(QStringLiteral("MSG_ROTINA"), 255)
        .longText(QStringLiteral("LOOKUP_ESPECIAL"))
        .longText(QStringLiteral("HELP"))
        .primaryKey({QStringLiteral("TABELA"), QStringLiteral("ORDEM")})
        .index(QStringLiteral("UX_CAMPOS_CAMPO"), {QStringLiteral("TABELA"), QStringLiteral("CAMPO")}, true);
    declared << fields;

    // These three satellites share the (TABELA, ORDEM, column) shape. TABELAS_ROTINAS then appends
    // a RETORNO flag after ROTINA.
    declared << orderedList(QStringLiteral("TABELAS_DETAIL"), QStringLiteral("DETAIL"));
    declared << orderedList(QStringLiteral("TABELAS_DEPENDENTES"), QStringLiteral("DEPENDENTE"));
    declared << orderedList(QStringLiteral("TABELAS_ROTINAS"), QStringLiteral("ROTINA")).flag(QStringLiteral("RETORNO"));
    // Produces TOTALIZACAO with TOTALIZACAO_ORIGEM keyed by ORDEM_TOTALIZACAO, and RATEIOS with
    // RATEIOS_ORIGEM keyed by ORDEM_RATEIO.
    addTotals(declared, QStringLiteral("TOTALIZACAO"), QStringLiteral("ORDEM_TOTALIZACAO"));
    addTotals(declared, QStringLiteral("RATEIOS"), QStringLiteral("ORDEM_RATEIO"));

    // ATUALIZACOES is an ordered list of ATUALIZACAO values per table, extended with DESCRICAO,
    // ORIGEM_BASE and CAMPO_CHAVE after the list column.
    declared << orderedList(QStringLiteral("ATUALIZACOES"), QStringLiteral("ATUALIZACAO"))
                 .text(QStringLiteral("DESCRICAO"), 255)
                 .text(QStringLiteral("ORIGEM_BASE"), 50)
                 .text(QStringLiteral("CAMPO_CHAVE"), 50);
    // Has the same three-part key shape as the _ORIGEM tables from addTotals. It is written out
    // because it carries four value columns instead of two.
    declared << TableSpec(QStringLiteral("ATUALIZACOES_CAMPOS"))
                      .text(QStringLiteral("TABELA"), 50).notNull()
                      .integer(QStringLiteral("ORDEM_ATUALIZACAO")).notNull()
                      .integer(QStringLiteral("ORDEM")).notNull()
                      .text(QStringLiteral("CAMPO_DESTINO"), 50)
                      .text(QStringLiteral("TABELA_ORIGEM"), 50)
                      .text(QStringLiteral("CAMPO_ORIGEM"), 50)
                      .text(QStringLiteral("VALOR_PADRAO"), 50)
                      .primaryKey({QStringLiteral("TABELA"), QStringLiteral("ORDEM_ATUALIZACAO"), QStringLiteral("ORDEM")});

    // The ORIGEM list is extended with INTEGRACAO, an SQL memo and COMPLEMENTO(100).
    declared << orderedList(QStringLiteral("INTEGRACOES"), QStringLiteral("ORIGEM"))
                 .integer(QStringLiteral("INTEGRACAO"))
                 .longText(QStringLiteral("SQL"))
                 .text(QStringLiteral("COMPLEMENTO"), 100);

    // Code table keyed by TIPO. createTableDictionary inserts only TIPO and DESCRICAO, so TABELA
    // stays NULL in each seeded row.
    declared << TableSpec(QStringLiteral("TIPOS_INTEGRACOES"))
                 .integer(QStringLiteral("TIPO")).notNull()
                 .text(QStringLiteral("DESCRICAO"), 60)
                 .text(QStringLiteral("TABELA"), 50)
                 .primaryKey({QStringLiteral("TIPO")});
    // Keyed by TIPO_LOOKUP, the same name as the CAMPOS column.
    declared << TableSpec(QStringLiteral("TIPOS_LOOKUP"))
                 .integer(QStringLiteral("TIPO_LOOKUP")).notNull()
                 .text(QStringLiteral("DESCRICAO"), 30)
                 .primaryKey({QStringLiteral("TIPO_LOOKUP")});
    return declared;
}

namespace {

// Creates the table dictionary and then fills two code tables. The inserts do not check for
// existing rows: they rely on running right after the tables are created, because the primary keys
// on TIPO and TIPO_LOOKUP reject a repeated code.
void createTableDictionary(SchemaWriter &w)
{
    createAll(w, DictionaryTables::tablesAndFields());

    // The program writes no rows of the code tables, so an installation gets
    // them here: one integration type per position of the integration flags.
    const QString insertType = QStringLiteral("INSERT INTO %1.TIPOS_INTEGRACOES (TIPO, DESCRICAO) VALUES (:TIPO, :DESCRICAO)")
                                   .arg(w.schema());
    // Writes codes 1 through 61 inclusive; for example, type 7 gets the description "Integração
    // 7".
    for (int type = 1; type <= 61; ++type)
        w.connection().execute(insertType, {{QStringLiteral("TIPO"), type},
                                            {QStringLiteral("DESCRICAO"), QStringLiteral("Integração %1").arg(type)}});
    // The position in this list fixes the code: Padrão is 1, Chave e Descrição 2, Somente Chave 3,
    // Chave, Descrição e Botão 4 and Arquivo 5. An entry inserted in the middle renumbers every
    // later one in a new dictionary.
    const QStringList lookupTypes = {QStringLiteral("Padrão"), QStringLiteral("Chave e Descrição"),
                                     QStringLiteral("Somente Chave"), QStringLiteral("Chave, Descrição e Botão"),
                                     QStringLiteral("Arquivo")};
    const QString insertLookup =
        QStringLiteral("INSERT INTO %1.TIPOS_LOOKUP (TIPO_LOOKUP, DESCRICAO) VALUES (:TIPO, :DESCRICAO)").arg(w.schema());
    // Adding 1 to i makes the codes start at 1, not 0.
    for (int i = 0; i < lookupTypes.size(); ++i)
        w.connection().execute(insertLookup, {{QStringLiteral("TIPO"), i + 1}, {QStringLiteral("DESCRICAO"), lookupTypes[i]}});
}

// Only adds columns, so INSTRUCOES_SQL must exist when it runs. Both the dictionary's step 2 and
// the local dictionary's step 2 call it.
void extendRoutines(SchemaWriter &w)
{
    w.addColumn(QStringLiteral("INSTRUCOES_SQL"), {QStringLiteral("DESCRICAO"), ColumnType::Text, 255});
    // A scratch spec that is never created. It only collects addAuditColumns' list, so
    // INSTRUCOES_SQL gains the same audit columns, in the same order, as the tables created with
    // them.
    TableSpec audit(QStringLiteral("INSTRUCOES_SQL"));
    addAuditColumns(audit);
    // Each audit column is added one at a time, in addAuditColumns order.
    for (const ColumnSpec &column : audit.columns())
        w.addColumn(audit.name(), column);
}

} // namespace

// Declares the form tables in the same way as tablesAndFields, for both createFormDictionary and
// created().
QList<TableSpec> DictionaryTables::forms()
{
    QList<TableSpec> declared;
    TableSpec forms(QStringLiteral("FORMULARIOS"));
    forms.text(QStringLiteral("FORMULARIO"), 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .integer(QStringLiteral("NUMID"))
        .integer(QStringLiteral("FORM_TOP"))
        .integer(QStringLiteral("FORM_LEFT"))
        .integer(QStringLiteral("FORM_HEIGHT"))
        .integer(QStringLiteral("FORM_WIDTH"))
        .integer(QStringLiteral("FORM_SPLITTER"))
        .text(QStringLiteral("IMPRESSAO"), 50)
        .text(QStringLiteral("TITULO_IMPR"), 50);
    // Adds the interleaved pairs IMPRESSAO_2/TITULO_IMPR_2 through IMPRESSAO_4/TITULO_IMPR_4 after
    // the unnumbered IMPRESSAO and TITULO_IMPR.
    for (int i = 2; i <= 4; ++i)
        forms.text(QStringLiteral("IMPRESSAO_%1").arg(i), 50).text(QStringLiteral("TITULO_IMPR_%1").arg(i), 50);
    forms.flag(QStringLiteral("IMPRIMIR_AO_GRAVAR"))
        .longText(QStringLiteral("IMPRESSAO_DIRETA"))
        .text(QStringLiteral("IMPRESSORA"), 50)
        .text(QStringLiteral("CONSULTA_ESPECIAL"), 40)
        .text(QStringLiteral("OPCOES_EDI"), 50)
        .longText(QStringLiteral("PASCAL"));
    addAuditColumns(forms);
    // The NUMID index is declared without the uniqueness argument that CAMPOS passes.
    forms.primaryKey({QStringLiteral("FORMULARIO")}).index(QStringLiteral("IX_FORMULARIOS_NUMID"), {QStringLiteral("NUMID")});
    declared << forms;

    TableSpec views(QStringLiteral("VISOES"));
    // Views are keyed by (FORMULARIO, ORDEM). CAMPOS_VISOES rows point back through FORMULARIO and
    // ORDEM_VISAO.
    detailKey(views, QStringLiteral("FORMULARIO"))
        .integer(QStringLiteral("TIPO"))
        .text(QStringLiteral("TABELA"), 50)
        .text(QStringLiteral("DESCRICAO"), 255)
        .text(QStringLiteral("AUTO_PREENCHIMENTO"), 60)
        .text(QStringLiteral("AUTO_FORM"), 50)
        .longText(QStringLiteral("SQL_ENTRADA"))
        .longText(QStringLiteral("SQL_SAIDA"))
        .primaryKey({QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM")});
    declared << views;

    // Keyed by form, view order and field order. CAMPO names a field by its name rather than by
    // its order.
    declared << TableSpec(QStringLiteral("CAMPOS_VISOES"))
                      .text(QStringLiteral("FORMULARIO"), 50).notNull()
                      .integer(QStringLiteral("ORDEM_VISAO")).notNull()
                      .integer(QStringLiteral("ORDEM_CAMPO")).notNull()
                      .text(QStringLiteral("CAMPO"), 50)
                      .flag(QStringLiteral("VISIVEL"))
                      .text(QStringLiteral("ATALHO"), 10)
                      .text(QStringLiteral("AUTO_FORM"), 50)
                      .primaryKey({QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM_VISAO"), QStringLiteral("ORDEM_CAMPO")});

    TableSpec functions(QStringLiteral("FUNCOES"));
    // FUNCOES and AUXILIARES declare FORMULARIO with width 60, while FORMULARIOS declares it with
    // 50.
    detailKey(functions, QStringLiteral("FORMULARIO"), 60)
        .text(QStringLiteral("DESCRICAO"), 100)
        .longText(QStringLiteral("ROTINA"))
        .primaryKey({QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM")});
    declared << functions;

    TableSpec auxiliaries(QStringLiteral("AUXILIARES"));
    detailKey(auxiliaries, QStringLiteral("FORMULARIO"), 60)
        .text(QStringLiteral("CONSULTA"), 60)
        .text(QStringLiteral("DESCRICAO"), 60)
        .text(QStringLiteral("PARAMETROS"), 255)
        .text(QStringLiteral("TIPO"), 1)
        .primaryKey({QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM")});
    declared << auxiliaries;

    TableSpec workflow(QStringLiteral("WORKFLOW"));
    detailKey(workflow, QStringLiteral("FORMULARIO"))
        .text(QStringLiteral("DESTINATARIO"), 50)
        .text(QStringLiteral("SUPERIOR"), 50)
        .text(QStringLiteral("EVENTO"), 255)
        .text(QStringLiteral("ACAO"), 255)
        .text(QStringLiteral("ACAO_FORMULARIO"), 50)
        .longText(QStringLiteral("ACAO_SQL"))
        .text(QStringLiteral("CANCELAMENTO"), 255)
        .text(QStringLiteral("CANCELAMENTO_FORMULARIO"), 50)
        .longText(QStringLiteral("CANCELAMENTO_SQL"))
        .text(QStringLiteral("LIMITE"), 50)
        .text(QStringLiteral("TIPO_LIMITE"), 1)
        .longText(QStringLiteral("SQL"))
        .text(QStringLiteral("TIPO"), 1)
        .primaryKey({QStringLiteral("FORMULARIO"), QStringLiteral("ORDEM")});
    declared << workflow;

    // PROPRIEDADES is declared as bytes here. On a dictionary created by this step,
    // storePropertiesAsBytes therefore finds the blob type and returns without changes.
    declared << TableSpec(QStringLiteral("OBJETOS"))
                      .text(QStringLiteral("FORMULARIO"), 50).notNull()
                      .text(QStringLiteral("OBJETO"), 100).notNull()
                      .blob(QStringLiteral("PROPRIEDADES"))
                      .primaryKey({QStringLiteral("FORMULARIO"), QStringLiteral("OBJETO")});

    declared << TableSpec(QStringLiteral("TIPOS_VISOES"))
                      .integer(QStringLiteral("TIPO")).notNull()
                      .text(QStringLiteral("DESCRICAO"), 30)
                      .primaryKey({QStringLiteral("TIPO")});
    // COMPONENTES and PROPRIEDADES get identity keys, and PROP_COMP pairs those two integers as
    // its whole key.
    declared << TableSpec(QStringLiteral("COMPONENTES"))
                      .identity(QStringLiteral("COMPONENTE"))
                      .text(QStringLiteral("DESCRICAO"), 50);
    declared << TableSpec(QStringLiteral("PROPRIEDADES"))
                      .identity(QStringLiteral("PROPRIEDADE"))
                      .text(QStringLiteral("DESCRICAO"), 50);
    declared << TableSpec(QStringLiteral("PROP_COMP"))
                      .integer(QStringLiteral("COMPONENTE")).notNull()
                      .integer(QStringLiteral("PROPRIEDADE")).notNull()
                      .primaryKey({QStringLiteral("COMPONENTE"), QStringLiteral("PROPRIEDADE")});
    return declared;
}

namespace {

// Creates the form tables and then writes the view kinds exactly as listed. The codes are 1, 2, 3
// and 5, with no row for 4.
void createFormDictionary(SchemaWriter &w)
{
    createAll(w, DictionaryTables::forms());
    const QString insertKind =
        QStringLiteral("INSERT INTO %1.TIPOS_VISOES (TIPO, DESCRICAO) VALUES (:TIPO, :DESCRICAO)").arg(w.schema());
    const QList<std::pair<int, QString>> kinds = {{1, QStringLiteral("Grade")},
                                                  {2, QStringLiteral("Ficha")},
                                                  {3, QStringLiteral("Grade em Janela")},
                                                  {5, QStringLiteral("Área sem Grade")}};
    for (const auto &[kind, description] : kinds)
        w.connection().execute(insertKind, {{QStringLiteral("TIPO"), kind}, {QStringLiteral("DESCRICAO"), description}});
}

// The trees of the business objects users open: one table per kind, a
// group being an item that opens nothing.
void createMenus(SchemaWriter &w)
{
    // Each of the five tables has the same shape. The table name goes into the index name
    // (IX_MENU_CONS_EXECUCAO, for example), so the five indexes do not collide. REGISTRO_PAI is
    // nullable.
    for (const char *name : {"MENU", "MENU_CONS", "MENU_RELAT", "MENU_CUBOS", "MENU_PAINEIS"}) {
        TableSpec menu{QString::fromLatin1(name)};
        menu.integer(QStringLiteral("REGISTRO")).notNull()
            .integer(QStringLiteral("REGISTRO_PAI"))
            .text(QStringLiteral("DESCRICAO"), 100)
            .text(QStringLiteral("EXECUCAO"), 100)
            .integer(QStringLiteral("TIPO"))
            .text(QStringLiteral("ORDENACAO"), 20)
            .primaryKey({QStringLiteral("REGISTRO")})
            .index(QStringLiteral("IX_") + menu.name() + QStringLiteral("_EXECUCAO"), {QStringLiteral("EXECUCAO")});
        w.createTable(menu);
    }
}

// The analysis objects: queries, reports, cubes, dashboards and the CRM
// tabs. Packages and the update download copy these rows whole, so every
// installation keeps the same columns in the same order.
TableSpec parameterList(const QString &name, const QString &parent, const QString &label)
{
    // The label column differs between lists, and so does the order of the last two columns.
    // RELATORIOS_PARAMS becomes RELATORIO, ORDEM, PARAMETRO, DESCRICAO, LOOKUP, TAMANHO, while
    // CONSULTAS_PARAMS ends TITULO, TAMANHO, LOOKUP. DictionaryReports names its columns in its
    // insert, so it does not depend on this order.
    TableSpec t(name);
    detailKey(t, parent)
        .text(QStringLiteral("PARAMETRO"), 50)
        .text(label, 50);
    if (label == QLatin1String("DESCRICAO"))
        t.text(QStringLiteral("LOOKUP"), 50).integer(QStringLiteral("TAMANHO"));
    else
        t.integer(QStringLiteral("TAMANHO")).text(QStringLiteral("LOOKUP"), 50);
    t.primaryKey({parent, QStringLiteral("ORDEM")});
    return t;
}

// Appends four integer placement columns and returns the same spec. CONSULTAS and CUBOS chain
// NUMID after them; RELATORIOS does not.
TableSpec &placement(TableSpec &t)
{
    return t.integer(QStringLiteral("FORM_TOP"))
        .integer(QStringLiteral("FORM_LEFT"))
        .integer(QStringLiteral("FORM_HEIGHT"))
        .integer(QStringLiteral("FORM_WIDTH"));
}

// Codes come from list position plus one; for example, TIPOS_MEDIDAS gets Soma as 1 and Média
// Ponderada as 6. table and codeColumn are spliced into the SQL text, and every call in this file
// passes fixed names.
void seedCodes(SchemaWriter &w, const QString &table, const QString &codeColumn, const QStringList &descriptions)
{
    const QString insert = QStringLiteral("INSERT INTO %1.%2 (%3, DESCRICAO) VALUES (:CODIGO, :DESCRICAO)")
                               .arg(w.schema(), table, codeColumn);
    for (int i = 0; i < descriptions.size(); ++i)
        w.connection().execute(insert, {{QStringLiteral("CODIGO"), i + 1}, {QStringLiteral("DESCRICAO"), descriptions[i]}});
}

} // namespace

// Declares the analysis tables for both createAnalysisDictionary and created().
QList<TableSpec> DictionaryTables::analysis()
{
    QList<TableSpec> declared;
    TableSpec queries(QStringLiteral("CONSULTAS"));
    queries.text(QStringLiteral("CONSULTA"), 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .longText(QStringLiteral("SQL"))
        .text(QStringLiteral("DRILLDOWN"), 50);
    placement(queries).integer(QStringLiteral("NUMID"));
    addAuditColumns(queries);
    queries.primaryKey({QStringLiteral("CONSULTA")});
    declared << queries;

    TableSpec columns(QStringLiteral("CONSULTAS_CAMPOS"));
    detailKey(columns, QStringLiteral("CONSULTA"))
        .text(QStringLiteral("CAMPO"), 50)
        .text(QStringLiteral("TITULO"), 50)
        .text(QStringLiteral("FORMATACAO"), 50)
        .integer(QStringLiteral("TAMANHO"))
        .text(QStringLiteral("TOTALIZAR"), 1)
        .primaryKey({QStringLiteral("CONSULTA"), QStringLiteral("ORDEM")});
    declared << columns;
    declared << parameterList(QStringLiteral("CONSULTAS_PARAMS"), QStringLiteral("CONSULTA"), QStringLiteral("TITULO"));
    // Read by no window: its rows only travel with their query.
    TableSpec levels(QStringLiteral("CONSULTAS_NIVEIS"));
    detailKey(levels, QStringLiteral("CONSULTA"))
        .longText(QStringLiteral("DEFINICAO"))
        .primaryKey({QStringLiteral("CONSULTA"), QStringLiteral("ORDEM")});
    declared << levels;

    TableSpec reports(QStringLiteral("RELATORIOS"));
    reports.text(QStringLiteral("RELATORIO"), 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .longText(QStringLiteral("SQL"));
    // The field width of 2, padded with '0', names the columns SQL_SUB01 through SQL_SUB10: 1
    // becomes "01" and 10 stays "10".
    for (int i = 1; i <= 10; ++i)
        reports.longText(QStringLiteral("SQL_SUB%1").arg(i, 2, 10, QLatin1Char('0')));
    // A blob; the layout seeded by DictionaryReports is stored here as JSON bytes.
    reports.blob(QStringLiteral("PARAMETROS"));
    placement(reports);
    addAuditColumns(reports);
    reports.primaryKey({QStringLiteral("RELATORIO")});
    declared << reports;
    declared << parameterList(QStringLiteral("RELATORIOS_PARAMS"), QStringLiteral("RELATORIO"), QStringLiteral("DESCRICAO"));

    TableSpec cubes(QStringLiteral("CUBOS"));
    cubes.text(QStringLiteral("CUBO"), 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .longText(QStringLiteral("SQL"))
        .blob(QStringLiteral("PARAMS"));
    placement(cubes).integer(QStringLiteral("NUMID"));
    addAuditColumns(cubes);
    cubes.primaryKey({QStringLiteral("CUBO")});
    declared << cubes;
    declared << parameterList(QStringLiteral("CUBOS_PARAMS"), QStringLiteral("CUBO"), QStringLiteral("TITULO"));
    declared << TableSpec(QStringLiteral("DIMENSOES"))
                      .text(QStringLiteral("CUBO"), 50).notNull()
                      .integer(QStringLiteral("DIMENSAO")).notNull()
                      .text(QStringLiteral("CAMPO"), 50)
                      .text(QStringLiteral("TITULO"), 60)
                      .integer(QStringLiteral("TIPO_DIMENSAO"))
                      .primaryKey({QStringLiteral("CUBO"), QStringLiteral("DIMENSAO")});
    declared << TableSpec(QStringLiteral("MEDIDAS"))
                      .text(QStringLiteral("CUBO"), 50).notNull()
                      .integer(QStringLiteral("MEDIDA")).notNull()
                      .text(QStringLiteral("CAMPO"), 50)
                      .integer(QStringLiteral("TIPO_MEDIDA"))
                      .text(QStringLiteral("TITULO"), 60)
                      .text(QStringLiteral("FORMATACAO"), 30)
                      .text(QStringLiteral("FORMULA"), 255)
                      .flag(QStringLiteral("PERCENTUAL"))
                      .flag(QStringLiteral("PERCENTUAL_GRUPO"))
                      .flag(QStringLiteral("RANK"))
                      .flag(QStringLiteral("ACUMULADO"))
                      .primaryKey({QStringLiteral("CUBO"), QStringLiteral("MEDIDA")});
    declared << TableSpec(QStringLiteral("TIPOS_DIMENSOES"))
                      .integer(QStringLiteral("TIPO_DIMENSAO")).notNull()
                      .text(QStringLiteral("DESCRICAO"), 60)
                      .primaryKey({QStringLiteral("TIPO_DIMENSAO")});
    declared << TableSpec(QStringLiteral("TIPOS_MEDIDAS"))
                      .integer(QStringLiteral("MEDIDA")).notNull()
                      .text(QStringLiteral("DESCRICAO"), 60)
                      .primaryKey({QStringLiteral("MEDIDA")});
    TableSpec dashboards(QStringLiteral("DASHBOARD"));
    dashboards.text(QStringLiteral("DASHBOARD"), 50).notNull()
        .text(QStringLiteral("DESCRICAO"), 255)
        .integer(QStringLiteral("NUMID"));
    addAuditColumns(dashboards);
    dashboards.primaryKey({QStringLiteral("DASHBOARD")});
    declared << dashboards;
    TableSpec panels(QStringLiteral("DASHBOARD_OBJETOS"));
    detailKey(panels, QStringLiteral("DASHBOARD")).text(QStringLiteral("DESCRICAO"), 60);
    // Adds six memo columns, SQL_01 through SQL_06, using the same zero padding as the report
    // subqueries.
    for (int i = 1; i <= 6; ++i)
        panels.longText(QStringLiteral("SQL_%1").arg(i, 2, 10, QLatin1Char('0')));
    panels.primaryKey({QStringLiteral("DASHBOARD"), QStringLiteral("ORDEM")});
    declared << panels;

    // CRM tabs are keyed by ORDEM alone. CRM_CAMPOS is keyed by (ORDEM, ORDEM_CAMPO), placing its
    // rows under a tab's ORDEM.
    TableSpec crmTabs(QStringLiteral("CRM_PARAMS"));
    crmTabs.integer(QStringLiteral("ORDEM")).notNull()
        .text(QStringLiteral("TITULO"), 60)
        .text(QStringLiteral("ACIONAMENTO"), 50)
        .longText(QStringLiteral("SQL"));
    addAuditColumns(crmTabs);
    crmTabs.primaryKey({QStringLiteral("ORDEM")});
    declared << crmTabs;
    declared << TableSpec(QStringLiteral("CRM_CAMPOS"))
                      .integer(QStringLiteral("ORDEM")).notNull()
                      .integer(QStringLiteral("ORDEM_CAMPO")).notNull()
                      .text(QStringLiteral("CAMPO"), 50)
                      .text(QStringLiteral("TITULO"), 50)
                      .text(QStringLiteral("FORMATACAO"), 50)
                      .integer(QStringLiteral("TAMANHO"))
                      .primaryKey({QStringLiteral("ORDEM"), QStringLiteral("ORDEM_CAMPO")});
    // Five text columns, one per name in the list, and no primary key is declared.
    TableSpec crm(QStringLiteral("CRM"));
    for (const char *form : {"PESSOA_FISICA", "PESSOA_JURIDICA", "PEDIDO", "SAC", "COBRANCA"})
        crm.text(QString::fromLatin1(form), 50);
    declared << crm;
    return declared;
}

namespace {

// Creates the analysis tables and then seeds the two cube code tables, both numbered from 1.
void createAnalysisDictionary(SchemaWriter &w)
{
    createAll(w, DictionaryTables::analysis());
    // Only these codes have a meaning in the cube runner.
    seedCodes(w, QStringLiteral("TIPOS_DIMENSOES"), QStringLiteral("TIPO_DIMENSAO"),
              {QStringLiteral("Sem Agrupamento"), QStringLiteral("Dias"), QStringLiteral("Semanas"),
               QStringLiteral("Meses"), QStringLiteral("Trimestres"), QStringLiteral("Anos")});
    // In this table the code column is named MEDIDA, not TIPO_MEDIDA as in MEDIDAS.
    seedCodes(w, QStringLiteral("TIPOS_MEDIDAS"), QStringLiteral("MEDIDA"),
              {QStringLiteral("Soma"), QStringLiteral("Mínimo"), QStringLiteral("Máximo"), QStringLiteral("Média"),
               QStringLiteral("Contagem"), QStringLiteral("Média Ponderada")});
}

// The record finder's column choice, one per table name for every user
// (USUARIO 0).
void createFinderChoice(SchemaWriter &w)
{
    // All four columns form the key, so each row is its own key, and choosing the same field twice
    // for one user, finder and table is rejected.
    w.createTable(TableSpec(QStringLiteral("CONSULTA_CAMPOS"))
                      .integer(QStringLiteral("USUARIO")).notNull()
                      .text(QStringLiteral("CONSULTA"), 50).notNull()
                      .text(QStringLiteral("TABELA"), 50).notNull()
                      .text(QStringLiteral("CAMPO"), 50).notNull()
                      .primaryKey({QStringLiteral("USUARIO"), QStringLiteral("CONSULTA"), QStringLiteral("TABELA"),
                                   QStringLiteral("CAMPO")}));
    // Holds one row per user and finder, with the default table and field and the window's
    // position and size.
    w.createTable(TableSpec(QStringLiteral("CONSULTA_PARAMS"))
                      .integer(QStringLiteral("USUARIO")).notNull()
                      .text(QStringLiteral("CONSULTA"), 50).notNull()
                      .text(QStringLiteral("TABELA_PADRAO"), 50)
                      .text(QStringLiteral("CAMPO_PADRAO"), 50)
                      .integer(QStringLiteral("POSICAO_X"))
                      .integer(QStringLiteral("POSICAO_Y"))
                      .integer(QStringLiteral("TAMANHO_X"))
                      .integer(QStringLiteral("TAMANHO_Y"))
                      .primaryKey({QStringLiteral("USUARIO"), QStringLiteral("CONSULTA")}));
}

// OBJETOS.PROPRIEDADES holds component streams, which are bytes. A
// dictionary made while the column was text keeps its rows: a text whose
// characters are all single bytes becomes those bytes (as the stream reader
// always took them), any other text its UTF-8 bytes; values already kept as
// bytes stay as they are.
void storePropertiesAsBytes(SchemaWriter &w)
{
    // The step is a no-op when the column is already bytes. Otherwise it converts the column by
    // adding a blob column, copying each row into it, dropping the old column and renaming the new
    // one. Reading before the drop is what preserves the values.
    Connection &c = w.connection();
    const QString table = QStringLiteral("OBJETOS");
    const QString column = QStringLiteral("PROPRIEDADES");
    // The dialect's blob type name is compared, ignoring case, with the type the catalogue query
    // reports for OBJETOS.PROPRIEDADES in this schema.
    const QString bytesType = w.dialect().columnType(ColumnType::Blob);
    const QString declared = c.selectValue(w.dialect().columnTypeQuery(), {{QStringLiteral("T"), table},
                                                                           {QStringLiteral("S"), w.schema()},
                                                                           {QStringLiteral("C"), column}})
                                 .toString();
    if (declared.compare(bytesType, Qt::CaseInsensitive) == 0)
        return;
    const QString kept = QStringLiteral("PROPRIEDADES_BYTES");
    // The new column is added at the end of OBJETOS, so after the rename PROPRIEDADES sits in that
    // last position.
    w.addColumn(table, {kept, ColumnType::Blob});
    // Rows whose value is NULL are skipped, and their new column stays NULL.
    const RowSet rows = c.select(QStringLiteral("SELECT FORMULARIO, OBJETO, PROPRIEDADES FROM %1.OBJETOS "
                                                "WHERE PROPRIEDADES IS NOT NULL")
                                     .arg(w.schema()));
    const QString update = QStringLiteral("UPDATE %1.OBJETOS SET %2 = :B WHERE FORMULARIO = :F AND OBJETO = :O")
                               .arg(w.schema(), kept);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const QVariant value = rows.value(r, 2);
        QByteArray bytes;
        // A value the driver already returns as bytes is copied unchanged.
        if (value.typeId() == QMetaType::QByteArray) {
            bytes = value.toByteArray();
        } else {
            const QString text = value.toString();
            // For example, a text containing "é" (U+00E9) becomes the single byte 0xE9. A text
            // containing "€" (U+20AC) fails the test, so the whole text is encoded as UTF-8.
            const bool singleBytes = std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() <= 0xFF; });
            bytes = singleBytes ? text.toLatin1() : text.toUtf8();
        }
        // Each row is written back by its full key, FORMULARIO and OBJETO, taken from the same
        // result row.
        c.execute(update, {{QStringLiteral("B"), bytes},
                           {QStringLiteral("F"), rows.value(r, 0)},
                           {QStringLiteral("O"), rows.value(r, 1)}});
    }
    // Dropping before renaming frees the name PROPRIEDADES for the blob column.
    w.execute(QStringLiteral("ALTER TABLE %1.%2 DROP COLUMN %3").arg(w.schema(), table, column));
    w.execute(QStringLiteral("ALTER TABLE %1.%2 RENAME COLUMN %3 TO %4").arg(w.schema(), table, kept, column));
}

} // namespace

// Looks up a table created whole by one of the declaration lists, ignoring case. The combined list
// is built once, on the first call, as a function-local static; a name found in none of the four
// lists throws std::logic_error.
const TableSpec &DictionaryTables::created(const QString &name)
{
    static const QList<TableSpec> kCreated = tablesAndFields() + forms() + analysis() + ediLayouts();
    for (const TableSpec &declaredTable : kCreated) {
        if (declaredTable.name().compare(name, Qt::CaseInsensitive) == 0)
            return declaredTable;
    }
    throw std::logic_error("no dictionary step creates this table whole");
}

// Appends seven columns in a fixed order: a flag, two dates with their logins, and two memos.
// Every created table that uses it, and INSTRUCOES_SQL through extendRoutines, ends up with the
// same audit columns.
void addAuditColumns(TableSpec &table)
{
    table.flag(QStringLiteral("CUSTOMIZADO"))
        .dateTime(QStringLiteral("DATA_CRIACAO"))
        .text(QStringLiteral("LOGIN_CRIACAO"), 30)
        .dateTime(QStringLiteral("ULTIMA_ALTERACAO"))
        .text(QStringLiteral("LOGIN_ALTERACAO"), 30)
        .longText(QStringLiteral("INFO_TECNICA"))
        .longText(QStringLiteral("AJUDA"));
}

// Each user's arrangement of each cube: the dimensions he placed on the
// rows, in placing order, and his measures' column widths. The columns'
// table has the same shape and no reader.
static void createCubeLayouts(SchemaWriter &w)
{
    // The rows and columns tables share one shape. The identity SEQUENCIA gives the insertion
    // order, and the non-unique index on (CUBO, USUARIO) serves a lookup by user and cube.
    for (const char *name : {"FORMATACOES_CUBOS_LINHAS", "FORMATACOES_CUBOS_COLUNAS"}) {
        w.createTable(TableSpec(QString::fromLatin1(name))
                          .identity(QStringLiteral("SEQUENCIA"))
                          .text(QStringLiteral("CUBO"), 50).notNull()
                          .integer(QStringLiteral("USUARIO")).notNull()
                          .text(QStringLiteral("CAMPO"), 50)
                          .index(QString::fromLatin1(name) + QStringLiteral("_USUARIO"),
                                 {QStringLiteral("CUBO"), QStringLiteral("USUARIO")}));
    }
    // Widths are keyed by cube, user, field and SEQUENCIA, so one field can hold several widths
    // under different sequence numbers.
    w.createTable(TableSpec(QStringLiteral("FORMATACOES_CUBOS_TAMANHOS"))
                      .text(QStringLiteral("CUBO"), 50).notNull()
                      .integer(QStringLiteral("USUARIO")).notNull()
                      .text(QStringLiteral("CAMPO"), 50).notNull()
                      .integer(QStringLiteral("SEQUENCIA")).notNull()
                      .integer(QStringLiteral("TAMANHO"))
                      .primaryKey({QStringLiteral("CUBO"), QStringLiteral("USUARIO"), QStringLiteral("CAMPO"),
                                   QStringLiteral("SEQUENCIA")}));
}

// Registers the dictionary steps as role, number, description and function. Some steps depend on
// tables from others: step 7 reads OBJETOS from step 3, and step 8 writes RELATORIOS from step 5,
// so those steps must have run first.
void addDictionarySchema(SchemaCatalogue &catalogue)
{
    // Step 2 adds the INSTRUCOES_SQL columns before creating the table dictionary and its code
    // rows.
    catalogue.add({SchemaRole::Dictionary, 2, QStringLiteral("tabelas e campos"), [](SchemaWriter &w) {
                       extendRoutines(w);
                       createTableDictionary(w);
                   }});
    catalogue.add({SchemaRole::Dictionary, 3, QStringLiteral("formulários"), createFormDictionary});
    catalogue.add({SchemaRole::Dictionary, 4, QStringLiteral("menus"), createMenus});
    catalogue.add({SchemaRole::Dictionary, 5, QStringLiteral("consultas, relatórios, cubos, painéis e CRM"),
                   createAnalysisDictionary});
    catalogue.add({SchemaRole::Dictionary, 6, QStringLiteral("colunas do localizador de registros"), createFinderChoice});
    catalogue.add({SchemaRole::Dictionary, 7, QStringLiteral("propriedades dos controles em bytes"), storePropertiesAsBytes});
    catalogue.add({SchemaRole::Dictionary, 8, QStringLiteral("relatórios do próprio dicionário"), DictionaryReports::seed});
    catalogue.add({SchemaRole::Dictionary, 9, QStringLiteral("formulários de administração"), AdministrationForms::seed});
    catalogue.add({SchemaRole::Dictionary, 10, QStringLiteral("arranjos dos cubos por usuário"), createCubeLayouts});
    // The local dictionary gets only the INSTRUCOES_SQL columns, as its step 2.
    catalogue.add({SchemaRole::LocalDictionary, 2, QStringLiteral("rotinas SQL locais descritas"), extendRoutines});
}
