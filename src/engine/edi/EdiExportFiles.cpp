/*
 * Collects the bytes of each export file in memory by resolved path and writes them all at the
 * end. pathOf() resolves a name inside the folder, append() gathers the bytes while mOrder keeps
 * first-seen order, and writeAll() writes each file through QSaveFile.
 */
#include "engine/edi/EdiExportFiles.h"

#include "common/Errors.h"
#include "common/install/DataPath.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

EdiExportFiles::EdiExportFiles(QString folder, QString installRoot)
    : mFolder(std::move(folder)), mInstallRoot(std::move(installRoot))
{
}

QString EdiExportFiles::pathOf(const QString &name) const
{
    return DataPath::resolve(name, mFolder, mInstallRoot);
}

bool EdiExportFiles::isPlainFileName(const QString &name)
{
    // Any name containing ".." is refused, even "a..b"; so is a name with '/', '\', ':' or a
    // control character such as a tab.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

bool EdiExportFiles::append(const QString &path, const QByteArray &bytes)
{
    auto at = mContents.find(path);
    const bool first = at == mContents.end();
    if (first) {
        mOrder.append(path);
        at = mContents.insert(path, QByteArray());
    }
    at->append(bytes);
    return first;
}

void EdiExportFiles::writeAll() const
{
    for (const QString &path : mOrder) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        const QByteArray &bytes = mContents[path];
        // A short write counts as a failure, and commit() is what gives the temporary file its
        // final name.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw UserError(QStringLiteral("Erro ao Tentar Abrir Arquivo:") + path);
    }
}
