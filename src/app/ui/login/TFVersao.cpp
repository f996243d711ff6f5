/*
 * A fixed notice dialog with a bold heading, a multi-line text asking the user to leave and start
 * again so a downloaded update takes effect, and a default OK button that accepts it.
 */
#include "app/ui/login/TFVersao.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFVersao::TFVersao(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FVersao"));
    setWindowTitle(QStringLiteral("Aviso de Nova Versão"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Atenção:"), this);
    // The heading's font is copied from the label and only its weight is changed, so its size and
    // family still follow the style.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Uma nova versão do TALVENOR foi baixada e já está\n"
                                           "disponível em seu microcomputador.\n"
                                           "Por  favor  saia da aplicação e entre novamente para que a atualização\n"
                                           "tenha efeito."),
                            this);
    text->setObjectName(QStringLiteral("Texto"));
    layout->addWidget(text);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Stretch 0 with right alignment keeps OK at its natural size against the right edge.
    layout->addWidget(ok, 0, Qt::AlignRight);
}
