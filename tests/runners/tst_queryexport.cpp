// The query window's exports read back: the text file byte for byte in
// Windows-1252 and UTF-8, the spreadsheet through its XML (numbers, dates,
// formats, accents, negatives), money and yes/no cells with the dialog's
// texts, the clipboard text, and the refusals that leave no file behind
// (naming the row, however long the export).

#include "ListCursor.h"
#include "XlsxReader.h"

#include "common/Errors.h"
#include "common/results/QueryExport.h"
#include "common/results/QueryGrid.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs these private slots in declaration order, and each slot ending in _data fills the
// rows for the slot of the same name.
class TestQueryExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textInWindows1252();
    void textInUtf8();
    void characterOutsideTheCodePageIsRefused();
    void refusalNamesTheRowOfALongExport_data();
    void refusalNamesTheRowOfALongExport();
    void moneyAndYesNo_data();
    void moneyAndYesNo();
    void unwritableFolder();
    void spreadsheet();
    void spreadsheetFormats_data();
    void spreadsheetFormats();
    void clipboardText();
    void fromTheGrid();
};

namespace {

// Two rows over three columns. The first caption and first cell carry accents, a semicolon and
// quotes, which force quoting in the text file. The ",0.00" format turns 1234.50 into "1.234,50"
// and the integer -7 into "-7,00". The second row's date is NULL, so it must come out as an empty
// field or an absent cell.
ExportTable sample()
{
    ExportTable t;
    t.captions = {QStringLiteral("Descrição"), QStringLiteral("Valor"), QStringLiteral("Data")};
    t.formats = {QString(), QStringLiteral(",0.00"), QString()};
    t.rows = {{QStringLiteral("Ação; \"leve\""), QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("1234.50"))),
               QDateTime(QDate(2024, 1, 31), QTime(0, 0))},
              {QStringLiteral("Pão"), qlonglong(-7), QVariant()}};
    return t;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file fails any comparison
    // with expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestQueryExport::textInWindows1252()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saida.txt"));
    // Empty options give the defaults seen in the expected bytes: Windows-1252, a semicolon
    // delimiter, a title row and CRLF line ends.
    QueryExport::writeText(path, sample(), {});
    // Each accented letter is one byte. A field holding the delimiter or a quote is wrapped in
    // quotes with its quotes doubled. The date loses its midnight time, and the NULL leaves the
    // line ending in the delimiter.
    QCOMPARE(readFile(path), QByteArray("Descri\xe7\xe3o;Valor;Data\r\n"
                                        "\"A\xe7\xe3o; \"\"leve\"\"\";1.234,50;31/01/2024\r\n"
                                        "P\xe3o;-7,00;\r\n"));
}

void TestQueryExport::textInUtf8()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saida.csv"));
    TextExportOptions o;
    o.encoding = TextExportOptions::Encoding::Utf8;
    o.titleRow = false;
    o.delimiter = QLatin1Char(',');
    ExportTable t = sample();
    // These characters are outside Windows-1252, so this passes only because the encoding is
    // UTF-8.
    t.rows[1][0] = QStringLiteral("Preço € ✓");
    QueryExport::writeText(path, t, o);
    // With a comma delimiter the decimal commas force quotes around "1.234,50" and "-7,00". The
    // first field stays quoted for its quote marks, not its semicolon. The replace builds its
    // doubled-quote form, which would be clumsy to write inline.
    QCOMPARE(QString::fromUtf8(readFile(path)),
             QStringLiteral("Ação; \"leve\",\"1.234,50\",31/01/2024\r\nPreço € ✓,\"-7,00\",\r\n")
                 .replace(QStringLiteral("Ação; \"leve\""), QStringLiteral("\"Ação; \"\"leve\"\"\"")));
}

void TestQueryExport::characterOutsideTheCodePageIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saida.txt"));
    {
        QFile before(path);
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("antes");
    }
    ExportTable t = sample();
    // The check mark has no Windows-1252 byte.
    t.rows[1][0] = QStringLiteral("ok ✓");
    try {
        QueryExport::writeText(path, t, {});
        QFAIL("a character outside Windows-1252 was written");
    } catch (const UserError &e) {
        // Rows are numbered from 1 over the data rows, so index 1 is "Linha 2" even though the
        // title row makes it the file's third line.
        QCOMPARE(e.message(), QStringLiteral("A Linha 2 Contém Caracteres que a Codificação ANSI (Windows-1252) Não "
                                             "Representa; Exporte em UTF-8..."));
    }
    QCOMPARE(readFile(path), QByteArray("antes"));
    // The euro sign and the typographic quotes are in the code page.
    QCOMPARE(*QueryExport::toWindows1252(QStringLiteral("€“”")), QByteArray("\x80\x93\x94"));
}

void TestQueryExport::refusalNamesTheRowOfALongExport_data()
{
    QTest::addColumn<bool>("titleRow");
    QTest::addColumn<int>("badRow");
    // Far past the first few thousand lines the writer encodes at once.
    QTest::newRow("with the title row") << true << 4000;
    QTest::newRow("without it") << false << 4000;
    // The edges: the first data row and, with 6000 rows, the last.
    QTest::newRow("the first row") << true << 1;
    QTest::newRow("the last row") << false << 6000;
}

void TestQueryExport::refusalNamesTheRowOfALongExport()
{
    QFETCH(bool, titleRow);
    QFETCH(int, badRow);
    ExportTable t;
    t.captions = {QStringLiteral("Nome"), QStringLiteral("Número")};
    t.formats = {QString(), QString()};
    // Rows are numbered 1 to 6000 in both text and number, so the first and last lines can be
    // checked by content.
    for (int r = 1; r <= 6000; ++r)
        t.rows << QVariantList{QStringLiteral("linha de exportação %1").arg(r), qlonglong(r)};
    // badRow is 1-based like the message, hence the -1.
    t.rows[badRow - 1][0] = QStringLiteral("linha ✓");
    TextExportOptions o;
    o.titleRow = titleRow;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("longa.txt"));
    try {
        QueryExport::writeText(path, t, o);
        QFAIL("a character outside Windows-1252 was written");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("A Linha %1 Contém Caracteres que a Codificação ANSI (Windows-1252) Não "
                                             "Representa; Exporte em UTF-8...")
                                  .arg(badRow));
    }
    // QDir::Hidden also catches hidden temporary files, so the refusal must leave nothing in the
    // folder, not even a partial file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Without the bad character the whole text arrives, the last row last.
    t.rows[badRow - 1][0] = QStringLiteral("linha de exportação %1").arg(badRow);
    QueryExport::writeText(path, t, o);
    const QByteArray bytes = readFile(path);
    // One CRLF per data row plus one for the title, e.g. 6001 with it.
    QCOMPARE(bytes.count("\r\n"), titleRow ? 6001 : 6000);
    QVERIFY(bytes.startsWith(titleRow ? QByteArray("Nome;N\xfamero\r\n") : QByteArray("linha de exporta\xe7\xe3o 1;1\r\n")));
    // With no format the integer prints bare, "6000" and not "6000,00".
    QVERIFY(bytes.endsWith("linha de exporta\xe7\xe3o 6000;6000\r\n"));
}

void TestQueryExport::moneyAndYesNo_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QByteArray>("expected");
    // The dialog's defaults.
    QTest::newRow("R$, Sim/Não") << QStringLiteral("R$") << QStringLiteral("Sim") << QStringLiteral("Não")
                                 << QByteArray("Valor;Pago;Quantidade\r\n"
                                               "R$ 1.234,50;Sim;1.234,50\r\n"
                                               "-R$ 7,00;N\xe3o;-7,00\r\n"
                                               ";;\r\n");
    QTest::newRow("other texts") << QStringLiteral("US$") << QStringLiteral("S") << QStringLiteral("N")
                                 << QByteArray("Valor;Pago;Quantidade\r\n"
                                               "US$ 1.234,50;S;1.234,50\r\n"
                                               "-US$ 7,00;N;-7,00\r\n"
                                               ";;\r\n");
    // With an empty symbol the money column prints like a plain number, with no leading space.
    QTest::newRow("no symbol") << QString() << QStringLiteral("Verdadeiro") << QStringLiteral("Falso")
                               << QByteArray("Valor;Pago;Quantidade\r\n"
                                             "1.234,50;Verdadeiro;1.234,50\r\n"
                                             "-7,00;Falso;-7,00\r\n"
                                             ";;\r\n");
}

void TestQueryExport::moneyAndYesNo()
{
    QFETCH(QString, currency);
    QFETCH(QString, yes);
    QFETCH(QString, no);
    QFETCH(QByteArray, expected);
    ExportTable t;
    t.captions = {QStringLiteral("Valor"), QStringLiteral("Pago"), QStringLiteral("Quantidade")};
    // Only the money column gets the symbol; a number with separators does not.
    t.formats = {QStringLiteral("%m"), QString(), QStringLiteral(",0.00")};
    // Written with one decimal; the money format pads it to "1.234,50".
    const QVariant amount = QVariant::fromValue(*Decimal::parsePlain(QStringLiteral("1234.5")));
    t.rows = {{amount, true, amount}, {qlonglong(-7), false, qlonglong(-7)}, {QVariant(), QVariant(), QVariant()}};
    TextExportOptions o;
    o.currencySymbol = currency;
    o.trueText = yes;
    o.falseText = no;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("valores.txt"));
    QueryExport::writeText(path, t, o);
    QCOMPARE(readFile(path), expected);

    // The spreadsheet keeps numbers and yes/no as values, money in a money format.
    const QString xlsx = dir.filePath(QStringLiteral("valores.xlsx"));
    // writeXlsx takes no options, so the "R$ " in the money format below holds for every data row,
    // including "US$" and no symbol.
    QueryExport::writeXlsx(xlsx, t);
    XlsxReader x(xlsx);
    QVERIFY(x.ok());
    QCOMPARE(x.number(QStringLiteral("A2")), 1234.5);
    QCOMPARE(x.numberFormat(QStringLiteral("A2")), QStringLiteral("\"R$ \"#,##0.00"));
    QVERIFY(!x.isText(QStringLiteral("B2")));
    // True and false are stored as the numbers 1 and 0, not as the texts Sim/Não.
    QCOMPARE(x.number(QStringLiteral("B2")), 1.0);
    QCOMPARE(x.number(QStringLiteral("B3")), 0.0);
}

void TestQueryExport::unwritableFolder()
{
    QTemporaryDir dir;
    // Neither folder exists, and the writers must not create the file.
    const QString missing = dir.filePath(QStringLiteral("nao/existe/saida"));
    QVERIFY_THROWS_EXCEPTION(UserError, QueryExport::writeText(missing + QStringLiteral(".txt"), sample(), {}));
    QVERIFY_THROWS_EXCEPTION(UserError, QueryExport::writeXlsx(missing + QStringLiteral(".xlsx"), sample()));
    QVERIFY(!QFile::exists(missing + QStringLiteral(".txt")));
    QVERIFY(!QFile::exists(missing + QStringLiteral(".xlsx")));
    // Checks that no file of either export was left at the top of the temporary folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestQueryExport::spreadsheet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saida.xlsx"));
    QueryExport::writeXlsx(path, sample());
    XlsxReader x(path);
    QVERIFY(x.ok());
    QCOMPARE(x.text(QStringLiteral("A1")), QStringLiteral("Descrição"));
    QVERIFY(x.isText(QStringLiteral("A2")));
    // The spreadsheet stores the text as it is, without the text file's quoting.
    QCOMPARE(x.text(QStringLiteral("A2")), QStringLiteral("Ação; \"leve\""));
    QVERIFY(!x.isText(QStringLiteral("B2")));
    QCOMPARE(x.number(QStringLiteral("B2")), 1234.5);
    QCOMPARE(x.numberFormat(QStringLiteral("B2")), QStringLiteral("#,##0.00"));
    // 31/01/2024 is day 45322 of the spreadsheet calendar.
    QCOMPARE(x.number(QStringLiteral("C2")), 45322.0);
    QCOMPARE(x.numberFormat(QStringLiteral("C2")), QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(x.number(QStringLiteral("B3")), -7.0);
    // A NULL value writes no cell at all, not an empty one.
    QVERIFY(!x.has(QStringLiteral("C3")));
    // Only the finished workbook remains, with no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saida.xlsx")});
}

void TestQueryExport::spreadsheetFormats_data()
{
    QTest::addColumn<QString>("delphi");
    QTest::addColumn<QString>("excel");
    // The leading comma for thousands becomes "#,##0", and "%n" maps to the same thousands format.
    QTest::newRow("thousands") << QStringLiteral(",0.00") << QStringLiteral("#,##0.00");
    QTest::newRow("whole") << QStringLiteral("0") << QStringLiteral("0");
    QTest::newRow("%n") << QStringLiteral("%n") << QStringLiteral("#,##0.00");
    QTest::newRow("%m") << QStringLiteral("%m") << QStringLiteral("\"R$ \"#,##0.00");
    // Sections split by ';' survive, with the minus sign quoted as a literal.
    QTest::newRow("sections") << QStringLiteral("0.00;-0.00") << QStringLiteral("0.00;\"-\"0.00");
    // Text around the digit pattern is quoted, before and after it.
    QTest::newRow("literals") << QStringLiteral("(POND=0.00)") << QStringLiteral("\"(POND=\"0.00\")\"");
    QTest::newRow("none") << QString() << QString();
}

void TestQueryExport::spreadsheetFormats()
{
    QFETCH(QString, delphi);
    QFETCH(QString, excel);
    QCOMPARE(QueryExport::spreadsheetFormat(delphi), excel);
}

void TestQueryExport::clipboardText()
{
    // Tabs and bare LF, with a newline after the last row too. There is no quoting, though the
    // cell holds quotes and a semicolon. Numbers and dates read as in the text file.
    QCOMPARE(QueryExport::tabSeparated(sample()),
             QStringLiteral("Descrição\tValor\tData\nAção; \"leve\"\t1.234,50\t31/01/2024\nPão\t-7,00\t\n"));
}

void TestQueryExport::fromTheGrid()
{
    QueryGrid grid;
    // The colour column "COLOR_X" has a value only in Bruno's row and no title.
    grid.setResult(ListCursor::rows({QStringLiteral("COLOR_X"), QStringLiteral("NOME"), QStringLiteral("UF")},
                                    {{QStringLiteral("COLOR_255"), QStringLiteral("Bruno"), QStringLiteral("SP")},
                                     {QVariant(), QStringLiteral("Ana"), QStringLiteral("SP")}}));
    QueryColumnDef color;
    color.campo = QStringLiteral("COLOR_X");
    QueryColumnDef name;
    name.campo = QStringLiteral("NOME");
    name.titulo = QStringLiteral("Nome");
    name.totalizar = QStringLiteral("G");
    QueryColumnDef state;
    state.campo = QStringLiteral("UF");
    state.titulo = QStringLiteral("UF");
    grid.buildColumns({color, name, state});
    const ExportTable t = ExportTable::fromGrid(grid);
    // The colour column is left out, and captions come from titulo, not the field name; the
    // grouped column NOME still exports.
    QCOMPARE(t.captions, (QStringList{QStringLiteral("Nome"), QStringLiteral("UF")}));
    // In the order shown: grouped by name.
    QCOMPARE(t.rowCount(), 2);
    // Ana comes first although the cursor lists Bruno first: the export follows the grid's grouped
    // order.
    QCOMPARE(t.value(0, 0).toString(), QStringLiteral("Ana"));
}

// GUI-less main with a QCoreApplication; the moc include is needed because Q_OBJECT is declared in
// this .cpp.
QTEST_GUILESS_MAIN(TestQueryExport)
#include "tst_queryexport.moc"
