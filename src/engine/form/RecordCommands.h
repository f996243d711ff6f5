// The record commands of a form window's toolbar as a table of functions,
// so that what presses them (a form script's EditButton, a shortcut) does
// not depend on how the toolbar carries them out. The window fills the
// table with its record operations; an empty entry means the window offers
// no such command.
#pragma once

#include <functional>

struct RecordCommands
{
    using Command = std::function<void()>;
    Command insert;
    Command edit;
    Command remove;
    Command cancel;
    Command save;
    Command first;
    Command prior;
    Command next;
    Command last;
};
