#include "engine/edi/EdiExportRun.h"

#include "common/Errors.h"
#include "common/db/Cursor.h"
#include "common/db/SqlText.h"
#include "common/dictionary/TableDictionary.h"
#include "engine/edi/EdiLineWriter.h"
#include "engine/edi/EdiResultCells.h"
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

// The parameters of `sql` that the source row does not give.
QStringList parametersMissingFrom(const QString &sql, const RowSet &source)
{
    QStringList names;
    for (const QString &name : SqlText::parameterNames(sql)) {
        if (!name.startsWith(QLatin1Char('@')) && source.columnIndex(name) < 0)
            names.append(name.toUpper());
    }
    return names;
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

    const QString key = *path + QLatin1Char('\n') + layout.edi;
    std::shared_ptr<EdiLineWriter> &slot = mWriters[key];
    if (!slot) {
        slot = std::make_shared<EdiLineWriter>(layout);
        slot->startFile();
    }
    EdiLineWriter &writer = *slot;
    // Each record type's rows are made into lines as its query's cursor
    // gives them, none kept; the next type's parameters missing from the
    // source row come from the last row read. A query or parameter that
    // fails stops the run, and the writer is put back as it was, so no
    // part of the row is in a file.
    const EdiLineWriter::State before = writer.state();
    QByteArray bytes;
    RowSet previous;
    try {
        for (const EdiExportRecordType &type : layout.recordTypes) {
            DictionarySql::Request request;
            request.text = type.sql;
            request.prelude = DictionarySql::Prelude::None;
            request.binding = DictionarySql::Binding::Record;
            const qsizetype at = &type - layout.recordTypes.constData();
            request.preset = exportParameters(type.sql, source, row, at == 0 ? nullptr : &previous);
            const QStringList wanted =
                at + 1 < layout.recordTypes.size()
                    ? parametersMissingFrom(layout.recordTypes.at(at + 1).sql, source)
                    : QStringList();
            // A text the user gave up on the central server for gives no rows.
            previous = RowSet();
            mSql.read(request, [&](Cursor &cursor) {
                const EdiResultCells cells(cursor);
                // The columns the next type's query may want of this one's
                // last row.
                QStringList kept;
                QList<int> keptColumns;
                for (const QString &name : wanted) {
                    const int column = int(cells.columns().indexOf(name));
                    if (column >= 0) {
                        kept.append(name);
                        keptColumns.append(column);
                    }
                }
                QVariantList last;
                int count = 0;
                while (cursor.next()) {
                    // The count is known only at the end.
                    if (rowProgress && count % kEdiExportProgressRows == 0)
                        rowProgress(count, -1);
                    writer.appendLine(bytes, type, cells);
                    ++count;
                    if (!keptColumns.isEmpty()) {
                        last.clear();
                        for (const int column : std::as_const(keptColumns))
                            last.append(cursor.value(column));
                    }
                }
                previous = count > 0 ? RowSet::ofRow(kept, last) : RowSet::ofRows(kept, {});
                if (rowProgress)
                    rowProgress(count, count);
            });
        }
    } catch (...) {
        writer.restore(before);
        throw;
    }
    mLog.append(writer.log().mid(before.logged));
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
