/*
 * Prints by running lp with the queue after "-d" and the path after "--". It waits up to 10 s for
 * the start and 60 s for the finish. A failed start reports Qt's process error; a crash, timeout
 * or non-zero exit reports lp's standard error.
 */
#include "modules/DocumentPrinter.h"

#include "common/Errors.h"

#include <QProcess>

QStringList DocumentPrinter::lpArguments(const QString &queue, const QString &path)
{
    return {QStringLiteral("-d"), queue, QStringLiteral("--"), path};
}

void DocumentPrinter::print(const QString &queue, const QString &path)
{
    QProcess lp;
    lp.start(QStringLiteral("lp"), lpArguments(queue, path));
    if (!lp.waitForStarted(10000))
        throw UserError(QStringLiteral("Não foi possível enviar à fila de impressão \"%1\": %2")
                            .arg(queue, lp.errorString()));
    // A timeout also lands here, with whatever lp wrote to standard error by then.
    if (!lp.waitForFinished(60000) || lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
        throw UserError(QStringLiteral("A fila de impressão \"%1\" recusou o documento: %2")
                            .arg(queue, QString::fromLocal8Bit(lp.readAllStandardError()).trimmed()));
}
