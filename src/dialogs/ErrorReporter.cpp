/*
 * Keeps one process-wide handler for user errors in a function-local static and falls back to the
 * shared TFErro window when none is set.
 */
#include "dialogs/ErrorReporter.h"

#include "dialogs/SharedDialogs.h"
#include "dialogs/TFErro.h"

namespace {

ErrorReporter::Handler &handlerSlot()
{
    static ErrorReporter::Handler handler;
    return handler;
}

} // namespace

void ErrorReporter::setHandler(Handler handler)
{
    handlerSlot() = std::move(handler);
}

void ErrorReporter::report(const UserError &error)
{
    if (handlerSlot())
        handlerSlot()(error);
    else
        SharedDialogs::get<TFErro>().showMessage(error.message());
}

void ErrorReporter::guarded(const std::function<void()> &action)
{
    // Only SilentAbort and UserError are caught; any other exception leaves guarded.
    try {
        action();
    } catch (const SilentAbort &) {
    } catch (const UserError &e) {
        report(e);
    }
}
