/*
 * Sends a file to the browser by running the xpra command on a copy named as the download should
 * be. The copy sits in a temporary folder beside the source that is removed when download returns
 * or throws. Any failure becomes a UserError naming the file.
 */
#include "app/ui/shell/XpraDelivery.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Xpra answers at once: it reads the whole file before it replies.
constexpr int kSendTimeoutMs = 60000;

} // namespace

XpraDelivery::XpraDelivery(QString server, QString xpra) : mServer(std::move(server)), mXpra(std::move(xpra)) {}

QString XpraDelivery::serverFromEnvironment()
{
    const QString socket = qEnvironmentVariable("XPRA_SERVER_SOCKET");
    return socket.isEmpty() ? qEnvironmentVariable("DISPLAY") : QStringLiteral("socket://") + socket;
}

QStringList XpraDelivery::sendArguments(const QString &server, const QString &file)
{
    return {QStringLiteral("control"), server, QStringLiteral("send-file"), file, QStringLiteral("0"),
            QStringLiteral("*")};
}

QString XpraDelivery::failureMessage(const QString &name)
{
    return QStringLiteral("Não Foi Possível Enviar o Arquivo %1 ao Navegador...").arg(name);
}

void XpraDelivery::download(const QString &localFile, const QString &name)
{
    const QString fileName = downloadName(name);
    if (fileName.isEmpty())
        throw UserError(failureMessage(name));
    // A fresh folder, so the copy below cannot collide with an existing file of that name.
    QTemporaryDir folder(QFileInfo(localFile).absolutePath() + QStringLiteral("/envio-XXXXXX"));
    if (!folder.isValid())
        throw UserError(failureMessage(fileName));
    const QString copy = folder.filePath(fileName);
    if (!QFile::copy(localFile, copy))
        throw UserError(failureMessage(fileName));
    QProcess xpra;
    xpra.setProcessChannelMode(QProcess::MergedChannels);
    xpra.start(mXpra, sendArguments(mServer, copy));
    // Sent only when the command started, finished within kSendTimeoutMs, exited normally and with
    // code 0; the checks stop at the first that fails.
    const bool sent = xpra.waitForStarted() && xpra.waitForFinished(kSendTimeoutMs) &&
                      xpra.exitStatus() == QProcess::NormalExit && xpra.exitCode() == 0;
    // After a timeout the process still runs; it is killed and awaited before its output is read.
    if (xpra.state() != QProcess::NotRunning) {
        xpra.kill();
        xpra.waitForFinished();
    }
    if (!sent) {
        // Xpra's own words go to the log of the launcher; the user gets the message.
        qWarning().noquote() << xpra.readAll().trimmed();
        throw UserError(failureMessage(fileName));
    }
}
