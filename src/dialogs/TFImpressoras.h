// Choice of a printer from the system's current list, read again every
// time the dialog is shown so a printer added meanwhile is there.
#pragma once

#include "dialogs/PrinterListProvider.h"

#include <QDialog>

#include <memory>

class QListWidget;
class QListWidgetItem;

class TFImpressoras : public QDialog
{
    Q_OBJECT

public:
    explicit TFImpressoras(QWidget *parent = nullptr);

    QListWidget *lstImpressoras = nullptr;
    bool PrinterChosen = false;

    QString selectedPrinter() const;
    void setProvider(std::shared_ptr<PrinterListProvider> provider) { mProvider = std::move(provider); }
    void refill();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose();

    std::shared_ptr<PrinterListProvider> mProvider;
};
