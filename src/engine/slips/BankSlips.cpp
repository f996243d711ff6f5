/*
 * Connects a form window's final save to its bank-slip component. load reads the save's result
 * rows into a BankSlipComponent made on first need, and gives each title a nosso número: one
 * already stored, one taken from the account's range, or one built from the title's own number.
 * print paints the slips to a PDF, then records the numbers and moves the account's range forward;
 * writeRemittance writes the bank file; readReturn reads a return file into the window's two
 * detail datasets. load keeps the account key, number format and range flag that takeFromRange and
 * print use later, so load must run first.
 */
#include "engine/slips/BankSlips.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

// These are the headings put before the message of any refusal from print and from
// writeRemittance; the third text is the trace note written when the component is created.
const QString BankSlips::kPrintFailed = QStringLiteral("Boletos Indisponíveis...");
const QString BankSlips::kRemittanceFailed = QStringLiteral("Boleto Indisponível...");
const QString BankSlips::kTraceInstance = QStringLiteral("Instanciando Componente do COBREBEMX");

namespace {

const QString kAccountsTable = QStringLiteral("CONTAS_BANCARIAS_COBRANCAS");
const QString kNumbersTable = QStringLiteral("TITULOS_RECEBER_NOSSONUMERO");

// The columns a document cannot go without; the Part's others are used
// when the result has them.
const char *const kSlipRequiredColumns[] = {"REMESSA", "AGENCIA_CEDENTE", "CONTA_CORRENTE_CEDENTE", "CODIGO_CEDENTE",
                                            "TITULO_RECEBER", "TITULO", "NOME_SACADO", "DATA_VENCIMENTO",
                                            "VALOR_DOCUMENTO"};

// NULL, or text of blanks; a number of the project's decimal type has no
// text of its own in a QVariant, so only text is asked for one.
bool slipBlank(const QVariant &v)
{
    // A Decimal value is never text, so it is blank only when null; a text of spaces counts as
    // blank, as NULL does.
    return v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Reads one row of the result by column name and converts values to the component's types. It
// keeps a reference to the rows, so it must not outlive them.
class SlipRow
{
public:
    SlipRow(const RowSet &rows, qsizetype row) : mRows(rows), mRow(row) {}

    bool has(const char *column) const { return mRows.columnIndex(QString::fromLatin1(column)) >= 0; }
    QVariant value(const char *column) const { return mRows.value(mRow, QString::fromLatin1(column)); }
    QString text(const char *column) const
    {
        const QVariant v = value(column);
        // Decimals are formatted by their own toString, since a QVariant has no text for them;
        // everything else is trimmed.
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return v.value<Decimal>().toString();
        return v.toString().trimmed();
    }
    // Only "S", in either case and after trimming, counts as true.
    bool flag(const char *column) const { return text(column).toUpper() == QLatin1String("S"); }

    QDate date(const char *column) const
    {
        const QVariant v = value(column);
        // A blank cell gives an invalid date, and native dates and date-times are used as they
        // are. Text is tried as yyyy-MM-dd, then as dd/MM/yyyy, on its first ten characters, so a
        // trailing time such as " 10:30" is ignored. Anything else throws, naming the column and
        // the title.
        if (slipBlank(v))
            return {};
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate();
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().date();
        const QString t = v.toString().trimmed();
        QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(t.left(10), QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            throw UserError(QStringLiteral("A Coluna %1 do Título %2 Não é Uma Data: \"%3\"")
                                .arg(QString::fromLatin1(column), text("TITULO_RECEBER"), t));
        return d;
    }

    Decimal money(const char *column) const
    {
        const QVariant v = value(column);
        // A blank cell gives the default Decimal; a value Decimal cannot read throws, naming the
        // column and the title.
        if (slipBlank(v))
            return {};
        const std::optional<Decimal> d = Decimal::fromVariant(v);
        if (!d)
            throw UserError(QStringLiteral("A Coluna %1 do Título %2 Não é Um Número: \"%3\"")
                                .arg(QString::fromLatin1(column), text("TITULO_RECEBER"), v.toString()));
        return *d;
    }

private:
    const RowSet &mRows;
    qsizetype mRow;
};

// Gives a whole number from a numeric or text cell; a blank or unreadable cell gives no value
// rather than an error.
std::optional<qint64> slipWhole(const QVariant &value)
{
    if (slipBlank(value))
        return std::nullopt;
    const std::optional<Decimal> d = Decimal::fromVariant(value);
    if (!d)
        return std::nullopt;
    return d->toInt64();
}

QString slipFolderOf(const QString &path)
{
    // Either kind of separator counts: "C:\QMZ\REM\A.TXT" gives "C:\QMZ\REM\", with the trailing
    // separator kept. A path without a separator has an empty folder.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString slipFileOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    // With no separator, cut is −1, so the whole path is the file name.
    return path.mid(cut + 1);
}

void requireSlipTable(Connection &connection, const QString &table)
{
    // The table is looked up in the connection's own database, so a missing table is reported by
    // name instead of failing inside a later query.
    if (!connection.tableExists(connection.params().database, table))
        throw UserError(QStringLiteral("A Tabela %1 Não Existe Nesta Instalação...").arg(table));
}

} // namespace

BankSlips::BankSlips(FormSession &form, SessionState &session) : mForm(form), mSession(session) {}

BankSlips::~BankSlips() = default;

QString BankSlips::bankFolder() const
{
    // Every file a row names must lie inside this folder.
    return QDir(mSession.installRoot).filePath(QStringLiteral("COBRANCA"));
}

BankSlipComponent &BankSlips::instance()
{
    // The component is made on first need and kept for the window's life, so a value one load sets
    // stays for the next load unless that load overwrites it. Its creation is traced once.
    if (!mComponent) {
        trace(QString());
        mComponent = std::make_unique<BankSlipComponent>(bankFolder(), mSession.installRoot);
    }
    return *mComponent;
}

void BankSlips::trace(const QString &member) const
{
    // An empty member stands for the creation note; any other member is traced as the one just
    // filled.
    mSession.sqlTrace.note(member.isEmpty() ? kTraceInstance : QStringLiteral("Preenchendo ") + member);
}

QString BankSlips::storedNumber(const QVariant &title)
{
    // Takes the MAX of the title's non-blank numbers, trimmed; a title without one has a NULL MAX
    // and gives an empty text.
    return mForm.connection()
        .selectValue(QStringLiteral("SELECT MAX(NOSSO_NUMERO) FROM TITULOS_RECEBER_NOSSONUMERO "
                                    "WHERE TITULO_RECEBER = :T AND NOSSO_NUMERO IS NOT NULL AND NOSSO_NUMERO <> ''"),
                     {{QStringLiteral("T"), title}})
        .toString()
        .trimmed();
}

// Reserves the account's next nosso número inside the save's transaction and stores the number
// after it as the account's current one.
QString BankSlips::takeFromRange(const QVariant &account, const RowSet &rows)
{
    Connection &c = mForm.connection();
    const SqlParams key{{QStringLiteral("C"), account}};
    // The write takes the account's row until the save ends: a second save
    // of the same account waits here and then reads the number this one
    // left.
    c.execute(QStringLiteral("UPDATE CONTAS_BANCARIAS_COBRANCAS SET NOSSO_NUMERO_ATUAL = NOSSO_NUMERO_ATUAL "
                             "WHERE CONTA_BANCARIA = :C"),
              key);
    // Read after the lock, so the values are the ones a concurrent save left behind.
    const RowSet range = c.select(QStringLiteral("SELECT NOSSO_NUMERO_INICIAL, NOSSO_NUMERO_FINAL, NOSSO_NUMERO_ATUAL "
                                                 "FROM CONTAS_BANCARIAS_COBRANCAS WHERE CONTA_BANCARIA = :C"),
                                  key);
    const std::optional<qint64> first = slipWhole(range.value(0, 0));
    const std::optional<qint64> last = slipWhole(range.value(0, 1));
    const std::optional<qint64> current = slipWhole(range.value(0, 2));
    // An account without a starting number has no range to take from.
    if (!first)
        throw UserError(QStringLiteral("A Conta Bancária %1 Não Tem Faixa de Nosso Número em %2")
                            .arg(account.toString(), kAccountsTable));
    // The current number is used only when it is above the start. With start 1000, current 1005
    // and end 1010, 1005 is taken and 1006 is stored; a NULL current, or a lower one such as 900,
    // takes 1000.
    const qint64 next = current && *current > *first ? *current : *first;
    // A NULL final number leaves the range open, so it never runs out; a number past the end
    // refuses the save and names the range.
    if (last && next > *last)
        throw UserError(QStringLiteral("A Faixa de Nosso Número da Conta Bancária %1 Se Esgotou (%2 a %3)")
                            .arg(account.toString())
                            .arg(*first)
                            .arg(*last));
    c.execute(QStringLiteral("UPDATE CONTAS_BANCARIAS_COBRANCAS SET NOSSO_NUMERO_ATUAL = :N WHERE CONTA_BANCARIA = :C"),
              {{QStringLiteral("N"), next + 1}, {QStringLiteral("C"), account}});
    Q_UNUSED(rows);
    // With a format, both the taken number and the component's next number go through
    // DisplayFormat; without one they are plain digits. print later reads back the next number set
    // here.
    const QString number = mNumberFormat.isEmpty() ? QString::number(next) : DisplayFormat::number(Decimal(next), mNumberFormat);
    mComponent->proximoNossoNumero =
        mNumberFormat.isEmpty() ? QString::number(next + 1) : DisplayFormat::number(Decimal(next + 1), mNumberFormat);
    return number;
}

void BankSlips::load(const RowSet &rows)
{
    // An empty result leaves the component and its documents as they were.
    if (rows.rowCount() == 0)
        return;
    // Every required column is checked before the component is touched, so a missing one leaves it
    // unchanged.
    for (const char *column : kSlipRequiredColumns) {
        if (rows.columnIndex(QString::fromLatin1(column)) < 0)
            throw UserError(QStringLiteral("A Gravação Final (COBRANCA_BANCARIA) Não Retornou a Coluna %1, "
                                           "a Gravação Não Foi Efetuada...")
                                .arg(QString::fromLatin1(column)));
    }
    Connection &c = mForm.connection();
    // The numbers table is needed whatever the account, since each title's stored number is looked
    // up there.
    requireSlipTable(c, kNumbersTable);
    BankSlipComponent &slips = instance();

    // --- the first row: the account, its files and defaults ---
    const SlipRow first(rows, 0);
    const QString remittance = first.text("REMESSA");
    // The REMESSA path is split into folder and file; the layout comes later, from the rows'
    // ARQUIVO_REMESSA.
    slips.arquivoRemessa.diretorio = slipFolderOf(remittance);
    trace(QStringLiteral("ArquivoRemessa.Diretorio"));
    slips.arquivoRemessa.arquivo = slipFileOf(remittance);
    trace(QStringLiteral("ArquivoRemessa.Arquivo"));
    if (first.has("LOCAL_PAGAMENTO")) {
        slips.localPagamento = first.text("LOCAL_PAGAMENTO");
        trace(QStringLiteral("LocalPagamento"));
    }
    slips.codigoAgencia = first.text("AGENCIA_CEDENTE");
    trace(QStringLiteral("CodigoAgencia"));
    slips.numeroContaCorrente = first.text("CONTA_CORRENTE_CEDENTE");
    trace(QStringLiteral("NumeroContaCorrente"));
    slips.codigoCedente = first.text("CODIGO_CEDENTE");
    trace(QStringLiteral("CodigoCedente"));
    // Each optional account member is overwritten and traced only when its column is present and
    // not blank; otherwise the value from an earlier load stays.
    const struct
    {
        const char *column;
        QString *member;
        const char *name;
    } optional[] = {
        {"BANCO", &slips.banco, "Banco"},
        {"CARTEIRA", &slips.carteira, "Carteira"},
        {"NOME_CEDENTE", &slips.nomeCedente, "NomeCedente"},
        {"CNPJ_CEDENTE", &slips.cnpjCedente, "CNPJCedente"},
        {"LOGOTIPO", &slips.padroesBoleto.padroesBoletoImpresso.arquivoLogotipo,
         "PadroesBoleto.PadroesBoletoImpresso.ArquivoLogotipo"},
        {"LAYOUTBOLETO", &slips.padroesBoleto.padroesBoletoImpresso.layoutBoleto,
         "PadroesBoleto.PadroesBoletoImpresso.LayoutBoleto"},
        {"HTMLBOLETO", &slips.padroesBoleto.padroesBoletoImpresso.htmlReciboPersonalizado,
         "PadroesBoleto.PadroesBoletoImpresso.HTMLReciboPersonalizado"},
        {"DEMONSTRATIVO", &slips.padroesBoleto.demonstrativo, "PadroesBoleto.Demonstrativo"},
    };
    for (const auto &o : optional) {
        if (first.has(o.column) && !first.text(o.column).isEmpty()) {
            *o.member = first.text(o.column);
            trace(QString::fromLatin1(o.name));
        }
    }
    // Refused now, while the save can still be corrected.
    for (const QString *file : {&slips.padroesBoleto.padroesBoletoImpresso.arquivoLogotipo,
                                &slips.padroesBoleto.padroesBoletoImpresso.layoutBoleto,
                                &slips.padroesBoleto.padroesBoletoImpresso.htmlReciboPersonalizado}) {
        // confined throws for a file outside the bank folder. Its result is not kept, so the names
        // stay as the rows gave them.
        if (!file->isEmpty())
            slips.confined(*file);
    }
    if (!remittance.isEmpty())
        slips.confined(remittance);
    // Set on every load, under the install root rather than the bank folder, with a trailing
    // slash.
    slips.padroesBoleto.padroesBoletoImpresso.caminhoImagensCodigoBarras =
        QDir(mSession.installRoot).filePath(QStringLiteral("IMAGENS")) + QLatin1Char('/');
    trace(QStringLiteral("PadroesBoleto.PadroesBoletoImpresso.CaminhoImagensCodigoBarras"));
    // Mail settings are taken only when a server is named. The password is read untrimmed, unlike
    // the other texts.
    if (first.has("SMTP_SERVIDOR") && !first.text("SMTP_SERVIDOR").isEmpty()) {
        BankSlipDefaults::Mail &mail = slips.padroesBoleto.padroesBoletoEmail;
        mail.smtp.servidor = first.text("SMTP_SERVIDOR");
        mail.smtp.porta = first.text("SMTP_PORTA");
        mail.smtp.usuario = first.text("SMTP_USUARIO");
        mail.smtp.senha = first.value("SMTP_SENHA").toString();
        mail.padroesEmail.assunto = first.text("EMAIL_ASSUNTO");
        for (const char *member : {"SMTP.Servidor", "SMTP.Porta", "SMTP.Usuario", "SMTP.Senha", "PadroesEmail.Assunto"})
            trace(QStringLiteral("PadroesBoleto.PadroesBoletoEmail.") + QString::fromLatin1(member));
    }

    // --- the account's range ---
    mAccount = first.has("CONTA_BANCARIA") ? first.value("CONTA_BANCARIA") : QVariant();
    // The range state is reset on every load. A result without CONTA_BANCARIA, or an account
    // without a starting number, leaves mHasRange false and the three shown numbers empty.
    mNumberFormat = first.has("FORMATO_NOSSO_NUMERO") ? first.text("FORMATO_NOSSO_NUMERO") : QString();
    mHasRange = false;
    slips.inicioNossoNumero.clear();
    slips.fimNossoNumero.clear();
    slips.proximoNossoNumero.clear();
    if (!mAccount.isNull()) {
        requireSlipTable(c, kAccountsTable);
        const RowSet range =
            c.select(QStringLiteral("SELECT NOSSO_NUMERO_INICIAL, NOSSO_NUMERO_FINAL, NOSSO_NUMERO_ATUAL "
                                    "FROM CONTAS_BANCARIAS_COBRANCAS WHERE CONTA_BANCARIA = :C"),
                     {{QStringLiteral("C"), mAccount}});
        // The range counts as present only when the initial number reads as a whole number.
        if (const std::optional<qint64> start = slipWhole(range.value(0, 0))) {
            mHasRange = true;
            const auto shown = [this](const QVariant &v) {
                const std::optional<qint64> n = slipWhole(v);
                if (!n)
                    return QString();
                return mNumberFormat.isEmpty() ? QString::number(*n) : DisplayFormat::number(Decimal(*n), mNumberFormat);
            };
            slips.inicioNossoNumero = shown(range.value(0, 0));
            trace(QStringLiteral("InicioNossoNumero"));
            slips.fimNossoNumero = shown(range.value(0, 1));
            trace(QStringLiteral("FimNossoNumero"));
            const std::optional<qint64> current = slipWhole(range.value(0, 2));
            // The next number shown follows the rule takeFromRange applies: the current number
            // when it is above the start, otherwise the start.
            slips.proximoNossoNumero = shown(current && *current > *start ? range.value(0, 2) : range.value(0, 0));
            trace(QStringLiteral("ProximoNossoNumero"));
        }
    }

    // --- the documents ---
    slips.documentosCobranca.clear();
    trace(QStringLiteral("DocumentosCobranca.Clear"));
    // One document per row, in result order. The list was just cleared, so a refusal in a later
    // row leaves only the earlier rows' documents in it.
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const SlipRow r(rows, i);
        BankSlipDocument d;
        if (r.has("INSTRUCAO_CAIXA"))
            d.padroesBoleto.instrucoesCaixa = r.text("INSTRUCAO_CAIXA");
        // These columns set component-wide values from every row, so the last row's value is the
        // one kept.
        if (r.has("OUTRO_DADO_CONFIGURACAO_1"))
            slips.outroDadoConfiguracao1 = r.text("OUTRO_DADO_CONFIGURACAO_1");
        if (r.has("OUTRO_DADO_CONFIGURACAO_2"))
            slips.outroDadoConfiguracao2 = r.text("OUTRO_DADO_CONFIGURACAO_2");
        if (r.has("ARQUIVO_REMESSA"))
            slips.arquivoRemessa.layout = r.text("ARQUIVO_REMESSA");
        d.bancoEmiteBoleto = r.flag("BANCO_EMITE_BOLETO");
        d.bancoGeraNossoNumero = r.flag("BANCO_GERA_NOSSO_NUMERO");
        d.numeroControle = r.text("TITULO_RECEBER");
        d.numeroDocumento = r.text("TITULO");
        d.nomeSacado = r.text("NOME_SACADO");
        d.cnpjSacado = r.text("CNPJ_SACADO");
        d.cpfSacado = r.text("CPF_SACADO");
        d.enderecoSacado = r.text("ENDERECO_SACADO");
        d.bairroSacado = r.text("BAIRRO_SACADO");
        d.cidadeSacado = r.text("CIDADE_SACADO");
        d.estadoSacado = r.text("ESTADO_SACADO");
        d.cepSacado = r.text("CEP_SACADO");
        d.aceite = r.text("ACEITE");
        d.dataDocumento = r.date("DATA_DOCUMENTO");
        d.dataVencimento = r.date("DATA_VENCIMENTO");
        // A due date is required, unlike the other dates, which may be blank.
        if (!d.dataVencimento.isValid())
            throw UserError(QStringLiteral("O Título %1 Não Tem Data de Vencimento (DATA_VENCIMENTO)").arg(d.numeroControle));
        d.dataProcessamento = r.date("DATA_PROCESSAMENTO");
        d.valorDocumento = r.money("VALOR_DOCUMENTO");
        // Days of protest are read as a number and cut to a whole int; a blank cell gives 0.
        d.diasProtesto = int(r.money("DIAS_PROTESTO").toInt64());
        d.dataLimiteDesconto = r.date("DATA_LIMITE_DESCONTO");
        d.valorDesconto = r.money("VALOR_DESCONTO");
        d.valorAbatimento = r.money("VALOR_ABATIMENTO");
        d.valorJurosDiaAtraso = r.money("VALOR_JUROS_DIA_ATRASO");
        d.valorMultaAtraso = r.money("VALOR_MULTA_ATRASO");
        d.valorOutrosAcrescimos = r.money("VALOR_OUTROS_ACRESCIMOS");
        d.instrucaoCobranca1 = r.text("INSTRUCAO_COBRANCA_1");
        d.instrucaoCobranca2 = r.text("INSTRUCAO_COBRANCA_2");
        d.instrucaoCobranca3 = r.text("INSTRUCAO_COBRANCA_3");
        d.valorInstrucaoCobranca1 = r.money("VALOR_INSTRUCAO_COBRANCA_1");
        d.valorInstrucaoCobranca2 = r.money("VALOR_INSTRUCAO_COBRANCA_2");
        d.valorInstrucaoCobranca3 = r.money("VALOR_INSTRUCAO_COBRANCA_3");
        d.naoGerarMensagemJuros = r.flag("NAO_GERAR_MSG_JUROS");
        d.naoGerarMensagemMulta = r.flag("NAO_GERAR_MSG_MULTA");
        d.naoGerarMensagemProtesto = r.flag("NAO_GERAR_MSG_PROTESTO");
        d.sacadorAvalista = r.text("SACADOR_AVALISTA");
        if (r.has("BANCO_CORRESPONDIDO"))
            d.meusDados << qMakePair(QStringLiteral("NumeroCarteiraBancoCorrespondido"), r.text("BANCO_CORRESPONDIDO"));
        const QString kind = r.text("TIPO_DOCUMENTO");
        // Only a TIPO_DOCUMENTO of "1" or "2" adds a pair; any other value adds none.
        if (kind == QLatin1String("1"))
            d.meusDados << qMakePair(QStringLiteral("TipoDocumentoTradicional"), QStringLiteral("S"));
        else if (kind == QLatin1String("2"))
            d.meusDados << qMakePair(QStringLiteral("TipoDocumentoEscritural"), QStringLiteral("S"));
        if (!d.sacadorAvalista.isEmpty() && r.has("SACADOR_AVALISTA_NOME"))
            d.meusDados << qMakePair(r.text("SACADOR_AVALISTA_NOME"), r.text("SACADOR_AVALISTA_CPF_CNPJ"));
        d.tipoDocumentoCobranca = r.text("TIPO_DOCUMENTO_COBRANCA");

        // --- its nosso número ---
        const QVariant title = r.value("TITULO_RECEBER");
        // A number already stored for the title is reused as it is, and the component is told not
        // to work out its check digit.
        const QString stored = storedNumber(title);
        if (!stored.isEmpty()) {
            d.nossoNumero = stored;
            d.calculaDacNossoNumero = false;
        } else {
            // Otherwise, the title's blank placeholder rows are removed before a number is
            // assigned.
            c.execute(QStringLiteral("DELETE FROM TITULOS_RECEBER_NOSSONUMERO WHERE TITULO_RECEBER = :T "
                                     "AND (NOSSO_NUMERO IS NULL OR NOSSO_NUMERO = '')"),
                      {{QStringLiteral("T"), title}});
            d.calculaDacNossoNumero = true;
            if (mHasRange) {
                d.nossoNumero = takeFromRange(mAccount, rows);
                // Stored with the save, so a remittance sent before any
                // print names the number the slip will carry.
                c.execute(QStringLiteral("INSERT INTO TITULOS_RECEBER_NOSSONUMERO (TITULO_RECEBER, NOSSO_NUMERO) "
                                         "VALUES (:T, :N)"),
                          {{QStringLiteral("T"), title}, {QStringLiteral("N"), d.nossoNumero}});
            } else {
                // Without a range, the title's own number is zero-padded to eight characters:
                // "1234" gives "00001234". Longer ones are refused.
                const QString own = d.numeroControle;
                if (own.size() > 8)
                    throw UserError(QStringLiteral("O Título %1 Tem Mais de 8 Dígitos e Não Cabe Como Nosso Número; "
                                                   "Cadastre Uma Faixa de Nosso Número para a Conta")
                                        .arg(own));
                d.nossoNumero = QString(8 - own.size(), QLatin1Char('0')) + own;
            }
        }
        slips.documentosCobranca << d;
        trace(QStringLiteral("DocumentosCobranca[%1]").arg(i));
    }
    // A number too long for the bank's layout stops the save, not the print.
    if (!slips.banco.isEmpty())
        slips.pages();
}

void BankSlips::rolledBack()
{
    // Only the documents are dropped. After a cancelled save, print and writeRemittance therefore
    // refuse for want of documents, while the account values stay.
    if (mComponent)
        mComponent->documentosCobranca.clear();
}

QString BankSlips::print()
{
    // Every refusal inside, whether from the component or the database, is rethrown under the
    // print heading with its own message below.
    try {
        if (!mComponent)
            throw UserError(QStringLiteral("Não Há Boletos Carregados Nesta Janela; Grave o Registro Primeiro"));
        const QString folder = UserFiles::folder(mSession.installRoot, mSession.options.login());
        const Dataset &master = mForm.model().masterDataSet();
        // The PDF is named after the master's first field; an inactive or empty master gives an
        // empty key.
        const QString key = master.isActive() && !master.isEmpty() ? master.field(0).asString() : QString();
        const QString path = QDir(folder).filePath(QStringLiteral("BOLETOS") + UserFiles::safeLogin(key)
                                                   + QStringLiteral(".PDF"));
        // The slips are painted before anything is written to the database, so a paint failure
        // records no number.
        mComponent->imprimeBoletos(mServices.paint, path);

        Connection &c = mForm.connection();
        Savepoint step(c);
        // Numbers not yet stored are recorded under the control number, which load took from
        // TITULO_RECEBER; titles with a stored number are skipped.
        for (const BankSlipDocument &d : std::as_const(mComponent->documentosCobranca)) {
            if (storedNumber(d.numeroControle).isEmpty())
                c.execute(QStringLiteral("INSERT INTO TITULOS_RECEBER_NOSSONUMERO (TITULO_RECEBER, NOSSO_NUMERO) "
                                         "VALUES (:T, :N)"),
                          {{QStringLiteral("T"), d.numeroControle}, {QStringLiteral("N"), d.nossoNumero}});
        }
        // The range moves only forward: numbers were taken at the save, and
        // another user's later save may already have moved it further.
        const Field *account = master.findField(QStringLiteral("CONTA_BANCARIA"));
        // The account comes from the master's CONTA_BANCARIA when the dataset has that field, and
        // otherwise from the value load kept.
        const QVariant accountKey = account ? account->value() : mAccount;
        // Non-digits are stripped from the formatted next number so it can be read back:
        // "00.001.006" gives 1006.
        const std::optional<qint64> next =
            slipWhole(QString(mComponent->proximoNossoNumero).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
        // The update touches only an account with a range and moves NOSSO_NUMERO_ATUAL only
        // upward, so a higher number stored meanwhile is kept.
        if (mHasRange && next && !accountKey.isNull())
            c.execute(QStringLiteral("UPDATE CONTAS_BANCARIAS_COBRANCAS SET NOSSO_NUMERO_ATUAL = :N "
                                     "WHERE CONTA_BANCARIA = :C AND NOSSO_NUMERO_INICIAL IS NOT NULL "
                                     "AND (NOSSO_NUMERO_ATUAL IS NULL OR NOSSO_NUMERO_ATUAL < :N)"),
                      {{QStringLiteral("N"), *next}, {QStringLiteral("C"), accountKey}});
        step.commit();
        // The file is opened only when the window supplied a service for it; the path is returned
        // either way.
        if (mServices.openFile)
            mServices.openFile(path);
        return path;
    } catch (const UserError &e) {
        throw UserError(kPrintFailed + QLatin1Char('\n') + e.message());
    }
}

void BankSlips::writeRemittance()
{
    try {
        if (!mComponent)
            throw UserError(QStringLiteral("Não Há Boletos Carregados Nesta Janela; Grave o Registro Primeiro"));
        // Written with the current time and sequence number 1; refusals come back under the
        // remittance heading.
        mComponent->gravaArquivoRemessa(QDateTime::currentDateTime(), 1);
    } catch (const UserError &e) {
        throw UserError(kRemittanceFailed + QLatin1Char('\n') + e.message());
    }
}

void BankSlips::readReturn()
{
    Connection &c = mForm.connection();
    requireSlipTable(c, kAccountsTable);
    Dataset &master = mForm.model().masterDataSet();
    // The window must hold the master and two detail datasets: occurrences at index 1 and reasons
    // at index 2.
    if (mForm.model().dataSetCount() < 3)
        throw UserError(QStringLiteral("A Janela de Retorno Precisa de Dois Detalhes (Ocorrências e Motivos)"));
    Dataset &occurrences = mForm.model().dataSet(1);
    Dataset &reasons = mForm.model().dataSet(2);
    // Going through instance traces the component's creation if this is the window's first use of
    // it.
    BankSlipComponent &slips = instance();
    const RowSet account = c.select(QStringLiteral("SELECT LAYOUT_UTILIZADO FROM CONTAS_BANCARIAS_COBRANCAS "
                                                   "WHERE CONTA_BANCARIA = :C"),
                                    {{QStringLiteral("C"), master.fieldByName(QStringLiteral("CONTA_BANCARIA")).value()}});
    // An account with no row in the accounts table is refused before the file is read.
    if (account.isEmpty())
        throw UserError(QStringLiteral("A Conta Bancária %1 Não Tem Cadastro em %2")
                            .arg(master.fieldByName(QStringLiteral("CONTA_BANCARIA")).asString(), kAccountsTable));
    const QString file = master.fieldByName(QStringLiteral("ARQUIVO")).asString();
    slips.arquivoRetorno.diretorio = slipFolderOf(file);
    slips.arquivoRetorno.arquivo = slipFileOf(file);
    // The layout name comes from the account's LAYOUT_UTILIZADO, and the file path from the
    // master's ARQUIVO, split as in load.
    slips.arquivoRetorno.layout = account.value(0, 0).toString().trimmed();
    // The whole file is read and parsed before any row is appended, so a file the layout refuses
    // adds nothing.
    slips.carregaArquivosRetorno();

    // A return brings thousands of rows: they go straight into their tables
    // under the lock the save would take, rather than each reserving its
    // key in a transaction of its own (on SQLite) and waiting for the save.
    // The window's cancel undoes them as it undoes any posted row.
    if (c.awaitsFirstWrite())
        c.lockForWrite();
    // The master's first field is read once; every occurrence and reason row points back to it.
    const QVariant masterKey = master.field(0).value();
    const QString occurrenceKey = occurrences.keyField() ? occurrences.keyField()->name() : QString();
    // Fields a dataset lacks are skipped, so a window can leave out any of these columns.
    const auto set = [](Dataset &ds, const QString &name, const QVariant &value) {
        if (Field *f = ds.findField(name))
            f->setValue(value);
    };
    // Money always goes in as a Decimal, zero included, while an invalid date goes in as NULL.
    const auto money = [](const Decimal &d) { return QVariant::fromValue(d); };
    const auto date = [](const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); };
    for (const BankSlipOccurrence &o : std::as_const(slips.ocorrenciasCobranca)) {
        // Each occurrence is posted before its reasons, so its key field holds the value the
        // reasons refer to.
        occurrences.append();
        set(occurrences, QStringLiteral("COBRANCA_BANCARIA_RETORNO"), masterKey);
        set(occurrences, QStringLiteral("AGENCIA"), o.agencia);
        set(occurrences, QStringLiteral("BANCO"), o.banco);
        set(occurrences, QStringLiteral("CARTEIRA"), o.carteira);
        set(occurrences, QStringLiteral("CODIGO_CEDENTE"), o.codigoCedente);
        set(occurrences, QStringLiteral("CODIGO_OCORRENCIA"), o.codigoOcorrencia);
        set(occurrences, QStringLiteral("CONTA_CORRENTE"), o.contaCorrente);
        set(occurrences, QStringLiteral("DATA_CREDITO"), date(o.dataCredito));
        set(occurrences, QStringLiteral("DATA_OCORRENCIA"), date(o.dataOcorrencia));
        set(occurrences, QStringLiteral("NOSSO_NUMERO"), o.nossoNumero);
        set(occurrences, QStringLiteral("NUMERO_CONTROLE"), o.numeroControle);
        set(occurrences, QStringLiteral("NUMERO_DOCUMENTO"), o.numeroDocumento);
        set(occurrences, QStringLiteral("PAGAMENTO"), o.pagamento);
        set(occurrences, QStringLiteral("VALOR_CREDITO"), money(o.valorCredito));
        set(occurrences, QStringLiteral("VALOR_DESCONTO"), money(o.valorDesconto));
        set(occurrences, QStringLiteral("VALOR_JUROS_PAGO"), money(o.valorJurosPago));
        set(occurrences, QStringLiteral("VALOR_MULTA_PAGA"), money(o.valorMultaPaga));
        set(occurrences, QStringLiteral("VALOR_OUTROS_ACRESCIMOS"), money(o.valorOutrosAcrescimos));
        set(occurrences, QStringLiteral("VALOR_PAGO"), money(o.valorPago));
        set(occurrences, QStringLiteral("VALOR_TAXA_COBRANCA"), money(o.valorTaxaCobranca));
        set(occurrences, QStringLiteral("VALOR_ABATIMENTO"), money(o.valorAbatimento));
        set(occurrences, QStringLiteral("VALOR_OUTRAS_DESPESAS"), money(o.valorOutrasDespesas));
        set(occurrences, QStringLiteral("VALOR_IOF"), money(o.valorIOF));
        occurrences.post();
        // Read after the post. When the occurrences have no key field, the reasons carry no link
        // beyond the master key and the title numbers.
        const QVariant occurrenceRow = occurrences.keyField() ? occurrences.keyField()->value() : QVariant();
        for (const BankSlipReason &reason : o.motivosOcorrencia) {
            reasons.append();
            set(reasons, QStringLiteral("COBRANCA_BANCARIA_RETORNO"), masterKey);
            set(reasons, QStringLiteral("NUMERO_CONTROLE"), o.numeroControle);
            set(reasons, QStringLiteral("NOSSO_NUMERO"), o.nossoNumero);
            set(reasons, QStringLiteral("MOTIVO_OCORRENCIA_CODIGO"), reason.codigo);
            set(reasons, QStringLiteral("MOTIVO_OCORRENCIA_DESCRICAO"), reason.descricao);
            if (!occurrenceKey.isEmpty())
                set(reasons, occurrenceKey, occurrenceRow);
            reasons.post();
        }
    }
}
