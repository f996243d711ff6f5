/*
 * Builds a per-login folder under ROOT/usuarios and the path of the login's mailed report. folder
 * creates the directory and applies owner-only permissions on every call, and mailedPdf goes
 * through folder.
 */
#include "common/install/UserFiles.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>

namespace UserFiles {

QString safeLogin(const QString &login)
{
    QString safe;
    // Only ASCII letters and digits pass unchanged, so "José" gives "Jos_".
    for (const QChar c : login)
        safe.append((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('-')
                        ? c
                        : QLatin1Char('_'));
    // An empty login would name usuarios itself, hence "_".
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

QString folder(const QString &installRoot, const QString &login)
{
    const QString path = QDir(installRoot).filePath(QStringLiteral("usuarios/") + safeLogin(login));
    if (!QDir().mkpath(path))
        throw UserError(QStringLiteral("Não foi possível criar a pasta de arquivos do usuário \"%1\".").arg(path));
    // Applied even when the folder already existed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString mailedPdf(const QString &installRoot, const QString &login)
{
    return QDir(folder(installRoot, login)).filePath(QStringLiteral("conteudo.pdf"));
}

} // namespace UserFiles
