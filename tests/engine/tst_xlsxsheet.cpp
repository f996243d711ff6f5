// Workbooks written by libxlsxwriter read back as the import reads them:
// shared and inline strings, numbers with a decimal comma, dates, date-times
// and times by the cell's number format, booleans as "Sim"/"Não", empty
// cells keeping the columns after them in place, an empty row left out;
// and files that are not readable workbooks refused with the caller's
// message.

#include "common/Errors.h"
#include "common/LibXlsxWriter.h"
#include "engine/records/XlsxSheet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests XlsxSheet::read on workbooks that writeWorkbook builds with libxlsxwriter in a temporary
// directory. The typed workbook checks how each cell kind turns into text, and the constant-memory
// workbook checks inline strings. The reader yields only the first sheet as rows of strings, with
// numbers in decimal-comma form and dates as day/month/year. unreadable writes arbitrary bytes to
// a file and expects the raised UserError to carry exactly the message passed in.
class TestXlsxSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellsByType();
    void inlineStrings();
    void unreadable_data();
    void unreadable();

private:
    // Holds every file the tests write; the directory and its files go when the test object is
    // destroyed.
    QTemporaryDir mDir;
};

namespace {

const QString kUnreadable = QStringLiteral("ilegível");

// Returns the path when the workbook closes without error and an empty string otherwise, so
// callers check for empty before reading.
QString writeWorkbook(const QString &path, bool inlineStrings)
{
    const LibXlsxWriter &x = libXlsxWriter();
    lxw_workbook_options options{};
    // Constant-memory mode makes libxlsxwriter write strings inline rather than into the shared
    // string table, which is what inlineStrings needs.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *book = x.workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = x.workbook_add_worksheet(book, "Dados");
    // A second sheet is not read.
    lxw_worksheet *other = x.workbook_add_worksheet(book, "Outra");
    x.worksheet_write_string(other, 0, 0, "outra", nullptr);
    if (inlineStrings) {
        x.worksheet_write_string(sheet, 0, 0, "Inline", nullptr);
        // Column 1 is skipped, so the row read back keeps an empty middle cell.
        x.worksheet_write_string(sheet, 0, 2, "Ação", nullptr);
    } else {
        lxw_format *date = x.workbook_add_format(book);
        x.format_set_num_format(date, "dd/mm/yyyy");
        lxw_format *dateTime = x.workbook_add_format(book);
        x.format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
        lxw_format *time = x.workbook_add_format(book);
        x.format_set_num_format(time, "hh:mm");
        lxw_format *twoPlaces = x.workbook_add_format(book);
        x.format_set_num_format(twoPlaces, "#,##0.00");
        lxw_format *quoted = x.workbook_add_format(book);
        // A format with quoted text is still read as the plain number, 12.
        x.format_set_num_format(quoted, "0 \"dias\"");
        const char *titles[] = {"Texto", "Número", "Data", "Data e Hora", "Hora", "Lógico", "Vazio", "Fim"};
        for (int c = 0; c < 8; ++c)
            x.worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
        x.worksheet_write_string(sheet, 1, 0, "Açúcar", nullptr);
        x.worksheet_write_number(sheet, 1, 1, 1234.5, nullptr);
        lxw_datetime leap{2024, 2, 29, 0, 0, 0};
        x.worksheet_write_datetime(sheet, 1, 2, &leap, date);
        lxw_datetime afternoon{2024, 3, 1, 13, 45, 30};
        x.worksheet_write_datetime(sheet, 1, 3, &afternoon, dateTime);
        // A time with no date part; it reads back with seconds, "08:05:00", though the format
        // shows only hours and minutes.
        lxw_datetime morning{0, 0, 0, 8, 5, 0};
        x.worksheet_write_datetime(sheet, 1, 4, &morning, time);
        x.worksheet_write_boolean(sheet, 1, 5, 1, nullptr);
        x.worksheet_write_string(sheet, 1, 7, "x", nullptr);
        // Row 3 stays empty.
        x.worksheet_write_number(sheet, 3, 1, -0.25, nullptr);
        // The two-place format is not applied on reading: 0.1 reads as "0,1", the value rather
        // than its display.
        x.worksheet_write_number(sheet, 3, 2, 0.1, twoPlaces);
        x.worksheet_write_number(sheet, 3, 3, 12, quoted);
        x.worksheet_write_boolean(sheet, 3, 5, 0, nullptr);
        // A large whole number comes back in full digits, not in exponent form.
        x.worksheet_write_number(sheet, 4, 6, 1e15, nullptr);
        lxw_datetime early{1900, 1, 10, 0, 0, 0};
        // An early date in the serial range still reads back as a date.
        x.worksheet_write_datetime(sheet, 5, 0, &early, date);
    }
    if (x.workbook_close(book) != LXW_NO_ERROR)
        return {};
    return path;
}

} // namespace

void TestXlsxSheet::cellsByType()
{
    const QString path = writeWorkbook(mDir.filePath(QStringLiteral("tipos.xlsx")), false);
    QVERIFY(!path.isEmpty());
    const QList<QStringList> rows = XlsxSheet::read(path, kUnreadable);
    // The empty row is absent from the result, and each row ends at its last written cell, so rows
    // differ in length; cells before it are padded with empty strings.
    const QList<QStringList> expected{
        {"Texto", "Número", "Data", "Data e Hora", "Hora", "Lógico", "Vazio", "Fim"},
        {"Açúcar", "1234,5", "29/02/2024", "01/03/2024 13:45:30", "08:05:00", "Sim", "", "x"},
        {"", "-0,25", "0,1", "12", "", "Não"},
        {"", "", "", "", "", "", "1000000000000000"},
        {"10/01/1900"},
    };
    QCOMPARE(rows, expected);
}

void TestXlsxSheet::inlineStrings()
{
    const QString path = writeWorkbook(mDir.filePath(QStringLiteral("inline.xlsx")), true);
    QVERIFY(!path.isEmpty());
    QCOMPARE(XlsxSheet::read(path, kUnreadable), (QList<QStringList>{{"Inline", "", "Ação"}}));
}

void TestXlsxSheet::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The half-cut file starts from a valid workbook, so it begins like one yet cannot be opened.
    const QString whole = writeWorkbook(mDir.filePath(QStringLiteral("inteira.xlsx")), false);
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray workbook = f.readAll();
    QTest::newRow("text") << QByteArray("PRODUTO;QUANTIDADE\r\nP1;1\r\n");
    QTest::newRow("cut in half") << workbook.left(workbook.size() / 2);
    QTest::newRow("empty") << QByteArray();
}

void TestXlsxSheet::unreadable()
{
    QFETCH(QByteArray, bytes);
    const QString path = mDir.filePath(QStringLiteral("ruim.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Any return from read is a failure; the message must equal the caller's text whatever caused
    // the refusal.
    try {
        XlsxSheet::read(path, kUnreadable);
        QFAIL("read");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), kUnreadable);
    }
}

QTEST_MAIN(TestXlsxSheet)
#include "tst_xlsxsheet.moc"
