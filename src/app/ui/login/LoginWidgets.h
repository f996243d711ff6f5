// The pieces the small login dialogs are built from.
#pragma once

#include <QString>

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

} // namespace LoginWidgets
