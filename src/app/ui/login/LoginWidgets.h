// The pieces the small login dialogs are built from.
#pragma once

#include <QString>

#include <QList>

#include <utility>

class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace LoginWidgets {

// A named field with its caption; masked when `password`.
QLineEdit *addField(QWidget *owner, QFormLayout *form, const char *name, const QString &caption, bool password = false);

// The "Confirmar" and "Cancelar" buttons, right-aligned on the last row.
std::pair<QPushButton *, QPushButton *> addConfirmCancel(QWidget *owner, QFormLayout *form);

// Enter (the main key or the keypad's) on `confirm` or in one of `fields`
// clicks `confirm`. The login windows keep every button's auto-default off,
// so that Enter in the other fields does what those fields say; this is how
// the confirmation still answers Enter.
void confirmOnEnter(QPushButton *confirm, const QList<QWidget *> &fields);

} // namespace LoginWidgets
