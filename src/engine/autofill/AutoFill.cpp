/*
 * Routes the auto-fill command either to a handler registered for a built-in keyword or to the
 * generic query dialog. The generic dialog and the central-server check are the functions the
 * constructor was given. fromGrid deals with a budget row in progress and with switching lookups
 * off around the dialog. fromEditor clears the context's grid and columns, so the dialog gets no
 * grid target.
 */
#include "engine/autofill/AutoFill.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/session/WindowFactory.h"
#include "engine/form/FormSession.h"

const QString &AutoFill::caption()
{
    // Built once on first use; later calls return a reference to the same string.
    static const QString text = QStringLiteral("Auto-Preenchimento");
    return text;
}

const QString &AutoFill::budgetItemPending()
{
    static const QString text =
        QStringLiteral("Confirme ou Cancele o Item Atual Antes de Acionar a Consulta Auxiliar...");
    return text;
}

AutoFill::AutoFill(const AutoFillRegistry &registry, GenericDialog dialog, CentralCheck centralCheck)
    : mRegistry(registry), mDialog(std::move(dialog)), mCentralCheck(std::move(centralCheck))
{
}

void AutoFill::fromGrid(AutoFillContext &context, const QString &keyword)
{
    // Does nothing when no operation is pending, when there is no grid, or when the keyword is
    // empty.
    if (!context.form->operationPending() || !context.grid || keyword.isEmpty())
        return;
    Dataset &grid = *context.grid;
    if (context.master->table().compare(QLatin1String("VAREJO_ORCAMENTOS"), Qt::CaseInsensitive) == 0
        && grid.isEditing()) {
        if (const Field *product = grid.findField(QStringLiteral("PRODUTO"))) {
            if (!product->asString().trimmed().isEmpty())
                throw UserError(budgetItemPending());
            // A budget row being typed with no product is dropped before the dialog runs. One with
            // a product stops the command above.
            grid.cancel();
        }
    }
    const QString window = AutoFillRegistry::builtInWindow(keyword);
    if (!window.isEmpty()) {
        const AutoFillRegistry::Handler *handler = mRegistry.find(keyword);
        // The keyword names a built-in window but no handler is registered for it.
        if (!handler)
            throw UserError(WindowFactory::missingMessage(window));
        (*handler)(context);
        return;
    }
    mCentralCheck(context, keyword);
    RuleSwitches &switches = context.form->switches();
    switches.lookups = false;
    // If the dialog throws, lookups are switched back on and the exception is rethrown unchanged.
    // The grid is read again only after a dialog that returned normally.
    try {
        mDialog(context, keyword, caption());
    } catch (...) {
        switches.lookups = true;
        throw;
    }
    switches.lookups = true;
    grid.refresh();
}

void AutoFill::fromEditor(AutoFillContext &context, const QString &keyword)
{
    if (!context.form->operationPending() || keyword.isEmpty())
        return;
    // Clears any grid and columns left from an earlier grid call, so the dialog cannot target
    // them.
    context.grid = nullptr;
    context.columns.clear();
    mCentralCheck(context, keyword);
    mDialog(context, keyword, caption());
}
