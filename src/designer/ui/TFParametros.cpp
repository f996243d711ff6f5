/*
 * A modal prompt for one value. Its two buttons record ParamDialogResult 1 (Cancelar) or 2
 * (Confirmar) before closing. ask reuses a single shared instance, so each call resets its label,
 * text and result before exec.
 */
#include "designer/ui/TFParametros.h"

#include "dialogs/SharedDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFParametros::TFParametros(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FParametros"));
    setWindowTitle(QStringLiteral("Informe o Parametro"));
    // These flags leave a title without a close button, so only the buttons or Esc end the prompt.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    // Without this, Enter could trigger Cancelar while it has focus; Confirmar stays the only
    // default.
    btnCancelar->setAutoDefault(false);
    btnConfirmar->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btnCancelar);
    buttons->addWidget(btnConfirmar);
    layout->addLayout(buttons);
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        ParamDialogResult = 1;
        QDialog::reject();
    });
    connect(btnConfirmar, &QPushButton::clicked, this, [this] {
        ParamDialogResult = 2;
        accept();
    });
}

void TFParametros::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The instance is shared, so every showing puts focus on the edit and selects the previous
    // value for overtyping.
    Edit1->setFocus();
    Edit1->selectAll();
}

// Esc answers as "Cancelar" does.
void TFParametros::reject()
{
    ParamDialogResult = 1;
    QDialog::reject();
}

std::optional<QString> TFParametros::ask(const QString &name, const QString &current)
{
    // The same dialog serves every call, and nothing from the last call may leak into this one.
    TFParametros &dialog = SharedDialogs::get<TFParametros>();
    dialog.Label1->setText(name);
    dialog.Edit1->setText(current);
    // The result is reset first, so a 2 left by an earlier confirm cannot count for this prompt.
    dialog.ParamDialogResult = 1;
    dialog.exec();
    if (dialog.ParamDialogResult != 2)
        return std::nullopt;
    return dialog.Edit1->text();
}
