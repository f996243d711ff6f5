// A failure of a form script: a compile error, a run-time error, or a stop
// by the step, time or call-depth budget. message() is "line:column: text",
// the form the window shows ("position: message").
#pragma once

#include "common/Errors.h"

class ScriptError : public UserError
{
public:
    enum class Kind { Compile, Runtime, Budget };

    ScriptError(Kind kind, int line, int column, const QString &text)
        : UserError(QStringLiteral("%1:%2: %3").arg(line).arg(column).arg(text)), mKind(kind), mLine(line),
          mColumn(column), mText(text)
    {
    }

    Kind kind() const { return mKind; }
    int line() const { return mLine; }
    int column() const { return mColumn; }
    QString position() const { return QStringLiteral("%1:%2").arg(mLine).arg(mColumn); }
    // The message without its position.
    const QString &text() const { return mText; }

private:
    Kind mKind;
    int mLine;
    int mColumn;
    QString mText;
};
