/*
 * Builders that create widgets with fixed object names, place them in the caller's layouts and
 * hand them back through out-parameters; framedBox makes a dialog borderless and returns the
 * layout its contents go into.
 */
#include "dialogs/DialogButtons.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void DialogButtons::addConfirmCancel(QDialog *dialog, QBoxLayout *layout, QPushButton **confirm,
                                     QPushButton **cancel)
{
    *confirm = new QPushButton(QStringLiteral("Confirmar"), dialog);
    (*confirm)->setObjectName(QStringLiteral("btnConfirmar"));
    *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    (*cancel)->setObjectName(QStringLiteral("btnCancelar"));
    (*confirm)->setAutoDefault(false);
    (*cancel)->setAutoDefault(false);
    // With autoDefault off, neither button becomes the Enter default just by taking the focus. The
    // stretch before them pushes them to the right.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*confirm);
    row->addWidget(*cancel);
    layout->addLayout(row);
}

QDateEdit *DialogButtons::dateEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

QLineEdit *DialogButtons::readOnlyEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    // NoFocus keeps the field out of both tab focus and click focus.
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

void DialogButtons::addFamilyRow(QWidget *parent, QFormLayout *form, QLineEdit **code, QLineEdit **description)
{
    *code = readOnlyEdit(QStringLiteral("Edit1"), parent);
    *description = readOnlyEdit(QStringLiteral("Edit2"), parent);
    auto *row = new QHBoxLayout;
    row->addWidget(*code);
    // Stretch 3 against the code's 0 gives the description all of the spare width.
    row->addWidget(*description, 3);
    form->addRow(QStringLiteral("Família"), row);
}

void DialogButtons::addValidityRow(QWidget *parent, QFormLayout *form, QDateEdit **from, QDateEdit **to)
{
    *from = dateEdit(QStringLiteral("DateEdit1"), parent);
    *to = dateEdit(QStringLiteral("DateEdit2"), parent);
    auto *row = new QHBoxLayout;
    row->addWidget(*from);
    row->addWidget(new QLabel(QStringLiteral("Ate"), parent));
    row->addWidget(*to);
    row->addStretch();
    form->addRow(QStringLiteral("Validade "), row);
}

QVBoxLayout *DialogButtons::framedBox(QDialog *dialog)
{
    // Replacing the flags removes the window manager's frame, so the 2-pixel box of the QFrame
    // becomes the only border.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *frame = new QFrame(dialog);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Callers add their contents to this inner layout, which belongs to the frame and not to the
    // dialog.
    return new QVBoxLayout(frame);
}
