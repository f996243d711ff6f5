/*
 * Sends a report to a printer by painting it through ReportPainter. printToDefault builds a
 * high-resolution printer for the system default, names the job, and then goes through print.
 */
#include "runners/report/ui/ReportPrinting.h"

#include "common/Errors.h"
#include "runners/report/ui/ReportPainter.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace ReportPrinting {

void print(const ReportDocument &document, QPrinter &printer)
{
    // Full-page mode puts the painter's origin at the paper's corner, matching the zero margins
    // that paintDocument sets.
    printer.setFullPage(true);
    ReportPainter::paintDocument(printer, document);
}

void printToDefault(const ReportDocument &document, const QString &jobName)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw UserError(QStringLiteral("Não há impressora padrão configurada neste computador; o relatório não foi "
                                       "impresso."));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(jobName);
    print(document, printer);
}

} // namespace ReportPrinting
