/*
 * Collects a reader's keystrokes into a code and records each committed code in a dataset grid.
 */
#include "engine/rules/BarcodeBuffer.h"

#include "common/dataset/Dataset.h"

BarcodeBuffer::Action BarcodeBuffer::key(QChar c)
{
    switch (c.unicode()) {
    case 27:
        mText.clear();
        return Action::None;
    case 13:
        if (mText.isEmpty())
            return Action::None;
        // The code moves to mCode, where takeCode() reads it once, and the buffer is cleared for
        // the next reading.
        mCode = mText;
        mText.clear();
        return Action::Commit;
    case 10:
        return Action::AskCount;
    default:
        mText += c;
        return Action::None;
    }
}

QString BarcodeBuffer::takeCode()
{
    return std::exchange(mCode, QString());
}

void BarcodeBuffer::addReading(Dataset &grid, const QString &codeField, const QString &countField, const QString &code)
{
    // An existing row is edited in place and its count is raised by one. In both branches post()
    // stores the row.
    if (grid.locate(codeField, code)) {
        grid.edit();
        Field &count = grid.fieldByName(countField);
        count.setValue(QVariant::fromValue(count.asDecimal() + 1));
    } else {
        grid.append();
        grid.fieldByName(codeField).setValue(code);
        grid.fieldByName(countField).setValue(1);
    }
    grid.post();
}
