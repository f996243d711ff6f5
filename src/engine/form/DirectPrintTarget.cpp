/*
 * Checks a user-given print destination and classifies it as a Device, File or Queue target, then
 * writes text lines to it. resolve trims the name and refuses it when empty or when it holds ".."
 * or control characters. A "/dev/" path becomes a device. A "C:\QMZ\" path, an absolute path, or a
 * relative name with a dot or folder becomes a file that must stay inside the install root. A
 * plain dotless name becomes a queue. write joins the lines with CR LF and either pipes them to
 * `lp` or opens the device or file.
 */
#include "engine/form/DirectPrintTarget.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

UserError refused(const QString &name)
{
    return UserError(QStringLiteral("O destino de impressão \"%1\" não é permitido: informe um dispositivo em /dev, um "
                                    "arquivo na pasta da instalação ou o nome de uma fila de impressão.")
                         .arg(name));
}

bool hasParentStep(const QString &path)
{
    // Splits on both '/' and '\', so "a\..\b" is caught as well as "a/../b".
    return path.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."));
}

} // namespace

DirectPrintTarget DirectPrintTarget::resolve(const QString &name, const QString &installRoot)
{
    const QString text = name.trimmed();
    // Any character from 0x00 to 0x1f, such as a tab or newline, refuses the name.
    if (text.isEmpty() || hasParentStep(text) || text.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
        throw refused(name);
    DirectPrintTarget t;
    // A queue name is 1 to 127 characters and starts with a letter, digit or underscore; a dotted
    // name that matches is still sent on to the file check below.
    static const QRegularExpression queue(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,126}$"));
    // A relative file: plain name parts, with a dot or a folder so that it
    // cannot be taken for a queue.
    static const QRegularExpression fileName(
        QStringLiteral("^(?=.*[./])[\\w][\\w .-]*(/[\\w][\\w .-]*)*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression windowsRoot(QStringLiteral("^[cC]:\\\\[qQ][mM][zZ]\\\\"));
    if (text.startsWith(QLatin1String("/dev/"))) {
        t.mKind = Kind::Device;
        t.mTarget = QDir::cleanPath(text);
        // The prefix is checked again after cleanPath, so only the cleaned form is kept.
        if (!t.mTarget.startsWith(QLatin1String("/dev/")))
            throw refused(name);
        return t;
    }
    const QString root = QDir::cleanPath(QDir(installRoot).absolutePath());
    QString path;
    // mid(7) drops the seven characters "C:\QMZ\", so "C:\QMZ\out\a.txt" becomes root +
    // "/out/a.txt".
    if (windowsRoot.match(text).hasMatch())
        path = root + QLatin1Char('/') + text.mid(7).replace(QLatin1Char('\\'), QLatin1Char('/'));
    else if (text.startsWith(QLatin1Char('/')))
        path = text;
    else if (queue.match(text).hasMatch() && !text.contains(QLatin1Char('.')))
        return t.mKind = Kind::Queue, t.mTarget = text, t;
    else if (fileName.match(text).hasMatch())
        path = root + QLatin1Char('/') + text;
    else
        throw refused(name);
    path = QDir::cleanPath(path);
    // The trailing '/' refuses the root itself and siblings: with root "/opt/app", "/opt/app2/x"
    // fails.
    if (!path.startsWith(root + QLatin1Char('/')))
        throw refused(name);
    t.mKind = Kind::File;
    t.mTarget = path;
    return t;
}

QStringList DirectPrintTarget::lpArguments() const
{
    // "-d" names the queue and "-o raw" asks `lp` to pass the bytes unconverted; the list goes to
    // QProcess, not a shell.
    return {QStringLiteral("-d"), mTarget, QStringLiteral("-o"), QStringLiteral("raw")};
}

void DirectPrintTarget::write(const QStringList &lines) const
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\n";
    if (mKind == Kind::Queue) {
        QProcess lp;
        lp.start(QStringLiteral("lp"), lpArguments());
        if (!lp.waitForStarted(10000))
            throw UserError(QStringLiteral("Não foi possível enviar à fila de impressão \"%1\": %2")
                                .arg(mTarget, lp.errorString()));
        lp.write(text);
        // Closing the write channel gives `lp` end of input, so it can finish before the 30-second
        // wait.
        lp.closeWriteChannel();
        // A crash, a timeout or a nonzero exit code is reported with whatever `lp` wrote to
        // stderr.
        if (!lp.waitForFinished(30000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
            throw UserError(QStringLiteral("A fila de impressão \"%1\" recusou o documento: %2")
                                .arg(mTarget, QString::fromLocal8Bit(lp.readAllStandardError()).trimmed()));
        return;
    }
    QFile file(mTarget);
    // A device is never created: a missing one is an error, not a file in /dev.
    const QIODevice::OpenMode mode = mKind == Kind::Device ? QIODevice::WriteOnly | QIODevice::ExistingOnly
                                                           : QIODevice::WriteOnly | QIODevice::Truncate;
    // A short write or a failed flush counts as a failure, like a failed open.
    if (!file.open(mode) || file.write(text) != text.size() || !file.flush())
        throw UserError(QStringLiteral("Não foi possível imprimir em \"%1\": %2").arg(mTarget, file.errorString()));
}
