// Where an error of a window's action goes: by default the error window
// TFErro, modally. The program's exception handler may take over (to log
// before it shows), and tests capture messages here.
#pragma once

#include "common/Errors.h"

#include <functional>

namespace ErrorReporter {

using Handler = std::function<void(const UserError &)>;

// An empty handler restores the default.
void setHandler(Handler handler);
void report(const UserError &error);

// Runs `action`; a UserError is reported, a SilentAbort shows nothing.
void guarded(const std::function<void()> &action);

} // namespace ErrorReporter
