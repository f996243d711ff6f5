/*
 * Two read-only memos stacked in one column, sharing the extra height equally, each with its
 * scroll bar always shown.
 */
#include "dialogs/TFErros_Copia.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TFErros_Copia::TFErros_Copia(QWidget *parent)
    : MemoDialog(QStringLiteral("FErros_Copia"), QStringLiteral("Copiando Registros..."), parent)
{
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2 = readOnlyMemo(QStringLiteral("Memo2"), this);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLayout->addWidget(Memo2, 1);
    resize(620, 420);
}
