// The report on a printer: the system's default printer without a dialog
// (the print button and unattended runs), or a printer the caller chose.
#pragma once

#include "runners/report/ReportPage.h"

class QPrinter;

namespace ReportPrinting {

// Throws UserError when the machine has no default printer or it fails.
void printToDefault(const ReportDocument &document, const QString &jobName);
void print(const ReportDocument &document, QPrinter &printer);

} // namespace ReportPrinting
