// The bank tables an installation's dictionary describes for its slips and
// returns (the demonstration shop ships the same), made beside the sample
// business for the bank-slip tests.
#pragma once

#include "SampleBusiness.h"
#include "SampleBusinessTables.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDef.h"

namespace BankSlipTables {

// Returns the five tables in a fixed order: accounts, nosso-número records, occurrences, reasons
// and finally returns. returnForm picks its views by these positions.
inline QList<TableDef> tables()
{
    using DictionaryRows::field;
    // One-letter kind codes passed to field(). The fifth argument appears only with the kinds held
    // in n (0 or 2) and for nothing in a or d.
    const QString n = QStringLiteral("N");
    const QString a = QStringLiteral("A");
    const QString d = QStringLiteral("D");
    const QString key = QStringLiteral("+");
    QList<TableDef> list;
    // Each table() call gets a name, a description, a numeric id and its fields.
    list << DictionaryRows::table(QStringLiteral("CONTAS_BANCARIAS_COBRANCAS"), QStringLiteral("Contas de Cobrança"), 100101,
                                  {field(QStringLiteral("CONTA_BANCARIA"), QStringLiteral("Conta"), n, 10, 0),
                                   field(QStringLiteral("NOSSO_NUMERO_INICIAL"), QStringLiteral("Inicial"), n, 15, 0),
                                   field(QStringLiteral("NOSSO_NUMERO_FINAL"), QStringLiteral("Final"), n, 15, 0),
                                   field(QStringLiteral("NOSSO_NUMERO_ATUAL"), QStringLiteral("Atual"), n, 15, 0),
                                   field(QStringLiteral("LAYOUT_UTILIZADO"), QStringLiteral("Layout"), a, 20)});
    // Its first field has the key kind. The return, occurrence and reason tables also start with
    // one.
    list << DictionaryRows::table(QStringLiteral("TITULOS_RECEBER_NOSSONUMERO"), QStringLiteral("Nossos Números"), 100102,
                                  {field(QStringLiteral("TITULO_RECEBER_NOSSONUMERO"), QStringLiteral("Registro"), key, 10),
                                   field(QStringLiteral("TITULO_RECEBER"), QStringLiteral("Título"), n, 10, 0),
                                   field(QStringLiteral("NOSSO_NUMERO"), QStringLiteral("Nosso Número"), a, 20)});
    QList<FieldDef> occurrence = {
        field(QStringLiteral("COBRANCA_BANCARIA_RETORNO_OCORR"), QStringLiteral("Ocorrência"), key, 10),
        field(QStringLiteral("COBRANCA_BANCARIA_RETORNO"), QStringLiteral("Retorno"), n, 10, 0)};
    // These fields use the name as their label too, all with kind a and size 25.
    for (const char *text : {"AGENCIA", "BANCO", "CARTEIRA", "CODIGO_CEDENTE", "CODIGO_OCORRENCIA", "CONTA_CORRENTE",
                             "NOSSO_NUMERO", "NUMERO_CONTROLE", "NUMERO_DOCUMENTO", "PAGAMENTO"})
        occurrence << field(QString::fromLatin1(text), QString::fromLatin1(text), a, 25);
    // Date fields are given size 1.
    for (const char *date : {"DATA_CREDITO", "DATA_OCORRENCIA"})
        occurrence << field(QString::fromLatin1(date), QString::fromLatin1(date), d, 1);
    // Money fields have size 15 with 2 decimals.
    for (const char *money : {"VALOR_CREDITO", "VALOR_DESCONTO", "VALOR_JUROS_PAGO", "VALOR_MULTA_PAGA",
                              "VALOR_OUTROS_ACRESCIMOS", "VALOR_PAGO", "VALOR_TAXA_COBRANCA", "VALOR_ABATIMENTO",
                              "VALOR_OUTRAS_DESPESAS", "VALOR_IOF"})
        occurrence << field(QString::fromLatin1(money), QString::fromLatin1(money), n, 15, 2);
    list << DictionaryRows::table(QStringLiteral("COBRANCAS_BANCARIAS_RETORNOS_OC"), QStringLiteral("Ocorrências"), 100104,
                                  occurrence);
    list << DictionaryRows::table(
        QStringLiteral("COBRANCAS_BANCARIAS_RETORNOS_MO"), QStringLiteral("Motivos"), 100105,
        {field(QStringLiteral("COBRANCA_BANCARIA_RETORNO_MOTIVO"), QStringLiteral("Motivo"), key, 10),
         field(QStringLiteral("COBRANCA_BANCARIA_RETORNO"), QStringLiteral("Retorno"), n, 10, 0),
         field(QStringLiteral("COBRANCA_BANCARIA_RETORNO_OCORR"), QStringLiteral("Ocorrência"), n, 10, 0),
         field(QStringLiteral("NUMERO_CONTROLE"), QStringLiteral("Controle"), a, 25),
         field(QStringLiteral("NOSSO_NUMERO"), QStringLiteral("Nosso Número"), a, 20),
         field(QStringLiteral("MOTIVO_OCORRENCIA_CODIGO"), QStringLiteral("Código"), a, 2),
         field(QStringLiteral("MOTIVO_OCORRENCIA_DESCRICAO"), QStringLiteral("Descrição"), a, 80)});
    // Built apart from the list so that its two detail entries can be added before it is appended.
    // It is appended last, at index 4.
    TableDef returns = DictionaryRows::table(
        QStringLiteral("COBRANCAS_BANCARIAS_RETORNOS"), QStringLiteral("Retornos de Cobrança"), 100103,
        {field(QStringLiteral("COBRANCA_BANCARIA_RETORNO"), QStringLiteral("Retorno"), key, 10),
         field(QStringLiteral("CONTA_BANCARIA"), QStringLiteral("Conta"), n, 10, 0),
         field(QStringLiteral("ARQUIVO"), QStringLiteral("Arquivo"), a, 200)});
    // Each detail entry is a number, 10 or 20, with the name of a table defined above.
    returns.details.append({10, QStringLiteral("COBRANCAS_BANCARIAS_RETORNOS_OC")});
    returns.details.append({20, QStringLiteral("COBRANCAS_BANCARIAS_RETORNOS_MO")});
    list << returns;
    return list;
}

// The return window: the return, its occurrences and their reasons.
inline FormDef returnForm()
{
    // Rebuilds the tables to pick by position: 4 is the returns table, 2 the occurrences and 3 the
    // reasons.
    const QList<TableDef> all = tables();
    FormDef form;
    form.formulario = QStringLiteral("RETORNOS");
    form.descricao = QStringLiteral("Retornos de Cobrança");
    form.numid = 200101;
    // view() takes a sequence number, a second number (2 for the first view, 1 for the others), a
    // table and a caption.
    form.views << SampleBusiness::view(10, 2, all[4], QStringLiteral("Retorno"))
               << SampleBusiness::view(20, 1, all[2], QStringLiteral("Ocorrências"))
               << SampleBusiness::view(30, 1, all[3], QStringLiteral("Motivos"));
    return form;
}

// Adds the tables through SampleBusinessTables with both connections. The form is then written
// only into the dictionary.
inline void create(Connection &dictionary, Connection &data)
{
    SampleBusinessTables::add(dictionary, data, tables());
    DictionaryRows::writeForm(dictionary, returnForm());
}

} // namespace BankSlipTables
