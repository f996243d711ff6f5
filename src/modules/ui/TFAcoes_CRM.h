// "Ação do CRM": what the user does with a pending action. Made on first
// use and kept; the CRM reads ActionDialogResult once it closes:
// 1 "Voltar", 2 "Baixar", 4 "Agendar" (with the picker's date and time),
// 5, 6, 7 "Acionamento" of an action whose form code is "[LEADS]",
// "[OPORTUNIDADES]" or "[CONTAS]", and 3 "Acionamento" of any other: the
// dialog opens that form itself through `openForm` and closes, or stays
// open when the action names no form.
#pragma once

#include <QDialog>

#include <functional>

class QDateTimeEdit;
class QPlainTextEdit;
class QPushButton;

class TFAcoes_CRM : public QDialog
{
    Q_OBJECT

public:
    explicit TFAcoes_CRM(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QPushButton *btnVoltar = nullptr;
    QPushButton *btnBaixar = nullptr;
    QPushButton *btnAgendar = nullptr;
    QPushButton *btnAcionamento = nullptr;

    int ActionDialogResult = 1;
    QString ActionFormCode;
    // Opens a business form on the dialog's behalf; its errors are the
    // caller's to ignore or show.
    std::function<void(const QString &formCode)> openForm;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void finish(int result);
    void AcionamentoClick();
};
