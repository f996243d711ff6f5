/*
 * Runs the master table's final-save text as one batch on the window's connection, bound to the
 * master's current record, and handles the single result set it returns. namedTables searches the
 * caller's text, batch wraps it so the last statement selects the chosen temporary table, and
 * runBatch then collects robot commands, writes XML files under temporary names with outbox rows,
 * or hands rows to loadBankSlips. run resets the per-attempt lists and wraps the work in a
 * progress prompt. When the attempt or its commit fails, rolledBack must be called so the
 * temporary files recorded by writeFiles are removed.
 */
#include "engine/records/FinalSave.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/install/DataPath.h"
#include "common/outbox/Outbox.h"
#include "common/session/SessionState.h"
#include "engine/events/DatasetRecord.h"
#include "engine/form/FormSession.h"
#include "engine/records/NfeRobotCall.h"
#include "engine/records/RecordOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <unistd.h>

// Outbox row kinds: the XML rows carry a temporary and a final name, the robot rows one command
// each.
const QString FinalSave::kXmlFileKind = QStringLiteral("ARQUIVO_XML");
const QString FinalSave::kRobotKind = QStringLiteral("ROBO_NFE");
const QString FinalSave::kWaitText = QStringLiteral("Processamento em Andamento");
const QString FinalSave::kBankSlipsMissing = QStringLiteral(
    "A Gravação Final Retornou Boletos Bancários (COBRANCA_BANCARIA), mas a Emissão de Boletos Não Está Disponível "
    "Nesta Instalação, a Gravação Não Foi Efetuada...");

namespace {

// The names namedTables searches for; with a plain substring search, "#NFE_XML" matches too.
const QString kCommandsTable = QStringLiteral("NFE_COMANDOS");
const QString kXmlTable = QStringLiteral("NFE_XML");
const QString kSlipsTable = QStringLiteral("COBRANCA_BANCARIA");
const QString kTemporarySuffix = QStringLiteral(".talvenor-tmp");
// Ends a statement of the batch: a final-save text whose last line is a
// comment keeps its comment to that line.
const QString kBatchBreak = QStringLiteral("\r\n;");

} // namespace

FinalSave::FinalSave(RecordOperations &operations) : mOps(operations) {}

// Case-insensitive substring tests, so for example a text creating "#nfe_comandos" and selecting
// from "COBRANCA_BANCARIA" yields Commands|BankSlips = 5.
int FinalSave::namedTables(const QString &sql)
{
    int named = 0;
    if (sql.contains(kCommandsTable, Qt::CaseInsensitive))
        named |= Commands;
    if (sql.contains(kXmlTable, Qt::CaseInsensitive))
        named |= XmlFiles;
    if (sql.contains(kSlipsTable, Qt::CaseInsensitive))
        named |= BankSlips;
    return named;
}

QString FinalSave::batch(const QString &sql, int named)
{
    // Each later case replaces the batch built before it.
    QString text = sql + kBatchBreak + QStringLiteral("SELECT 1 AS STATUS");
    // Only this case creates its temporary table. For NFE_XML and COBRANCA_BANCARIA the batch
    // creates nothing, so the final SELECT finds the table only if the text itself made it. With
    // named = 3 this batch is replaced by the XML one, so NFE_COMANDOS is not created.
    if (named & Commands)
        text = QStringLiteral("CREATE TEMP TABLE NFE_COMANDOS ( COMANDO VARCHAR(255) )") + kBatchBreak + sql + kBatchBreak
               + QStringLiteral("SELECT * FROM NFE_COMANDOS");
    if (named & XmlFiles)
        text = sql + kBatchBreak + QStringLiteral("SELECT * FROM NFE_XML");
    if (named & BankSlips)
        text = sql + kBatchBreak + QStringLiteral("SELECT * FROM COBRANCA_BANCARIA");
    return text;
}

bool FinalSave::printsFiscalDocuments(const QStringList &printForms)
{
    // Only the first two entries are checked. value() gives an empty string past the end, so an
    // empty or one-element list simply returns false. The comparison is case-sensitive.
    for (int i = 0; i < 2; ++i) {
        const QString form = printForms.value(i);
        if (form == QLatin1String("DANFE") || form == QLatin1String("DACTE") || form == QLatin1String("eDOC"))
            return true;
    }
    return false;
}

QByteArray FinalSave::xmlBytes(const QString &xml, const QString &fileName)
{
    // Only a declaration at the very start (after whitespace) counts. For example, `<?xml
    // version="1.0" encoding="ISO-8859-1"?>` captures ISO-8859-1.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([^"']+)["'])"), QRegularExpression::CaseInsensitiveOption);
    QString encoding = QStringLiteral("UTF-8");
    const QRegularExpressionMatch match = declaration.match(xml);
    if (match.hasMatch())
        encoding = match.captured(1).trimmed();
    // A name the encoder does not know stops the save instead of falling back to another encoding.
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid())
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo ") + fileName
                        + QStringLiteral(": Codificação Desconhecida ") + encoding);
    const QByteArray bytes = encoder.encode(xml);
    // Read back: an encoder that replaced a character it cannot hold does
    // not always say so.
    QStringDecoder decoder(encoding.toLatin1().constData());
    const QString back = decoder.decode(bytes);
    // For example, "€" encoded as ISO-8859-1 may come back as "?", so back differs from xml and
    // the file is refused.
    if (encoder.hasError() || decoder.hasError() || back != xml)
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo ") + fileName
                        + QStringLiteral(": Há Caracteres que a Codificação ") + encoding
                        + QStringLiteral(" Não Representa"));
    return bytes;
}

QString FinalSave::temporaryNameFor(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    // "/x/NFE/a.xml" becomes "/x/NFE/.a.xml.<32 hex digits>.talvenor-tmp". It is kept in the
    // target's own directory, so the later rename stays within one file system. The fresh UUID
    // keeps a leftover file from blocking the NewOnly open.
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.')
                               + QUuid::createUuid().toString(QUuid::Id128) + kTemporarySuffix);
}

bool FinalSave::isTemporaryName(const QString &fileName)
{
    // Recognises the shape temporaryNameFor builds: a leading dot and the suffix.
    return fileName.startsWith(QLatin1Char('.')) && fileName.endsWith(kTemporarySuffix);
}

void FinalSave::dropTemporaryTables(Connection &connection)
{
    // Left by an earlier attempt of this connection; guarded, so a failure
    // costs the window's transaction nothing.
    const QString temp = connection.dialect().temporarySchema() + QLatin1Char('.');
    // Each table is dropped on its own, so a failure on one does not skip the rest.
    for (const QString &table : {kCommandsTable, kSlipsTable, kXmlTable}) {
        try {
            connection.executeGuarded(QStringLiteral("DROP TABLE IF EXISTS ") + temp + table);
        } catch (const UserError &) {
        }
    }
}

bool FinalSave::run(const QString &finalSaveSql)
{
    UserPrompts &prompts = mOps.prompts();
    // Each run starts empty, so commands() and robotRows() describe this attempt only.
    mCommands.clear();
    mRobotRows.clear();
    // An earlier attempt's files were committed (the drainer's now) or
    // removed by rolledBack().
    mTemporaryFiles.clear();

    prompts.showProgress(QString());
    // The progress prompt closes on success and on any exception, which then passes on unchanged.
    try {
        runBatch(finalSaveSql);
    } catch (...) {
        prompts.closeProgress();
        throw;
    }
    prompts.closeProgress();
    return !mCommands.isEmpty();
}

void FinalSave::runBatch(const QString &finalSaveSql)
{
    FormSession &form = mOps.form();
    Connection &connection = form.connection();
    dropTemporaryTables(connection);

    // Decided from the caller's text, not from the batch: the commands batch names NFE_COMANDOS
    // itself.
    const int named = namedTables(finalSaveSql);
    // Parameters naming master fields bind to the record's pending values.
    const DatasetRecord record(form.model().masterDataSet());
    DictionarySql::Request request;
    request.text = batch(finalSaveSql, named);
    request.binding = DictionarySql::Binding::Record;
    request.current = &record;
    request.logStep = QStringLiteral("Gravação Final");
    mOps.prompts().showProgress(kWaitText);
    const RowSet rows = mOps.sql().run(request).rows;
    // An empty result skips every handling, including the loadBankSlips check.
    if (rows.rowCount() == 0)
        return;

    // For forms not printing DANFE, DACTE or eDOC the rows are ignored and run returns false.
    if ((named & Commands) && printsFiscalDocuments(form.printForms()))
        collectCommands(rows);
    if (named & XmlFiles)
        writeFiles(rows);
    if (named & BankSlips) {
        if (!loadBankSlips)
            throw UserError(kBankSlipsMissing);
        loadBankSlips(rows);
    }
    // With a central server configured, commands stay in mCommands but no outbox row is written,
    // so robotRows() is empty.
    if (!mCommands.isEmpty() && mOps.session().remoteServer.isEmpty())
        queueCommands();
}

void FinalSave::collectCommands(const RowSet &rows)
{
    // Nothing is dropped silently: a result beyond what the robot's list
    // holds stops the save while it can still be corrected.
    if (rows.rowCount() > kMaxCommands)
        throw UserError(QStringLiteral("A Gravação Final Retornou %1 Comandos para o Robô de NF-e, Acima do Limite de %2 "
                                       "por Gravação, a Gravação Não Foi Efetuada...")
                            .arg(rows.rowCount())
                            .arg(kMaxCommands));
    // Only the first column is read, and each value is cut to kCommandLength characters.
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        mCommands << rows.value(i, 0).toString().left(kCommandLength);
}

void FinalSave::writeFiles(const RowSet &rows)
{
    Connection &connection = mOps.form().connection();
    FormSession &form = mOps.form();
    const QString root = mOps.session().installRoot;
    // Without setFiscalFolder the folder is "NFE" under the install root.
    const QString folder = mFiscalFolder.isEmpty() ? QDir(root).filePath(QStringLiteral("NFE")) : mFiscalFolder;
    const Field &key = *form.model().masterDataSet().keyField();
    // Ties each outbox row to the form, the master table and the record's key.
    const OutboxOrigin origin{form.formNumId(), form.model().masterTableNumId(), key.asString()};
    const QString fiscalRoot = QDir(folder).absolutePath();

    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QString name = rows.value(i, QStringLiteral("ARQUIVO")).toString();
        const QString finalPath = DataPath::resolve(name, folder, root);
        // Encoding comes before any folder or file is made, so an unencodable XML leaves nothing
        // on disk for its row.
        const QByteArray bytes = xmlBytes(rows.value(i, QStringLiteral("XML")).toString(), name);
        const auto fail = [&name](const QString &reason) {
            throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo ") + name + QStringLiteral(": ") + reason);
        };
        if (!QDir().mkpath(QFileInfo(finalPath).absolutePath()))
            fail(QStringLiteral("Não Foi Possível Criar a Pasta ") + QFileInfo(finalPath).absolutePath());
        const QString temporary = temporaryNameFor(finalPath);
        QFile file(temporary);
        // NewOnly refuses an existing path, so another file is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(file.errorString());
        // Recorded right after the open, so rolledBack also removes a file whose write fails just
        // below.
        mTemporaryFiles << temporary;
        // A short write, a failed flush or a failed fsync stops the save. fsync makes the bytes
        // durable before the outbox row that names them exists.
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
            fail(file.errorString());
        file.close();

        // Names relative to the fiscal folder: the row never carries a path
        // the drainer would follow elsewhere.
        const QString canonicalRoot = QFileInfo(fiscalRoot).canonicalFilePath();
        QJsonObject content;
        content.insert(QStringLiteral("temporario"), QDir(canonicalRoot).relativeFilePath(temporary));
        content.insert(QStringLiteral("arquivo"), QDir(canonicalRoot).relativeFilePath(finalPath));
        // Written on the window's connection, so the row commits or rolls back with the save. What
        // Outbox::write returns is collected in the operations' list.
        mOps.outboxRows() << Outbox::write(
            connection, {kXmlFileKind, QString(), origin, QJsonDocument(content).toJson(QJsonDocument::Compact)});
    }
}

void FinalSave::queueCommands()
{
    FormSession &form = mOps.form();
    const Dataset &master = form.model().masterDataSet();
    // The company whose robot takes the commands.
    QString company;
    // EMPRESA_USUARIA wins whenever the field exists, even if empty. With neither field present
    // the company stays empty.
    for (const char *name : {"EMPRESA_USUARIA", "EMPRESA"}) {
        if (const Field *f = master.findField(QString::fromLatin1(name))) {
            company = f->asString();
            break;
        }
    }
    const OutboxOrigin origin{form.formNumId(), form.model().masterTableNumId(), master.keyField()->asString()};
    // One row per command, in collection order.
    for (const QString &command : std::as_const(mCommands))
        mRobotRows << Outbox::write(form.connection(), {kRobotKind, company, origin, NfeRobotCall::content(command)});
}

void FinalSave::rolledBack()
{
    // Removal failures are not reported. Clearing the list makes a second call do nothing.
    for (const QString &path : std::as_const(mTemporaryFiles))
        QFile::remove(path);
    mTemporaryFiles.clear();
}
