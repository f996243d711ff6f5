#include "engine/edi/EdiExportRun.h"

#include "common/Errors.h"
#include "common/db/Cursor.h"
#include "common/db/SqlText.h"
#include "common/dictionary/TableDictionary.h"
#include "engine/edi/EdiLineWriter.h"
#include "engine/form/DictionarySql.h"

#include <QDir>

namespace {

const QString kSqlPrefix = QStringLiteral("SQL=");
// Rows between two reports of a query's progress.
constexpr int kEdiExportProgressRows = 500;

// A query's parameters by name from the source row, else from the last row
// of the previous record type's query.
SqlParams exportParameters(const QString &sql, const RowSet &source, qsizetype row, const RowSet *previous)
{
    SqlParams params;
    for (const QString &name : SqlText::parameterNames(sql)) {
        if (name.startsWith(QLatin1Char('@')))
            continue;
        const int column = source.columnIndex(name);
        if (column >= 0) {
            params.set(name, source.value(row, column));
            continue;
        }
        const int before = previous ? previous->columnIndex(name) : -1;
        if (before < 0 || previous->isEmpty())
            throw UserError(QStringLiteral("Erro na Definição de Parâmetros da Instrução SQL"));
        params.set(name, previous->value(previous->rowCount() - 1, before));
    }
    return params;
}

} // namespace

EdiExportRun::EdiExportRun(Connection &dictionary, DictionarySql &sql, QString folder, QString installRoot)
    : mDictionary(dictionary), mSql(sql), mFiles(std::move(folder), std::move(installRoot))
{
}

EdiExportRun::~EdiExportRun() = default;

void EdiExportRun::refuse(const QString &message)
{
    mLog.append(message);
    mErrors = true;
}

std::optional<QString> EdiExportRun::fileNameOf(const EdiExportLayout &layout, const RowSet &source, qsizetype row,
                                                const QString &typedFolder)
{
    try {
        if (layout.arquivo.startsWith(kSqlPrefix, Qt::CaseInsensitive)) {
            const QString name = layout.arquivo.mid(kSqlPrefix.size()).trimmed();
            const std::optional<QString> text = TableDictionary(mDictionary).namedSql(name);
            if (!text)
                throw UserError(QStringLiteral("Instrução SQL %1 Não Encontrada").arg(name));
            DictionarySql::Request request;
            request.text = *text;
            request.prelude = DictionarySql::Prelude::None;
            request.binding = DictionarySql::Binding::Record;
            request.preset = exportParameters(*text, source, row, nullptr);
            const RowSet rows = mSql.run(request).rows;
            if (rows.isEmpty() || rows.firstValue().toString().trimmed().isEmpty())
                throw UserError(QStringLiteral("Nome de Arquivo Não Retornado pela Instrução SQL %1").arg(name));
            return mFiles.pathOf(rows.firstValue().toString().trimmed());
        }
        const QString first = source.value(row, 0).toString().trimmed();
        if (!EdiExportFiles::isPlainFileName(first))
            throw UserError(QStringLiteral("Nome de Arquivo Inválido: %1").arg(first));
        return mFiles.pathOf(typedFolder.isEmpty() ? first + QStringLiteral(".txt")
                                                   : QDir(typedFolder).filePath(first + QStringLiteral(".txt")));
    } catch (const UserError &e) {
        refuse(e.message());
        return std::nullopt;
    }
}

void EdiExportRun::exportRow(const EdiExportLayout &layout, const RowSet &source, qsizetype row,
                             const QString &typedFolder)
{
    const std::optional<QString> path = fileNameOf(layout, source, row, typedFolder);
    if (!path)
        return;

    // Every query of the row runs before anything of it is gathered, so a
    // parameter error leaves no part of the row in a file.
    QList<std::pair<const EdiExportRecordType *, RowSet>> results;
    const RowSet *previous = nullptr;
    for (const EdiExportRecordType &type : layout.recordTypes) {
        DictionarySql::Request request;
        request.text = type.sql;
        request.prelude = DictionarySql::Prelude::None;
        request.binding = DictionarySql::Binding::Record;
        request.preset = exportParameters(type.sql, source, row, previous);
        results.append({&type, mSql.run(request).rows});
        previous = &results.last().second;
    }

    const QString key = *path + QLatin1Char('\n') + layout.edi;
    std::shared_ptr<EdiLineWriter> &writer = mWriters[key];
    if (!writer) {
        writer = std::make_shared<EdiLineWriter>(layout);
        writer->startFile();
    }
    const qsizetype logged = writer->log().size();
    QByteArray bytes;
    for (const auto &[type, rows] : std::as_const(results)) {
        const int count = int(rows.rowCount());
        for (int r = 0; r < count; ++r) {
            if (rowProgress && r % kEdiExportProgressRows == 0)
                rowProgress(r, count);
            writer->appendBytes(bytes, writer->line(*type, rows, r));
        }
        if (rowProgress)
            rowProgress(count, count);
    }
    mLog.append(writer->log().mid(logged));
    mFiles.append(*path, bytes);
    File &file = mFileInfo[*path];
    file.path = *path;
    file.layout = layout.edi;
    file.registros.append(source.value(row, 0));
}

QList<EdiExportRun::File> EdiExportRun::finish()
{
    mFiles.writeAll();
    QList<File> files;
    for (const QString &path : mFiles.files())
        files.append(mFileInfo.value(path));
    return files;
}

int EdiExportRun::linesWritten() const
{
    int lines = 0;
    for (const auto &writer : mWriters)
        lines += writer->linesWritten();
    return lines;
}
