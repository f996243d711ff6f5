// A file the EDI robot received, read into the return tables its settings
// name: one return master row, one row per line of a known record type, then
// the return master table's final-save SQL.
//
// Promises: a file is one transaction with its final SQL, so it is either
// all there or not at all, and a re-run after a failure or a cancel never
// doubles it. The return master's key is the one its own insert gave (never
// a MAX another session could have moved). Table names from the settings and
// the layout are used only when they are plain identifiers of tables the
// dictionary describes; columns only when the dictionary lists them. Rows go
// to the server in chunks, each under a savepoint; a chunk that fails is
// written again row by row, so only the rows that cannot be stored are left
// out, each with its "Erro ao Gravar o EDI" message.
#pragma once

#include "engine/edi/EdiLayouts.h"

#include <QStringList>
#include <QVariant>

#include <functional>

class Connection;
class DictionarySql;

class EdiReceivedImport
{
public:
    struct Outcome
    {
        QVariant returnKey;
        int rowsStored = 0;
        // Field and storing errors, one message each.
        QStringList errors;
        // Lines for the transfer log.
        QStringList log;
        // Cancelled before the end: nothing of the file was kept.
        bool cancelled = false;
    };

    // `sql` runs the final-save SQL on `data`.
    EdiReceivedImport(Connection &data, Connection &dictionary, DictionarySql &sql);

    // Reads `localPath` with `layout` into `masterTable` and the record types'
    // tables. `storedName` goes into the master's ARQUIVO (the folder and
    // name as the settings write them); `usuarioLogado` into its
    // USUARIO_LOGADO. Throws UserError, with nothing of the file kept, for a
    // table that may not be used, a file that cannot be read or a final SQL
    // that fails.
    Outcome importFile(const EdiImportLayout &layout, const QString &masterTable, const QString &localPath,
                       const QString &storedName, const QVariant &usuarioLogado,
                       const std::function<bool()> &cancelled = {});

    // Rows per chunk sent to the server. Each chunk costs round trips
    // whatever its rows, which on a busy server cost more than the rows;
    // only a chunk that fails is written again row by row.
    void setChunkSize(int rows) { mChunkSize = std::max(rows, 1); }

private:
    Connection &mData;
    Connection &mDictionary;
    DictionarySql &mSql;
    int mChunkSize = 5000;
};
