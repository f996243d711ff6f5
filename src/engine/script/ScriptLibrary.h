// The script's run-time library (IntToStr, Copy, Now, ShowMessage, ...):
// names and argument counts for the compiler, bodies for the interpreter.
// Nothing here reaches files, processes, the network or a database.
#pragma once

#include "engine/script/ScriptValue.h"

#include <QList>
#include <QString>

#include <functional>

// What ShowMessage and MessageDlg hand to the host, which shows the dialog.
struct ScriptMessage
{
    QString text;
    int dialogType = -1;  // ScriptConstants::MsgDlgType, -1 for ShowMessage
    QList<int> buttons;   // ScriptConstants::MsgDlgButton
};
// Returns the ScriptConstants::ModalResult of the button pressed.
using ScriptMessageHook = std::function<int(const ScriptMessage &)>;

namespace ScriptLibrary {

struct Services
{
    ScriptMessageHook message;
};

struct Function
{
    const char *name;
    int minArgs;
    int maxArgs;
    // Throws UserError with the message on failure.
    ScriptValue (*call)(const Services &services, QList<ScriptValue> &args);
};

// Index of the upper-cased name, or -1.
int find(const QString &upperName);
const Function &at(int index);

// The limit on text length, so that a script doubling a text cannot eat
// the machine's memory.
constexpr qsizetype kMaxTextLength = 16 * 1024 * 1024;

}  // namespace ScriptLibrary
