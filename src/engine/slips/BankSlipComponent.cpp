/*
 * Turns the documents loaded into a bank-slip component into slip data for printing, a remittance
 * file, and the occurrences of a return file. pages works out each slip's bar code, typed line and
 * printed numbers from the account's digits, and imprimeBoletos hands them to a painter.
 * gravaArquivoRemessa and carregaArquivosRetorno pick a layout by name from BankFileLayouts and
 * confine the named file to the bank folder before touching it. The document list must be filled
 * before printing or writing a remittance.
 */
#include "engine/slips/BankSlipComponent.h"

#include "common/BankSlipCode.h"
#include "common/Errors.h"
#include "common/install/DataPath.h"
#include "engine/slips/BankFileLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The digits before an account's or agency's own check digit ("1234-5").
QString slipNumberPart(const QString &text)
{
    // Only the text before the first dash counts, and within it only the digits: "12.345-6" gives
    // "12345". Text without a dash keeps all its digits.
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString number = dash < 0 ? text : text.left(dash);
    QString digits;
    for (const QChar c : number) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

QString slipJoined(const BankSlipFileName &file)
{
    QString folder = file.diretorio;
    // A separator is added only when the folder ends in neither kind: "REM" and "A.TXT" give
    // "REM/A.TXT". An empty folder leaves the bare file name.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + file.arquivo;
}

} // namespace

QString BankSlipDocument::meuDado(const QString &name) const
{
    // Returns the first pair whose name matches exactly, case included; an absent name gives an
    // empty text.
    for (const auto &[key, value] : meusDados) {
        if (key == name)
            return value;
    }
    return {};
}

BankSlipComponent::BankSlipComponent(QString bankFolder, QString installRoot)
    : mBankFolder(std::move(bankFolder)), mInstallRoot(std::move(installRoot))
{
}

QString BankSlipComponent::confined(const QString &name) const
{
    return DataPath::resolve(name, mBankFolder, mInstallRoot);
}

QList<BankSlipPage> BankSlipComponent::pages() const
{
    // The bank is checked first because every number below, the bank's own digit included, comes
    // from its code.
    const QString bank = slipNumberPart(banco);
    if (bank.isEmpty())
        throw UserError(QStringLiteral("A conta de cobrança não informa o banco (coluna BANCO)."));
    if (!BankSlipCode::hasLayout(bank))
        throw UserError(QStringLiteral("O banco %1 não tem layout de boleto neste programa (conhecidos: %2).")
                            .arg(bank, BankSlipCode::banksWithLayout().join(QStringLiteral(", "))));
    const BankSlipAccount account{bank, slipNumberPart(codigoAgencia), slipNumberPart(numeroContaCorrente),
                                  slipNumberPart(carteira)};
    // The bank's own digit, the general one's way over the bank code.
    const int bankDigit = 11 - [&] {
        int sum = 0;
        int weight = 2;
        // Weights run 2, 3, 4 … from the rightmost digit. For "341": 1×2 + 4×3 + 3×4 = 26, 26 % 11
        // = 4, and 11 − 4 = 7, printed as "341-7".
        for (qsizetype i = bank.size() - 1; i >= 0; --i, ++weight)
            sum += bank[i].digitValue() * weight;
        return sum % 11;
    }();
    QList<BankSlipPage> list;
    for (const BankSlipDocument &d : documentosCobranca) {
        BankSlipPage page;
        page.document = d;
        const QString ourNumber = slipNumberPart(d.nossoNumero);
        // A document whose nosso número has no digits stops the whole list, naming its control
        // number.
        if (ourNumber.isEmpty())
            throw UserError(QStringLiteral("O título %1 não tem nosso número.").arg(d.numeroControle));
        page.barcode = BankSlipCode::barcode(bank.toInt(), d.dataVencimento, d.valorDocumento,
                                             BankSlipCode::freeField(account, ourNumber));
        page.typedLine = BankSlipCode::displayTypedLine(BankSlipCode::typedLine(page.barcode));
        page.ourNumberPrinted = ourNumber + QLatin1Char('-') + BankSlipCode::ourNumberDigit(account, ourNumber);
        // Remainders 0 and 1 give 11 and 10, and both print as the digit 0.
        page.bankCodePrinted = bank + QLatin1Char('-') + (bankDigit >= 10 ? QStringLiteral("0") : QString::number(bankDigit));
        list << page;
    }
    return list;
}

void BankSlipComponent::imprimeBoletos(const Painter &painter, const QString &path) const
{
    // Checked before pages, so an empty window gets this message rather than one about the
    // account.
    if (documentosCobranca.isEmpty())
        throw UserError(QStringLiteral("Não há boletos carregados nesta janela; grave o registro primeiro."));
    const QList<BankSlipPage> list = pages();
    painter(*this, list, path);
}

void BankSlipComponent::gravaArquivoRemessa(const QDateTime &now, int sequence) const
{
    if (documentosCobranca.isEmpty())
        throw UserError(QStringLiteral("Não há boletos carregados nesta janela; grave o registro primeiro."));
    // The layout is looked up before the file name is checked, so an unknown layout is reported
    // first.
    const BankFileLayout &layout = BankFileLayouts::byName(arquivoRemessa.layout);
    if (arquivoRemessa.arquivo.trimmed().isEmpty())
        throw UserError(QStringLiteral("O arquivo de remessa não foi informado (coluna REMESSA)."));
    const QString path = confined(slipJoined(arquivoRemessa));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1").arg(folder));
    // Each line goes to the file as it is made: a large remittance held
    // whole in memory first costs more than making it. A title refused
    // half-way leaves the old file as it was (the save file is dropped
    // uncommitted).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2").arg(path, file.errorString()));
    const auto failed = [&] {
        return UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2").arg(path, file.errorString()));
    };
    layout.remittance(*this, now, sequence, [&](const QString &line) {
        // Each line goes out as Latin-1 followed by CR LF. A short write throws from inside the
        // layout's call, which leaves the save file uncommitted.
        const QByteArray bytes = line.toLatin1();
        if (file.write(bytes) != bytes.size() || file.write("\r\n", 2) != 2)
            throw failed();
    });
    // Only the commit replaces the target file.
    if (!file.commit())
        throw failed();
}

void BankSlipComponent::carregaArquivosRetorno()
{
    const BankFileLayout &layout = BankFileLayouts::byName(arquivoRetorno.layout);
    const QString path = confined(slipJoined(arquivoRetorno));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Não Foi Possível Ler o Arquivo %1: %2").arg(path, file.errorString()));
    // The whole file is read and decoded as Latin-1, then split on line feeds. The previous
    // occurrences are replaced only when readReturn returns.
    const QString text = QString::fromLatin1(file.readAll());
    ocorrenciasCobranca = layout.readReturn(text.split(QLatin1Char('\n')));
}
