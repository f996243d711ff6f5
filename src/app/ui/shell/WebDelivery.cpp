/*
 * Hands a produced file to the browser in web mode. deliver takes the caller's own name or asks
 * one, cleans it with downloadName, and lets write fill outputPath inside the session folder. It
 * then passes the file to the subclass's download and deletes it on every way out. The session
 * folder and the name question are made once and reused by later calls.
 */
#include "app/ui/shell/WebDelivery.h"

#include "common/Errors.h"
#include "common/install/UserFiles.h"
#include "common/session/SessionState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QTemporaryDir>

WebDelivery::WebDelivery() = default;

WebDelivery::~WebDelivery()
{
    // Given to no window, the question is this object's.
    if (mNameDialog && !mNameDialog->parent())
        delete mNameDialog;
}

void WebDelivery::download(const QString &localFile)
{
    // The download keeps the local file's own name, e.g. "/r/web/sessao-ab12/arquivo_x.pdf" goes
    // as "arquivo_x.pdf".
    download(localFile, QFileInfo(localFile).fileName());
}

QString WebDelivery::outputPath(const QString &folder, const QString &login, const QString &extension)
{
    // Only ASCII letters and digits survive, lower-cased: "PDF " and ".pdf" both give "pdf"; an
    // extension with neither leaves the path ending in a dot.
    QString ext;
    for (const QChar c : extension) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            ext += c.toLower();
    }
    return folder + QStringLiteral("/arquivo_") + UserFiles::safeLogin(login) + QLatin1Char('.') + ext;
}

QString WebDelivery::askFileName(QWidget *parent, const QString &extension)
{
    // Made on the first call with that call's parent; later calls reuse it whatever parent they
    // pass.
    if (!mNameDialog) {
        mNameDialog = new QInputDialog(parent);
        mNameDialog->setWindowTitle(QStringLiteral("Nome do Arquivo"));
        mNameDialog->setLabelText(QStringLiteral("Informe o Nome Desejado"));
        mNameDialog->setTextEchoMode(QLineEdit::Normal);
    }
    mNameDialog->setTextValue(QStringLiteral("ARQUIVO.") + extension.toUpper());
    if (mNameDialog->exec() != QDialog::Accepted)
        return {};
    return mNameDialog->textValue().trimmed();
}

QString WebDelivery::downloadName(const QString &typed)
{
    QString name = typed;
    // Both separators cut off folders: "C:\tmp\rel.pdf" and "a/rel.pdf" give "rel.pdf"; a name
    // ending in a separator gives empty.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    // Rejected because they name folders, not files.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

QString WebDelivery::sessionFolder(const QString &installRoot)
{
    // Only the first call's installRoot counts; QTemporaryDir fills in the X's with a unique
    // suffix and removes the folder with its contents when mFolder goes.
    if (!mFolder) {
        const QString parent = QDir(installRoot).filePath(QStringLiteral("web"));
        if (!QDir().mkpath(parent))
            throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(parent));
        auto folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/sessao-XXXXXX"));
        if (!folder->isValid())
            throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta da Sessão em %1...").arg(parent));
        mFolder = std::move(folder);
    }
    return mFolder->path();
}

bool WebDelivery::deliver(QWidget *parent, const SessionState &session, const QString &extension,
                          const std::function<void(const QString &path)> &write, const QString &ownName)
{
    const QString name = downloadName(ownName.isEmpty() ? askFileName(parent, extension) : ownName);
    if (name.isEmpty())
        return false;
    // With no extension given, the typed name's suffix is used: "rel.CSV" ends as "arquivo_" +
    // safe login + ".csv".
    const QString path = outputPath(sessionFolder(session.installRoot), session.options.login(),
                                    extension.isEmpty() ? QFileInfo(name).suffix() : extension);
    // Whatever happens to the hand-over, the file does not stay behind.
    struct Remove
    {
        // Declared after path, so the guard is destroyed first and still sees a live string; it
        // also runs when write, the check or download throws.
        const QString &path;
        ~Remove() { QFile::remove(path); }
    } remove{path};
    write(path);
    if (!QFileInfo::exists(path))
        throw UserError(QStringLiteral("O Arquivo %1 Não Foi Gerado...").arg(name));
    download(path, name);
    return true;
}
