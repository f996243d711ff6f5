// The slips' PDF read back as a user's tools read it: one page per slip,
// the typed line, amounts, names (accents kept) and dates as text, and the
// bar code rasterised and decoded here, apart from the painter, to the same
// 44 digits the typed line stands for.

#include "common/BankSlipCode.h"
#include "common/Errors.h"
#include "engine/ui/BankSlipPdf.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Writes two slips to a PDF and checks it only through the command-line tools pdfinfo, pdftotext
// and pdftoppm, called by run(). Page 1 is rendered to a grey image and scanned row by row with
// decodeRow, which has its own Interleaved 2 of 5 reader. The result must equal what BankSlipCode
// derives from the typed line. Two other tests write the same fixture: one with a logo path that
// climbs out of the bank folder, and one with a custom HTML receipt.
class TestBankSlipPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesTextAndBarcode();
    void filesOutsideTheBankFolderRefused();
    void theInstallationsHtmlReceipt();
};

namespace {

BankSlipComponent slips(const QString &root)
{
    // Gives the component the bank folder root/COBRANCA and the root; no file is written until
    // BankSlipPdf::write.
    BankSlipComponent c(root + QStringLiteral("/COBRANCA"), root);
    c.banco = QStringLiteral("341");
    c.carteira = QStringLiteral("109");
    c.codigoAgencia = QStringLiteral("1234");
    c.numeroContaCorrente = QStringLiteral("56789-0");
    c.codigoCedente = QStringLiteral("56789-0");
    c.nomeCedente = QStringLiteral("Padaria São João Ltda");
    c.localPagamento = QStringLiteral("Pagável em qualquer banco até o vencimento");
    BankSlipDocument a;
    a.numeroControle = QStringLiteral("42");
    a.numeroDocumento = QStringLiteral("NF 42");
    a.nomeSacado = QStringLiteral("José Conceição");
    a.cpfSacado = QStringLiteral("123.456.789-09");
    a.cidadeSacado = QStringLiteral("São Paulo");
    a.dataVencimento = QDate(2026, 2, 10);
    a.dataDocumento = QDate(2026, 1, 5);
    // The literal always parses, so dereferencing the optional result cannot fail here.
    a.valorDocumento = *Decimal::parse(u"1234.56");
    a.nossoNumero = QStringLiteral("00000042");
    // b copies every field of a, then changes the control number, payer, due date, amount and
    // nosso número, so page 2 has text of its own.
    BankSlipDocument b = a;
    b.numeroControle = QStringLiteral("43");
    b.nomeSacado = QStringLiteral("Ângela Brandão");
    b.dataVencimento = QDate(2026, 3, 10);
    b.valorDocumento = Decimal(500);
    b.nossoNumero = QStringLiteral("00000043");
    c.documentosCobranca << a << b;
    return c;
}

// Returns the tool's standard output. It returns a "<failed: …>" text if the tool does not finish
// within 60 s or exits non-zero, so the contains() checks fail instead of the test hanging.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Interleaved 2 of 5 read from one row of pixels: the widths of the dark
// and light runs after the quiet zone, narrow and wide told apart by the
// start pattern's narrow width.
QString decodeRow(const QImage &image, int y)
{
    // A pixel counts as dark below grey level 128.
    const auto dark = [&](int x) { return qGray(image.pixel(x, y)) < 128; };
    QList<int> runs;
    int x = 0;
    // Skips the light quiet zone, so the first run is always a bar.
    while (x < image.width() && !dark(x))
        ++x;
    while (x < image.width()) {
        const bool d = dark(x);
        int length = 0;
        for (; x < image.width() && dark(x) == d; ++x)
            ++length;
        runs << length;
    }
    // Runs start dark; the light after the last bar is no element.
    if (runs.size() % 2 == 0 && !runs.isEmpty())
        runs.removeLast();
    // The smallest code is 4 start runs, 10 runs for one digit pair and 3 stop runs. 44 digits are
    // 22 pairs: 4 + 220 + 3 = 227 runs.
    if (runs.size() < 4 + 10 + 3 || (runs.size() - 7) % 10 != 0)
        return {};
    // The start pattern is four narrow elements, so their mean is the narrow width. With narrow =
    // 3 px, a 7 px run is wide and a 6 px run is narrow.
    const double narrow = (runs[0] + runs[1] + runs[2] + runs[3]) / 4.0;
    const auto wide = [narrow](int w) { return w > 2 * narrow; };
    // The index of each five-element pattern is the digit it encodes; each has exactly two wide
    // elements.
    static const QStringList patterns = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                         "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    QString digits;
    for (qsizetype i = 4; i + 10 <= runs.size() - 3; i += 10) {
        QString bars, spaces;
        for (int k = 0; k < 5; ++k) {
            // Even offsets are the bars, which give the first digit of the pair; odd offsets are
            // the spaces, which give the second.
            bars += wide(runs[i + 2 * k]) ? QLatin1Char('w') : QLatin1Char('n');
            spaces += wide(runs[i + 2 * k + 1]) ? QLatin1Char('w') : QLatin1Char('n');
        }
        const qsizetype first = patterns.indexOf(bars);
        const qsizetype second = patterns.indexOf(spaces);
        // One unknown pattern rejects the whole row.
        if (first < 0 || second < 0)
            return {};
        digits += QString::number(first) + QString::number(second);
    }
    return digits;
}

QString decodeBarcode(const QString &pgm)
{
    const QImage image(pgm);
    // Scans from the last row upwards. Rows through text or margins give no digits or a different
    // count, so the first row that gives 44 digits is taken.
    for (int y = image.height() - 1; y >= 0; --y) {
        const QString digits = decodeRow(image, y);
        if (digits.size() == 44)
            return digits;
    }
    return {};
}

} // namespace

void TestBankSlipPdf::pagesTextAndBarcode()
{
    QTemporaryDir dir;
    const BankSlipComponent c = slips(dir.path());
    const QString pdf = dir.filePath(QStringLiteral("boletos.pdf"));
    BankSlipPdf::write(c, c.pages(), pdf);

    // One page for each of the two documents.
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
    const QString first = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // Values of slip 1 as printed: the typed line, 1234.56 in Brazilian format, the due and issue
    // dates as dd/MM/yyyy, the nosso número with a digit after the dash, and the bank code with
    // its check digit.
    for (const char *expected : {"34191.09008 00004.241238 45678.970000 1 13530000123456", "1.234,56",
                                 "José Conceição", "10/02/2026", "05/01/2026", "Padaria São João Ltda",
                                 "00000042-4", "341-7", "Pagável em qualquer banco até o vencimento"})
        QVERIFY2(first.contains(QString::fromUtf8(expected)), expected);
    const QString second = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                           QStringLiteral("-l"), QStringLiteral("2"), pdf, QStringLiteral("-")});
    QVERIFY(second.contains(QStringLiteral("Ângela Brandão")));
    QVERIFY(second.contains(QStringLiteral("34191.09008 00004.321238 45678.970000 5 13810000050000")));

    // The bars of the first page decode to the digits its typed line names.
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // Renders only page 1 at 300 dpi in grey; pdftoppm names that file prefix-1.pgm.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     pdf, prefix});
    const QString decoded = decodeBarcode(prefix + QStringLiteral("-1.pgm"));
    QCOMPARE(decoded, QStringLiteral("34191135300001234561090000004241234567897000"));
    // Converting the typed line gives the same 44 digits that were read from the bars.
    QCOMPARE(BankSlipCode::barcodeOf(u"34191.09008 00004.241238 45678.970000 1 13530000123456").value_or(QString()),
             decoded);
}

void TestBankSlipPdf::filesOutsideTheBankFolderRefused()
{
    QTemporaryDir dir;
    BankSlipComponent c = slips(dir.path());
    // The path goes up two levels from COBRANCA with ..\..
    c.padroesBoleto.padroesBoletoImpresso.arquivoLogotipo = QStringLiteral("C:\\QMZ\\COBRANCA\\..\\..\\logo.png");
    QVERIFY_THROWS_EXCEPTION(UserError, BankSlipPdf::write(c, c.pages(), dir.filePath(QStringLiteral("b.pdf"))));
    // The refusal leaves no PDF behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.pdf"))));
}

void TestBankSlipPdf::theInstallationsHtmlReceipt()
{
    QTemporaryDir dir;
    BankSlipComponent c = slips(dir.path());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("COBRANCA"))));
    // The receipt is placed at COBRANCA/recibo.html under the root, where the setting's
    // C:\QMZ\COBRANCA path is looked for.
    QFile html(dir.filePath(QStringLiteral("COBRANCA/recibo.html")));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write(QStringLiteral("<h2>Recibo da Farmácia Ímpar</h2><p>Guarde este comprovante.</p>").toUtf8());
    html.close();
    c.padroesBoleto.padroesBoletoImpresso.htmlReciboPersonalizado = QStringLiteral("C:\\QMZ\\COBRANCA\\recibo.html");
    const QString pdf = dir.filePath(QStringLiteral("recibo.pdf"));
    BankSlipPdf::write(c, c.pages(), pdf);
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                          QStringLiteral("1"), pdf, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("Recibo da Farmácia Ímpar")));
    QVERIFY(text.contains(QStringLiteral("34191.09008 00004.241238 45678.970000 1 13530000123456")));
    // The custom HTML takes the place of the default "Recibo do Sacado", while the slip's typed
    // line is still printed.
    QVERIFY(!text.contains(QStringLiteral("Recibo do Sacado")));
}

QTEST_MAIN(TestBankSlipPdf)
#include "tst_bankslippdf.moc"
