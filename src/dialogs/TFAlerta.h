// A warning ("ALERTA:" answers of dictionary SQL): stays on top, has no
// system buttons and is left with Esc.
#pragma once

#include "dialogs/MemoDialog.h"

class TFAlerta : public MemoDialog
{
    Q_OBJECT

public:
    explicit TFAlerta(QWidget *parent = nullptr);

    QPlainTextEdit *Memo2 = nullptr;
};
