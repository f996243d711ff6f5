// Flyer prices for a product family: "Preço de", "Preço Por",
// "%-Desconto" kept consistent by FlyerPrices, and the validity dates.
// FlyerConfirmed tells whether the user confirmed; "Confirmar" refuses,
// and the dialog stays open, while any value is refused by FlyerPrices.
#pragma once

#include "dialogs/FlyerPrices.h"

#include <QDialog>

class CurrencyEdit;
class QDateEdit;
class QLineEdit;
class QPushButton;

class TFFamilias_Produtos_Encartes : public QDialog
{
    Q_OBJECT

public:
    explicit TFFamilias_Produtos_Encartes(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    CurrencyEdit *CurrencyEdit1 = nullptr;
    CurrencyEdit *CurrencyEdit2 = nullptr;
    CurrencyEdit *CurrencyEdit3 = nullptr;
    QDateEdit *DateEdit1 = nullptr;
    QDateEdit *DateEdit2 = nullptr;
    QPushButton *btnConfirmar = nullptr;
    QPushButton *btnCancelar = nullptr;
    bool FlyerConfirmed = false;

    FlyerPrices prices() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(const FlyerPrices &p);
    void fieldLeft(CurrencyEdit *field);
    void confirm();
    CurrencyEdit *edit(FlyerPrices::Field field) const;
    // Gives `field` the focus back and reports `message`, once the focus
    // change under way is over.
    void refuse(CurrencyEdit *field, const QString &message);

    Decimal mRemembered;
    // A refusal is queued: a click on "Confirmar" that left a field with a
    // refused value must not report it a second time.
    bool mRefusalPending = false;
};
