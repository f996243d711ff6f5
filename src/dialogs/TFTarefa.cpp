/*
 * Asks for a task's summary and its start and end dates. TaskDialogResult is 1 when Confirmar is
 * clicked and 2 in every other case.
 */
#include "dialogs/TFTarefa.h"

#include "dialogs/DialogButtons.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFTarefa::TFTarefa(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FTarefa"));
    setWindowTitle(QStringLiteral("Tarefa"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    DateTimePicker1 = DialogButtons::dateEdit(QStringLiteral("DateTimePicker1"), this);
    DateTimePicker2 = DialogButtons::dateEdit(QStringLiteral("DateTimePicker2"), this);
    form->addRow(QStringLiteral("Sintese da Tarefa"), Edit1);
    form->addRow(QStringLiteral("Data Início"), DateTimePicker1);
    form->addRow(QStringLiteral("Data Fim"), DateTimePicker2);
    layout->addLayout(form);
    DialogButtons::addConfirmCancel(this, layout, &btnConfirmar, &btnCancelar);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] {
        TaskDialogResult = 1;
        accept();
    });
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        TaskDialogResult = 2;
        reject();
    });
    // The minimum width on the summary field widens the whole form, which has no other width set.
    Edit1->setMinimumWidth(320);
}

void TFTarefa::showEvent(QShowEvent *event)
{
    // Reset to 2 on each show, so Escape or closing the window, which bypass both buttons, read as
    // a cancel.
    TaskDialogResult = 2;
    QDialog::showEvent(event);
    Edit1->setFocus();
}
