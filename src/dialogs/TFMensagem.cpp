/*
 * Gives MemoDialog this window's object name and the caption "Mensagem".
 */
#include "dialogs/TFMensagem.h"

TFMensagem::TFMensagem(QWidget *parent)
    : MemoDialog(QStringLiteral("FMensagem"), QStringLiteral("Mensagem"), parent)
{
}
