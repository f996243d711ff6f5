// The bar-code collection grid: a reader types a code and Enter, and the
// grid counts how many times each code was read.
//
// The buffer is a small state machine fed with the characters the grid
// receives: Esc (27) forgets what was read so far, Enter (13) hands the code
// over (an empty reading is ignored, so a stray Enter adds no empty row),
// Ctrl+Enter (10) asks for the count of the current row, anything else is
// part of the code.
#pragma once

#include <QString>

class Dataset;

class BarcodeBuffer
{
public:
    enum class Action { None, Commit, AskCount };

    // After Commit, takeCode() gives the code read and empties the buffer.
    Action key(QChar c);
    QString takeCode();
    const QString &text() const { return mText; }

    // One reading of `code`: the row whose `codeField` equals it gets one
    // more in `countField`, or a new row is posted with count 1.
    static void addReading(Dataset &grid, const QString &codeField, const QString &countField, const QString &code);

private:
    QString mText;
    QString mCode;
};
