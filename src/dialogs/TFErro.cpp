/*
 * An error window whose title bar has no system buttons; it is closed by Sair, which accepts, or
 * by Esc.
 */
#include "dialogs/TFErro.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFErro::TFErro(QWidget *parent) : MemoDialog(QStringLiteral("FErro"), QStringLiteral("Mensagem de Erro"), parent)
{
    // Only the title hint is kept, so the title bar has no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    connect(btnSair, &QPushButton::clicked, this, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnSair);
    mLayout->addLayout(row);
}
