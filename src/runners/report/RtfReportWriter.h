// The report as RTF, which word processors open (the "Word" export): each
// band line a paragraph at its height on the page, its texts and pictures
// at tab stops where they stand, each report page starting a new page.
// Lines and boxes are left out: they belong to the painted outputs.
#pragma once

#include "runners/report/ReportPage.h"

namespace RtfReportWriter {

QByteArray rtf(const ReportDocument &document);
// Throws UserError naming the file when it cannot be written; a failed
// write leaves no partial file under `path`.
void write(const ReportDocument &document, const QString &path);

} // namespace RtfReportWriter
