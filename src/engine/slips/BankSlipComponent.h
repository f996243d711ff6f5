// The bank-slip component of a form window: the account, the print and
// e-mail defaults, the documents a final save loads, the occurrences a
// bank's return file gives, and the three things it does with them (the
// slips printed to a PDF, the remittance file written, the return files
// read). Members keep the names the receivables' SQL and forms know them by,
// in lowerCamel form.
//
// Promises:
// - Values are what they are: dates are QDate, money Decimal, flags bool.
// - Files named by the rows (logo, layout, receipt, remittance, return) lie
//   inside the bank folder given at construction or are refused by name.
// - The remittance is written whole under a temporary name and renamed over
//   the target, or not at all; a return file is read whole before any
//   occurrence is kept, and a malformed one keeps the previous ones.
// - Every refusal is a UserError whose text names the cause.
#pragma once

#include "common/Decimal.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

struct BankSlipFileName
{
    QString diretorio;
    QString arquivo;
    QString layout;
};

struct BankSlipSmtp
{
    QString servidor;
    QString porta;
    QString usuario;
    QString senha;
};

struct BankSlipDefaults
{
    QString demonstrativo;
    QString instrucoesCaixa;
    struct Printed
    {
        QString arquivoLogotipo;
        QString layoutBoleto;
        QString htmlReciboPersonalizado;
        QString caminhoImagensCodigoBarras;
    } padroesBoletoImpresso;
    struct Mail
    {
        BankSlipSmtp smtp;
        struct
        {
            QString assunto;
        } padroesEmail;
    } padroesBoletoEmail;
};

struct BankSlipDocument
{
    struct
    {
        QString instrucoesCaixa;
    } padroesBoleto;
    bool bancoEmiteBoleto = false;
    bool bancoGeraNossoNumero = false;
    QString numeroControle;
    QString numeroDocumento;
    QString nomeSacado;
    QString cnpjSacado;
    QString cpfSacado;
    QString enderecoSacado;
    QString bairroSacado;
    QString cidadeSacado;
    QString estadoSacado;
    QString cepSacado;
    QString aceite;
    QDate dataDocumento;
    QDate dataVencimento;
    QDate dataProcessamento;
    Decimal valorDocumento;
    int diasProtesto = 0;
    QDate dataLimiteDesconto;
    Decimal valorDesconto;
    Decimal valorAbatimento;
    Decimal valorJurosDiaAtraso;
    Decimal valorMultaAtraso;
    Decimal valorOutrosAcrescimos;
    QString instrucaoCobranca1;
    QString instrucaoCobranca2;
    QString instrucaoCobranca3;
    Decimal valorInstrucaoCobranca1;
    Decimal valorInstrucaoCobranca2;
    Decimal valorInstrucaoCobranca3;
    bool naoGerarMensagemJuros = false;
    bool naoGerarMensagemMulta = false;
    bool naoGerarMensagemProtesto = false;
    QString sacadorAvalista;
    QString tipoDocumentoCobranca;
    QString nossoNumero;
    bool calculaDacNossoNumero = true;
    // Name / value pairs in the order added.
    QList<QPair<QString, QString>> meusDados;

    QString meuDado(const QString &name) const;
};

struct BankSlipReason
{
    QString codigo;
    QString descricao;
};

struct BankSlipOccurrence
{
    QString agencia;
    QString banco;
    QString carteira;
    QString codigoCedente;
    QString codigoOcorrencia;
    QString contaCorrente;
    QDate dataCredito;
    QDate dataOcorrencia;
    QString nossoNumero;
    QString numeroControle;
    QString numeroDocumento;
    QString pagamento;
    Decimal valorCredito;
    Decimal valorDesconto;
    Decimal valorJurosPago;
    Decimal valorMultaPaga;
    Decimal valorOutrosAcrescimos;
    Decimal valorPago;
    Decimal valorTaxaCobranca;
    Decimal valorAbatimento;
    Decimal valorOutrasDespesas;
    Decimal valorIOF;
    QList<BankSlipReason> motivosOcorrencia;
};

// One printed slip: the document with the numbers its bank's layout gives.
struct BankSlipPage
{
    BankSlipDocument document;
    QString barcode;            // 44 digits
    QString typedLine;          // as printed, with dots and blanks
    QString ourNumberPrinted;   // the number and its digit
    QString bankCodePrinted;    // "341-7"
};

class BankSlipComponent
{
public:
    // Paints the slips into the PDF at `path`; throws UserError on failure.
    using Painter = std::function<void(const BankSlipComponent &component, const QList<BankSlipPage> &pages,
                                       const QString &path)>;

    // `bankFolder`: where the rows' files must lie; `installRoot` stands for
    // the old programs' "C:\QMZ".
    BankSlipComponent(QString bankFolder, QString installRoot);

    // --- the account ---
    QString localPagamento;
    QString codigoAgencia;
    QString numeroContaCorrente;
    QString codigoCedente;
    // Not among the old component's members, whose licence file carried
    // them: the bank's three digits, the wallet and the assignor's name and
    // tax id, from the result's optional columns of these meanings.
    QString banco;
    QString carteira;
    QString nomeCedente;
    QString cnpjCedente;

    BankSlipDefaults padroesBoleto;
    QString inicioNossoNumero;
    QString fimNossoNumero;
    QString proximoNossoNumero;
    QString outroDadoConfiguracao1;
    QString outroDadoConfiguracao2;
    BankSlipFileName arquivoRemessa;
    BankSlipFileName arquivoRetorno;
    QList<BankSlipDocument> documentosCobranca;
    QList<BankSlipOccurrence> ocorrenciasCobranca;

    const QString &bankFolder() const { return mBankFolder; }
    // A file name of a row inside the bank folder ("C:\QMZ\..." read under
    // the install root); throws naming it when it lies outside.
    QString confined(const QString &name) const;

    // The slips with their numbers; throws when the bank has no layout or a
    // number does not fit its field.
    QList<BankSlipPage> pages() const;

    // The slips into a PDF at `path` through `painter`.
    void imprimeBoletos(const Painter &painter, const QString &path) const;
    // The remittance file named by `arquivoRemessa`, in its layout.
    // `sequence` is the file's number for the bank.
    void gravaArquivoRemessa(const QDateTime &now, int sequence) const;
    // The return file named by `arquivoRetorno` into `ocorrenciasCobranca`.
    void carregaArquivosRetorno();

private:
    QString mBankFolder;
    QString mInstallRoot;
};
