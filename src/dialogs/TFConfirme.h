// The yes/no question of the system: "Sim" answers QMessageBox::Yes, "Não"
// QMessageBox::No, and closing it any other way (Alt+F4, Esc) Cancel.
//
// Every question opens centred on the window that asks it: the MDI child
// (a form, a runner, a designer) or the top-level window holding `over`,
// else the one holding the focus, else the active window; never at a
// corner of the screen where the window manager would leave a borderless
// dialog.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TFConfirme : public QDialog
{
    Q_OBJECT

public:
    explicit TFConfirme(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QPushButton *btnSim = nullptr;
    QPushButton *btnNao = nullptr;

    // Asks `question` with the shared instance, centred on the window of
    // `over` (see above); returns the answer.
    static int ask(const QString &question, QWidget *over = nullptr);
    // The window a question about `widget` is centred on, in global
    // coordinates; empty when there is none.
    static QRect askingWindowRect(QWidget *widget);

    void reject() override;
};
