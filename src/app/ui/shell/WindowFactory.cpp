/*
 * Maps class names to creators; create runs the registered creator with the main window and throws
 * a UserError naming an unknown class.
 */
#include "app/ui/shell/WindowFactory.h"

#include "common/Errors.h"

void WindowFactory::add(const QString &className, Creator creator)
{
    // A second add under the same name replaces the first creator.
    mCreators.insert(className, std::move(creator));
}

QString WindowFactory::missingMessage(const QString &className)
{
    return QStringLiteral("A janela %1 ainda não está disponível nesta versão do TALVENOR...").arg(className);
}

QWidget *WindowFactory::create(const QString &className, TFMenu &menu) const
{
    const auto it = mCreators.constFind(className);
    if (it == mCreators.constEnd())
        throw UserError(missingMessage(className));
    return it.value()(menu);
}
