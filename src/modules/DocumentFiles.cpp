/*
 * Turns a stored document name into a file in the user's folder and decides what may be opened.
 * baseName() strips every folder and refuses empty, "." and ".." names. write() builds its path
 * from that name and creates the file fresh with owner-only permissions. requireOpenable() refuses
 * any file that the default, content or extension lookup types as a program, and webAddress()
 * admits only http or https URLs with a host. Every refusal is a UserError naming the document.
 */
#include "modules/DocumentFiles.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

// The MIME types whose files the desktop runs rather than shows.
bool isProgramType(const QMimeType &type)
{
    // Matched with inherits(), so a MIME type derived from any listed one also counts as a
    // program.
    static const char *const programs[] = {
        "application/x-executable",      "application/x-pie-executable", "application/x-sharedlib",
        "application/x-desktop",         "application/x-shellscript",    "application/x-ms-dos-executable",
        "application/x-msdownload",      "application/x-msi",            "application/vnd.microsoft.portable-executable",
        "application/x-ms-shortcut",     "application/x-perl",           "application/x-python",
        "application/x-java-archive",    "application/x-bat",            "application/x-executable-script",
    };
    for (const char *name : programs) {
        if (type.inherits(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

} // namespace

QString DocumentFiles::baseName(const QString &stored)
{
    // Splitting on both separators and keeping the last piece: "C:\docs/a.pdf" gives "a.pdf",
    // while "docs/" leaves an empty piece and is refused below.
    const QString name = stored.split(QRegularExpression(QStringLiteral("[\\\\/]"))).last().trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw UserError(QStringLiteral("O Documento \"%1\" Não Tem um Nome de Arquivo Válido...").arg(stored));
    return name;
}

QString DocumentFiles::write(const QString &folder, const QString &stored, const QByteArray &content)
{
    const QString path = QDir(folder).filePath(baseName(stored));
    // Made anew: an older file of the name, whatever its permissions, goes.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw UserError(QStringLiteral("Não Foi Possível Substituir o Arquivo %1...").arg(path));
    // The older file was removed above, so NewOnly only fails if a file of this name appears in
    // between, and then nothing is written into it.
    QFile file(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The permissions are applied as the file is created, so it never exists with wider or
    // executable ones; a short write counts as a failure like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) || file.write(content) != content.size()
        || !file.flush()) {
        // The reason is read before remove(), so the message reports why the write failed;
        // remove() then drops any partial file.
        const QString reason = file.errorString();
        file.remove();
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2...").arg(path, reason));
    }
    return path;
}

void DocumentFiles::requireOpenable(const QString &path)
{
    const QMimeDatabase mimes;
    // Each of the three lookups can type a file differently, so a file is refused if any one of
    // them finds a program, e.g. an executable renamed to ".pdf" or a script with harmless
    // content.
    if (isProgramType(mimes.mimeTypeForFile(path)) || isProgramType(mimes.mimeTypeForFile(path, QMimeDatabase::MatchContent))
        || isProgramType(mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension)))
        throw UserError(QStringLiteral("O Documento \"%1\" é um Programa e Não Será Aberto...")
                            .arg(QFileInfo(path).fileName()));
}

QUrl DocumentFiles::webAddress(const QString &stored)
{
    const QUrl url(stored.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw UserError(QStringLiteral("O Endereço \"%1\" Não Será Aberto: Somente Endereços http e https São "
                                       "Permitidos...")
                            .arg(stored));
    return url;
}
