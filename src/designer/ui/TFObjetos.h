// "Objetos Atualizados": the objects an update download copied, one line
// each, in a read-only list of fixed-width text, shown modally.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TFObjetos : public QDialog
{
    Q_OBJECT

public:
    explicit TFObjetos(const QStringList &lines, QWidget *parent = nullptr);

    // Shows the list modally until the developer closes it.
    static void showLines(const QStringList &lines, QWidget *parent);

    QPlainTextEdit *Memo1 = nullptr;
};
