/*
 * A dialog for the "Preço de", "Preço Por" and discount-percent values of a flyer, plus family and
 * validity rows. The three values move through a FlyerPrices: when the focus leaves a currency
 * field, the current values are read, the leave rule for that field is applied, and the result is
 * written back to all three fields. An event filter on the currency fields and the second date
 * drives this. It remembers a field's value on focus-in for the Por and percent rules, and it
 * sends Tab from the last date to Confirmar.
 */
#include "app/ui/dialogs/TFFamilias_Produtos_Encartes.h"

#include "app/ui/dialogs/CurrencyEdit.h"
#include "app/ui/dialogs/DialogButtons.h"
#include "app/ui/dialogs/ErrorReporter.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TFFamilias_Produtos_Encartes::TFFamilias_Produtos_Encartes(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FFamilias_Produtos_Encartes"));
    setWindowTitle(QStringLiteral("Atualização de Preço Pela Família do Produto - Encarte"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    DialogButtons::addFamilyRow(this, form, &Edit1, &Edit2);
    CurrencyEdit1 = new CurrencyEdit(QStringLiteral("CurrencyEdit1"), this);
    CurrencyEdit2 = new CurrencyEdit(QStringLiteral("CurrencyEdit2"), this);
    CurrencyEdit3 = new CurrencyEdit(QStringLiteral("CurrencyEdit3"), this);
    form->addRow(QStringLiteral("Preço de"), CurrencyEdit1);
    form->addRow(QStringLiteral("Preço Por"), CurrencyEdit2);
    form->addRow(QStringLiteral("%-Desconto"), CurrencyEdit3);
    DialogButtons::addValidityRow(this, form, &DateEdit1, &DateEdit2);
    layout->addLayout(form);
    DialogButtons::addConfirmCancel(this, layout, &btnConfirmar, &btnCancelar);
    // FlyerConfirmed tells callers which button closed the dialog; showEvent clears it, so a
    // dialog closed any other way reads false.
    connect(btnConfirmar, &QPushButton::clicked, this, [this] {
        FlyerConfirmed = true;
        accept();
    });
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        FlyerConfirmed = false;
        reject();
    });
    // Only these four widgets feed eventFilter; the family edits and the first date are not
    // watched.
    for (QWidget *w : {static_cast<QWidget *>(CurrencyEdit1), static_cast<QWidget *>(CurrencyEdit2),
                       static_cast<QWidget *>(CurrencyEdit3), static_cast<QWidget *>(DateEdit2)})
        w->installEventFilter(this);
    setMinimumWidth(520);
}

FlyerPrices TFFamilias_Produtos_Encartes::prices() const
{
    return {CurrencyEdit1->value(), CurrencyEdit2->value(), CurrencyEdit3->value()};
}

void TFFamilias_Produtos_Encartes::show(const FlyerPrices &p)
{
    CurrencyEdit1->setValue(p.de);
    CurrencyEdit2->setValue(p.por);
    CurrencyEdit3->setValue(p.percent);
}

void TFFamilias_Produtos_Encartes::showEvent(QShowEvent *event)
{
    // Cleared on each show because the same dialog may be shown again after an earlier
    // confirmation.
    FlyerConfirmed = false;
    QDialog::showEvent(event);
    CurrencyEdit1->setFocus();
}

// Works on a copy of all three values. If the rule throws, nothing is written back, so the fields
// keep what the user typed.
void TFFamilias_Produtos_Encartes::fieldLeft(CurrencyEdit *field)
{
    FlyerPrices p = prices();
    try {
        if (field == CurrencyEdit1)
            p.leaveDe();
        else if (field == CurrencyEdit2)
            p.leavePor(mRemembered);
        else
            p.leavePercent(mRemembered);
        show(p);
    } catch (const UserError &e) {
        // After the focus change has finished: the message is modal, and the
        // field the user must correct gets the focus back.
        const QString message = e.message();
        // The timer is parented to the field, so if the field is destroyed first the callback is
        // dropped. The message is copied in because the exception object does not outlive this
        // handler.
        QTimer::singleShot(0, field, [field, message] {
            field->setFocus();
            ErrorReporter::report(UserError(message));
        });
    }
}

bool TFFamilias_Produtos_Encartes::eventFilter(QObject *watched, QEvent *event)
{
    // The value on entry is kept in mRemembered and passed to the leave rule of the same field
    // when the focus moves out.
    if (event->type() == QEvent::FocusIn && (watched == CurrencyEdit2 || watched == CurrencyEdit3)) {
        mRemembered = static_cast<CurrencyEdit *>(watched)->value();
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A popup or another window taking the focus is not leaving the field.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // The second date has no price rule; only a Tab out of it is redirected, to the
            // confirm button after the focus change completes.
            if (watched == DateEdit2) {
                if (reason == Qt::TabFocusReason)
                    QTimer::singleShot(0, btnConfirmar, [this] { btnConfirmar->setFocus(); });
            } else {
                fieldLeft(static_cast<CurrencyEdit *>(watched));
            }
        }
    }
    // Events are never consumed here, so the watched widgets still receive their focus events.
    return QDialog::eventFilter(watched, event);
}
