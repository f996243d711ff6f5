/*
 * Writes the laid-out pages into one worksheet through libxlsxwriter. A first pass gathers the
 * distinct left edges of the texts that are written and numbers them as columns from left to
 * right. A second pass writes each text into the row of its band line and the column of its edge.
 * The workbook goes to a temporary file in the target's directory and is renamed over the target
 * only after closing succeeds.
 */
#include "runners/report/XlsxReportWriter.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/LibXlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>


#include <cmath>
#include <map>

namespace XlsxReportWriter {

namespace {

bool written(const ReportPrimitive &p, qsizetype page)
{
    // Only text is written; page footers never are, and page headers only from page 0.
    return p.kind == ReportPrimitive::Kind::Text && p.band != ReportBandKind::PageFooter
           && (p.band != ReportBandKind::PageHeader || page == 0);
}

// Columns are the texts' left edges to the half millimetre.
long columnKey(const ReportPrimitive &p)
{
    // Rounded to half millimetres: 12.3 mm and 12.4 mm both give 25, so they share a column.
    return std::lround(p.box.left() * 2);
}

} // namespace

void write(const ReportDocument &document, const QString &path)
{
    const QString failure = QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(path);
    std::map<long, int> columns;
    for (qsizetype n = 0; n < document.pages.size(); ++n)
        for (const ReportPrimitive &p : document.pages.at(n).items)
            if (written(p, n))
                columns.emplace(columnKey(p), 0);
    int index = 0;
    // std::map keeps its keys sorted, so column numbers follow the left edges in ascending order.
    for (auto &[key, column] : columns)
        column = index++;

    // libxlsxwriter writes to a name of its own choosing; it writes beside
    // the target and is moved over it only once complete.
    QTemporaryFile aside(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".relatorio-XXXXXX.xlsx")));
    if (!aside.open())
        throw UserError(failure + QLatin1Char(' ') + aside.errorString());
    // Closed so libxlsxwriter can create the file by name; the temporary object still deletes it
    // on any throw below.
    aside.close();
    const QByteArray asideName = QFile::encodeName(aside.fileName());
    const LibXlsxWriter &xlsx = libXlsxWriter();
    lxw_workbook *workbook = xlsx.workbook_new(asideName.constData());
    // A null workbook means libxlsxwriter could not start the file.
    if (!workbook)
        throw UserError(failure);
    lxw_worksheet *sheet = xlsx.workbook_add_worksheet(workbook, "Relatorio");
    int row = -1;
    // Rows run on across pages. A new row starts whenever a written item's bandLine differs from
    // the previous written item's on the same page.
    for (qsizetype n = 0; n < document.pages.size(); ++n) {
        int lastLine = -1;
        for (const ReportPrimitive &p : document.pages.at(n).items) {
            if (!written(p, n))
                continue;
            if (p.bandLine != lastLine) {
                ++row;
                lastLine = p.bandLine;
            }
            const int column = columns.at(columnKey(p));
            // A value Decimal can convert becomes a numeric cell as a double; anything else
            // becomes a UTF-8 string cell.
            const std::optional<Decimal> number = p.number.isValid() ? Decimal::fromVariant(p.number) : std::nullopt;
            if (number)
                xlsx.worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), number->toDouble(), nullptr);
            else
                xlsx.worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), p.text.toUtf8().constData(),
                                            nullptr);
        }
    }
    const lxw_error result = xlsx.workbook_close(workbook);
    if (result != LXW_NO_ERROR)
        throw UserError(failure + QLatin1Char(' ') + QString::fromUtf8(xlsx.lxw_strerror(result)));
    // The old target is removed first, because QFile::rename does not replace an existing file.
    QFile::remove(path);
    if (!QFile::rename(aside.fileName(), path))
        throw UserError(failure);
    aside.setAutoRemove(false);
}

} // namespace XlsxReportWriter
