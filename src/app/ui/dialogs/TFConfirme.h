// The yes/no question of the system: "Sim" answers QMessageBox::Yes, "Não"
// QMessageBox::No, and closing it any other way (Alt+F4, Esc) Cancel.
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

    // Asks `question` with the shared instance; returns the answer.
    static int ask(const QString &question);

    void reject() override;
};
