/*
 * Turns the support-program setting into a file that sits directly in the install root, and starts
 * that file detached with the install root as its working directory. A refused name, a missing or
 * non-executable file and a failed start all raise the same UserError.
 */
#include "app/shell/SupportLauncher.h"

#include "common/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString SupportLauncher::failureMessage()
{
    return QStringLiteral("Não Foi Possível Carregar o Aplicativo de Suporte Técnico...");
}

QString SupportLauncher::programPath(const QString &installRoot, const QString &supportProgram)
{
    const QString name = supportProgram.trimmed();
    // A name with either kind of slash, or the names "." and "..", is refused. This keeps
    // QDir::filePath from reaching outside installRoot.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    return QDir(installRoot).filePath(name);
}

void SupportLauncher::start(const QString &installRoot, const QString &supportProgram)
{
    const QString path = programPath(installRoot, supportProgram);
    const QFileInfo info(path);
    // The empty-path test comes first, so a refused name fails without ever being checked as a
    // file.
    if (path.isEmpty() || !info.isFile() || !info.isExecutable()
        || !QProcess::startDetached(path, {}, installRoot))
        throw UserError(failureMessage());
}
