// Writes laid-out report pages as a PDF file, with the title in the
// document's information and the author in its XMP metadata (Qt's writer
// has no author entry of its own).
#pragma once

#include "runners/report/ReportPage.h"

namespace PdfReportWriter {

// Throws UserError naming the file when it cannot be written.
void write(const ReportDocument &document, const QString &path, const QString &title, const QString &author);

// The XMP packet carrying `title` and `author`, escaped for XML.
QByteArray xmpMetadata(const QString &title, const QString &author);

} // namespace PdfReportWriter
