/*
 * A borderless, framed, non-modal dialog with a large bold heading and a progress line that
 * setProgress rewrites.
 */
#include "dialogs/TFAguarde.h"

#include "dialogs/DialogButtons.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TFAguarde::TFAguarde(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAguarde"));
    setWindowTitle(QStringLiteral("Aguarde..."));
    setModal(false);
    QVBoxLayout *layout = DialogButtons::framedBox(this);
    Label1 = new QLabel(QStringLiteral("AGUARDE..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    // The heading is 1.4 times the default point size.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    Label1->setFont(f);
    Label2 = new QLabel(QStringLiteral("Processamento em Andamento"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {Label1, Label2}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    setMinimumSize(360, 110);
}

void TFAguarde::setProgress(const QString &text)
{
    Label2->setText(text);
    // repaint paints at once, whereas setText alone only schedules an update for the event loop.
    Label2->repaint();
}
