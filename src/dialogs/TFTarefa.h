// A task of a project: summary and dates; TaskDialogResult 1 confirms,
// 2 cancels.
#pragma once

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

class TFTarefa : public QDialog
{
    Q_OBJECT

public:
    explicit TFTarefa(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *btnConfirmar = nullptr;
    QPushButton *btnCancelar = nullptr;
    int TaskDialogResult = 2;

protected:
    void showEvent(QShowEvent *event) override;
};
