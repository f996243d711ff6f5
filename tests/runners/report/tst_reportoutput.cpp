// The outputs of one laid-out report, read back with outside tools: the PDF
// with poppler's pdfinfo and pdftotext, the printer's own PDF output, the
// RTF text and the spreadsheet's cells.
#include "common/Decimal.h"
#include "common/Errors.h"
#include "runners/report/ReportLayouter.h"
#include "runners/report/RtfReportWriter.h"
#include "runners/report/XlsxReportWriter.h"
#include "runners/report/ui/FontTextMeasure.h"
#include "runners/report/ui/PdfReportWriter.h"
#include "runners/report/ui/ReportPrinting.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class Rows : public ReportRows
{
public:
    // True for positions 0 to 119 only.
    bool next() override { return ++mAt < 120; }
    QVariant value(const QString &column) const override
    {
        if (column == QLatin1String("NOME"))
            return QStringLiteral("Cliente %1 ação").arg(mAt + 1);
        if (column == QLatin1String("VALOR"))
            return QVariant::fromValue(*Decimal::parse(QStringLiteral("%1.56").arg(1234 + mAt)));
        // Any other column gives an invalid value.
        return {};
    }
    QStringList columns() const override { return {QStringLiteral("NOME"), QStringLiteral("VALOR")}; }

private:
    int mAt = -1;
};

// A master pipeline only: every sub-report number gets nullptr and has parent 0.
class Source : public ReportDataSource
{
public:
    std::unique_ptr<ReportRows> master() override { return std::make_unique<Rows>(); }
    std::unique_ptr<ReportRows> sub(int, const ReportRows &) override { return nullptr; }
    int parentOf(int) const override { return 0; }
};

ReportDocument sample()
{
    ReportTemplate t = ReportTemplate::tabular(QStringLiteral("Relatório de Vendas"), {QStringLiteral("NOME"), QStringLiteral("VALOR")});
    // Formats VALOR in band 2, which is why the PDF and RTF show "1.234,56" while the spreadsheet
    // test reads the number 1234.56.
    t.master.bands[2].elements[1].format = QStringLiteral("#,##0.00");
    ReportElement line;
    line.kind = ReportElementKind::Line;
    line.width = 100;
    // A line drawing in band 0; it is not a text, so it adds nothing to the texts checked below.
    t.master.bands[0].elements.append(line);
    Source source;
    // Real font metrics here, so breaks depend on installed fonts; the tests check three pages.
    FontTextMeasure measure;
    ReportRunValues values;
    values.printedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    return ReportLayouter(t, source, measure, values).layout();
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A timeout or nonzero exit is only logged; whatever was printed is still returned, so the
    // caller's checks report the failure.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << program << arguments << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a spreadsheet's first sheet, a row a line, cells by tabs; the
// numbers as written.
QString sheetText(const QString &path)
{
    // The Python script reads sheet1 straight from the zip. Shared strings are resolved by index,
    // and numbers are prefixed "n:" with their value as stored.
    const QString script = QStringLiteral(R"PY(
import re, sys, zipfile, xml.etree.ElementTree as ET
ns = {'s': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    shared = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['s'])) for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('s:si', ns)]
for row in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter('{%s}row' % ns['s']):
    cells = []
    for c in row.findall('s:c', ns):
        v = c.find('s:v', ns)
        col = re.match('[A-Z]+', c.get('r')).group(0)
        text = shared[int(v.text)] if c.get('t') == 's' else 'n:' + v.text
        cells.append(col + '=' + text)
    print('\t'.join(cells))
)PY");
    // The script runs via -c, and the file path becomes its sys.argv[1].
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
}

} // namespace

class TestReportOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pdfHasPagesTextTitleAndAuthor();
    void printerOutputHasTheSamePages();
    void unwritableFileIsAClearMessage();
    void noDefaultPrinterIsAClearMessage();
    void rtfHoldsTheTextsAtTheirStops();
    void spreadsheetRowsAndNumbers();
    void officeOpensTheWordAndExcelFiles();

private:
    // One temporary folder shared by all tests and removed with the test object.
    QTemporaryDir mDir;
};

void TestReportOutput::pdfHasPagesTextTitleAndAuthor()
{
    const ReportDocument doc = sample();
    QCOMPARE(doc.pages.size(), 3);
    const QString path = mDir.filePath(QStringLiteral("vendas.pdf"));
    // The author holds <, > and &, which must come out escaped in the PDF's XMP metadata.
    PdfReportWriter::write(doc, path, QStringLiteral("TALVENOR"), QStringLiteral("Editora <Ação> & Cia"));
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+TALVENOR\\n"))), qPrintable(info));
    // A4 accepted as 595 or 596 by 841 or 842 points, with optional decimals.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+59[56](\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))), qPrintable(info));
    const QString meta = run(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
    QVERIFY2(meta.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>Editora &lt;Ação&gt; &amp; Cia</rdf:li></rdf:Seq></dc:creator>")),
             qPrintable(meta));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("Relatório de Vendas")), qPrintable(text.left(500)));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Cliente 1 ação\\s+1.234,56"))));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Cliente 120 ação\\s+1.353,56"))));
    // One footer per page: exactly three "Página " texts.
    QCOMPARE(text.count(QStringLiteral("Página ")), 3);
    QVERIFY(text.contains(QStringLiteral("Página 3 de 3")));
    // Each page of the PDF shows its own rows: the second page starts where
    // the layouter broke the first.
    const QString second = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                                             QStringLiteral("2"), path, QStringLiteral("-")});
    QString firstOnSecond;
    for (const ReportPrimitive &p : doc.pages.at(1).items)
        if (p.band == ReportBandKind::Detail) {
            firstOnSecond = p.text;
            break;
        }
    // The first detail text on the layouter's page 2 must appear on the PDF's page 2 (pdftotext -f
    // 2 -l 2).
    QVERIFY(second.contains(firstOnSecond));
    QVERIFY(second.contains(QStringLiteral("Página 2 de 3")));
}

void TestReportOutput::printerOutputHasTheSamePages()
{
    const QString path = mDir.filePath(QStringLiteral("impresso.pdf"));
    // A high-resolution printer writing PDF to a file, so the printing path can be read back with
    // the same tools.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    ReportPrinting::print(sample(), printer);
    QVERIFY(run(QStringLiteral("pdfinfo"), {path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
    // Row 77 lies past the first page, so its presence shows later pages were drawn too.
    QVERIFY(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains(QStringLiteral("Cliente 77 ação")));
}

void TestReportOutput::unwritableFileIsAClearMessage()
{
    const QString path = mDir.filePath(QStringLiteral("nao/existe/x.pdf"));
    // Each writer in turn (0 PDF, 1 RTF, 2 spreadsheet) must refuse the missing folder with a
    // UserError naming the path.
    for (int kind = 0; kind < 3; ++kind) {
        try {
            if (kind == 0)
                PdfReportWriter::write(sample(), path, {}, {});
            else if (kind == 1)
                RtfReportWriter::write(sample(), path);
            else
                XlsxReportWriter::write(sample(), path);
            QFAIL("a file was written where no folder exists");
        } catch (const UserError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Não foi possível gravar o arquivo")), qPrintable(e.message()));
            QVERIFY(e.message().contains(path));
        }
    }
}

void TestReportOutput::noDefaultPrinterIsAClearMessage()
{
    // With a default printer, printToDefault would print, so the test is skipped.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    try {
        ReportPrinting::printToDefault(sample(), QStringLiteral("Vendas"));
        QFAIL("printed without a printer");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Não há impressora padrão configurada neste computador; o relatório não foi impresso."));
    }
}

void TestReportOutput::rtfHoldsTheTextsAtTheirStops()
{
    const QByteArray rtf = RtfReportWriter::rtf(sample());
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
    // 11906 × 16838 twips is A4, with 360-twip margins on every side.
    QVERIFY(rtf.contains("\\paperw11906\\paperh16838\\margl360\\margr360\\margt360\\margb360"));
    // Pages two and three start on a page of their own.
    QCOMPARE(rtf.count("\\pagebb"), 2);
    QVERIFY(rtf.contains(" Relat\\u243?rio de Vendas}"));
    // A row: the name at the margin, the value at the next column's stop.
    QVERIFY(rtf.contains("\\tx5593{\\f0\\fs20 Cliente 1 a\\u231?\\u227?o}\\tab{\\f0\\fs20 1.234,56}\\par\n"));
    // The footer is placed with a right-aligned tab at the right margin.
    QVERIFY(rtf.contains("\\tqr\\tx11186\\tab{\\f0\\fs20 P\\u225?gina 3 de 3}\\par\n"));
    QVERIFY(rtf.endsWith("}\n"));
}

void TestReportOutput::spreadsheetRowsAndNumbers()
{
    const QString path = mDir.filePath(QStringLiteral("vendas.xlsx"));
    XlsxReportWriter::write(sample(), path);
    const QStringList rows = sheetText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header once, the title, 120 rows; no page footers.
    QCOMPARE(rows.size(), 122);
    QCOMPARE(rows.at(0), QStringLiteral("A=NOME\tB=VALOR"));
    QCOMPARE(rows.at(1), QStringLiteral("A=Relatório de Vendas"));
    QCOMPARE(rows.at(2), QStringLiteral("A=Cliente 1 ação\tB=n:1234.56"));
    QCOMPARE(rows.at(121), QStringLiteral("A=Cliente 120 ação\tB=n:1353.56"));
    // No hidden ".relatorio-*" file may remain in the folder after writing.
    QVERIFY(!QDir(mDir.path()).entryList({QStringLiteral(".relatorio-*")}, QDir::Hidden | QDir::Files).size());
}

void TestReportOutput::officeOpensTheWordAndExcelFiles()
{
    // The "Word" file keeps the system's name and extension with RTF inside.
    const QString doc = mDir.filePath(QStringLiteral("VENDAS.DOC"));
    // Upper-case names check that the writers keep the given name and extension.
    const QString xlsx = mDir.filePath(QStringLiteral("VENDAS.XLSX"));
    RtfReportWriter::write(sample(), doc);
    XlsxReportWriter::write(sample(), xlsx);
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QVERIFY2(!office.isEmpty(), "LibreOffice (soffice) is not installed");
    const QString out = mDir.filePath(QStringLiteral("convertido"));
    // A separate LibreOffice profile inside the temporary folder keeps the conversion from using
    // the user's own profile.
    const auto convert = [&](const QString &filter, const QString &file) {
        run(office, {QStringLiteral("-env:UserInstallation=file://") + mDir.filePath(QStringLiteral("lo")),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"),
                     out, file});
    };
    convert(QStringLiteral("txt:Text"), doc);
    // The expected lines below show comma-separated cells read as UTF-8.
    convert(QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), xlsx);
    QFile text(out + QStringLiteral("/VENDAS.txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString words = QString::fromUtf8(text.readAll());
    QVERIFY2(words.contains(QStringLiteral("Relatório de Vendas")), qPrintable(words.left(400)));
    QVERIFY(words.contains(QStringLiteral("Cliente 120 ação")));
    QVERIFY(words.contains(QStringLiteral("1.353,56")));
    QVERIFY(words.contains(QStringLiteral("Página 3 de 3")));
    QFile csv(out + QStringLiteral("/VENDAS.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // As in the spreadsheet test: header, title and 120 rows, with the values unformatted.
    QCOMPARE(lines.size(), 122);
    QCOMPARE(lines.at(2).trimmed(), QStringLiteral("Cliente 1 ação,1234.56"));
    QCOMPARE(lines.at(121).trimmed(), QStringLiteral("Cliente 120 ação,1353.56"));
}

// A full application, because printing and font measuring need the GUI classes.
QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
