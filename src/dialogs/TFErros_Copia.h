// The warnings and errors of a record copy, side by side with the copy.
#pragma once

#include "dialogs/MemoDialog.h"

class TFErros_Copia : public MemoDialog
{
    Q_OBJECT

public:
    explicit TFErros_Copia(QWidget *parent = nullptr);

    QPlainTextEdit *Memo2 = nullptr;
};
