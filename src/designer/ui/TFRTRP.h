// "Baixar Pacote de Objetos": the packages, newest first, with the selected
// one's complement; "Confirmar" installs it, "Listar Objetos" shows what it
// holds, "Atualizar" reads the list again. The list is read at each
// activation, through the hooks, so the dialog needs no connection until
// it is shown.
#pragma once

#include "designer/ObjectPackages.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TFRTRP : public QDialog
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<QList<ObjectPackages::Package>()> list;
        std::function<QList<ObjectPackages::ObjectLine>(qint64 trp)> objects;
        // Installs the package (and runs its DDL); throws a UserError.
        std::function<void(qint64 trp)> install;
    };

    explicit TFRTRP(QWidget *parent = nullptr);
    void setHooks(Hooks hooks) { mHooks = std::move(hooks); }

    // The selected package's number; 0 without a selection.
    qint64 selectedPackage() const;

    void refreshList();
    void confirm();
    void listObjects();

    QTableWidget *DBGrid1 = nullptr;
    QPlainTextEdit *Complemento = nullptr;
    QPushButton *btnConfirmar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QPushButton *btnListar = nullptr;
    QPushButton *btnAtualizar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Hooks mHooks;
    QList<ObjectPackages::Package> mPackages;
};
