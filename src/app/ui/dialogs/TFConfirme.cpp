/*
 * A modal yes/no confirmation dialog whose answer comes back as a QMessageBox button code. The
 * constructor builds a bold centred question label over a centred row of "Sim" and "Não" buttons.
 * Callers normally go through ask(), which reuses one shared instance, sets its question and runs
 * it modally.
 */
#include "app/ui/dialogs/TFConfirme.h"

#include "app/ui/dialogs/DialogButtons.h"
#include "app/ui/dialogs/SharedDialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TFConfirme::TFConfirme(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FConfirme"));
    setWindowTitle(QStringLiteral("Confirmação..."));
    QVBoxLayout *layout = DialogButtons::framedBox(this);
    layout->setContentsMargins(24, 20, 24, 16);
    Label1 = new QLabel(QStringLiteral("Confirme a exclusão"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    layout->addWidget(Label1, 1);
    btnSim = new QPushButton(QStringLiteral("Sim"), this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnNao = new QPushButton(QStringLiteral("Não"), this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnSim);
    row->addWidget(btnNao);
    row->addStretch();
    layout->addLayout(row);
    // Each button ends the dialog with its own QMessageBox code instead of accept()/reject(), so
    // callers compare exec()'s result with Yes and No.
    connect(btnSim, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
    setMinimumSize(420, 140);
}

// Esc and the window's close button go through reject(), so they report Cancel rather than 0.
void TFConfirme::reject()
{
    done(QMessageBox::Cancel);
}

int TFConfirme::ask(const QString &question)
{
    // The same dialog object serves every call, so the label is set again each time.
    TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
    dialog.Label1->setText(question);
    // Resizes the dialog to fit the new question, so a long question is not cut off and a short
    // one leaves no leftover width.
    dialog.adjustSize();
    return dialog.exec();
}
