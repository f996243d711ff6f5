// A partner's file read into a form window's own records (ImportEdiFile):
// each line a new row of the window dataset its record type names, with
// the window's rules switched off while it runs.
//
// Promises:
// - Nothing of the window changes when the file cannot be taken: a path
//   outside the EDI folder, a file that cannot be read, a record type whose
//   target is no dataset of the window, or a layout field the target lacks
//   (the system's "Campos ... do EDI Não Encontrado na Tabela ou Formulário
//   Destino") are all found before the master is stored, the details are
//   replaced or any row is added; the file then stays for a re-run.
// - The rows join the window's operation (a browsing window starts an
//   edit), so its save stores them and its cancel drops them. They go to
//   the tables in chunks on the window's transaction (see EdiChunkWriter),
//   each row starting from the values an append of its dataset gives, and
//   the window's datasets are read again once at the end. The window's
//   writes still waiting for the save are made first (on SQLite the window
//   then holds its write lock until its save or cancel).
// - A stop while the rows are written (a lost connection, a backup that
//   cannot be made) undoes everything the import wrote: the replaced
//   details come back, none of the file's rows stay, and the file stays.
// - RulesActive is off while rows are added and on again on every exit.
// - A field that does not read and a row that cannot be stored are
//   collected with the system's texts and the import goes on with the next
//   line. The caller shows them in one list (or writes them to the agent's
//   log) instead of a box per field.
// - A copy of the file is kept under the install root before it is read
//   ("BACKUP_EDI_..."), under a name of its own even when two imports fall
//   in one millisecond; the file itself is deleted once it is read.
#pragma once

#include "engine/edi/EdiLayouts.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class FormSession;
class RecordOperations;

class EdiWindowImport
{
public:
    struct Outcome
    {
        int rowsStored = 0;
        QStringList errors;
        QString backupFile;
    };

    EdiWindowImport(FormSession &form, RecordOperations &records, QString ediFolder, QString installRoot);

    // The layout the master's IDENTIFICADOR_CAMPO value chooses among
    // `layouts`, starting from `current`; -1 when the master has no such
    // field or no layout answers to its value.
    static int layoutChosenByMaster(const QList<EdiImportLayout> &layouts, int current, const FormSession &form);

    // Imports `path` (a name the path helper reads inside the EDI folder)
    // with layouts[current], or the one the master's value chooses. Throws
    // UserError as promised above; does nothing without a layout.
    Outcome importFile(const QList<EdiImportLayout> &layouts, int current, const QString &path);

    // Each line read, for the agent's memo.
    std::function<void(const QString &line)> agentEcho;
    // The debug trace: the current key, a blank and the line.
    std::function<void(const QString &text)> trace;
    // The moment of the backup's name; now when not set.
    QDateTime backupMoment;
    // Lines read so far of the file's lines, now and then while it is read.
    std::function<void(int line, int lines)> progress;
    // Rows per chunk sent to the server. Each chunk costs round trips
    // whatever its rows, which on a busy server cost more than the rows;
    // only a chunk that fails is written again row by row.
    void setChunkSize(int rows) { mChunkSize = std::max(rows, 1); }

    // "BACKUP_EDI_" + year, month, day, millisecond, second, minute (no
    // leading zeros) + ".TXT".
    static QString backupName(const QDateTime &moment);

private:
    QString keepBackup(const QString &path);

    FormSession &mForm;
    RecordOperations &mRecords;
    QString mEdiFolder;
    QString mInstallRoot;
    int mChunkSize = 5000;
};
