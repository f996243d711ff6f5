// The form window's "Auto-Preenchimento" (Ctrl+X): the focused control's
// help keyword handed to the dispatcher, with the generic dialog TFAutoPre
// and the handlers of the standard registry.
#pragma once

class SessionState;
class TFExecute;
class QWidget;

namespace AutoFillEntry {

// Runs auto-fill for `focused` (the window's focus widget, or a child of
// one of its grids). Throws what the dispatcher throws.
void run(TFExecute &window, SessionState &session, QWidget *focused);

} // namespace AutoFillEntry
