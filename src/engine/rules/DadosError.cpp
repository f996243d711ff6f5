/*
 * Maps classified database errors to fixed user sentences and keeps the server's text in a
 * one-line log file. raise() does both, and translating() applies raise() to any action.
 */
#include "engine/rules/DadosError.h"

#include "common/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace DadosError {

const QString kInvalidContent = QStringLiteral(
    "Não Foi Possível Concluir a Gravação, Existem Campos que Foram Preenchidos com Conteudo Inválido e por "
    "Segurança o Banco de Dados Impediu o Armazenamento do Registro...");
const QString kDuplicateKey = QStringLiteral(
    "Não Foi Possível Concluir a Gravação, Porque o Usuário Tentou Incluir uma Chave que Já Existe no Banco de "
    "Dados...");
const QString kDeleteReferenced =
    QStringLiteral("Não Foi Possível Excluir o Registro, Porque o Mesmo Já Foi Utilizado...");

QString translatedMessage(const DatabaseError &error)
{
    switch (error.kind()) {
    case DbErrorKind::ForeignKey:
        return kInvalidContent;
    case DbErrorKind::UniqueViolation:
        return kDuplicateKey;
    case DbErrorKind::DeleteReferenced:
        return kDeleteReferenced;
    // Any other kind yields an empty sentence, which raise() takes as the sign to rethrow the
    // error unchanged.
    default:
        return {};
    }
}

QString lastErrorLogPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/last_error.log");
}

bool writeLastErrorLog(const QString &path, const QDateTime &when, const QString &serverText)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the log only on commit(), so a failed
    // write leaves the earlier log in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The owner-only permission is set before any text is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QLatin1Char(' ') + serverText + QLatin1Char('\n'))
                   .toUtf8());
    return file.commit();
}

void raise(const DatabaseError &error, const QString &logPath, const QDateTime &when)
{
    // The driver's own text is preferred, and the error's message is logged only when the driver
    // gave none. The log's result is not checked, so the throw happens either way.
    writeLastErrorLog(logPath, when, error.driverMessage().isEmpty() ? error.message() : error.driverMessage());
    const QString message = translatedMessage(error);
    if (message.isEmpty())
        throw error;
    throw UserError(message);
}

void translating(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DatabaseError &e) {
        raise(e);
    }
}

} // namespace DadosError
