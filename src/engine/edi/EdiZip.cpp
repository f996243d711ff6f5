/*
 * Zips the given files with libzip into a work file named zipPath plus ".part", which takes the
 * name zipPath only after the archive has closed. Each entry takes its file's base name. A cancel
 * or any libzip failure throws UserError and deletes the work file.
 */
#include "engine/edi/EdiZip.h"

#include "common/Errors.h"
#include "common/LibZip.h"

#include <QFile>
#include <QFileInfo>

void EdiZip::write(const QString &zipPath, const QStringList &files, const std::function<void(int)> &added,
                   const std::function<bool()> &cancelled)
{
    const LibZipApi &api = libZipApi();
    const QString partial = zipPath + QStringLiteral(".part");
    const QByteArray partialName = QFile::encodeName(partial);
    QFile::remove(partial);
    int code = 0;
    zip_t *archive = api.zip_open(partialName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    const auto failed = [&](const QString &reason) {
        return UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo Compactado %1: %2").arg(zipPath, reason));
    };
    if (!archive) {
        zip_error_t error;
        api.zip_error_init_with_code(&error, code);
        const QString reason = QString::fromUtf8(api.zip_error_strerror(&error));
        api.zip_error_fini(&error);
        throw failed(reason);
    }
    // abandon never returns. It discards the archive, deletes the work file and throws.
    const auto abandon = [&](const QString &reason) {
        api.zip_discard(archive);
        QFile::remove(partial);
        throw failed(reason);
    };
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (cancelled && cancelled())
            abandon(QStringLiteral("Cancelado"));
        const QByteArray local = QFile::encodeName(files[i]);
        zip_source_t *source = api.zip_source_file(archive, local.constData(), 0, -1);
        if (!source)
            abandon(QString::fromUtf8(api.zip_strerror(archive)));
        const QByteArray entry = QFileInfo(files[i]).fileName().toUtf8();
        // With ZIP_FL_OVERWRITE, a later file with the same base name replaces the earlier entry.
        if (api.zip_file_add(archive, entry.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // A source that fails to be added stays ours to free.
            api.zip_source_free(source);
            abandon(QString::fromUtf8(api.zip_strerror(archive)));
        }
        // Counts files added so far: 1 after the first of three.
        if (added)
            added(int(i) + 1);
    }
    if (api.zip_close(archive) < 0)
        abandon(QString::fromUtf8(api.zip_strerror(archive)));
    // QFile::rename will not replace an existing file, so the old archive is removed first.
    QFile::remove(zipPath);
    if (!QFile::rename(partial, zipPath)) {
        QFile::remove(partial);
        throw failed(QStringLiteral("rename"));
    }
}
