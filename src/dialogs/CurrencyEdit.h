// An amount typed the Brazilian way ("1.234,56") and shown with two places.
// Text that is not a number reads as zero and is shown as "0,00" when the
// field is left.
#pragma once

#include "common/Decimal.h"

#include <QLineEdit>

class CurrencyEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CurrencyEdit(const QString &name, QWidget *parent = nullptr);

    Decimal value() const;
    void setValue(const Decimal &value);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
