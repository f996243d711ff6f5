#include "common/session/WindowFactory.h"

#include "common/Errors.h"
#include "common/session/OpenRequest.h"

void WindowFactory::add(const QString &className, Creator creator)
{
    mCreators.insert(className, std::move(creator));
}

QString WindowFactory::missingMessage(const QString &className)
{
    return QStringLiteral("A janela %1 ainda não está disponível nesta versão do TALVENOR...").arg(className);
}

QObject *WindowFactory::create(const OpenRequest &request, WindowShell &shell) const
{
    const auto it = mCreators.constFind(request.className);
    if (it == mCreators.constEnd())
        throw UserError(missingMessage(request.className));
    return it.value()(request, shell);
}
