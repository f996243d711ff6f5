/*
 * Edits a family's flyer prices and enforces the FlyerPrices rules as each amount field is left.
 * An event filter remembers Preço Por and %-Desconto on focus-in. On a real focus-out it applies
 * the matching leave rule to all three values and writes them back. A refused value is reported
 * later through a zero-delay timer that returns the focus to the field at fault. Confirmar checks
 * problem() again, and FlyerConfirmed tells the caller whether that check passed.
 */
#include "dialogs/TFFamilias_Produtos_Encartes.h"

#include "dialogs/CurrencyEdit.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/ErrorReporter.h"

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
    connect(btnConfirmar, &QPushButton::clicked, this, &TFFamilias_Produtos_Encartes::confirm);
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        FlyerConfirmed = false;
        reject();
    });
    // FocusIn matters only for the Por and percentage fields; FocusOut matters for all four.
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
    // Reset on every show, so a dialog closed with Esc or the title bar after an earlier confirm
    // reports false.
    FlyerConfirmed = false;
    QDialog::showEvent(event);
    CurrencyEdit1->setFocus();
}

CurrencyEdit *TFFamilias_Produtos_Encartes::edit(FlyerPrices::Field field) const
{
    switch (field) {
    case FlyerPrices::Field::De:
        return CurrencyEdit1;
    case FlyerPrices::Field::Por:
        return CurrencyEdit2;
    case FlyerPrices::Field::Percent:
        return CurrencyEdit3;
    case FlyerPrices::Field::None:
        break;
    }
    return nullptr;
}

void TFFamilias_Produtos_Encartes::refuse(CurrencyEdit *field, const QString &message)
{
    // Stays true until the queued message runs, so confirm does not queue a second one for the
    // same fault.
    mRefusalPending = true;
    // After the focus change has finished: the message is modal, and the
    // field the user must correct gets the focus back.
    QTimer::singleShot(0, field, [this, field, message] {
        mRefusalPending = false;
        field->setFocus();
        ErrorReporter::report(UserError(message));
    });
}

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
        // Writing all three values back also reformats them. When a rule throws, nothing is
        // written and the typed values stay.
        show(p);
    } catch (const UserError &e) {
        // The value at fault may be another field's (a refused percentage
        // still typed when "Preço de" is left).
        CurrencyEdit *atFault = edit(p.problem().field);
        refuse(atFault ? atFault : field, e.message());
    }
}

void TFFamilias_Produtos_Encartes::confirm()
{
    const FlyerPrices::Problem problem = prices().problem();
    if (problem.field != FlyerPrices::Field::None) {
        FlyerConfirmed = false;
        // Pressing Confirmar takes the focus first, so a refusal from that focus-out may already
        // be queued.
        if (!mRefusalPending)
            refuse(edit(problem.field), problem.message);
        return;
    }
    FlyerConfirmed = true;
    accept();
}

bool TFFamilias_Produtos_Encartes::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == CurrencyEdit2 || watched == CurrencyEdit3)) {
        // Compared when the field is left, so a field left unchanged does not recompute the other
        // one.
        mRemembered = static_cast<CurrencyEdit *>(watched)->value();
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A popup or another window taking the focus is not leaving the field.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == DateEdit2) {
                // Deferred so it takes effect after Qt has finished moving the focus for the Tab.
                if (reason == Qt::TabFocusReason)
                    QTimer::singleShot(0, btnConfirmar, [this] { btnConfirmar->setFocus(); });
            } else {
                fieldLeft(static_cast<CurrencyEdit *>(watched));
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
