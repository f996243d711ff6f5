/*
 * Collects a new package's description (at most 100 characters) and free complement text, and
 * hands both to the create hook. Each show empties the two fields and focuses the description. The
 * create button runs createPackage inside ErrorReporter::guarded. If the hook throws, accept is
 * never reached and the dialog stays open with what was typed; without a hook the button only
 * accepts.
 */
#include "designer/ui/TFTRP.h"

#include "dialogs/ErrorReporter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFTRP::TFTRP(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FTRP"));
    setWindowTitle(QStringLiteral("Criação de Pacote"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Descrição"), this));
    Descricao = new QLineEdit(this);
    Descricao->setObjectName(QStringLiteral("Descricao"));
    Descricao->setMaxLength(100);
    layout->addWidget(Descricao);
    layout->addWidget(new QLabel(QStringLiteral("Informações Complementares"), this));
    Complemento = new QPlainTextEdit(this);
    Complemento->setObjectName(QStringLiteral("Complemento"));
    layout->addWidget(Complemento, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCriar = new QPushButton(QStringLiteral("Criar Pacote"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(btnCriar);
    buttons->addWidget(btnCancelar);
    layout->addLayout(buttons);
    connect(btnCriar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { createPackage(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 300);
}

void TFTRP::showEvent(QShowEvent *event)
{
    // Cleared before the base show, so a reopened dialog never shows the last package's text.
    Descricao->clear();
    Complemento->clear();
    QDialog::showEvent(event);
    Descricao->setFocus();
}

void TFTRP::createPackage()
{
    if (mHooks.create)
        mHooks.create(Descricao->text(), Complemento->toPlainText());
    accept();
}
