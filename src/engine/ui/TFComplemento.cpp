/*
 * Gives MemoDialog the object name FComplemento and the title "Informações Complementares".
 */
#include "engine/ui/TFComplemento.h"

TFComplemento::TFComplemento(QWidget *parent)
    : MemoDialog(QStringLiteral("FComplemento"), QStringLiteral("Informações Complementares"), parent)
{
}
