// "Criação de Pacote": a new package's description and complement. Made at
// program start, shown modally from the designers' "Criar um Novo Pacote";
// it needs no connection until its button is pressed.
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFTRP : public QDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Writes the package; throws a UserError, and the dialog stays.
        std::function<void(const QString &description, const QString &complement)> create;
    };

    explicit TFTRP(QWidget *parent = nullptr);
    void setHooks(Hooks hooks) { mHooks = std::move(hooks); }

    // "Criar Pacote".
    void createPackage();

    QLineEdit *Descricao = nullptr;
    QPlainTextEdit *Complemento = nullptr;
    QPushButton *btnCriar = nullptr;
    QPushButton *btnCancelar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Hooks mHooks;
};
