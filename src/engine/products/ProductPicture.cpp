/*
 * Finds a product's picture by its trimmed code: a code that could leave the folder finds nothing,
 * an exact file name wins, and otherwise the first file by name whose single extension follows the
 * code.
 */
#include "engine/products/ProductPicture.h"

#include <QDir>
#include <QFileInfo>

namespace ProductPicture {

QString find(const QString &folder, const QString &code)
{
    const QString name = code.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return {};
    const QDir dir(folder);
    const QFileInfo exact(dir.filePath(name));
    if (exact.isFile())
        return exact.filePath();
    // The first by name, so the same file is shown every time.
    const QFileInfoList candidates =
        dir.entryInfoList({name + QStringLiteral(".*")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &info : candidates) {
        // For code "7", the file "7.jpg" matches; "7.old.jpg" passes the wildcard but fails this
        // test.
        if (info.completeBaseName() == name)
            return info.filePath();
    }
    return {};
}

} // namespace ProductPicture
