/*
 * Describes the temporary tables that carry integration rows, one static row per column, and the
 * integration types, each mapping a type number to its temporary table and a target table name.
 * Several type numbers share one temporary table, and a column can be limited to some of them by a
 * bit mask, so columns(type) gives a per-type subset while tableColumns gives every column of a
 * table. createStatement and insertHead both list columns(type) in the same order, so the values
 * inserted must follow it. Every lookup is a linear scan over the two static tables.
 */
#include "common/dictionary/IntegrationTables.h"

namespace IntegrationTables {

namespace {

// The bit of one type number in a Row's types mask: only(35) | only(37) sets bits 35 and 37. The
// type must be in 0 to 63 for the shift to be defined; the numbers in kTypes go up to 37.
constexpr quint64 only(int type)
{
    return quint64(1) << type;
}

// One column of one temporary table, written as a brace-initialised entry of kRows; columnOf
// copies every member but table and types into a Column.
struct Row
{
    // Compared with a temporary table name exactly, letter case included, by columns and
    // tableColumns.
    const char *table;
    const char *name;
    ColumnType type;
    // Length for Text columns, digits for Whole and Numeric ones; 0 on the DateTime rows, passed
    // on to dialect.columnType as it is.
    int size;
    // Digits after the decimal point; nonzero only on Numeric rows, as in 15, 2 or 30, 8.
    int scale;
    // Makes columnDefinition add NOT NULL.
    bool notNull;
    // Makes columnDefinition add NOT NULL DEFAULT 0, even where notNull is false; in kRows only
    // ESTOQUE_ENTRADA, ESTOQUE_SAIDA and CUSTO of INTEGRACAO_ESTOQUE set it.
    bool zeroDefault;
    // The types of the table that have the column; 0: every one.
    quint64 types;
};

// In each table's column order.
const Row kRows[] = {
    {"INTEGRACAO_CONTABIL", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "EMPRESA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "CCONTABIL_DEBITO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "UNIDADE_DEBITO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "CCONTABIL_CREDITO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "UNIDADE_CREDITO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "HISTORICO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "COMPLEMENTO", ColumnType::Text, 4000, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "OBJETO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "TIPO_LANCAMENTO", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_CONTABIL", "VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_CONTABIL", "ENTIDADE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "EMPRESA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "TITULO", ColumnType::Text, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "ENTIDADE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "EMISSAO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "MOVIMENTO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "VENCIMENTO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "LOCAL_COBRANCA", ColumnType::Whole, 3, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "DESCONTO_ATE", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "DESCONTO_VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "JUROS_ATRASO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "JUROS_DISPENSADO", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "MULTA_ATRASO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "MULTA_DISPENSADA", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "TARIFA_BANCARIA", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "ANTECIPACAO", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_IR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_DARF", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_ISS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_INSS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_GPS", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_PIS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_COFINS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_CSSL", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "RETENCAO_COPICS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PAGAR", "ANTECIPACAO_PAGAR", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "CCONTABIL", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PAGAR", "MODALIDADE", ColumnType::Whole, 5, 0, false, false, only(36)},
    {"INTEGRACAO_PAGAR", "VALOR_ABATIMENTO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"TRANSACOES_PAGAR", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "TITULO_PAGAR", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "TRANSACAO_FINANCEIRA", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"TRANSACOES_PAGAR", "DEBITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"TRANSACOES_PAGAR", "CREDITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "EMPRESA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "TITULO", ColumnType::Text, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "ENTIDADE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "EMISSAO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "MOVIMENTO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "VENCIMENTO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "DESCONTO_ATE", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "DESCONTO_VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "JUROS_ATRASO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "JUROS_DISPENSADO", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "MULTA_ATRASO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "MULTA_DISPENSADA", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "TARIFA_BANCARIA", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "ANTECIPACAO", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_IR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_DARF", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_ISS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_INSS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_GPS", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_PIS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_COFINS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_CSSL", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "RETENCAO_COPICS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "ANTECIPACAO_RECEBER", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "CCONTABIL", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "VALOR_ABATIMENTO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER", "TIPO_COBRANCA", ColumnType::Whole, 5, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "MODALIDADE", ColumnType::Whole, 5, 0, false, false, only(35) | only(37)},
    {"INTEGRACAO_RECEBER", "DOCUMENTO", ColumnType::Whole, 15, 0, false, false, only(35) | only(37)},
    {"INTEGRACAO_RECEBER", "VENDEDOR", ColumnType::Whole, 15, 0, false, false, only(35) | only(37)},
    {"INTEGRACAO_RECEBER", "CONTA_BANCARIA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER", "CHEQUE_BANCO", ColumnType::Whole, 3, 0, false, false, only(37)},
    {"INTEGRACAO_RECEBER", "CHEQUE_AGENCIA", ColumnType::Whole, 5, 0, false, false, only(37)},
    {"INTEGRACAO_RECEBER", "CHEQUE_CONTA", ColumnType::Text, 20, 0, false, false, only(37)},
    {"INTEGRACAO_RECEBER", "CHEQUE_NUMERO", ColumnType::Text, 15, 0, false, false, only(37)},
    {"INTEGRACAO_RECEBER", "CHEQUE_ENTIDADE", ColumnType::Whole, 15, 0, false, false, only(37)},
    {"INTEGRACAO_RECEBER", "CHEQUE_INSCRICAO_FEDERAL", ColumnType::Text, 20, 0, false, false, only(37)},
    {"INTEGRACAO_RECEBER", "CHEQUE_NOME", ColumnType::Text, 60, 0, false, false, only(37)},
    {"TRANSACOES_RECEBER", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "TITULO_RECEBER", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "TRANSACAO_FINANCEIRA", ColumnType::Whole, 15, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"TRANSACOES_RECEBER", "DEBITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"TRANSACOES_RECEBER", "CREDITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "CENTRO_ESTOQUE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "PRODUTO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "ESTOQUE_ENTRADA", ColumnType::Numeric, 30, 8, true, true, 0},
    {"INTEGRACAO_ESTOQUE", "ESTOQUE_SAIDA", ColumnType::Numeric, 30, 8, true, true, 0},
    {"INTEGRACAO_ESTOQUE", "CUSTO", ColumnType::Numeric, 30, 8, true, true, 0},
    {"INTEGRACAO_ESTOQUE", "ATUALIZAR_CUSTO", ColumnType::Text, 1, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "DOCUMENTO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "TIPO_MOVIMENTO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "ENTIDADE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESTOQUE", "LOTE_VALIDADE", ColumnType::Whole, 15, 0, false, false, only(33) | only(34)},
    {"INTEGRACAO_ESTOQUE", "CODIGO_LOCALIZADOR", ColumnType::Whole, 15, 0, false, false, only(34)},
    {"INTEGRACAO_ESTOQUE", "CENTRO_ESTOQUE_CORRESPONDENTE", ColumnType::Whole, 15, 0, false, false, only(34)},
    {"INTEGRACAO_BANCOS", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "CONTA_BANCARIA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "NUMERO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "FAVORECIDO", ColumnType::Text, 60, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "HISTORICO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_BANCOS", "DEBITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_BANCOS", "CREDITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "CLASSIF_FINANCEIRA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "OBJETO_CONTROLE", ColumnType::Whole, 15, 0, false, false, only(31)},
    {"INTEGRACAO_CLASSIFICACOES", "MOVIMENTO", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_CLASSIFICACOES", "VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "CLASSIF_FINANCEIRA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "OBJETO_CONTROLE", ColumnType::Whole, 15, 0, false, false, only(32)},
    {"INTEGRACAO_RECEBER_CLASSIFICACOES", "VALOR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_CAIXA", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "EMPRESA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "NUMERO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "FAVORECIDO", ColumnType::Text, 60, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "HISTORICO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_CAIXA", "DEBITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_CAIXA", "CREDITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "EMPRESA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "ENTIDADE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "DEBITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_ADIANTAMENTO", "CREDITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "EMPRESA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "ENTIDADE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_FLUXO", "PREVISAO_ENTRADAS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "PREVISAO_PREDATADOS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "PREVISAO_RECEBER", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "PREVISAO_PAGAR", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REAL_ENTRADAS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REAL_PREDATADOS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REAL_RECEBIMENTOS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REAL_PAGAMENTOS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REAL_SAIDAS_CAIXA", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_FLUXO", "REAL_SAIDAS_BANCOS", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "PEDIDO_COMPRA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "PRODUTO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "PEDIDO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "RECEBIMENTO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_PEDIDO_TRANSACOES", "CANCELAMENTO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "FORMULARIO_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "TAB_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "ANTECIPACAO_PAGAR", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "DEBITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_ANTECIPACAO_TRANSACOES", "CREDITO", ColumnType::Numeric, 15, 2, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "FORMULARIO_ORIGEM", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "TAB_MASTER_ORIGEM", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "REG_LOG_INCLUSAO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "TIPO_ESCRITA_FISCAL", ColumnType::Text, 1, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "EMPRESA", ColumnType::Whole, 15, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ENTIDADE", ColumnType::Whole, 15, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "EMISSAO", ColumnType::DateTime, 0, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "MOVIMENTO", ColumnType::DateTime, 0, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "NF_ESPECIE", ColumnType::Text, 3, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "NF_NUMERO", ColumnType::Whole, 6, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "NF_SERIE", ColumnType::Text, 3, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "INSCRICAO_FEDERAL", ColumnType::Text, 20, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "INSCRICAO_ESTADUAL", ColumnType::Text, 20, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "NOME", ColumnType::Text, 60, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ESTADO", ColumnType::Text, 2, 0, false, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "CFOP", ColumnType::Text, 5, 0, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_BASE_ORIGINAL", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_REDUCAO_BASE", ColumnType::Numeric, 6, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_BASE_CALCULO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_ALIQUOTA", ColumnType::Numeric, 6, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_VALOR", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_ISENTO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_OUTROS", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_CREDITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "IPI_DEBITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_BASE_ORIGINAL", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_BASE_CALCULO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_ALIQUOTA", ColumnType::Numeric, 6, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_VALOR", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_DIFERENCIAL", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_ISENTO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_OUTROS", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_CREDITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_DEBITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_SUBST_BASE", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_SUBST_ALIQUOTA", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_SUBST_VALOR", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "PIS_BASE_CALCULO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "PIS_ALIQUOTA", ColumnType::Numeric, 6, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "PIS_VALOR", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "PIS_CREDITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "PIS_DEBITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "COFINS_BASE_CALCULO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "COFINS_ALIQUOTA", ColumnType::Numeric, 6, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "COFINS_VALOR", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "COFINS_CREDITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "COFINS_DEBITO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "VALOR_CONTABIL", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "ICMS_VALOR_REDUCAO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_ESCRITA_FISCAL", "OBSERVACAO", ColumnType::Text, 50, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "REGISTRO_CONTROLE", ColumnType::Whole, 15, 0, true, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "REGISTRO_CONTROLE_II", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "FORMULARIO_ORIGEM", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "TAB_MASTER_ORIGEM", ColumnType::Whole, 6, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "REG_MASTER_ORIGEM", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "REG_LOG_INCLUSAO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "PEDIDO_COMPRA", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "PEDIDO_COMPRA_PRODUTO", ColumnType::Whole, 15, 0, false, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "PRODUTO", ColumnType::Whole, 15, 0, true, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "PEDIDO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "RECEBIMENTO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "CANCELAMENTO", ColumnType::Numeric, 15, 2, true, false, 0},
    {"INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES", "DATA", ColumnType::DateTime, 0, 0, false, false, 0},

};

// Each entry is a type number, its temporary table and its target table. The numbers are not
// contiguous, and some share both tables: 31 with 8, 32 with 9, 33 and 34 with 6, 35 and 37 with
// 4, 36 with 2. Types sharing a temporary table differ only in the masked columns they get. 13 and
// 27 share the target PEDIDOS_COMPRAS_TRANSACOES but use different temporary tables. This order
// sets the order of temporaryTables().
const QList<TypeTarget> kTypes = {
    {1, QStringLiteral("INTEGRACAO_CONTABIL"), QStringLiteral("CONTABIL_LANCAMENTOS")},
    {2, QStringLiteral("INTEGRACAO_PAGAR"), QStringLiteral("TITULOS_PAGAR")},
    {3, QStringLiteral("TRANSACOES_PAGAR"), QStringLiteral("TITULOS_PAGAR_TRANSACOES")},
    {4, QStringLiteral("INTEGRACAO_RECEBER"), QStringLiteral("TITULOS_RECEBER")},
    {5, QStringLiteral("TRANSACOES_RECEBER"), QStringLiteral("TITULOS_RECEBER_TRANSACOES")},
    {6, QStringLiteral("INTEGRACAO_ESTOQUE"), QStringLiteral("ESTOQUE_LANCAMENTOS")},
    {7, QStringLiteral("INTEGRACAO_BANCOS"), QStringLiteral("BANCOS_MOVIMENTACAO")},
    {8, QStringLiteral("INTEGRACAO_CLASSIFICACOES"), QStringLiteral("TITULOS_PAGAR_CLASSIFICACOES")},
    {9, QStringLiteral("INTEGRACAO_RECEBER_CLASSIFICACOES"), QStringLiteral("TITULOS_RECEBER_CLASSIFICACOES")},
    {10, QStringLiteral("INTEGRACAO_CAIXA"), QStringLiteral("CAIXA_MOVIMENTACAO")},
    {11, QStringLiteral("INTEGRACAO_ADIANTAMENTO"), QStringLiteral("ADIANTAMENTOS")},
    {12, QStringLiteral("INTEGRACAO_FLUXO"), QStringLiteral("FLUXO_CAIXA")},
    {13, QStringLiteral("INTEGRACAO_PEDIDO_TRANSACOES"), QStringLiteral("PEDIDOS_COMPRAS_TRANSACOES")},
    {14, QStringLiteral("INTEGRACAO_ANTECIPACAO_TRANSACOES"), QStringLiteral("ANTECIPACOES_PAGAR_TRANSACOES")},
    {26, QStringLiteral("INTEGRACAO_ESCRITA_FISCAL"), QStringLiteral("ESCRITA_FISCAL")},
    {27, QStringLiteral("INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES"), QStringLiteral("PEDIDOS_COMPRAS_TRANSACOES")},
    {31, QStringLiteral("INTEGRACAO_CLASSIFICACOES"), QStringLiteral("TITULOS_PAGAR_CLASSIFICACOES")},
    {32, QStringLiteral("INTEGRACAO_RECEBER_CLASSIFICACOES"), QStringLiteral("TITULOS_RECEBER_CLASSIFICACOES")},
    {33, QStringLiteral("INTEGRACAO_ESTOQUE"), QStringLiteral("ESTOQUE_LANCAMENTOS")},
    {34, QStringLiteral("INTEGRACAO_ESTOQUE"), QStringLiteral("ESTOQUE_LANCAMENTOS")},
    {35, QStringLiteral("INTEGRACAO_RECEBER"), QStringLiteral("TITULOS_RECEBER")},
    {36, QStringLiteral("INTEGRACAO_PAGAR"), QStringLiteral("TITULOS_PAGAR")},
    {37, QStringLiteral("INTEGRACAO_RECEBER"), QStringLiteral("TITULOS_RECEBER")},
};

// Linear search where the first entry with the number wins; nullptr for a number kTypes lacks,
// such as 0 or 15.
const TypeTarget *find(int type)
{
    for (const TypeTarget &t : kTypes) {
        if (t.type == type)
            return &t;
    }
    return nullptr;
}

// Leaves out table and types; the Latin-1 name becomes the Column's QString name.
Column columnOf(const Row &row)
{
    return {QString::fromLatin1(row.name), row.type, row.size, row.scale, row.notNull, row.zeroDefault};
}

} // namespace

const QList<TypeTarget> &types()
{
    return kTypes;
}

// True exactly for the numbers listed in kTypes.
bool handled(int type)
{
    return find(type) != nullptr;
}

QString temporaryTable(int type)
{
    const TypeTarget *t = find(type);
    // Empty for an unknown type, which columns() then reads as a table with no columns.
    return t ? t->temporaryTable : QString();
}

QString target(int type)
{
    // Empty for an unknown type; several types give the same target.
    const TypeTarget *t = find(type);
    return t ? t->target : QString();
}

// Each temporary table once, in the order it first appears in kTypes: the 23 entries give 16
// names, so a caller walking this list touches each shared table one time.
QStringList temporaryTables()
{
    QStringList names;
    for (const TypeTarget &t : kTypes) {
        // Skips a table already listed by an earlier type sharing it, such as INTEGRACAO_ESTOQUE
        // for 33 and 34 after 6.
        if (!names.contains(t.temporaryTable))
            names << t.temporaryTable;
    }
    return names;
}

// Columns of the type's temporary table in kRows order, keeping a row when its mask is 0 or holds
// the type's bit.
QList<Column> columns(int type)
{
    const QString table = temporaryTable(type);
    QList<Column> list;
    // An unknown type gives an empty list without scanning kRows.
    if (table.isEmpty())
        return list;
    for (const Row &row : kRows) {
        // On INTEGRACAO_RECEBER, type 37 keeps MODALIDADE, DOCUMENTO, VENDEDOR and the seven
        // CHEQUE_ columns; type 35 keeps only the first three of these; type 4 drops all ten,
        // while the unmasked CONTA_BANCARIA between them stays for all three.
        if (QLatin1String(row.table) == table && (row.types == 0 || (row.types & only(type))))
            list << columnOf(row);
    }
    return list;
}

// Names in the same order as columns(type), the order insertHead uses.
QStringList columnNames(int type)
{
    QStringList names;
    for (const Column &c : columns(type))
        names << c.name;
    return names;
}

// Every column of the named table whatever its mask, so it is the union of the columns of all
// types sharing the table; a name not in kRows, or in another letter case, gives an empty list.
QList<Column> tableColumns(const QString &temporaryTable)
{
    QList<Column> list;
    for (const Row &row : kRows) {
        if (QLatin1String(row.table) == temporaryTable)
            list << columnOf(row);
    }
    return list;
}

// Joins the name, the dialect's type text and the constraints: ESTOQUE_ENTRADA gets NOT NULL
// DEFAULT 0, a column with only notNull, such as EMPRESA of INTEGRACAO_ESCRITA_FISCAL, gets NOT
// NULL, and any other column neither.
QString columnDefinition(const SqlDialect &dialect, const Column &column)
{
    QString text = column.name + QLatin1Char(' ') + dialect.columnType(column.type, column.size, column.scale);
    // zeroDefault implies NOT NULL, so a column with both flags still gets NOT NULL once.
    if (column.notNull || column.zeroDefault)
        text += QStringLiteral(" NOT NULL");
    if (column.zeroDefault)
        text += QStringLiteral(" DEFAULT 0");
    return text;
}

// Builds the table from columns(type), so a table made for type 4 lacks the columns masked to 35
// and 37; inserting one of those later needs a table made for a type that has it.
QString createStatement(const SqlDialect &dialect, int type)
{
    QStringList definitions;
    for (const Column &c : columns(type))
        definitions << columnDefinition(dialect, c);
    // The table name is left unqualified here, while dropStatement qualifies it with the dialect's
    // temporary schema.
    return QStringLiteral("CREATE TEMPORARY TABLE ") + temporaryTable(type) + QStringLiteral(" (") +
           definitions.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Takes a table name rather than a type, so one call per temporaryTables() entry covers every
// type; IF EXISTS lets it run when the table was never created.
QString dropStatement(const SqlDialect &dialect, const QString &temporaryTable)
{
    return QStringLiteral("DROP TABLE IF EXISTS ") + dialect.temporarySchema() + QLatin1Char('.') + temporaryTable;
}

// Only the head of the INSERT; the values or SELECT that follow must match columns(type) in count
// and order.
QString insertHead(int type)
{
    return QStringLiteral("INSERT INTO ") + temporaryTable(type) + QStringLiteral(" (") +
           columnNames(type).join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The three origin columns that every temporary table in kRows has, unmasked, right after
// REGISTRO_CONTROLE and REGISTRO_CONTROLE_II.
QStringList originColumns()
{
    return {QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"), QStringLiteral("REG_MASTER_ORIGEM")};
}

} // namespace IntegrationTables
