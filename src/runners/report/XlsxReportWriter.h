// The report as a spreadsheet (the "Excel" export): each band line a row,
// each text a cell in the column of its left edge, numbers as numbers. A
// spreadsheet has no pages: the first page's header is written once and no
// page footer is.
#pragma once

#include "runners/report/ReportPage.h"

namespace XlsxReportWriter {

// Throws UserError naming the file when it cannot be written; a failed
// write leaves no partial file under `path`.
void write(const ReportDocument &document, const QString &path);

} // namespace XlsxReportWriter
