/*
 * Runs a form window's two EDI transfers. receive checks the window's right and that its master is
 * stored. It then downloads a partner's files over FTP into return tables, or imports a local file
 * into the window's own datasets. generate builds export files from the master or from a purchase
 * suggestion's pending orders, then uploads them one by one or as one zip and writes the send log.
 * mRobot holds the robot settings of the step that is running and is refilled by readRobotSettings
 * before any FTP work. mErrors, mImportMessages and mImportedThisRun are reset at the start of a
 * run and read when the view finishes.
 */
#include "engine/edi/EdiWindowServices.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/dictionary/TableDictionary.h"
#include "common/install/DataPath.h"
#include "common/session/SessionState.h"
#include "engine/edi/EdiExportRun.h"
#include "engine/edi/EdiFtp.h"
#include "engine/edi/EdiReceivedImport.h"
#include "engine/edi/EdiRemoteNames.h"
#include "engine/edi/EdiTimes.h"
#include "engine/edi/EdiTransferView.h"
#include "engine/edi/EdiWindowImport.h"
#include "engine/edi/EdiZip.h"
#include "engine/edi/ExternalEdiCommand.h"
#include "engine/form/DictionarySql.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"

#include <QDir>
#include <QFileInfo>

// These are the texts of the UserErrors thrown for a missing form right, a master that has no key
// yet, and a form with no EDI layout.
const QString EdiWindowServices::kAccessDenied = QStringLiteral("Acesso Negado...");
const QString EdiWindowServices::kMasterNotStored = QStringLiteral("Primeiramente confirme o registro...");
const QString EdiWindowServices::kNoLayout = QStringLiteral("Não Existe EDI Vinculado ao Formulário...");

namespace {

// This wait comes before each reconnect attempt and between retries of a failed download deletion
// or upload.
constexpr int kReconnectPauseMs = 3000;

// Returns one column of a robot row as trimmed text. A column the row set lacks returns `kept`, so
// a query that selects only some columns leaves the other settings as they were. A NULL becomes an
// empty text, not `kept`.
QString robotText(const RowSet &rows, qsizetype row, const QString &column, const QString &kept)
{
    const int index = rows.columnIndex(column);
    if (index < 0)
        return kept;
    const QVariant v = rows.value(row, index);
    return v.isNull() ? QString() : v.toString().trimmed();
}

// This text is logged and also kept for the final message list when a received file fails to
// import. `name` is the remote file name.
QString receivedImportFailure(const QString &name)
{
    return QStringLiteral("Erro Grave no Processamento do Arquivo ") + name
           + QStringLiteral(". Entre em Contato com a KOLMARI e Solicite Auxilio. É Provável ")
           + QStringLiteral("que o Arquivo Recebido Esteja Diferente do Layout Esperado e o ")
           + QStringLiteral("Mesmo Não Foi Processado");
}

} // namespace

// Each setting whose column exists takes row `row`'s value. Settings whose columns are absent keep
// what they held, as the seven-column operator query in generate relies on.
void EdiRobotSettings::takeFrom(const RowSet &rows, qsizetype row)
{
    ediImport = robotText(rows, row, QStringLiteral("EDI_IMPORT"), ediImport);
    ediImport2 = robotText(rows, row, QStringLiteral("EDI_IMPORT_2"), ediImport2);
    ediExport = robotText(rows, row, QStringLiteral("EDI_EXPORT"), ediExport);
    ftp = robotText(rows, row, QStringLiteral("FTP"), ftp);
    usuario = robotText(rows, row, QStringLiteral("USUARIO"), usuario);
    senha = robotText(rows, row, QStringLiteral("SENHA"), senha);
    caminhoImport = robotText(rows, row, QStringLiteral("CAMINHO_IMPORT"), caminhoImport);
    caminhoImport2 = robotText(rows, row, QStringLiteral("CAMINHO_IMPORT_2"), caminhoImport2);
    extensao = robotText(rows, row, QStringLiteral("EXTENSAO_ARQUIVO_IMPORT"), extensao);
    extensao2 = robotText(rows, row, QStringLiteral("EXTENSAO_ARQUIVO_IMPORT_2"), extensao2);
    caminhoRetorno = robotText(rows, row, QStringLiteral("CAMINHO_RETORNO"), caminhoRetorno);
    tabMasterRetorno = robotText(rows, row, QStringLiteral("TAB_MASTER_RETORNO"), tabMasterRetorno);
    caminhoExport = robotText(rows, row, QStringLiteral("CAMINHO_EXPORT"), caminhoExport);
    arquivoZip = robotText(rows, row, QStringLiteral("ARQUIVO_ZIP"), arquivoZip);
    // TIPO goes through text so that an absent column keeps the current number. A NULL gives ""
    // and toInt turns that into 0, while "2" gives 2.
    const QString tipoText = robotText(rows, row, QStringLiteral("TIPO"), QString::number(tipo));
    tipo = tipoText.toInt();
}

// The EDI folder is taken relative to the install root. An absolute setting is used as it is.
EdiWindowServices::EdiWindowServices(SessionState &session, FormSession &form, RecordOperations &records)
    : mSession(session), mForm(form), mRecords(records),
      mEdiFolder(QDir(session.installRoot).absoluteFilePath(session.settings.ediFolder))
{
    // Each transfer creates its own client through ftpFactory. This default can be replaced before
    // a run.
    ftpFactory = [] { return std::make_unique<CurlFtpClient>(); };
}

EdiWindowServices::~EdiWindowServices() = default;

// The name is upper-cased so that receive and sourceRows can compare it with upper-case table
// names.
QString EdiWindowServices::masterTable() const
{
    return mForm.model().masterDataSet().table().toUpper();
}

// A NULL key or a key whose text is blank counts as not stored. A numeric key of 0 reads as "0"
// and therefore counts as stored.
bool EdiWindowServices::masterStored() const
{
    const QVariant key = mForm.model().masterKeyValue();
    return !key.isNull() && !key.toString().trimmed().isEmpty();
}

// The layouts are read once, for the form code in effect at the first call, and kept for the life
// of this object.
const QList<EdiImportLayout> &EdiWindowServices::importLayouts()
{
    if (!mImportLayouts)
        mImportLayouts = EdiLayouts::importLayouts(*mSession.dicionario, mForm.formCode());
    return *mImportLayouts;
}

// --- receive ---

void EdiWindowServices::receive(EdiTransferView &view)
{
    // Both checks run before the view begins, so a refused receive shows no transfer window.
    if (!mForm.hasFormRight(QStringLiteral("EDI_IMPORT")))
        throw UserError(kAccessDenied);
    if (!masterStored())
        throw UserError(kMasterNotStored);
    // Per-run state is reset here. mImportedThisRun lets ftpReceiveList skip the import of a local
    // file already imported in this run and only retry its remote deletion.
    mErrors = false;
    mImportMessages.clear();
    mImportedThisRun.clear();
    const QString table = masterTable();
    // Bank returns go entirely to the bankReturn callback. The view is neither begun nor finished
    // for them.
    if (table == QLatin1String("COBRANCAS_BANCARIAS_RETORNOS")) {
        if (!bankReturn)
            throw UserError(QStringLiteral("Retorno de Cobrança Bancária ainda não disponível nesta versão"));
        bankReturn();
        return;
    }
    view.begin();
    // A suggestion window takes one robot row per distinct robot among the suggestion's orders not
    // yet in EDI_ROBO_RETORNADOS. The robot is found through the master's logistic operator when
    // one is set, otherwise through each order's ENTIDADE.
    if (table == QLatin1String("TRANSFORMACOES_SUGESTOES")) {
        const Dataset &master = mForm.model().masterDataSet();
        const Field *sugestao = master.findField(QStringLiteral("SUGESTAO_COMPRA"));
        const Field *ordem = master.findField(QStringLiteral("ORDEM"));
        const Field *operador = master.findField(QStringLiteral("OPERADOR_LOGISTICO"));
        // A window without SUGESTAO_COMPRA binds NULL here.
        SqlParams params{{QStringLiteral("SUGESTAO"), sugestao ? sugestao->value() : QVariant()}};
        QString sql = QStringLiteral(
            "SELECT DISTINCT R.EDI_IMPORT, R.EDI_IMPORT_2, R.FTP, R.TAB_MASTER_RETORNO, R.USUARIO, R.SENHA, "
            "R.CAMINHO_IMPORT, R.CAMINHO_IMPORT_2, R.TIPO, R.ARQUIVO_ZIP, R.EXTENSAO_ARQUIVO_IMPORT, "
            "R.EXTENSAO_ARQUIVO_IMPORT_2, R.CAMINHO_RETORNO FROM PEDIDOS_COMPRAS P ");
        if (operador && operador->asInteger() > 0) {
            sql += QStringLiteral("JOIN OPERADORES_LOGISTICO R ON R.OPERADOR_LOGISTICO = :OPERADOR ");
            params.set(QStringLiteral("OPERADOR"), operador->value());
        } else {
            sql += QStringLiteral("JOIN ENTIDADES_EDI_ROBO R ON R.ENTIDADE = P.ENTIDADE ");
        }
        sql += QStringLiteral("WHERE P.SUGESTAO_COMPRA = :SUGESTAO AND NOT EXISTS (SELECT 1 FROM EDI_ROBO_RETORNADOS X "
                              "WHERE X.PEDIDO_COMPRA = P.PEDIDO_COMPRA)");
        // A blank ORDEM adds no cycle condition, so the orders of every cycle count.
        if (ordem && !ordem->asString().trimmed().isEmpty()) {
            sql += QStringLiteral(" AND P.CICLO_ELETRONICO = :CICLO");
            params.set(QStringLiteral("CICLO"), ordem->value());
        }
        const RowSet robots = mForm.connection().select(sql, params);
        // receiveFiles re-reads the window's options table over these values. Its entity fallback
        // is skipped because ftp is already filled, so that table's row wins over this one where
        // it has columns. Rows without an FTP host are skipped.
        for (qsizetype i = 0; i < robots.rowCount() && !view.isCancelled(); ++i) {
            mRobot = {};
            mRobot.takeFrom(robots, i);
            if (!mRobot.ftp.isEmpty())
                receiveFiles(view);
        }
    } else {
        // Other windows start from empty settings, which readRobotSettings fills.
        mRobot = {};
        receiveFiles(view);
    }
    // The collected import messages are logged together after every file, and the phase text
    // reports whether any step set mErrors.
    for (const QString &message : std::as_const(mImportMessages))
        view.log(message);
    view.finish(mErrors ? QStringLiteral("******* COM ERROS *******") : QStringLiteral("Com Sucesso"), QString());
}

// Fills mRobot first from the window's options table, using the row whose first dictionary column
// equals the master's field of that name. If that leaves no FTP host, it then uses the master
// ENTIDADE's row in ENTIDADES_EDI_ROBO. Values already in mRobot stay wherever no row is found.
void EdiWindowServices::readRobotSettings()
{
    Connection &data = mForm.connection();
    const QString options = mForm.ediOptions().trimmed();
    const Dataset &master = mForm.model().masterDataSet();
    if (!options.isEmpty()) {
        // The table name and, below, the column name are checked as plain SQL names before being
        // pasted into the query text. Only the value goes in as a parameter.
        SqlName::require(options, data.dialect(), SqlName::Form::Plain, QStringLiteral("Nome de tabela inválido: %1"));
        TableDictionary dictionary(*mSession.dicionario);
        if (!dictionary.hasTable(options))
            throw UserError(QStringLiteral("Tabela %1 Não Encontrada no Dicionário").arg(options));
        const QList<FieldDef> columns = dictionary.fields(options);
        if (!columns.isEmpty()) {
            const QString first = columns.first().campo.trimmed().toUpper();
            SqlName::require(first, data.dialect(), SqlName::Form::Plain, QStringLiteral("Nome de campo inválido: %1"));
            const Field *field = master.findField(first);
            // A master that lacks the field, or has it blank, skips the lookup altogether.
            if (field && !field->isNull() && !field->asString().isEmpty()) {
                const RowSet rows = data.select(
                    QStringLiteral("SELECT * FROM %1 WHERE %2 = :VALOR").arg(options.toUpper(), first),
                    {{QStringLiteral("VALOR"), field->value()}});
                if (!rows.isEmpty())
                    mRobot.takeFrom(rows, 0);
            }
        }
    }
    const Field *entidade = master.findField(QStringLiteral("ENTIDADE"));
    // Only a UserError from this query is swallowed. Any other exception leaves the method.
    if (mRobot.ftp.isEmpty() && entidade) {
        try {
            const RowSet rows = data.select(QStringLiteral("SELECT * FROM ENTIDADES_EDI_ROBO WHERE ENTIDADE = :ENTIDADE"),
                                            {{QStringLiteral("ENTIDADE"), entidade->value()}});
            if (!rows.isEmpty())
                mRobot.takeFrom(rows, 0);
        } catch (const UserError &) {
            // The robot table is optional for an entity's window.
        }
    }
}

void EdiWindowServices::receiveFiles(EdiTransferView &view)
{
    readRobotSettings();
    // With an FTP host, only TIPO 2 or 3 downloads anything. Any other TIPO does nothing, and no
    // local import is tried either.
    if (!mRobot.ftp.isEmpty()) {
        if (mRobot.tipo == 2 || mRobot.tipo == 3) {
            std::unique_ptr<EdiFtp> ftp = ftpFactory();
            ftp->cancelled = [&view] { return view.isCancelled(); };
            ftpReceive(view, *ftp);
        }
        return;
    }
    const QList<EdiImportLayout> &layouts = importLayouts();
    if (layouts.isEmpty())
        throw UserError(kNoLayout);
    // The master's identifier value picks the layout. When it picks none, the first layout is
    // used.
    int current = EdiWindowImport::layoutChosenByMaster(layouts, 0, mForm);
    if (current < 0)
        current = 0;
    // A ";" is appended before the layout's file text is parsed as a converter command. When parse
    // returns nothing, the text is treated as a file or field name below.
    const QString arquivo = layouts[current].arquivo + QLatin1Char(';');
    if (const std::optional<ExternalEdiCommand::Command> command = ExternalEdiCommand::parse(arquivo)) {
        view.setPhase(QStringLiteral("Executando Conversor de EDI"));
        ExternalEdiCommand::Limits limits;
        limits.timeout = std::chrono::minutes(mSession.settings.ediCommandTimeoutMinutes);
        limits.cancelled = [&view] { return view.isCancelled(); };
        // Each idle tick pauses 0 ms so the view stays live and its cancel is seen while the
        // converter runs.
        limits.idle = [&view] { view.pause(0); };
        const ExternalEdiCommand::Outcome outcome = ExternalEdiCommand::run(*command, mSession.installRoot, mEdiFolder, limits);
        for (const QString &line : outcome.log)
            view.log(line);
        // A converter error marks the run but does not stop its output file from being imported.
        if (outcome.error)
            mErrors = true;
        // When the converter names a file that does not exist, nothing is imported and nothing is
        // logged.
        if (outcome.fileToImport.isEmpty())
            view.log(QStringLiteral("Nenhum Arquivo de EDI a Importar"));
        else if (QFileInfo::exists(outcome.fileToImport))
            importIntoWindow(layouts, current, outcome.fileToImport, view);
        return;
    }
    // The file the caller set is used once and then cleared. Index 0 is only the fallback, because
    // importFile still prefers the layout the master's value chooses.
    if (!ediImportFile.isEmpty()) {
        const QString file = ediImportFile;
        ediImportFile.clear();
        importIntoWindow(layouts, 0, file, view);
        return;
    }
    // The layout's file text names a master field that holds one path, or several paths separated
    // by commas.
    const Field *pathField = mForm.model().masterDataSet().findField(layouts[current].arquivo.trimmed());
    if (!pathField)
        return;
    const QString paths = pathField->asString().trimmed();
    if (paths.isEmpty())
        return;
    if (!paths.contains(QLatin1Char(','))) {
        importIntoWindow(layouts, current, paths, view);
        return;
    }
    // The n-th path goes with the n-th layout, blank entries are skipped, and paths beyond the
    // last layout are ignored. For example, "a.txt, ,c.txt" with three layouts imports a.txt with
    // layout 0 and c.txt with layout 2.
    const QStringList list = paths.split(QLatin1Char(','));
    for (qsizetype n = 0; n < list.size() && n < layouts.size(); ++n) {
        if (!list[n].trimmed().isEmpty())
            importIntoWindow(layouts, int(n), list[n].trimmed(), view);
    }
}

void EdiWindowServices::importIntoWindow(const QList<EdiImportLayout> &layouts, int index, const QString &path,
                                         EdiTransferView &view)
{
    view.setDetail(path);
    // A new importer is made for each file. Its UserErrors propagate to receive's caller, while
    // the per-line errors it collects are kept for the final list.
    EdiWindowImport import(mForm, mRecords, mEdiFolder, mSession.installRoot);
    import.agentEcho = agentEcho;
    if (mForm.debugActive)
        import.trace = [&view](const QString &text) { view.log(text); };
    import.progress = [&view](int line, int lines) { view.setProgress(1, line, lines); };
    const EdiWindowImport::Outcome outcome = import.importFile(layouts, index, path);
    if (!outcome.errors.isEmpty()) {
        mErrors = true;
        mImportMessages << outcome.errors;
    }
}

// Each attempt disconnects, connects and enters `folder` inside runBlocking, and only a UserError
// is retried. With attemptLimit 3, attempts 1 to 3 run with 1 s between them and the loop returns
// false after the third failure. With a limit of 0, only success or a cancel ends it, and a cancel
// does not set mErrors.
bool EdiWindowServices::connectLoop(EdiTransferView &view, EdiFtp &ftp, const QString &folder)
{
    for (int attempt = 1;; ++attempt) {
        view.log(QStringLiteral("Tentativa:") + QString::number(attempt));
        try {
            view.runBlocking([&] {
                ftp.disconnect();
                ftp.connect(mRobot.ftp, mRobot.usuario, mRobot.senha);
                if (!folder.isEmpty())
                    ftp.changeFolder(folder);
            });
            return true;
        } catch (const UserError &e) {
            view.log(QStringLiteral("Erro:") + e.message());
        }
        if (view.isCancelled())
            return false;
        if (view.attemptLimit() > 0 && attempt >= view.attemptLimit()) {
            mErrors = true;
            return false;
        }
        // A refused login answers at once: the next attempt waits a moment
        // instead of hammering the partner's server.
        view.pause(1000);
        if (view.isCancelled())
            return false;
    }
}

// Unlike connectLoop, this loop checks for cancel first and waits 3 s before every attempt, the
// first one included. Each failure is logged behind `errorText`. The attempt limit and the return
// values work as in connectLoop.
bool EdiWindowServices::reconnectLoop(EdiTransferView &view, EdiFtp &ftp, const QString &folder,
                                      const QString &errorText)
{
    for (int attempt = 1;; ++attempt) {
        if (view.isCancelled())
            return false;
        view.log(QStringLiteral("Reconexão - Tentativa:") + QString::number(attempt));
        ftp.disconnect();
        view.pause(kReconnectPauseMs);
        if (view.isCancelled())
            return false;
        try {
            view.runBlocking([&] {
                ftp.connect(mRobot.ftp, mRobot.usuario, mRobot.senha);
                if (!folder.isEmpty())
                    ftp.changeFolder(folder);
            });
            return true;
        } catch (const UserError &e) {
            view.log(errorText + e.message());
        }
        if (view.attemptLimit() > 0 && attempt >= view.attemptLimit()) {
            mErrors = true;
            return false;
        }
    }
}

// The three bars start empty and the connection goes to the server's root, since each list enters
// its own folder itself.
void EdiWindowServices::ftpReceive(EdiTransferView &view, EdiFtp &ftp)
{
    view.setProgress(1, 0, 1);
    view.setProgress(2, 0, 1);
    view.setProgress(3, 0, 1);
    view.setPhase(QStringLiteral("Recebendo Arquivos do FTP"));
    view.setDetail(QStringLiteral("Conectando ao FTP ") + mRobot.ftp);
    if (!connectLoop(view, ftp, QString())) {
        ftp.disconnect();
        return;
    }
    // A UserError from either list ends both lists but still reaches the disconnect below.
    try {
        ftpReceiveList(view, ftp, 1);
        if (!view.isCancelled() && !mRobot.extensao2.isEmpty())
            ftpReceiveList(view, ftp, 2);
    } catch (const UserError &e) {
        mErrors = true;
        view.log(QStringLiteral("Erro:") + e.message());
    }
    ftp.disconnect();
}

void EdiWindowServices::ftpReceiveList(EdiTransferView &view, EdiFtp &ftp, int list)
{
    // `folder` is where a reconnect goes back to: list 2 falls back to the first import folder.
    // `listFolder` is the folder actually entered now, and an empty one leaves the client where
    // list 1 left it, which is that same first folder.
    const QString folder = list == 1 ? mRobot.caminhoImport
                                     : (mRobot.caminhoImport2.isEmpty() ? mRobot.caminhoImport : mRobot.caminhoImport2);
    const QString listFolder = list == 1 ? mRobot.caminhoImport : mRobot.caminhoImport2;
    QStringList names;
    view.runBlocking([&] {
        if (!listFolder.isEmpty())
            ftp.changeFolder(listFolder);
        // Only the names EdiRemoteNames::matching accepts for this list's extension are processed.
        names = EdiRemoteNames::matching(ftp.listNames(), list == 1 ? mRobot.extensao : mRobot.extensao2);
    });
    view.setProgress(1, 1, 1);
    const QString returnFolder = DataPath::resolve(mRobot.caminhoRetorno, mEdiFolder, mSession.installRoot);
    QDir().mkpath(returnFolder);
    for (qsizetype i = 0; i < names.size(); ++i) {
        view.setProgress(2, int(i), int(names.size()));
        const QString &name = names[i];
        // A rejected name is neither downloaded nor deleted on the server, and it marks the run as
        // having errors.
        if (!EdiRemoteNames::isSafe(name)) {
            view.log(QStringLiteral("Nome de Arquivo Recusado no FTP:") + name);
            mErrors = true;
            continue;
        }
        const QString local = QDir(returnFolder).filePath(name);
        // A file already imported in this run, for example by an earlier robot row, is not
        // downloaded again; only its remote deletion is tried.
        bool imported = mImportedThisRun.contains(local);
        // The loop repeats the unfinished step, download and import first and then the remote
        // delete, after each FTP error. A lost connection reconnects and retries the same step.
        // Any exception that is not an EdiFtpError leaves the list and reaches ftpReceive's
        // handler.
        for (;;) {
            if (view.isCancelled())
                return;
            try {
                view.setDetail(QStringLiteral("Baixando Arquivo:") + name);
                if (!imported) {
                    view.runBlocking([&] { ftp.get(name, local); });
                    // The import happens before the remote delete, so a file whose import throws
                    // an EdiFtpError stays on the server.
                    importReceived(view, name, local, list);
                    imported = true;
                    mImportedThisRun.append(local);
                }
                view.runBlocking([&] { ftp.remove(name); });
                break;
            } catch (const EdiFtpError &e) {
                view.log(QStringLiteral("Erro no FTP Durante o Leitura de Arquivo:") + name + QLatin1Char('-') + e.message());
                if (e.connectionLost()) {
                    if (!reconnectLoop(view, ftp, folder, QStringLiteral("Erro na Tentativa de Reconexão no FTP ")))
                        return;
                    continue;
                }
                mErrors = true;
                // On the first list the file counts as done; the second
                // tries its deletion again (never its import).
                if (list == 1)
                    break;
                // With an attempt limit, list 2 gives up after its first plain failure. Without a
                // limit, it retries every 3 s until the deletion succeeds or the user cancels.
                if (view.attemptLimit() > 0 || view.isCancelled())
                    break;
                view.pause(kReconnectPauseMs);
            }
        }
    }
    // max(1, …) keeps the maximum positive even for an empty list, because a negative maximum
    // means a count not known yet.
    view.setProgress(2, int(names.size()), std::max(1, int(names.size())));
}

// Imports one downloaded file into the return tables using the layout the robot names for this
// list. An EdiFtpError is rethrown so ftpReceiveList can reconnect and retry. Any other UserError
// is logged and recorded, and the method then returns normally, so the file counts as done and its
// remote copy is deleted.
void EdiWindowServices::importReceived(EdiTransferView &view, const QString &name, const QString &localPath, int list)
{
    try {
        const QString code = list == 1 ? mRobot.ediImport : mRobot.ediImport2;
        const std::optional<EdiImportLayout> layout = EdiLayouts::importLayout(*mSession.dicionario, code);
        if (!layout)
            throw UserError(QStringLiteral("EDI %1 Não Encontrado").arg(code));
        DictionarySql::Context context;
        // The received import runs on the session's data connection, not on the window's own.
        context.connection = mSession.dados.get();
        DictionarySql sql(context);
        EdiReceivedImport import(*mSession.dados, *mSession.dicionario, sql);
        const Field *user = mForm.model().masterDataSet().findField(QStringLiteral("USUARIO_LOGADO"));
        // This stored path joins the robot's return folder and the name with a backslash, whatever
        // the platform.
        const QString stored = mRobot.caminhoRetorno + QLatin1Char('\\') + name;
        const EdiReceivedImport::Outcome outcome = import.importFile(
            *layout, mRobot.tabMasterRetorno, localPath, stored, user ? user->value() : QVariant(),
            [&view] { return view.isCancelled(); });
        for (const QString &line : outcome.log)
            view.log(line);
        if (!outcome.errors.isEmpty()) {
            mErrors = true;
            mImportMessages << outcome.errors;
        }
    } catch (const EdiFtpError &) {
        throw;
    } catch (const UserError &e) {
        mErrors = true;
        view.log(e.message());
        view.log(receivedImportFailure(name));
        mImportMessages << receivedImportFailure(name);
    }
}

// --- generate ---

RowSet EdiWindowServices::sourceRows(QList<EdiExportLayout> &layouts, bool &ended)
{
    Connection &data = mForm.connection();
    const FormModel &model = mForm.model();
    const Dataset &master = model.masterDataSet();
    const QString table = masterTable();
    const Field *operador = master.findField(QStringLiteral("OPERADOR_LOGISTICO"));
    if (table != QLatin1String("PEDIDOS_COMPRAS") && table != QLatin1String("TRANSFORMACOES_SUGESTOES") && !operador) {
        // Names from the model were checked as identifiers when it was built.
        return data.select(QStringLiteral("SELECT T.*, '' AS EDI_EXPORT FROM %1 T WHERE T.%2 = :CHAVE")
                               .arg(table, model.masterKey().toUpper()),
                           {{QStringLiteral("CHAVE"), model.masterKeyValue()}});
    }
    // Every pending order of the purchase suggestion, each with its
    // supplier's (or the logistic operator's) robot row.
    const auto masterOrAsk = [&](const char *fieldName, const QString &label) -> QVariant {
        const Field *field = master.findField(QString::fromLatin1(fieldName));
        if (field && !field->isNull() && !field->asString().trimmed().isEmpty())
            return field->value();
        // When there is no askParameter, or the answer is empty or blank, the value is NULL and
        // its condition is dropped.
        const std::optional<QString> typed = askParameter ? askParameter(label) : std::nullopt;
        return typed && !typed->trimmed().isEmpty() ? QVariant(typed->trimmed()) : QVariant();
    };
    const QVariant sugestao = masterOrAsk("SUGESTAO_COMPRA", QStringLiteral("Sugestão de Compra"));
    if (sugestao.isNull()) {
        ended = true;
        return {};
    }
    const QVariant entidade = masterOrAsk("ENTIDADE", QStringLiteral("Fornecedor"));
    const QVariant ciclo = masterOrAsk("ORDEM", QStringLiteral("Ciclo"));
    layouts = EdiLayouts::exportLayouts(*mSession.dicionario, QStringLiteral("PEDIDOS_COMPRAS"));
    SqlParams params{{QStringLiteral("SUGESTAO"), sugestao}};
    QString conditions = QStringLiteral(" WHERE P.SUGESTAO_COMPRA = :SUGESTAO");
    // With a logistic operator, the supplier filter is dropped and every order joins the single
    // robot row of that operator.
    const bool byOperator = operador && operador->asInteger() > 0;
    if (!entidade.isNull() && !byOperator) {
        conditions += QStringLiteral(" AND P.ENTIDADE = :ENTIDADE");
        params.set(QStringLiteral("ENTIDADE"), entidade);
    }
    if (!ciclo.isNull()) {
        conditions += QStringLiteral(" AND P.CICLO_ELETRONICO = :CICLO");
        params.set(QStringLiteral("CICLO"), ciclo);
    }
    QString join = QStringLiteral(" JOIN ENTIDADES_EDI_ROBO R ON R.ENTIDADE = P.ENTIDADE");
    if (byOperator) {
        join = QStringLiteral(" JOIN OPERADORES_LOGISTICO R ON R.OPERADOR_LOGISTICO = :OPERADOR");
        params.set(QStringLiteral("OPERADOR"), operador->value());
    }
    try {
        // The NOT EXISTS excludes orders already recorded in EDI_ENVIADOS for their robot's
        // layout, and upload writes exactly those records.
        return data.select(QStringLiteral("SELECT P.*, R.EDI_EXPORT, R.FTP, R.USUARIO, R.SENHA, R.CAMINHO_EXPORT "
                                          "FROM PEDIDOS_COMPRAS P")
                               + join + conditions
                               + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM EDI_ENVIADOS E WHERE E.EDI_EXPORT = "
                                                "R.EDI_EXPORT AND E.REGISTRO = P.PEDIDO_COMPRA) ORDER BY P.ENTIDADE"),
                           params);
    } catch (const DatabaseError &) {
        // The fallback reads the orders without the robot join, so it takes no OPERADOR parameter
        // and its rows have no FTP column.
        SqlParams plain{{QStringLiteral("SUGESTAO"), sugestao}};
        if (!entidade.isNull() && !byOperator)
            plain.set(QStringLiteral("ENTIDADE"), entidade);
        if (!ciclo.isNull())
            plain.set(QStringLiteral("CICLO"), ciclo);
        const RowSet rows = data.select(QStringLiteral("SELECT P.* FROM PEDIDOS_COMPRAS P") + conditions
                                            + QStringLiteral(" ORDER BY P.ENTIDADE"),
                                        plain);
        if (layouts.isEmpty())
            throw UserError(kNoLayout);
        return rows;
    }
}

void EdiWindowServices::generate(EdiTransferView &view)
{
    if (!mForm.hasFormRight(QStringLiteral("EDI_EXPORT")))
        throw UserError(kAccessDenied);
    // Remittances go entirely to the bankRemittance callback, before the master check, so they
    // work without a stored master.
    if (!mForm.printForms().isEmpty() && mForm.printForms().first().trimmed() == QLatin1String("BOLETO_COBREBEM")) {
        if (!bankRemittance)
            throw UserError(QStringLiteral("Remessa de Cobrança Bancária ainda não disponível nesta versão"));
        bankRemittance();
        return;
    }
    if (!masterStored())
        throw UserError(kMasterNotStored);
    mErrors = false;
    const QDateTime start = QDateTime::currentDateTime();
    QList<EdiExportLayout> layouts = EdiLayouts::exportLayouts(*mSession.dicionario, mForm.formCode());
    bool ended = false;
    const RowSet source = sourceRows(layouts, ended);
    // When the user gives no suggestion, generate returns without beginning the view.
    if (ended)
        return;
    if (layouts.isEmpty())
        throw UserError(kNoLayout);

    // A layout the first source row names by its identifier field writes
    // into a folder the user types, unless its names come from a stored SQL.
    QString typedFolder;
    // Only layouts with an identifier field ask for a folder. The layout matching the first source
    // row decides, and a file text beginning with "SQL=" asks nothing. A cancelled prompt gives an
    // empty folder.
    if (!layouts.first().identificadorCampo.trimmed().isEmpty()) {
        const EdiExportLayout *current = &layouts.first();
        const QVariant v = source.isEmpty() ? QVariant()
                                            : source.value(0, current->identificadorCampo.trimmed().toUpper());
        for (const EdiExportLayout &l : layouts) {
            if (!v.isNull() && l.identificadorChave == v.toString())
                current = &l;
        }
        if (!current->arquivo.startsWith(QLatin1String("SQL="), Qt::CaseInsensitive) && askParameter)
            typedFolder = askParameter(QStringLiteral("Local para Gravação dos Arquivos")).value_or(QString()).trimmed();
    }

    mRobot = {};
    view.begin();
    view.setPhase(QStringLiteral("Gerando Arquivos"));
    readRobotSettings();
    const EdiExportLayout *robotLayout = nullptr;
    // The last layout whose code equals the robot's EDI_EXPORT is used for every row.
    for (const EdiExportLayout &l : layouts) {
        if (!mRobot.ediExport.isEmpty() && l.edi == mRobot.ediExport)
            robotLayout = &l;
    }

    EdiExportRun run(*mSession.dicionario, mForm.sql(), mEdiFolder, mSession.installRoot);
    run.rowProgress = [&view](int row, int rows) { view.setProgress(1, row, rows); };
    // The source row of each first column, for the files' own FTP settings.
    QHash<QString, qsizetype> rowOf;
    for (qsizetype row = 0; row < source.rowCount() && !view.isCancelled(); ++row) {
        view.setProgress(2, int(row), int(source.rowCount()));
        rowOf.insert(source.value(row, 0).toString(), row);
        // The layout is chosen per row. The robot's layout comes first, then the last layout whose
        // identifier key equals the row's identifier value, then the last layout named by the
        // row's EDI_EXPORT column. With no match, every layout exports the row.
        const EdiExportLayout *chosen = robotLayout;
        if (!chosen && !layouts.first().identificadorCampo.trimmed().isEmpty()) {
            const QVariant v = source.value(row, layouts.first().identificadorCampo.trimmed().toUpper());
            for (const EdiExportLayout &l : layouts) {
                if (!v.isNull() && l.identificadorChave == v.toString())
                    chosen = &l;
            }
        }
        const QString rowLayout = source.value(row, QStringLiteral("EDI_EXPORT")).toString().trimmed();
        if (!chosen && !rowLayout.isEmpty()) {
            for (const EdiExportLayout &l : layouts) {
                if (l.edi == rowLayout)
                    chosen = &l;
            }
        }
        if (chosen) {
            run.exportRow(*chosen, source, row, typedFolder);
        } else {
            for (const EdiExportLayout &l : layouts)
                run.exportRow(l, source, row, typedFolder);
        }
    }
    // A logistic operator's window sends through the operator's robot when
    // the window's own settings named no layout.
    if (mRobot.ediExport.isEmpty()) {
        const Field *operador = mForm.model().masterDataSet().findField(QStringLiteral("OPERADOR_LOGISTICO"));
        if (operador && operador->asInteger() > 0) {
            const RowSet robot = mForm.connection().select(
                QStringLiteral("SELECT EDI_EXPORT, FTP, USUARIO, SENHA, CAMINHO_EXPORT, TIPO, ARQUIVO_ZIP "
                               "FROM OPERADORES_LOGISTICO WHERE OPERADOR_LOGISTICO = :OPERADOR"),
                {{QStringLiteral("OPERADOR"), operador->value()}});
            if (!robot.isEmpty())
                mRobot.takeFrom(robot, 0);
        }
    }
    QList<EdiExportRun::File> files;
    // run.finish writes the files, so it runs inside runBlocking to keep the view live and see its
    // cancel.
    view.runBlocking([&] { files = run.finish(); });
    for (const QString &line : run.log())
        view.log(line);
    if (run.hadErrors())
        mErrors = true;

    // Per-file sending applies whenever the source has an FTP column, as the robot-joined order
    // query gives.
    const bool perFile = source.columnIndex(QStringLiteral("FTP")) >= 0;
    bool transferred = false;
    if (!files.isEmpty() && (perFile || (mRobot.tipo == 2 && !mRobot.ftp.isEmpty())) && !view.isCancelled()) {
        view.setPhase(QStringLiteral("Transferindo Arquivos para o FTP"));
        view.setDetail(QStringLiteral("Conectando ao FTP:") + mRobot.ftp);
        const QDateTime transmission = QDateTime::currentDateTime();
        transferred = sendFiles(view, files, source, rowOf, perFile);
        // The send log is written after the upload, whether or not every file went.
        writeSendLog(files.first().layout, int(source.rowCount()), run.linesWritten(), start, transmission, nullptr);
    } else if (!files.isEmpty() && mRobot.tipo == 3 && !view.isCancelled()) {
        transferred = sendCompressed(view, files, int(source.rowCount()), run.linesWritten(), start);
    }
    view.setProgress(1, 1, 1);
    view.setProgress(2, 1, 1);
    view.setProgress(3, 1, 1);
    // Three outcomes are possible. "Concluída" with transfer needs a transfer without errors.
    // "Concluída" without transfer needs no transfer to be configured and no errors. Anything
    // else, such as TIPO 2 that generated no files, ends with the warning.
    if (transferred && !mErrors)
        view.finish(QStringLiteral("Geração dos Arquivos Concluída"), QStringLiteral("Transferência de Arquivos Concluída"));
    else if (!perFile && mRobot.tipo != 2 && mRobot.tipo != 3 && !mErrors)
        view.finish(QStringLiteral("Geração dos Arquivos Concluída"), QString());
    else
        view.finish(QStringLiteral("Atenção:"), QStringLiteral("Verifique se a transferencia foi concluida"));
}

// Uploads each generated file, either to the single robot server or, per file, to the server of
// the supplier of the file's first record. A file whose first record has no source row, or whose
// row has no FTP host, is skipped without counting as a failure. Returns false when any file
// failed or a cancel stopped the loop.
bool EdiWindowServices::sendFiles(EdiTransferView &view, const QList<EdiExportRun::File> &files, const RowSet &source,
                                  const QHash<QString, qsizetype> &rowOf, bool perFile)
{
    std::unique_ptr<EdiFtp> ftp = ftpFactory();
    ftp->cancelled = [&view] { return view.isCancelled(); };
    bool allSent = true;
    QString connectedTo;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (view.isCancelled()) {
            allSent = false;
            break;
        }
        view.setProgress(3, int(i), int(files.size()));
        const EdiExportRun::File &file = files[i];
        if (perFile) {
            // The file goes to the server of the supplier its rows name.
            const qsizetype row = file.registros.isEmpty() ? -1 : rowOf.value(file.registros.first().toString(), -1);
            if (row < 0)
                continue;
            EdiRobotSettings own = mRobot;
            own.ftp = source.value(row, QStringLiteral("FTP")).toString().trimmed();
            own.usuario = source.value(row, QStringLiteral("USUARIO")).toString().trimmed();
            own.senha = source.value(row, QStringLiteral("SENHA")).toString().trimmed();
            own.caminhoExport = source.value(row, QStringLiteral("CAMINHO_EXPORT")).toString().trimmed();
            own.tipo = 2;
            if (own.ftp.isEmpty())
                continue;
            // The client reconnects only when host, user or password change or the connection has
            // dropped. Otherwise it only changes to the new export folder.
            const QString identity = own.ftp + QLatin1Char('\n') + own.usuario + QLatin1Char('\n') + own.senha;
            // mRobot takes this file's settings because connectLoop, upload and reconnectLoop all
            // read their host and folder from it.
            mRobot = own;
            if (identity != connectedTo || !ftp->isConnected()) {
                view.setDetail(QStringLiteral("Conectando ao FTP:") + own.ftp);
                if (!connectLoop(view, *ftp, own.caminhoExport)) {
                    allSent = false;
                    mErrors = true;
                    connectedTo.clear();
                    if (view.isCancelled())
                        break;
                    continue;
                }
                connectedTo = identity;
            } else if (!own.caminhoExport.isEmpty()) {
                view.runBlocking([&] { ftp->changeFolder(own.caminhoExport); });
            }
        } else if (connectedTo.isEmpty()) {
            // Without per-file settings, the first connection failure ends every remaining upload.
            if (!connectLoop(view, *ftp, mRobot.caminhoExport)) {
                mErrors = true;
                allSent = false;
                break;
            }
            connectedTo = mRobot.ftp;
        }
        try {
            upload(view, *ftp, file.path, file.layout, file.registros);
        } catch (const UserError &e) {
            allSent = false;
            mErrors = true;
            view.log(QStringLiteral("Não Foi Possível Transferir os Arquivos para o FTP ") + mRobot.ftp
                     + QStringLiteral(" - Mensagem Retornada:") + e.message());
        }
    }
    ftp->disconnect();
    // After the run, mRobot keeps the last file's settings without the password.
    mRobot.senha.clear();
    return allSent;
}

// Zips every generated file into the archive the robot names and uploads that one archive. A
// failure of the zip returns false before any connection and without a send log. Bar 3 counts 2
// units per file and reaches the halfway mark once the zip is written.
bool EdiWindowServices::sendCompressed(EdiTransferView &view, const QList<EdiExportRun::File> &files, int rows,
                                       int lines, const QDateTime &start)
{
    view.setPhase(QStringLiteral("Compactando Arquivos"));
    const QDateTime compression = QDateTime::currentDateTime();
    QStringList paths;
    for (const EdiExportRun::File &f : files)
        paths << f.path;
    view.setProgress(3, 0, int(paths.size()) * 2);
    QString archive;
    try {
        // The archive lies beside the first file, inside the EDI folder.
        archive = DataPath::resolve(mRobot.arquivoZip, QFileInfo(paths.first()).absolutePath(), mSession.installRoot);
        view.runBlocking([&] { EdiZip::write(archive, paths, {}, [&view] { return view.isCancelled(); }); });
    } catch (const UserError &e) {
        mErrors = true;
        view.log(e.message());
        return false;
    }
    view.setProgress(3, int(paths.size()), int(paths.size()) * 2);
    view.setPhase(QStringLiteral("Transferindo Arquivo Compactado para o FTP"));
    view.setDetail(QStringLiteral("Conectando ao FTP:") + mRobot.ftp);
    const QDateTime transmission = QDateTime::currentDateTime();
    std::unique_ptr<EdiFtp> ftp = ftpFactory();
    ftp->cancelled = [&view] { return view.isCancelled(); };
    bool sent = false;
    if (connectLoop(view, *ftp, mRobot.caminhoExport)) {
        try {
            view.runBlocking([&] { ftp->put(archive, QFileInfo(archive).fileName()); });
            sent = true;
        } catch (const UserError &e) {
            mErrors = true;
            view.log(QStringLiteral("Não Foi Possível Transferir os Arquivos para o FTP ") + mRobot.ftp
                     + QStringLiteral(" - Mensagem Retornada:") + e.message());
        }
    } else {
        mErrors = true;
    }
    ftp->disconnect();
    // The send log records the compression time as well, whether or not the upload succeeded.
    writeSendLog(files.first().layout, rows, lines, start, transmission, &compression);
    return sent;
}

// Uploads under the name plus "TMP" and then renames it, so the final name appears on the server
// only once the whole file is there. After the upload, it records each of the file's records in
// EDI_ENVIADOS.
void EdiWindowServices::upload(EdiTransferView &view, EdiFtp &ftp, const QString &path, const QString &layout,
                               const QVariantList &registros)
{
    const QString name = QFileInfo(path).fileName();
    for (int attempt = 1;; ++attempt) {
        try {
            view.setDetail(name);
            view.runBlocking([&] {
                ftp.put(path, name + QStringLiteral("TMP"));
                ftp.rename(name + QStringLiteral("TMP"), name);
            });
            break;
        } catch (const EdiFtpError &e) {
            view.log(QStringLiteral("Erro no FTP Durante o Envio do Arquivo:") + name + QLatin1Char('-') + e.message());
            // A cancel or a reached attempt limit rethrows the FTP error to sendFiles. With a
            // limit of 0, errors other than a lost connection are retried every 3 s until success
            // or cancel.
            if (view.isCancelled() || (view.attemptLimit() > 0 && attempt >= view.attemptLimit()))
                throw;
            if (e.connectionLost()) {
                if (!reconnectLoop(view, ftp, mRobot.caminhoExport, QStringLiteral("Erro na Tentativa de Reconexão no FTP ")))
                    throw;
            } else {
                view.pause(kReconnectPauseMs);
            }
        }
    }
    // These rows are what sourceRows' NOT EXISTS uses to skip orders already sent. A failed insert
    // is logged and the next record is still written.
    for (const QVariant &registro : registros) {
        try {
            mSession.dados->execute(QStringLiteral("INSERT INTO EDI_ENVIADOS (EDI_EXPORT, REGISTRO) VALUES (:EDI, :REGISTRO)"),
                                    {{QStringLiteral("EDI"), layout}, {QStringLiteral("REGISTRO"), registro}});
        } catch (const UserError &e) {
            view.log(e.message());
        }
    }
}

// Writes one LOG_EDI_ENVIADOS row with three durations: generation from start to compression, or
// to transmission when nothing was compressed; compaction from compression to transmission; and
// transmission from transmission to now. For example, with start at 10:00, compression at 10:06,
// transmission at 10:09 and now at 10:15, the three values are 0.1000, 0.0500 and 0.1000.
void EdiWindowServices::writeSendLog(const QString &layout, int files, int lines, const QDateTime &start,
                                     const QDateTime &transmission, const QDateTime *compression)
{
    const QDateTime now = QDateTime::currentDateTime();
    SqlParams params{{QStringLiteral("EDI"), layout},
                     {QStringLiteral("ARQUIVOS"), files},
                     {QStringLiteral("REGISTROS"), lines},
                     {QStringLiteral("GERACAO"), QVariant::fromValue(EdiTimes::hoursBetween(start, compression ? *compression : transmission))},
                     {QStringLiteral("TRANSMISSAO"), QVariant::fromValue(EdiTimes::hoursBetween(transmission, now))}};
    QString sql = QStringLiteral("INSERT INTO LOG_EDI_ENVIADOS (EDI_EXPORT, ARQUIVOS, REGISTROS, TEMPO_GERACAO, "
                                 "TEMPO_TRANSMISSAO) VALUES (:EDI, :ARQUIVOS, :REGISTROS, :GERACAO, :TRANSMISSAO)");
    // Only a compressed send fills TEMPO_COMPACTACAO, so the insert is built with that column only
    // when there is a compression time.
    if (compression) {
        params.set(QStringLiteral("COMPACTACAO"), QVariant::fromValue(EdiTimes::hoursBetween(*compression, transmission)));
        sql = QStringLiteral("INSERT INTO LOG_EDI_ENVIADOS (EDI_EXPORT, ARQUIVOS, REGISTROS, TEMPO_GERACAO, "
                             "TEMPO_COMPACTACAO, TEMPO_TRANSMISSAO) VALUES (:EDI, :ARQUIVOS, :REGISTROS, :GERACAO, "
                             ":COMPACTACAO, :TRANSMISSAO)");
    }
    try {
        mSession.dados->execute(sql, params);
    } catch (const UserError &) {
        // The send log is a statistic: the files went all the same.
    }
}
