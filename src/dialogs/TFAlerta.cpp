#include "dialogs/TFAlerta.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TFAlerta::TFAlerta(QWidget *parent)
    : MemoDialog(QStringLiteral("FAlerta"), QStringLiteral("Mensagem de Alerta"), parent)
{
    // CustomizeWindowHint with only WindowTitleHint shows a title bar without close, minimize or
    // maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    Memo2 = readOnlyMemo(QStringLiteral("Memo2"), this);
    Memo2->setPlainText(QStringLiteral("PRESSIONE A TECLA <ESC> PARA RETORNAR..."));
    // The height is two text lines plus 12 pixels of margin.
    Memo2->setFixedHeight(Memo2->fontMetrics().height() * 2 + 12);
    Memo2->setFocusPolicy(Qt::NoFocus);
    mLayout->addWidget(Memo2);
}
