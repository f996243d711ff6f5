// A text for the user to read, in a read-only memo.
#pragma once

#include "dialogs/MemoDialog.h"

class TFMensagem : public MemoDialog
{
    Q_OBJECT

public:
    explicit TFMensagem(QWidget *parent = nullptr);
};
