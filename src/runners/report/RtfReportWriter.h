// The report as RTF, which word processors open (the "Word" export): each
// page's texts in frames at their places on the paper, lines and boxes as
// drawing objects, pictures inline in their frames, a page break between
// pages.
#pragma once

#include "runners/report/ReportPage.h"

namespace RtfReportWriter {

QByteArray rtf(const ReportDocument &document);
// Throws UserError naming the file when it cannot be written; a failed
// write leaves no partial file under `path`.
void write(const ReportDocument &document, const QString &path);

} // namespace RtfReportWriter
