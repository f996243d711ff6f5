// Where the printer list comes from: the system's print service, or a fake
// in tests.
#pragma once

#include <QStringList>

class PrinterListProvider
{
public:
    virtual ~PrinterListProvider() = default;
    virtual QStringList printers() const = 0;
};

// The printers the system's print service (CUPS) knows now.
class SystemPrinters : public PrinterListProvider
{
public:
    QStringList printers() const override;
};
