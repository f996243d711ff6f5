/*
 * Turns an ExportTable into a single HTML table and lays it out in a QTextDocument sized to the
 * printer's page. print then paints it one page-high slice at a time, each under a header band.
 * preview connects any painting function to a print preview dialog and runs it guarded, so an
 * exception is reported instead of escaping the signal.
 */
#include "dialogs/TablePrint.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/results/QueryExport.h"
#include "dialogs/ErrorReporter.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace TablePrint {

void print(QPrinter &printer, const QString &title, const QString &pageHeader, const ExportTable &table,
           const QString &fontFamily, const QString &failure)
{
    // The title, captions and cells are all escaped, so text holding < or & prints literally
    // instead of as markup.
    const auto escaped = [](const QString &t) { return t.toHtmlEscaped(); };
    QString html = QStringLiteral("<p align=\"center\"><b>%1</b></p><table width=\"100%\" border=\"1\" "
                                  "cellspacing=\"0\" cellpadding=\"2\"><thead><tr>")
                       .arg(escaped(title));
    for (const QString &caption : table.captions)
        html += QStringLiteral("<th>%1</th>").arg(escaped(caption));
    html += QStringLiteral("</tr></thead>");
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        html += QStringLiteral("<tr>");
        // The column count is taken per row, so a short row gives fewer cells. A column without a
        // format gets formats.value's default-constructed format.
        for (qsizetype c = 0; c < table.columnCount(r); ++c)
            html += QStringLiteral("<td>%1</td>")
                        .arg(escaped(DisplayFormat::value(table.value(r, c), table.formats.value(c))));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");

    QPainter painter;
    // Fails before anything is laid out or drawn when the printer cannot be painted on.
    if (!painter.begin(&printer))
        throw UserError(failure);
    QTextDocument document;
    // Laid out in the printer's own units, so fonts keep their point sizes.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(QFont(fontFamily, 8));
    document.setHtml(html);
    const QFont headerFont(fontFamily, 9);
    painter.setFont(headerFont);
    const QSizeF page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    // The header band is twice the line height of the 9-point font. The text document's body gets
    // the rest of the page.
    const qreal header = QFontMetricsF(headerFont, &printer).height() * 2;
    const qreal body = page.height() - header;
    // Shrunk to the page's width: the table takes the page, not the grid.
    document.setPageSize(QSizeF(page.width(), body));
    // pageCount counts pages of height body, because setPageSize was called first.
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        painter.drawText(QRectF(0, 0, page.width(), header), Qt::AlignHCenter | Qt::AlignTop, pageHeader);
        painter.save();
        // Slice i starts at i*body in document coordinates, and this shift draws it just below the
        // header. For example, with header 100 and body 900, page 1 shows document y 900 to 1800
        // at printer y 100 to 1000.
        painter.translate(0, header - i * body);
        document.drawContents(&painter, QRectF(0, i * body, page.width(), body));
        painter.restore();
    }
}

void preview(QWidget *parent, const std::function<void(QPrinter &printer)> &paint)
{
    QPrintPreviewDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Visualizacao"));
    dialog.setWindowTitle(QStringLiteral("Visualização"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter *printer) { ErrorReporter::guarded([&] { paint(*printer); }); });
    dialog.exec();
}

}  // namespace TablePrint
