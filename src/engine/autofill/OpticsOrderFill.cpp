/*
 * Handles the "OTICA" keyword. It puts the focused grid row in edit or appends one, then passes
 * every field of the row and the master's EMPRESA to the detached "TFOtica" window. On a confirmed
 * answer it writes the returned fields back and posts. registerWith() adds run() to the registry
 * under that keyword.
 */
#include "engine/autofill/OpticsOrderFill.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/session/OpenRequest.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/form/FormSession.h"

#include <memory>

namespace {

const QString &opticsFillWindow()
{
    static const QString name = QStringLiteral("TFOtica");
    return name;
}

// A product code counts as filled when it is a number above 0 or, for a
// text code, any text at all.
bool opticsFillHasProduct(const Dataset &line, const QString &name)
{
    const Field *field = line.findField(name);
    if (!field || field->isNull())
        return false;
    const QString text = field->asString().trimmed();
    if (text.isEmpty())
        return false;
    const std::optional<Decimal> number = Decimal::fromVariant(field->value());
    // A value that reads as a number must be above zero, so 0 gives false and 12 gives true; a
    // value that does not convert counts as filled.
    return number ? *number > Decimal() : true;
}

}  // namespace

namespace OpticsOrderFill {

void run(AutoFillContext &context)
{
    // A call from a field editor has no grid and does nothing.
    if (!context.grid)
        return;
    if (!context.shell || !context.shell->factory().has(opticsFillWindow()))
        throw UserError(WindowFactory::missingMessage(opticsFillWindow()));
    Dataset &line = *context.grid;
    bool existing = false;
    // Any one of the three product codes being filled means the row exists and is edited instead
    // of appended; a row already in edit stays as it is.
    for (const char *name : {"ARMACAO_PRODUTO", "LENTE_LD_PRODUTO", "LENTE_LE_PRODUTO"})
        existing = existing || opticsFillHasProduct(line, QString::fromLatin1(name));
    if (!line.isEditing()) {
        if (existing)
            line.edit();
        else
            line.append();
    }

    OpenRequest request = OpenRequest::forWindow(opticsFillWindow(), {}, OpenRequest::Mode::Detached);
    for (int i = 0; i < line.fieldCount(); ++i)
        request.recordFields.insert(line.field(i).name().toUpper(), line.field(i).value());
    request.setParamName(1, QStringLiteral("EMPRESA"));
    if (context.master) {
        if (const Field *company = context.master->findField(QStringLiteral("EMPRESA")))
            request.setParamValue(1, company->asString());
    }
    request.sharedConnection = &context.form->connection();

    std::unique_ptr<QObject> answer;
    try {
        // If opening throws, the row put in edit or appended above is cancelled before the error
        // goes on.
        answer.reset(context.shell->open(request));
    } catch (...) {
        line.cancel();
        throw;
    }
    // Only an OpticsResult equal to 1 counts as confirmed; a null answer or any other value
    // cancels the row. The answer object is owned here and deleted on return.
    if (!answer || answer->property("OpticsResult").toInt() != 1) {
        line.cancel();
        return;
    }
    const QVariantMap fields = answer->property("fields").toMap();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (Field *field = line.findField(it.key()))
            field->setValue(it.value());
    }
    line.post();
}

void registerWith(AutoFillRegistry &registry)
{
    registry.add(QStringLiteral("OTICA"), run);
}

}  // namespace OpticsOrderFill
