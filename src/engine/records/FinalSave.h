// The final save of a form window: the master table's final-save text run
// inside the save, and the work it hands back through the one result set
// it returns (fiscal-robot commands, fiscal XML files, bank slips).
//
// The text says which result it returns by naming one of the temporary
// tables NFE_COMANDOS, NFE_XML, COBRANCA_BANCARIA (with or without the '#'
// of the old programs, in any letter case, anywhere in the text: a name in
// a comment counts). When several are named the last of that order decides
// the result read; each handling is chosen by the same search.
//
// Promises:
// - The batch runs on the window's connection inside the save's savepoint,
//   bound to the master record and logged as "Gravação Final"; a server
//   error stops the save with the server's message and the log row.
// - Nothing leaves the window's transaction before the commit. A file is
//   written whole under a temporary name beside its target and flushed,
//   and an outbox row of kind "ARQUIVO_XML" (temporary and final name)
//   written in the transaction; the drainer renames it over the final name
//   after the commit, also after a crash. rolledBack() removes the
//   temporary files of an attempt or a commit that failed.
// - A file name lies inside the fiscal folder or the save stops naming it;
//   so does a file that cannot be written or a character its XML
//   declaration's encoding cannot hold. Bytes are the text unchanged in that
//   encoding (UTF-8 without one), without byte-order mark or added line.
// - Commands are at most 1000 (more stop the save before the commit), each
//   cut to 50 characters. Without a central server each becomes an outbox
//   row of kind "ROBO_NFE", in order, kept with the master's company
//   (EMPRESA_USUARIA, else EMPRESA) that chooses the robot.
// - Bank slips go to loadBankSlips; without it, rows stop the save before
//   the commit with a message naming what is missing.
#pragma once

#include "common/db/Connection.h"

#include <QString>
#include <QStringList>

#include <functional>

class RecordOperations;
class SqlDialect;

class FinalSave
{
public:
    static const QString kXmlFileKind;
    static const QString kRobotKind;
    static const QString kWaitText;
    static const QString kBankSlipsMissing;
    static constexpr int kMaxCommands = 1000;
    static constexpr int kCommandLength = 50;

    enum NamedTable { Commands = 1, XmlFiles = 2, BankSlips = 4 };

    explicit FinalSave(RecordOperations &operations);
    FinalSave(const FinalSave &) = delete;
    FinalSave &operator=(const FinalSave &) = delete;

    // The fiscal-document folder that XML files are confined to.
    void setFiscalFolder(const QString &folder) { mFiscalFolder = folder; }
    const QString &fiscalFolder() const { return mFiscalFolder; }
    // Receives the rows of COBRANCA_BANCARIA (the window's bank-slip
    // component); throws to stop the save.
    std::function<void(const RowSet &rows)> loadBankSlips;

    // Runs `finalSaveSql` and handles its result; true when commands were
    // collected for the robot.
    bool run(const QString &finalSaveSql);
    // The commands of the last run, in collection order.
    const QStringList &commands() const { return mCommands; }
    // The outbox rows of kind "ROBO_NFE" the last run wrote (none with a
    // central server), for the robot call after the commit.
    const QStringList &robotRows() const { return mRobotRows; }
    // The attempt or its commit failed: the temporary files of the last
    // run go.
    void rolledBack();

    // --- pure pieces ---
    // The tables `sql` names, as NamedTable bits.
    static int namedTables(const QString &sql);
    // The statements run, in order, for a text naming `named`.
    static QString batch(const QString &sql, int named);
    // Whether the form's documents (IMPRESSAO, IMPRESSAO_2) are fiscal ones
    // whose commands go to the robot: "DANFE", "DACTE", "eDOC", exactly.
    static bool printsFiscalDocuments(const QStringList &printForms);
    // `xml` in the encoding its declaration names (UTF-8 without one);
    // throws naming `fileName` when a character does not fit.
    static QByteArray xmlBytes(const QString &xml, const QString &fileName);
    // The temporary name a file is written under before its commit.
    static QString temporaryNameFor(const QString &finalPath);
    static bool isTemporaryName(const QString &fileName);

private:
    void runBatch(const QString &finalSaveSql);
    void dropTemporaryTables(Connection &connection);
    void collectCommands(const RowSet &rows);
    void writeFiles(const RowSet &rows);
    void queueCommands();

    RecordOperations &mOps;
    QString mFiscalFolder;
    QStringList mCommands;
    QStringList mRobotRows;
    QStringList mTemporaryFiles;
};
