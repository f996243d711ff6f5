/*
 * Writes table and form definitions into the dictionary by first deleting every row keyed by the
 * definition's name in each affected table, then inserting the head row and its children. Every
 * insert goes through one helper that builds the statement from its parameter list and binds that
 * same list. Every table name passes through in(), so one schema argument redirects all of them.
 * Child rows without an explicit order are numbered in steps of ten after the previous one.
 */
#include "common/dictionary/DictionaryRows.h"

#include "common/db/SqlInsert.h"

namespace DictionaryRows {

namespace {

// A missing value becomes a null QVariant, so DECIMAL is written as null rather than as 0.
QVariant optionalInt(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The table in `schema` when one is given (a connection that reaches the
// dictionary by its name), else on the connection's own database.
QString in(const QString &schema, const QString &table)
{
    // With schema "D", "CAMPOS" becomes "D.CAMPOS"; with an empty schema the name stays bare.
    return schema.isEmpty() ? table : schema + QLatin1Char('.') + table;
}

void insert(Connection &c, const QString &table, const SqlParams &values)
{
    // The statement comes from SqlInsert::named over `values`, and the same list is then bound to
    // it.
    c.execute(SqlInsert::named(table, values), values);
}

void deleteRows(Connection &c, const QStringList &tables, const QString &column, const QString &key)
{
    // Table and column names are pasted into the text while the key is bound as :K; the tables are
    // emptied one at a time, in the order given.
    for (const QString &table : tables)
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :K").arg(table, column), {{QStringLiteral("K"), key}});
}

} // namespace

TableDef table(const QString &tabela, const QString &descricao, qint64 numid, QList<FieldDef> fields)
{
    // Only the four given members are set; every other member keeps its default from TableDef.
    TableDef t;
    t.tabela = tabela;
    t.descricao = descricao;
    t.numid = numid;
    t.fields = std::move(fields);
    return t;
}

FieldDef field(const QString &campo, const QString &titulo, const QString &tipo, int tamanho, std::optional<int> decimal)
{
    FieldDef f;
    f.campo = campo;
    f.titulo = titulo;
    f.tipo = tipo;
    f.tamanho = tamanho;
    f.decimal = decimal;
    f.requerido = QStringLiteral("N");
    f.editavel = QStringLiteral("S");
    // The width follows the size at seven per unit: tamanho 20 gives largura 140.
    f.largura = tamanho * 7;
    f.linhas = 1;
    return f;
}

void writeTable(Connection &c, const TableDef &t, const QString &schema)
{
    // The old definition goes first, CAMPOS and TABELAS_DETAIL before TABELAS, so writing the same
    // table twice leaves one copy of its rows.
    deleteRows(c,
               {in(schema, QStringLiteral("CAMPOS")), in(schema, QStringLiteral("TABELAS_DETAIL")),
                in(schema, QStringLiteral("TABELAS"))},
               QStringLiteral("TABELA"), t.tabela);
    // CUSTOMIZADO is always written as "N"; nothing in the definition sets it.
    insert(c, in(schema, QStringLiteral("TABELAS")),
           {{QStringLiteral("TABELA"), t.tabela},
            {QStringLiteral("DESCRICAO"), t.descricao},
            {QStringLiteral("TABELA_GUIA"), t.tabelaGuia},
            {QStringLiteral("TOTALIZACAO"), t.totalizacao},
            {QStringLiteral("VALIDACAO_FINAL"), t.validacaoFinal},
            {QStringLiteral("INTEGRACOES"), t.integracoes},
            {QStringLiteral("SQL_TRIGGER"), t.sqlTrigger},
            {QStringLiteral("SQL_INTEGRIDADE"), t.sqlIntegridade},
            {QStringLiteral("SQL_RESTRITIVA"), t.sqlRestritiva},
            {QStringLiteral("SQL_VALIDACAO_FINAL"), t.sqlValidacaoFinal},
            {QStringLiteral("SQL_INCLUSAO"), t.sqlInclusao},
            {QStringLiteral("SQL_ALTERACAO"), t.sqlAlteracao},
            {QStringLiteral("SQL_EXCLUSAO"), t.sqlExclusao},
            {QStringLiteral("SQL_GRAVACAO"), t.sqlGravacao},
            {QStringLiteral("SQL_GRAVACAO_FINAL"), t.sqlGravacaoFinal},
            {QStringLiteral("NUMID"), t.numid},
            {QStringLiteral("LOOKUP_VISIVEL"), t.lookupVisivel},
            {QStringLiteral("CUSTOMIZADO"), QStringLiteral("N")}});
    int ordem = 0;
    for (const FieldDef &f : t.fields) {
        // Example: fields with ordem 0, 0, 35, 0 are written as 10, 20, 35, 45; an explicit ordem
        // also becomes the base for the fields after it.
        ordem = f.ordem > 0 ? f.ordem : ordem + 10;
        insert(c, in(schema, QStringLiteral("CAMPOS")),
               {{QStringLiteral("TABELA"), t.tabela},
                {QStringLiteral("ORDEM"), ordem},
                {QStringLiteral("CAMPO"), f.campo},
                {QStringLiteral("TITULO"), f.titulo},
                {QStringLiteral("TIPO"), f.tipo},
                {QStringLiteral("TAMANHO"), f.tamanho},
                {QStringLiteral("DECIMAL"), optionalInt(f.decimal)},
                {QStringLiteral("LOOKUP"), f.lookup},
                {QStringLiteral("TIPO_LOOKUP"), f.tipoLookup},
                {QStringLiteral("FORMATACAO"), f.formatacao},
                {QStringLiteral("MINIMO"), f.minimo},
                {QStringLiteral("MAXIMO"), f.maximo},
                {QStringLiteral("PADRAO"), f.padrao},
                {QStringLiteral("REQUERIDO"), f.requerido},
                {QStringLiteral("LARGURA"), f.largura},
                {QStringLiteral("EDITAVEL"), f.editavel},
                {QStringLiteral("LINHAS"), f.linhas},
                {QStringLiteral("DADOS_TABELA"), f.dadosTabela},
                {QStringLiteral("DADOS_CAMPO"), f.dadosCampo},
                {QStringLiteral("DADOS_CHAVE"), f.dadosChave},
                {QStringLiteral("SQL_CALCULO"), f.sqlCalculo},
                {QStringLiteral("SQL_VALIDACAO"), f.sqlValidacao},
                {QStringLiteral("SQL_ROTINA"), f.sqlRotina},
                {QStringLiteral("MSG_ROTINA"), f.msgRotina},
                {QStringLiteral("LOOKUP_ESPECIAL"), f.lookupEspecial},
                {QStringLiteral("HELP"), f.help}});
    }
    // Details restart their own numbering at 0, independent of the fields.
    ordem = 0;
    for (const DetailDef &d : t.details) {
        ordem = d.ordem > 0 ? d.ordem : ordem + 10;
        insert(c, in(schema, QStringLiteral("TABELAS_DETAIL")),
               {{QStringLiteral("TABELA"), t.tabela}, {QStringLiteral("ORDEM"), ordem}, {QStringLiteral("DETAIL"), d.detail}});
    }
}

void writeForm(Connection &c, const FormDef &f, const QString &schema)
{
    // Six tables are emptied by FORMULARIO, CAMPOS_VISOES first and FORMULARIOS last.
    deleteRows(c,
               {in(schema, QStringLiteral("CAMPOS_VISOES")), in(schema, QStringLiteral("VISOES")),
                in(schema, QStringLiteral("FUNCOES")), in(schema, QStringLiteral("AUXILIARES")),
                in(schema, QStringLiteral("WORKFLOW")), in(schema, QStringLiteral("FORMULARIOS"))},
               QStringLiteral("FORMULARIO"), f.formulario);
    insert(c, in(schema, QStringLiteral("FORMULARIOS")),
           {{QStringLiteral("FORMULARIO"), f.formulario},
            {QStringLiteral("DESCRICAO"), f.descricao},
            {QStringLiteral("NUMID"), f.numid},
            {QStringLiteral("FORM_SPLITTER"), f.formSplitter},
            {QStringLiteral("PASCAL"), f.pascal},
            {QStringLiteral("CUSTOMIZADO"), QStringLiteral("N")}});
    // View orders are written as given, without the step-of-ten fill; CAMPOS_VISOES refers back to
    // each view through ORDEM_VISAO.
    for (const ViewDef &v : f.views) {
        SqlParams view{{QStringLiteral("FORMULARIO"), f.formulario},
                       {QStringLiteral("ORDEM"), v.ordem},
                       {QStringLiteral("TIPO"), v.tipo},
                       {QStringLiteral("TABELA"), v.tabela},
                       {QStringLiteral("DESCRICAO"), v.descricao}};
        // Without a value, AUTO_PREENCHIMENTO is left out of the insert instead of being written
        // as an empty text.
        if (!v.autoPreenchimento.isEmpty())
            view.set(QStringLiteral("AUTO_PREENCHIMENTO"), v.autoPreenchimento);
        insert(c, in(schema, QStringLiteral("VISOES")), view);
        // Field numbering restarts for each view.
        int ordem = 0;
        for (const ViewFieldDef &vf : v.fields) {
            ordem = vf.ordemCampo > 0 ? vf.ordemCampo : ordem + 10;
            // Only the field's CAMPO is stored, and an empty VISIVEL is written as "S".
            insert(c, in(schema, QStringLiteral("CAMPOS_VISOES")),
                   {{QStringLiteral("FORMULARIO"), f.formulario},
                    {QStringLiteral("ORDEM_VISAO"), v.ordem},
                    {QStringLiteral("ORDEM_CAMPO"), ordem},
                    {QStringLiteral("CAMPO"), vf.field.campo},
                    {QStringLiteral("VISIVEL"), vf.visivel.isEmpty() ? QStringLiteral("S") : vf.visivel}});
        }
    }
    // Functions, auxiliaries and workflow steps keep their ordem as given, with no numbering fill.
    for (const FunctionDef &fn : f.functions)
        insert(c, in(schema, QStringLiteral("FUNCOES")),
               {{QStringLiteral("FORMULARIO"), f.formulario},
                {QStringLiteral("ORDEM"), fn.ordem},
                {QStringLiteral("DESCRICAO"), fn.descricao},
                {QStringLiteral("ROTINA"), fn.rotina}});
    for (const AuxiliaryDef &a : f.auxiliaries)
        insert(c, in(schema, QStringLiteral("AUXILIARES")),
               {{QStringLiteral("FORMULARIO"), f.formulario},
                {QStringLiteral("ORDEM"), a.ordem},
                {QStringLiteral("CONSULTA"), a.consulta},
                {QStringLiteral("DESCRICAO"), a.descricao},
                {QStringLiteral("PARAMETROS"), a.parametros},
                {QStringLiteral("TIPO"), a.tipo}});
    for (const WorkflowStepDef &s : f.workflow)
        insert(c, in(schema, QStringLiteral("WORKFLOW")),
               {{QStringLiteral("FORMULARIO"), f.formulario},
                {QStringLiteral("ORDEM"), s.ordem},
                {QStringLiteral("DESTINATARIO"), s.destinatario},
                {QStringLiteral("SUPERIOR"), s.superior},
                {QStringLiteral("EVENTO"), s.evento},
                {QStringLiteral("ACAO"), s.acao},
                {QStringLiteral("TIPO"), s.tipo}});
}

} // namespace DictionaryRows
