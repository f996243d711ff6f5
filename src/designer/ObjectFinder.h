// Finding a designer's objects: the list filter on a code column, shared by
// the table designer and the object designer, and the type-to-find text of
// the object designer's lists.
//
// Promises:
// - Every text typed is bound as a value, never joined into a statement;
//   the LIKE pattern ignores letter case on both backends; an empty text
//   lists nothing.
// - One type-to-find text serves every list of its owner: a key typed in
//   one list continues the text begun in another.
#pragma once

#include <QString>

class Dataset;

class ObjectFinder
{
public:
    // `column` LIKE the typed pattern (blanks match anything); an empty text
    // lists nothing.
    static void search(Dataset &ds, const QString &column, const QString &text);
    // Only the object of that code.
    static void showCode(Dataset &ds, const QString &column, const QString &code);
    // No filter: every object.
    static void showAll(Dataset &ds);
    // The empty list a page starts with.
    static void showNone(Dataset &ds, const QString &column);

    // A key typed in a list: a printable one (code above 31) is appended,
    // any other empties the text. Returns the text.
    const QString &typed(int keyCode, const QString &text);
    const QString &text() const { return mText; }
    // Moves `ds` to the first object, in list order, whose `column` starts
    // with the upper-cased text; false, without moving, when none does or
    // the text is empty.
    bool locate(Dataset &ds, const QString &column) const;

private:
    QString mText;
};
