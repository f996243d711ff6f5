// The prompt for one parameter of a statement the developer tries: its name,
// an edit with the value last typed, "Cancelar" (ParamDialogResult 1) and
// "Confirmar" (2, the default button). The frame has no close button, so
// the prompt ends by one of the two.
#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TFParametros : public QDialog
{
    Q_OBJECT

public:
    explicit TFParametros(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *btnCancelar = nullptr;
    QPushButton *btnConfirmar = nullptr;
    int ParamDialogResult = 1;

    // Asks with the shared instance; nothing when cancelled.
    static std::optional<QString> ask(const QString &name, const QString &current);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
};
