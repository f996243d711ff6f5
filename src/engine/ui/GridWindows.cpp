/*
 * Registers auto-fill handlers under the names "CONSULTA_GRADE_I" to "CONSULTA_GRADE_V" and
 * "GRADE_FLEXIVEL". Each handler takes a shared dialog from SharedDialogs, sets it up from the
 * AutoFillContext (target grid, master dataset, form connection), resets it and runs it modally.
 * The composition and flexible handlers also undo their setup once the dialog returns.
 */
#include "engine/ui/GridWindows.h"

#include "common/dataset/Dataset.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/form/FormModel.h"
#include "engine/form/FormSession.h"
#include "common/session/SessionState.h"
#include "engine/grids/FlexibleGrid.h"
#include "engine/ui/TFConsGrade.h"
#include "engine/ui/TFConsGrade_II.h"
#include "engine/ui/TFConsGrade_III.h"
#include "engine/ui/TFGrade_Flexivel.h"

#include <QLineEdit>

namespace {

QString gridWindowsModelOf(const Dataset *dataset)
{
    // The result is trimmed, and it is empty when the dataset is null, lacks PRE_PRODUTO, or holds
    // a null value there.
    const Field *field = dataset ? dataset->findField(QStringLiteral("PRE_PRODUTO")) : nullptr;
    return field && !field->isNull() ? field->asString().trimmed() : QString();
}

// Modes 2 and 3: the family is the form's second view, the lines its third;
// the list is held to the family's model for this showing only.
void gridWindowsFamily(AutoFillContext &context, SizeColorGridWriter::Mode mode)
{
    FormModel &model = context.form->model();
    // A form with fewer than three datasets cannot supply the family and lines views, so nothing
    // opens.
    if (model.dataSetCount() < 3)
        return;
    Dataset &family = model.dataSet(1);
    const QString preProduto = gridWindowsModelOf(&family);
    // Only Family mode needs a model. FamilyCopy goes ahead even when PRE_PRODUTO is empty.
    if (mode == SizeColorGridWriter::Mode::Family && preProduto.isEmpty())
        return;
    TFConsGrade &window = SharedDialogs::get<TFConsGrade>();
    window.GridMode = mode;
    window.GridTarget = &model.dataSet(2);
    window.GridFamily = &family;
    window.setConnection(&context.form->connection());
    window.reset();
    // The search receives both the trimmed text and the family field's raw value.
    window.search(preProduto, family.fieldByName(QStringLiteral("PRE_PRODUTO")).value());
    window.buildGrid();
    window.exec();
}

QVariant gridWindowsValue(const Dataset *dataset, const QString &name)
{
    const Field *field = dataset ? dataset->findField(name) : nullptr;
    // A missing dataset or field gives an invalid QVariant, which goes into the origin list as it
    // is.
    return field ? field->value() : QVariant();
}

// The document line's flexible grid, on the form window's own connection.
void gridWindowsFlexible(AutoFillContext &context)
{
    if (!context.grid || !context.master || context.master->fieldCount() == 0)
        return;
    // The origin always has four entries in a fixed order: the form of origin, the master table of
    // origin, the value of the master's first field, and the grid line's PRE_PRODUTO.
    const QVariantList origin{gridWindowsValue(context.master, QStringLiteral("FORMULARIO_ORIGEM")),
                              gridWindowsValue(context.master, QStringLiteral("TAB_MASTER_ORIGEM")),
                              context.master->field(0).value(),
                              gridWindowsValue(context.grid, QStringLiteral("PRE_PRODUTO"))};
    // When the session has no dictionary connection, the form's own connection serves as the
    // dictionary as well.
    Connection &dictionary = context.session->dicionario ? *context.session->dicionario : context.form->connection();
    FlexibleGrid grid(context.form->connection(), dictionary, origin);
    grid.open();
    TFGrade_Flexivel &window = SharedDialogs::get<TFGrade_Flexivel>();
    window.start(grid);
    window.exec();
    // release() runs after exec() returns, while the local grid the window was started on still
    // exists.
    window.release();
}

// The composition wizard over the focused grid: its rows from the first,
// its columns shown on the wizard's page 4 only while the wizard is up.
void gridWindowsComposition(AutoFillContext &context)
{
    if (!context.grid || !context.master || context.master->fieldCount() == 0)
        return;
    // The grid is placed on its first row before the wizard reads from it.
    context.grid->first();
    TFConsGrade_III &window = SharedDialogs::get<TFConsGrade_III>();
    window.setForm(context.form);
    window.TechnicalSheet = context.master->field(0).value();
    window.reset();
    window.Edit1->setText(gridWindowsModelOf(context.master));
    window.bindResult(context.grid, context.columns);
    // Unbind calls unbindResult() from its destructor, so the result columns are unbound however
    // exec() is left, including by an exception.
    struct Unbind
    {
        TFConsGrade_III &window;
        ~Unbind() { window.unbindResult(); }
    } unbind{window};
    window.exec();
}

}  // namespace

void registerGridWindows(AutoFillRegistry &registry)
{
    registry.add(QStringLiteral("CONSULTA_GRADE_I"), [](AutoFillContext &context) {
        TFConsGrade &window = SharedDialogs::get<TFConsGrade>();
        window.GridMode = SizeColorGridWriter::Mode::Lines;
        window.GridTarget = context.grid;
        window.GridFamily = nullptr;
        window.setConnection(&context.form->connection());
        window.reset();
        window.search(gridWindowsModelOf(context.master));
        window.exec();
    });
    registry.add(QStringLiteral("CONSULTA_GRADE_II"), [](AutoFillContext &context) {
        TFConsGrade_II &window = SharedDialogs::get<TFConsGrade_II>();
        // Mode II only sets the target grid and connection. It runs no search before showing.
        window.GridTarget = context.grid;
        window.setConnection(&context.form->connection());
        window.reset();
        window.exec();
    });
    registry.add(QStringLiteral("CONSULTA_GRADE_III"), gridWindowsComposition);
    registry.add(QStringLiteral("CONSULTA_GRADE_IV"), [](AutoFillContext &context) {
        gridWindowsFamily(context, SizeColorGridWriter::Mode::Family);
    });
    registry.add(QStringLiteral("GRADE_FLEXIVEL"), gridWindowsFlexible);
    registry.add(QStringLiteral("CONSULTA_GRADE_V"), [](AutoFillContext &context) {
        gridWindowsFamily(context, SizeColorGridWriter::Mode::FamilyCopy);
    });
}
