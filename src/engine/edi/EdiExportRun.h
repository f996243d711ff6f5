// One export run of a form window: each source row written with a layout
// into the file its name rule gives, the files written whole at the end.
//
// Promises: record types run in TIPO_REGISTRO order, each query's
// parameters bound by name from the source row, else from the previous
// record type's query at its last row; a parameter found in neither stops
// the run with "Erro na Definição de Parâmetros da Instrução SQL" and
// nothing is written. A row whose file name cannot be had (an "SQL=" text
// with no row, a name outside the folder, a first column that is not a
// plain file name) is refused alone: logged, the error flag set, nothing of
// it written. Rows naming the same file share it in source order, with the
// counters running on within that file.
#pragma once

#include "engine/edi/EdiExportFiles.h"
#include "engine/edi/EdiLayouts.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class Connection;
class DictionarySql;
class EdiLineWriter;
class RowSet;

class EdiExportRun
{
public:
    // The files of the run, in the order their names first came; per file
    // the layout and the source rows' first columns (for EDI_ENVIADOS).
    struct File
    {
        QString path;
        QString layout;
        QVariantList registros;
    };

    // `folder`: the EDI folder every file must lie in.
    EdiExportRun(Connection &dictionary, DictionarySql &sql, QString folder, QString installRoot);
    ~EdiExportRun();

    // Writes row `row` of `source` with `layout`; `typedFolder` is put in
    // front of a name made from the first column.
    void exportRow(const EdiExportLayout &layout, const RowSet &source, qsizetype row, const QString &typedFolder = {});
    // Writes every file; throws UserError naming a file that could not be
    // written.
    QList<File> finish();

    // Rows of the record-type query being written (row, rows), now and
    // then while its lines are made; rows is -1 until the query's last row
    // is read.
    std::function<void(int row, int rows)> rowProgress;

    const QStringList &log() const { return mLog; }
    bool hadErrors() const { return mErrors; }
    int linesWritten() const;

private:
    std::optional<QString> fileNameOf(const EdiExportLayout &layout, const RowSet &source, qsizetype row,
                                      const QString &typedFolder);
    void refuse(const QString &message);

    Connection &mDictionary;
    DictionarySql &mSql;
    EdiExportFiles mFiles;
    QHash<QString, std::shared_ptr<EdiLineWriter>> mWriters;
    QHash<QString, File> mFileInfo;
    QStringList mLog;
    bool mErrors = false;
};
