// Pieces the shared dialogs have in common.
#pragma once

class QBoxLayout;
class QFormLayout;
class QLineEdit;
class QVBoxLayout;
class QDateEdit;
class QDialog;
class QPushButton;
class QString;
class QWidget;

namespace DialogButtons {

// "Confirmar" and "Cancelar", right-aligned at the bottom of `layout`.
void addConfirmCancel(QDialog *dialog, QBoxLayout *layout, QPushButton **confirm, QPushButton **cancel);
// A date field with a calendar, "dd/MM/yyyy", today.
QDateEdit *dateEdit(const QString &name, QWidget *parent);

// The read-only family code and description, on one "Família" row.
void addFamilyRow(QWidget *parent, QFormLayout *form, QLineEdit **code, QLineEdit **description);
// The validity "Validade " DateEdit1 "Ate" DateEdit2.
void addValidityRow(QWidget *parent, QFormLayout *form, QDateEdit **from, QDateEdit **to);
// A read-only field that the user never tabs into.
QLineEdit *readOnlyEdit(const QString &name, QWidget *parent);
// The framed inside of a borderless dialog.
QVBoxLayout *framedBox(QDialog *dialog);

} // namespace DialogButtons
