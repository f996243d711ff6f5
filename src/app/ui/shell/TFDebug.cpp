/*
 * A window filled edge to edge by one unwrapped text box with both scroll bars always shown, into
 * which the SQL trace writes. The constructor registers the window as the trace's sink with a
 * callback that appends each line.
 */
#include "app/ui/shell/TFDebug.h"

#include "common/log/SqlTrace.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TFDebug::TFDebug(SqlTrace &trace, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FDebug"));
    setWindowTitle(QStringLiteral("Debug"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab is typed into the text, as in the memo it replaces.
    Memo1->setTabChangesFocus(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    resize(640, 420);
    // Each traced line becomes one new paragraph at the end of the box.
    trace.setSink(this, [this](const QString &line) { Memo1->appendPlainText(line); });
}
