/*
 * Returns the names of the printers Qt reports as available on this system.
 */
#include "app/ui/dialogs/PrinterListProvider.h"

#include <QPrinterInfo>

QStringList SystemPrinters::printers() const
{
    return QPrinterInfo::availablePrinterNames();
}
