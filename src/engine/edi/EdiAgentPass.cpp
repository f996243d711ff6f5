/*
 * Runs one pass over the AGENTE_EDI table, handing each export or import row to the EdiFormDriver
 * and reporting progress through the line callback. run() reads the table and dispatches each row
 * to exportRow() or importRow(). mHandled is cleared at the start of each pass and shared by every
 * importRow() call in it, so two rows naming the same folder do not import a file twice.
 */
#include "engine/edi/EdiAgentPass.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/install/DataPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// A file younger than this may still be being written by its sender.
constexpr qint64 kSettleSeconds = 60;

} // namespace

EdiAgentPass::EdiAgentPass(Connection &data, EdiFormDriver &driver, QString ediFolder, QString installRoot,
                           std::function<void(const QString &)> line)
    : mData(data), mDriver(driver), mEdiFolder(std::move(ediFolder)), mInstallRoot(std::move(installRoot)),
      mLine(std::move(line))
{
}

bool EdiAgentPass::run(const QDateTime &now)
{
    mHandled.clear();
    try {
        const RowSet rows = mData.select(QStringLiteral("SELECT TIPO, FORMULARIO, CAMINHO FROM AGENTE_EDI"));
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            const QString tipo = rows.value(i, 0).toString().trimmed().toUpper();
            const QString formulario = rows.value(i, 1).toString().trimmed();
            if (tipo != QLatin1String("E") && tipo != QLatin1String("I"))
                continue;
            if (mDriver.isOpen(formulario) && mDriver.hasPendingOperation(formulario)) {
                mLine(QStringLiteral("Formulário %1 com Operação Pendente: Ignorado Nesta Passagem").arg(formulario));
                continue;
            }
            if (tipo == QLatin1String("E"))
                exportRow(formulario);
            else
                importRow(formulario, rows.value(i, 2).toString(), now);
        }
    } catch (const UserError &e) {
        // Only a UserError becomes a line and ends the pass with false; any other exception leaves
        // run() unchanged.
        mLine(e.message());
        return false;
    }
    return true;
}

void EdiAgentPass::exportRow(const QString &formulario)
{
    if (mDriver.isOpen(formulario))
        mLine(QString());
    mDriver.exportOn(formulario);
    mLine(QStringLiteral("Exportação:") + formulario + QStringLiteral(" PROCESSADO"));
}

void EdiAgentPass::importRow(const QString &formulario, const QString &caminho, const QDateTime &now)
{
    const QString folder = DataPath::resolve(caminho, mEdiFolder, mInstallRoot);
    // Entries come sorted by name, so files are imported in name order.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile() || entry.isSymLink() || mHandled.contains(entry.absoluteFilePath()))
            continue;
        // Example: with now at 12:00:00, a file last changed at 11:59:30 is 30 seconds old and
        // waits; one changed at 11:58:00 is taken.
        if (entry.lastModified().secsTo(now) < kSettleSeconds)
            continue;
        // The path is recorded before the import, so a file that fails to delete is not imported
        // again in this pass.
        mHandled.insert(entry.absoluteFilePath());
        const bool open = mDriver.isOpen(formulario);
        if (open)
            mLine(QString());
        mDriver.importOn(formulario, entry.absoluteFilePath());
        if (open)
            mLine(QString());
        mLine(QStringLiteral("Importação:") + formulario + QStringLiteral(" Arquivo=") + caminho + entry.fileName()
              + QStringLiteral(" PROCESSADO"));
        mLine(QString());
        // A file the import already removed is not reported; only a failed delete of a file still
        // present gets a line.
        if (QFile::exists(entry.absoluteFilePath()) && !QFile::remove(entry.absoluteFilePath()))
            mLine(QStringLiteral("Não Foi Possível Apagar o Arquivo: ") + entry.absoluteFilePath());
    }
}
