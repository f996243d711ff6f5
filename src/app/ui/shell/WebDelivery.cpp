#include "app/ui/shell/WebDelivery.h"

#include "common/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QTemporaryDir>

void WebDelivery::download(const QString &localFile)
{
    download(localFile, QFileInfo(localFile).fileName());
}

QString WebDelivery::cleanedLogin(const QString &login)
{
    QString cleaned;
    for (const QChar c : login) {
        const bool safe = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') || c == QLatin1Char('-');
        cleaned += safe ? c : QLatin1Char('_');
    }
    return cleaned.isEmpty() ? QStringLiteral("_") : cleaned;
}

QString WebDelivery::outputPath(const QString &folder, const QString &login, const QString &extension)
{
    QString ext;
    for (const QChar c : extension) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            ext += c;
    }
    return folder + QStringLiteral("/arquivo_") + cleanedLogin(login) + QLatin1Char('.') + ext;
}

QString WebDelivery::askFileName(QWidget *parent, const QString &extension)
{
    bool ok = false;
    const QString name = QInputDialog::getText(parent, QStringLiteral("Nome do Arquivo"),
                                               QStringLiteral("Informe o Nome Desejado"), QLineEdit::Normal,
                                               QStringLiteral("ARQUIVO.") + extension.toUpper(), &ok);
    return ok ? name.trimmed() : QString();
}

bool WebDelivery::deliver(QWidget *parent, const QString &login, const QString &extension,
                          const std::function<void(const QString &path)> &write)
{
    const QString name = askFileName(parent, extension);
    if (name.isEmpty())
        return false;
    QTemporaryDir folder;
    if (!folder.isValid())
        throw UserError(QStringLiteral("Não foi possível criar a pasta temporária do arquivo..."));
    const QString path = outputPath(folder.path(), login, extension);
    write(path);
    // The typed name travels only as the download's name, never as a path.
    download(path, QFileInfo(name).fileName());
    return true;
}
