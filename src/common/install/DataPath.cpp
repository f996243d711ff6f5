#include "common/install/DataPath.h"

#include "common/Errors.h"

#include <QDir>
#include <QFileInfo>

namespace DataPath {

namespace {

// A Windows drive ("D:/x", "c:x") or a network share ("//server/x").
bool isForeignAbsolute(const QString &path)
{
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter())
        return true;
    return path.startsWith(u"//");
}

// The path with the symbolic links of its longest existing prefix resolved;
// the missing tail is kept as written (it holds no ".." after cleaning).
QString canonicalOf(const QString &cleanPath)
{
    QString existing = cleanPath;
    QString tail;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return cleanPath;
        tail = existing.mid(slash) + tail;
        existing = existing.left(slash);
        if (existing.isEmpty())
            existing = QStringLiteral("/");
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return cleanPath;
    return QDir::cleanPath(canonical + tail);
}

bool isInside(const QString &path, const QString &folder)
{
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

[[noreturn]] void refuse(const QString &name, const QString &folder)
{
    throw UserError(QStringLiteral("O Caminho \"") + name + QStringLiteral("\" Está Fora da Pasta Permitida \"")
                    + QDir::toNativeSeparators(folder) + QStringLiteral("\""));
}

} // namespace

QString resolve(const QString &name, const QString &folder, const QString &installRoot)
{
    QString path = name.trimmed();
    path.replace(u'\\', u'/');
    if (path.isEmpty())
        throw UserError(QStringLiteral("Nome de Arquivo Vazio na Pasta \"") + QDir::toNativeSeparators(folder) + QStringLiteral("\""));

    // The install root the old programs used, recognised in any letter case.
    const QString windowsRoot = QStringLiteral("C:/QMZ/");
    if (path.startsWith(windowsRoot, Qt::CaseInsensitive))
        path = installRoot + u'/' + path.mid(windowsRoot.size());
    else if (isForeignAbsolute(path))
        refuse(name, folder);
    else if (!QDir::isAbsolutePath(path))
        path = folder + u'/' + path;

    const QString base = canonicalOf(QDir::cleanPath(QDir(folder).absolutePath()));
    const QString resolved = canonicalOf(QDir::cleanPath(path));
    if (!isInside(resolved, base))
        refuse(name, folder);
    return resolved;
}

} // namespace DataPath
