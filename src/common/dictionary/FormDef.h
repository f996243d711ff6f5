// One form definition as the form engine builds it: the FORMULARIOS row, its
// views in ORDEM order (the first is the master, the others its details),
// each view's fields joined with their CAMPOS rows, and the form's functions,
// auxiliary queries and workflow steps.
//
// A view whose table has no TABELAS row, and a view field whose CAMPO is not
// (or no longer) a field of the view's table, are not part of the definition.
#pragma once

#include "common/dictionary/TableDef.h"

enum class ViewKind {
    Grid = 1,          // grid of rows
    RecordView = 2,    // one record, edits laid out in rows
    SubDetailGrid = 3, // grid in a sub-detail window
    Container = 5,     // area without a grid of its own
    Unknown = 0,
};

ViewKind viewKindOf(int tipo);

struct ViewFieldDef
{
    int ordemCampo = 0;
    QString visivel;
    QString atalho;
    QString autoForm;
    // LARGURA of the lookup table's description field; 0 without a lookup.
    int larguraLookup = 0;
    // The CAMPOS row of the view's table.
    FieldDef field;

    bool isVisible() const { return visivel == QLatin1String("S"); }
};

struct ViewDef
{
    int ordem = 0;
    int tipo = 0;
    QString tabela;
    QString descricao;
    QString autoPreenchimento;
    QString autoForm;
    QString sqlEntrada;
    QString sqlSaida;
    // From the view's TABELAS row.
    QString tabelaGuia;
    // The INSTRUCOES_SQL text named by TABELAS.TOTALIZACAO; empty when none.
    QString totalizacaoSql;
    QList<ViewFieldDef> fields;

    ViewKind kind() const { return viewKindOf(tipo); }
};

struct FunctionDef
{
    int ordem = 0;
    QString descricao;
    QString rotina;
};

struct AuxiliaryDef
{
    int ordem = 0;
    QString consulta;
    QString descricao;
    QString parametros;
    QString tipo;

    // The form's field names whose values are passed, in order.
    QStringList parameterNames() const;
};

struct WorkflowStepDef
{
    int ordem = 0;
    QString destinatario;
    QString superior;
    QString evento;
    QString acao;
    QString acaoFormulario;
    QString acaoSql;
    QString cancelamento;
    QString cancelamentoFormulario;
    QString cancelamentoSql;
    QString limite;
    QString tipoLimite;
    QString sql;
    QString tipo;

    // The recipient's and superior's user numbers. A text that is not a whole
    // number is refused with a UserError naming the step, never read as 0.
    // Empty gives nothing.
    std::optional<qint64> recipientUser() const;
    std::optional<qint64> superiorUser() const;
};

struct FormDef
{
    QString formulario;
    QString descricao;
    qint64 numid = 0;
    int formTop = 0;
    int formLeft = 0;
    int formHeight = 0;
    int formWidth = 0;
    int formSplitter = 0;
    QStringList impressoes;    // IMPRESSAO, IMPRESSAO_2 .. _4
    QStringList titulosImpr;   // TITULO_IMPR, TITULO_IMPR_2 .. _4
    QString imprimirAoGravar;
    QString impressaoDireta;
    QString impressora;
    QString consultaEspecial;
    QString opcoesEdi;
    QString pascal;
    QString ajuda;

    QList<ViewDef> views;
    QList<FunctionDef> functions;
    QList<AuxiliaryDef> auxiliaries;
    QList<WorkflowStepDef> workflow;

    // The view with the smallest ORDEM; null when the form has no view.
    const ViewDef *master() const { return views.isEmpty() ? nullptr : &views.first(); }
};
