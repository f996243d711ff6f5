/*
 * Builds an AutoFillContext from the form window, its session model and, when present, its input
 * handler. It then runs auto-fill either for the grid that holds the focused widget or for the
 * focused editor itself, keyed by that widget's whatsThis text. The dialog and the central-server
 * check are handed to AutoFill as callbacks.
 */
#include "engine/ui/AutoFillEntry.h"

#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFill.h"
#include "engine/autofill/AutoFillQuery.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/TFAutoPre.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/WindowRuleHost.h"

namespace AutoFillEntry {

void run(TFExecute &window, SessionState &session, QWidget *focused)
{
    AutoFillContext context;
    context.session = &session;
    context.form = &window.session();
    context.master = &window.session().model().masterDataSet();
    context.window = &window;
    // Without an input handler, prompts and shell stay unset in the context.
    if (window.input()) {
        context.prompts = &window.input()->ruleHost();
        context.shell = window.input()->ruleHost().shell();
    }
    const auto dialog = [](AutoFillContext &c, const QString &code, const QString &caption) {
        SharedDialogs::get<TFAutoPre>().execute(c, code, caption);
    };
    // A code with no query passes: the dialog names it.
    const auto centralCheck = [](AutoFillContext &c, const QString &code) {
        AutoFillQuery query(*c.session, *c.form, c.prompts);
        if (query.find(code))
            query.ensureCentralServer();
    };
    AutoFill autoFill(AutoFillRegistry::standard(), dialog, centralCheck);
    // The focus may be a cell editor inside the grid.
    for (QWidget *w = focused; w && w != &window; w = w->parentWidget()) {
        if (auto *grid = qobject_cast<DataGrid *>(w)) {
            // A grid with no dataset ends the run; the editor path below is not tried for it.
            if (!grid->dataset())
                return;
            context.grid = grid->dataset();
            context.columns = grid->columns();
            autoFill.fromGrid(context, grid->whatsThis());
            return;
        }
    }
    // Only a focus inside the form's own top-level window is used; a null focus or one in another
    // window does nothing.
    if (focused && focused->window() == window.window())
        autoFill.fromEditor(context, focused->whatsThis());
}

} // namespace AutoFillEntry
