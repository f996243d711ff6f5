/*
 * A modal dialog that shows the given lines joined by newlines in a read-only, unwrapped,
 * fixed-width text box; showLines builds one on the stack and blocks until it closes.
 */
#include "designer/ui/TFObjetos.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFObjetos::TFObjetos(const QStringList &lines, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FOBJETOS"));
    setWindowTitle(QStringLiteral("Objetos Atualizados"));
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(Memo1);
    resize(480, 400);
}

void TFObjetos::showLines(const QStringList &lines, QWidget *parent)
{
    // The dialog lives on the stack, so it is destroyed as soon as exec returns.
    TFObjetos dialog(lines, parent);
    dialog.exec();
}
