// "Informações Complementares": a product's complement (the text of
// PRODUTOS_COMPLEMENTO), read-only. A shared dialog, made on first use.
#pragma once

#include "dialogs/MemoDialog.h"

class TFComplemento : public MemoDialog
{
    Q_OBJECT

public:
    explicit TFComplemento(QWidget *parent = nullptr);
};
