/*
 * Builds the two script windows on one base: a non-modal dialog holding only an unwrapped,
 * monospaced text box whose scroll bars are always shown. append writes at the end and scrolls to
 * the bottom, so the latest script text stays in view. TFScript_Atualizacao also stays above other
 * windows, and TFScript_Erro differs only in its name and caption.
 */
#include "designer/ui/TFScript_Atualizacao.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

ScriptMemoWindow::ScriptMemoWindow(const QString &objectName, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    Memo1->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    resize(640, 420);
}

void ScriptMemoWindow::append(const QString &text)
{
    // The cursor is moved to the end first, so the text lands at the end even if the user clicked
    // elsewhere in the box.
    Memo1->moveCursor(QTextCursor::End);
    Memo1->insertPlainText(text);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

// The caption is the system's own, misspelling included.
TFScript_Atualizacao::TFScript_Atualizacao(QWidget *parent)
    : ScriptMemoWindow(QStringLiteral("FScript_Atualizacao"), QStringLiteral("Scirpt de Atualização"), parent)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TFScript_Erro::TFScript_Erro(QWidget *parent)
    : ScriptMemoWindow(QStringLiteral("FScript_Erro"), QStringLiteral("Script de Atualização com Erro"), parent)
{
}
