/*
 * Reads the printer names from Qt's QPrinterInfo on each call.
 */
#include "dialogs/PrinterListProvider.h"

#include <QPrinterInfo>

QStringList SystemPrinters::printers() const
{
    return QPrinterInfo::availablePrinterNames();
}
