// The error window: every error the user must see ends here.
#pragma once

#include "dialogs/MemoDialog.h"

class QPushButton;

class TFErro : public MemoDialog
{
    Q_OBJECT

public:
    explicit TFErro(QWidget *parent = nullptr);

    QPushButton *btnSair = nullptr;
};
