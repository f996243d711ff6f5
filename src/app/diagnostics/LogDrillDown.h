// What a double click on a row of the data log does: open the form the
// change was made in, read-only, on the changed record.
//
// Promises:
// - A row without a form or a key does nothing, and so does a key that is
//   not a whole number above zero (the form opens records by number only).
// - When that form's window is already open it is only brought to the
//   front: a window the user may be editing is never replaced; the caller
//   then shows alreadyOpenMessage().
// - Otherwise a form window opens through the shell with the record to show
//   read-only, as its own new window.
#pragma once

#include <QString>

class WindowShell;

class LogDrillDown
{
public:
    enum class Outcome { Nothing, AlreadyOpen, Opened };

    static Outcome open(WindowShell &shell, const QString &form, const QString &key);
    static QString alreadyOpenMessage();

    LogDrillDown() = delete;
};
