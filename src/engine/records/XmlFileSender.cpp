/*
 * Renames a temporary fiscal file onto its final name for one outbox row, and separately deletes
 * temporary files that no pending row names any more. send() reads the "temporario" and "arquivo"
 * keys of the row's JSON, resolves both through DataPath against the sender's folder and root, and
 * reports each outcome as an OutboxResult. removeOrphans() reads the pending rows of the same kind
 * from FILA_ENVIOS and spares the file names they mention.
 */
#include "engine/records/XmlFileSender.h"

#include "common/Errors.h"
#include "common/install/DataPath.h"
#include "engine/records/FinalSave.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

OutboxResult XmlFileSender::send(const OutboxRow &row, Connection &)
{
    // Content that is not a JSON object yields an empty object, so both names read empty and the
    // row is closed below.
    const QJsonObject content = QJsonDocument::fromJson(row.content).object();
    const QString temporaryName = content.value(QStringLiteral("temporario")).toString();
    const QString finalName = content.value(QStringLiteral("arquivo")).toString();
    if (temporaryName.isEmpty() || finalName.isEmpty() || !FinalSave::isTemporaryName(QFileInfo(temporaryName).fileName()))
        return OutboxResult::closed(QStringLiteral("Registro de Arquivo XML Inválido"));
    QString temporary;
    QString target;
    try {
        temporary = DataPath::resolve(temporaryName, mFolder, mRoot);
        target = DataPath::resolve(finalName, mFolder, mRoot);
    } catch (const UserError &e) {
        return OutboxResult::closed(e.message());
    }
    if (!QFileInfo::exists(temporary)) {
        if (QFileInfo::exists(target))
            return OutboxResult::delivered();
        // Neither file exists, so nothing is left to rename and the row is closed. A failed rename
        // below is instead returned as retry, with the system's reason.
        return OutboxResult::closed(QStringLiteral("Arquivo Temporário Não Encontrado: ") + temporaryName);
    }
    // rename(2) replaces the target in one step, which QFile::rename does not.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        return OutboxResult::retry(QStringLiteral("Não Foi Possível Gravar o Arquivo ") + finalName + QStringLiteral(": ")
                                   + QString::fromLocal8Bit(std::strerror(errno)));
    return OutboxResult::delivered();
}

int XmlFileSender::removeOrphans(Connection &data, const QString &fiscalFolder, int olderThanSeconds)
{
    if (!QFileInfo::exists(fiscalFolder))
        return 0;
    const RowSet rows = data.select(QStringLiteral("SELECT CONTEUDO FROM FILA_ENVIOS WHERE TIPO = :T AND SITUACAO = :S"),
                                    {{QStringLiteral("T"), FinalSave::kXmlFileKind}, {QStringLiteral("S"), Outbox::kPending}});
    QSet<QString> named;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QJsonObject content = QJsonDocument::fromJson(rows.value(i, 0).toString().toUtf8()).object();
        // Only the bare file name is kept, so one pending row spares every temporary file of that
        // name in any subfolder.
        named.insert(QFileInfo(content.value(QStringLiteral("temporario")).toString()).fileName());
    }
    // Files modified after this moment are kept. With the default 3600 seconds, a temporary file
    // last written 30 minutes ago survives and one written two hours ago is removed.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-olderThanSeconds);
    int removed = 0;
    QDirIterator it(fiscalFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (!FinalSave::isTemporaryName(file.fileName()) || named.contains(file.fileName()))
            continue;
        if (file.lastModified() > limit)
            continue;
        // A file that cannot be removed is skipped and not counted.
        if (QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}
