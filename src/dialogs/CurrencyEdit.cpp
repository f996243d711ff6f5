/*
 * A right-aligned line edit whose text is rewritten from its parsed Decimal value each time it
 * loses the focus.
 */
#include "dialogs/CurrencyEdit.h"

CurrencyEdit::CurrencyEdit(const QString &name, QWidget *parent) : QLineEdit(parent)
{
    setObjectName(name);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(Decimal());
}

Decimal CurrencyEdit::value() const
{
    const QString t = text().trimmed();
    if (t.isEmpty())
        return {};
    return Decimal::parseBrazilian(t).value_or(Decimal());
}

void CurrencyEdit::setValue(const Decimal &value)
{
    setText(value.toBrazilian(2));
}

void CurrencyEdit::focusOutEvent(QFocusEvent *event)
{
    // Passing the text through value() replaces whatever was typed, empty text included, with the
    // two-place Brazilian form.
    setValue(value());
    QLineEdit::focusOutEvent(event);
}
