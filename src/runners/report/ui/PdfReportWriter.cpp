/*
 * Renders a report document to PDF through QPdfWriter and ReportPainter. The output goes through a
 * QSaveFile, so it appears under `path` only on commit. The title and author are set on the writer
 * and also carried in an XMP packet.
 */
#include "runners/report/ui/PdfReportWriter.h"

#include "common/Errors.h"
#include "runners/report/ui/ReportPainter.h"

#include <QPdfWriter>
#include <QSaveFile>

namespace PdfReportWriter {

QByteArray xmpMetadata(const QString &title, const QString &author)
{
    // Title and author are HTML-escaped, so '<', '&' or quotes in them cannot break the XML of the
    // packet.
    return QStringLiteral(
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
               "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
               "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
               "</rdf:Description>\n"
               "</rdf:RDF>\n"
               "</x:xmpmeta>\n"
               "<?xpacket end=\"w\"?>")
        .arg(title.toHtmlEscaped(), author.toHtmlEscaped())
        .toUtf8();
}

void write(const ReportDocument &document, const QString &path, const QString &title, const QString &author)
{
    // Written aside and moved into place, so a failed run never leaves half
    // a file under the name a caller will open or mail.
    QSaveFile file(path);
    const QString failure = QStringLiteral("Não foi possível gravar o arquivo PDF \"%1\".").arg(path);
    if (!file.open(QIODevice::WriteOnly))
        throw UserError(failure + QLatin1Char(' ') + file.errorString());
    {
        // The writer lives in its own scope, so it is destroyed, and what it wrote is finished,
        // before the file is committed.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("TALVENOR"));
        // Device coordinates are at 600 dots per inch.
        writer.setResolution(600);
        writer.setDocumentXmpMetadata(xmpMetadata(title, author));
        ReportPainter::paintDocument(writer, document);
    }
    // A failed commit throws, and `path` then never holds a partial PDF.
    if (!file.commit())
        throw UserError(failure + QLatin1Char(' ') + file.errorString());
}

} // namespace PdfReportWriter
