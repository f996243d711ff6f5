// A form window's EDI work: receiving files (the robot's FTP, a converter,
// the agent's hand-over or a path in the master) and generating them (the
// export with its transfer), as its buttons and the agent press them.
//
// Promises:
// - receive() and generate() throw UserError for what stops them before
//   anything is moved (a right missing, the master not stored, no layout);
//   what goes wrong later is logged on the view, sets hadErrors() and the
//   end says "******* COM ERROS *******" instead of "Com Sucesso".
// - Every local path (the return folder, a path typed in the master, the
//   agent's file, converters' outputs, exported files) lies inside the EDI
//   folder; names a server lists are taken only when they are plain names.
// - A file received is imported once per run even when its deletion on
//   the server must be tried again; a file imported whole is deleted on the
//   server, one that failed to import too (its local copy stays).
// - An upload goes under its name + "TMP" and takes its name by a rename
//   on the server, so a partner never reads half a file; each source row of
//   an uploaded file gets its EDI_ENVIADOS row.
// - Connect and reconnect loops end on the view's cancel or, when the view
//   has one, after its attempt limit; a reconnect waits 3000 ms.
#pragma once

#include "engine/edi/EdiExportRun.h"
#include "engine/edi/EdiLayouts.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class EdiFtp;
class EdiTransferView;
class FormSession;
class RecordOperations;
class RowSet;
class SessionState;

// The robot's settings, from the rows that hold them.
struct EdiRobotSettings
{
    QString ediImport, ediImport2, ediExport;
    QString ftp, usuario, senha;
    QString caminhoImport, caminhoImport2;
    QString extensao, extensao2;
    QString caminhoRetorno, tabMasterRetorno, caminhoExport;
    int tipo = 0;
    QString arquivoZip;

    // Takes the columns `rows` has (row `row`), leaving the others.
    void takeFrom(const RowSet &rows, qsizetype row);
};

class EdiWindowServices
{
public:
    static const QString kAccessDenied;
    static const QString kMasterNotStored;
    static const QString kNoLayout;

    EdiWindowServices(SessionState &session, FormSession &form, RecordOperations &records);
    ~EdiWindowServices();

    // "Recebe Arquivo de EDI".
    void receive(EdiTransferView &view);
    // "Gera Arquivo Magnético de EDI".
    void generate(EdiTransferView &view);

    // The agent's file to import at the next receive (OpenRequest's
    // ediImportFile); cleared when taken.
    QString ediImportFile;
    // Each line read by a window import, for the agent's memo.
    std::function<void(const QString &)> agentEcho;
    // Asks a value the export needs ("Sugestão de Compra", "Fornecedor",
    // "Ciclo") under "Informe o Parâmetro"; nothing when not answered or
    // nobody can answer.
    std::function<std::optional<QString>(const QString &label)> askParameter;
    // The bank-slip component's remittance and return, which stand in for
    // the layouts on a bank-slip window; without them such a window says
    // they are not available.
    std::function<void()> bankRemittance;
    std::function<void()> bankReturn;
    // The FTP client of each transfer; CurlFtpClient unless replaced.
    std::function<std::unique_ptr<EdiFtp>()> ftpFactory;

    bool hadErrors() const { return mErrors; }
    // Field and storing messages of the last run's imports.
    const QStringList &importMessages() const { return mImportMessages; }
    const QString &ediFolder() const { return mEdiFolder; }

private:
    void receiveFiles(EdiTransferView &view);
    void ftpReceive(EdiTransferView &view, EdiFtp &ftp);
    void ftpReceiveList(EdiTransferView &view, EdiFtp &ftp, int list);
    bool connectLoop(EdiTransferView &view, EdiFtp &ftp, const QString &folder);
    bool reconnectLoop(EdiTransferView &view, EdiFtp &ftp, const QString &folder, const QString &errorText);
    void importReceived(EdiTransferView &view, const QString &name, const QString &localPath, int list);
    void importIntoWindow(const QList<EdiImportLayout> &layouts, int index, const QString &path, EdiTransferView &view);
    void readRobotSettings();
    void upload(EdiTransferView &view, EdiFtp &ftp, const QString &path, const QString &layout,
                const QVariantList &registros);
    // The files zipped into ARQUIVO_ZIP and the archive uploaded; true when
    // it went.
    bool sendCompressed(EdiTransferView &view, const QList<EdiExportRun::File> &files, int rows, int lines,
                        const QDateTime &start);
    // The rows exported: the master read again, or a purchase suggestion's
    // pending orders with their robot rows (the layouts then those of the
    // purchase orders' form). `ended`: the user gave no suggestion.
    RowSet sourceRows(QList<EdiExportLayout> &layouts, bool &ended);
    bool sendFiles(EdiTransferView &view, const QList<EdiExportRun::File> &files, const RowSet &source,
                   const QHash<QString, qsizetype> &rowOf, bool perFile);
    void writeSendLog(const QString &layout, int files, int lines, const QDateTime &start, const QDateTime &transmission,
                      const QDateTime *compression);
    QString masterTable() const;
    bool masterStored() const;
    const QList<EdiImportLayout> &importLayouts();

    SessionState &mSession;
    FormSession &mForm;
    RecordOperations &mRecords;
    QString mEdiFolder;
    EdiRobotSettings mRobot;
    std::optional<QList<EdiImportLayout>> mImportLayouts;
    QStringList mImportMessages;
    QStringList mImportedThisRun;
    bool mErrors = false;
};
