/*
 * Registers the product searches and the package chooser. Each uses a dialog from SharedDialogs,
 * so a choice left over from an earlier use is reset before exec(). The auto-fill keywords write
 * the chosen product into the context's grid dataset. The factory creators only show their dialog
 * modally.
 */
#include "engine/ui/ProductWindows.h"

#include "common/dataset/Dataset.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/ui/TFConsPro.h"
#include "engine/ui/TFEmbalagem.h"

namespace {

void productWindowsSet(Dataset &dataset, const QString &name, const QVariant &value)
{
    // A field the dataset lacks is skipped without error.
    if (Field *field = dataset.findField(name))
        field->setValue(value);
}

QVariant productWindowsValue(const Dataset *dataset, const QString &name)
{
    const Field *field = dataset ? dataset->findField(name) : nullptr;
    // A null dataset or a missing field gives an invalid QVariant.
    return field ? field->value() : QVariant();
}

// The retail search: the picked product becomes a posted row of the grid.
void productWindowsRetail(AutoFillContext &context)
{
    TFConsPro &dialog = SharedDialogs::get<TFConsPro>();
    dialog.attach(*context.session);
    dialog.resetChoice();
    dialog.exec();
    // A cancelled search, or a context with no grid, adds no row.
    if (!dialog.hasChosenProduct() || !context.grid)
        return;
    Dataset &grid = *context.grid;
    // Appended, filled and posted in one step, so each pick leaves one complete posted row.
    grid.append();
    productWindowsSet(grid, QStringLiteral("PRODUTO"), dialog.ChosenProduct);
    productWindowsSet(grid, QStringLiteral("UNIDADE_MEDIDA"), dialog.ChosenUnit);
    productWindowsSet(grid, QStringLiteral("QUANTIDADE_EMBALAGEM"), QVariant::fromValue(dialog.ChosenPackageQuantity));
    grid.post();
}

// The wholesale search, priced for the document's company and customer:
// the picked product is left in a row being typed.
void productWindowsWholesale(AutoFillContext &context)
{
    TFConsProII &dialog = SharedDialogs::get<TFConsProII>();
    dialog.attach(*context.session);
    dialog.resetChoice();
    QVariant company;
    QVariant customer;
    // Where a master has both, the later one names the document's party.
    for (const char *name : {"EMPRESA", "EMPRESA_USUARIA"}) {
        // The field is looked up first so that a missing later name does not overwrite an earlier
        // value with an invalid one: a master with only EMPRESA keeps EMPRESA's value.
        if (context.master && context.master->findField(QLatin1String(name)))
            company = productWindowsValue(context.master, QLatin1String(name));
    }
    for (const char *name : {"ENTIDADE", "CLIENTE"}) {
        if (context.master && context.master->findField(QLatin1String(name)))
            customer = productWindowsValue(context.master, QLatin1String(name));
    }
    dialog.ProductCompany = company;
    dialog.ProductCustomer = customer;
    // Cleared before exec() so that a confirmation left from an earlier use of the shared dialog
    // is not taken.
    dialog.ProductConfirmed = false;
    dialog.exec();
    if (!dialog.ProductConfirmed || !context.grid)
        return;
    Dataset &grid = *context.grid;
    // Appends only from browse. A row already being inserted or edited receives the product, and
    // nothing is posted here.
    if (grid.state() == DatasetState::Browse)
        grid.append();
    productWindowsSet(grid, QStringLiteral("PRODUTO"), dialog.ChosenProduct);
}

} // namespace

void registerProductWindows(WindowFactory &factory, AutoFillRegistry &registry)
{
    registry.add(QStringLiteral("CONSULTA_PRODUTOS_COMPLETA"), productWindowsRetail);
    registry.add(QStringLiteral("CONSULTA_PRODUTOS_COMPLETA_II"), productWindowsWholesale);
    factory.add(QStringLiteral("TFConsPro"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFConsPro &dialog = SharedDialogs::get<TFConsPro>();
        dialog.attach(shell.session());
        // The request's object code becomes the search text.
        dialog.ProductSearchText = request.currentObjectCode;
        dialog.exec();
        // The dialog has already closed, so no window is handed back.
        return nullptr;
    });
    factory.add(QStringLiteral("TFConsProII"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        TFConsProII &dialog = SharedDialogs::get<TFConsProII>();
        dialog.attach(shell.session());
        dialog.exec();
        return nullptr;
    });
    factory.add(QStringLiteral("TFEmbalagem"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFEmbalagem &dialog = SharedDialogs::get<TFEmbalagem>();
        dialog.start(shell.session(), request.currentObjectCode);
        dialog.exec();
        return nullptr;
    });
}
