/*
 * Turns a view's TIPO number into a ViewKind, splits an auxiliary query's parameter text into
 * field names, and reads a workflow step's recipient and superior as user numbers, refusing any
 * text that is not a whole number.
 */
#include "common/dictionary/FormDef.h"

#include "common/Errors.h"

ViewKind viewKindOf(int tipo)
{
    // Only 1, 2, 3 and 5 have a kind; 4 and every other value give Unknown.
    switch (tipo) {
    case 1:
        return ViewKind::Grid;
    case 2:
        return ViewKind::RecordView;
    case 3:
        return ViewKind::SubDetailGrid;
    case 5:
        return ViewKind::Container;
    default:
        return ViewKind::Unknown;
    }
}

QStringList AuxiliaryDef::parameterNames() const
{
    QStringList names;
    // "A; ;B;" gives A and B: SkipEmptyParts drops zero-length pieces and the check below drops
    // pieces made only of blanks.
    for (const QString &name : parametros.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

namespace {

// Shared by both readers: column names the WORKFLOW column and ordem the step in the message.
// Blanks around the text are trimmed first, so " 12 " gives 12.
std::optional<qint64> userNumber(const QString &value, int ordem, const QString &column)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // ok turns false for text such as "12a" or a number outside qint64, so such a text throws
    // instead of becoming 0.
    const qint64 user = trimmed.toLongLong(&ok);
    if (!ok)
        throw UserError(QStringLiteral("O %1 do Passo %2 do Workflow Não é um Número de Usuário: %3")
                            .arg(column)
                            .arg(ordem)
                            .arg(trimmed));
    return user;
}

} // namespace

std::optional<qint64> WorkflowStepDef::recipientUser() const
{
    return userNumber(destinatario, ordem, QStringLiteral("Destinatário"));
}

std::optional<qint64> WorkflowStepDef::superiorUser() const
{
    return userNumber(superior, ordem, QStringLiteral("Superior"));
}
