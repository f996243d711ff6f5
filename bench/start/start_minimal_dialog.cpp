// A minimal Qt dialog program (a login-sized form), linked with Qt Widgets
// alone: the floor the program's start is compared with.

#include "ExitOnFirstPaint.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ExitOnFirstPaint exit("QDialog");
    app.installEventFilter(&exit);
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Usuário"), new QLineEdit);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Senha"), password);
    form->addRow(new QPushButton(QStringLiteral("Confirmar")));
    return dialog.exec();
}
