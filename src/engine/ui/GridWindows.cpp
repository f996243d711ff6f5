#include "engine/ui/GridWindows.h"

#include "common/dataset/Dataset.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/form/FormModel.h"
#include "engine/form/FormSession.h"
#include "engine/ui/TFConsGrade.h"

namespace {

QString gridWindowsModelOf(const Dataset *dataset)
{
    const Field *field = dataset ? dataset->findField(QStringLiteral("PRE_PRODUTO")) : nullptr;
    return field && !field->isNull() ? field->asString().trimmed() : QString();
}

// Modes 2 and 3: the family is the form's second view, the lines its third;
// the list is held to the family's model for this showing only.
void gridWindowsFamily(AutoFillContext &context, SizeColorGridWriter::Mode mode)
{
    FormModel &model = context.form->model();
    if (model.dataSetCount() < 3)
        return;
    Dataset &family = model.dataSet(1);
    const QString preProduto = gridWindowsModelOf(&family);
    if (mode == SizeColorGridWriter::Mode::Family && preProduto.isEmpty())
        return;
    TFConsGrade &window = SharedDialogs::get<TFConsGrade>();
    window.GridMode = mode;
    window.GridTarget = &model.dataSet(2);
    window.GridFamily = &family;
    window.setConnection(&context.form->connection());
    window.reset();
    window.search(preProduto, family.fieldByName(QStringLiteral("PRE_PRODUTO")).value());
    window.buildGrid();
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
    registry.add(QStringLiteral("CONSULTA_GRADE_IV"), [](AutoFillContext &context) {
        gridWindowsFamily(context, SizeColorGridWriter::Mode::Family);
    });
    registry.add(QStringLiteral("CONSULTA_GRADE_V"), [](AutoFillContext &context) {
        gridWindowsFamily(context, SizeColorGridWriter::Mode::FamilyCopy);
    });
}
