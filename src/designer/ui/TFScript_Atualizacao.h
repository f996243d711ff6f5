// The two windows of a DDL run over the listed tables: the update script
// of every table that committed, and the statements that were refused. They
// stay open beside the designer, so the script can be copied to other
// installations.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class ScriptMemoWindow : public QDialog
{
    Q_OBJECT

public:
    QPlainTextEdit *Memo1 = nullptr;

    void append(const QString &text);

protected:
    ScriptMemoWindow(const QString &objectName, const QString &caption, QWidget *parent);
};

class TFScript_Atualizacao : public ScriptMemoWindow
{
    Q_OBJECT

public:
    explicit TFScript_Atualizacao(QWidget *parent = nullptr);
};

class TFScript_Erro : public ScriptMemoWindow
{
    Q_OBJECT

public:
    explicit TFScript_Erro(QWidget *parent = nullptr);
};
