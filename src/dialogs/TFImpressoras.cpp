/*
 * Lists the printer names the provider returns and fills the list again on every show. Return or
 * Enter on the list, or a double-click on an item, sets PrinterChosen and accepts. selectedPrinter
 * then gives the current item's text. SystemPrinters is the provider unless setProvider replaces
 * it before the dialog is shown.
 */
#include "dialogs/TFImpressoras.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

TFImpressoras::TFImpressoras(QWidget *parent)
    : QDialog(parent), mProvider(std::make_shared<SystemPrinters>())
{
    setObjectName(QStringLiteral("FImpressoras"));
    setWindowTitle(QStringLiteral("Impressoras"));
    auto *layout = new QVBoxLayout(this);
    lstImpressoras = new QListWidget(this);
    lstImpressoras->setObjectName(QStringLiteral("lstImpressoras"));
    // The filter catches Return and Enter on the list before the list itself handles them.
    lstImpressoras->installEventFilter(this);
    layout->addWidget(lstImpressoras);
    connect(lstImpressoras, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    resize(360, 300);
}

QString TFImpressoras::selectedPrinter() const
{
    const QListWidgetItem *item = lstImpressoras->currentItem();
    return item ? item->text() : QString();
}

void TFImpressoras::refill()
{
    PrinterChosen = false;
    lstImpressoras->clear();
    lstImpressoras->addItems(mProvider->printers());
    // The first printer is preselected so that Return chooses it at once. An empty list has no
    // current item, so choose does nothing.
    if (lstImpressoras->count() > 0)
        lstImpressoras->setCurrentRow(0);
}

void TFImpressoras::showEvent(QShowEvent *event)
{
    // Refilled before the base showEvent, so the list is complete when it appears. Refilling also
    // resets PrinterChosen.
    refill();
    QDialog::showEvent(event);
    lstImpressoras->setFocus();
}

bool TFImpressoras::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstImpressoras && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose();
            // Returning true consumes the key so it goes no further.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFImpressoras::choose()
{
    // With no current item, as with an empty list, the dialog stays open and PrinterChosen stays
    // false.
    if (!lstImpressoras->currentItem())
        return;
    PrinterChosen = true;
    accept();
}
