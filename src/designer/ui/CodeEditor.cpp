#include "designer/ui/CodeEditor.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

QPlainTextEdit *makeCodeEditor(CodeLanguage, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    return editor;
}
