/*
 * Carries out a form window's document actions on its current master record: preview, print,
 * e-mail and the attached-documents window. Each action checks the user's grant column and whether
 * an operation is pending, then opens report windows through the services, keyed by the master's
 * field 0. Fiscal PDFs are read from their tables, or through stored SQL on the central
 * connection. They are written to a file under the install root and handed to openFile. The
 * services are filled through services() before any action; only printBankSlips is tested for
 * being set.
 */
#include "engine/records/RecordDocuments.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/StatementRunner.h"
#include "common/db/StoredSql.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/install/UserFiles.h"
#include "common/mail/UserMail.h"
#include "common/session/SessionState.h"
#include "engine/form/DirectPrintTarget.h"
#include "engine/form/FormSession.h"
#include "engine/form/RecordPrintChoice.h"
#include "engine/records/RecordOperations.h"
#include "engine/records/SavePipeline.h"

#include <QDir>
#include <QFile>

const QString RecordDocuments::kPreviewPending = QStringLiteral("Confirme a Operação Antes de Visualizar a Impressão");
const QString RecordDocuments::kPrintPending = QStringLiteral("Confirme a Operação Antes de Acionar a Impressão");
const QString RecordDocuments::kMailPending =
    QStringLiteral("Confirme a Operação Antes de Enviar a Impressão por e-mail");
const QString RecordDocuments::kNothingToPrint =
    QStringLiteral("Não Há Documento Programado Para Impressão Neste Formulário");
const QString RecordDocuments::kNothingToMail =
    QStringLiteral("Não Há Documento Programado Para Envio via E-Mail Neste Formulário");
const QString RecordDocuments::kNotStored = QStringLiteral("Primeiramente confirme o registro...");
const QString RecordDocuments::kBankSlipsMissing =
    QStringLiteral("A Impressão de Boletos Ainda Não Está Disponível Nesta Versão do TALVENOR...");
const QString RecordDocuments::kInvoiceMissing =
    QStringLiteral("Nota Fiscal Eletrônica Ainda Não Retornou do Servidor da Secretaria da Fazenda");
const QString RecordDocuments::kTransportMissing =
    QStringLiteral("Nota Fiscal Não Foi Processada pelo SEFAZ, Tente Novamente Mais Tarde...");

namespace {

RecordPrintSettings printSettings(const FormSession &form)
{
    // The form's report codes and their titles, as RecordPrintChoice expects them.
    return RecordPrintSettings{form.printForms(), form.printTitles()};
}

QString firstReport(const FormSession &form)
{
    // value(0) gives an empty string when the form has no codes, so "no report" and "blank code"
    // look the same.
    return form.printForms().value(0).trimmed();
}

// "DANFE", "DACTE" and "eDOC" count in the first or the second report code.
bool namesDocument(const FormSession &form, const QString &word)
{
    // The match is exact after trimming and case-sensitive: "danfe" does not count.
    return form.printForms().value(0).trimmed() == word || form.printForms().value(1).trimmed() == word;
}

} // namespace

RecordDocuments::RecordDocuments(RecordOperations &operations)
    : mOps(operations), mForm(operations.form()), mSession(operations.session())
{
}

QString RecordDocuments::fiscalPdfPath(const QString &installRoot, const QString &prefix, const QString &key,
                                       const QString &login)
{
    // For prefix "NFE", key "123" and login "u1", when safeLogin leaves both as they are, the path
    // is ROOT/NFE123u1.PDF.
    return QDir(installRoot).filePath(prefix + UserFiles::safeLogin(key) + UserFiles::safeLogin(login)
                                      + QStringLiteral(".PDF"));
}

Dataset &RecordDocuments::master() const
{
    return mForm.model().masterDataSet();
}

void RecordDocuments::requireRight(const QString &column) const
{
    const RowSet &grants = mForm.userGrants();
    // A missing grants row and any value other than "S" both refuse with kAccessDenied.
    if (grants.isEmpty() || grants.value(0, column).toString() != QLatin1String("S"))
        throw UserError(RecordOperations::kAccessDenied);
}

void RecordDocuments::requirePending(const QString &message) const
{
    // Refuses while the window has an operation that is not yet confirmed.
    if (mForm.operationPending())
        throw UserError(message);
}

std::optional<QString> RecordDocuments::fieldText(const QString &field) const
{
    const Dataset &m = master();
    const Field *f = m.findField(field);
    // nullopt (no such field, or no record) is kept apart from a field whose text is empty; the
    // print conditions receive it as it is.
    if (!f || !m.isActive() || m.isEmpty())
        return std::nullopt;
    return f->asString();
}

QVariant RecordDocuments::fieldValue(const QString &field) const
{
    // It does not check for an active record: a missing field gives a null QVariant, which then
    // binds as null.
    const Field *f = master().findField(field);
    return f ? f->value() : QVariant();
}

OpenRequest RecordDocuments::reportRequest(const QString &code, QChar showPreview, QChar toPdf) const
{
    const Field &key = master().field(0);
    // The report is keyed by field 0's name and its text; the two flags choose the preview and the
    // PDF output.
    OpenRequest r = SavePipeline::printRequest(code, key.name(), key.asString());
    r.reportShowPreview = showPreview;
    r.reportToPdf = toPdf;
    return r;
}

// --- preview -------------------------------------------------------------

void RecordDocuments::preview()
{
    // The right is checked before the pending operation, as the promised order requires.
    requireRight(QStringLiteral("VISUALIZACAO"));
    requirePending(kPreviewPending);
    // A first report of BOLETO_COBREBEM replaces the whole preview; without that service it
    // refuses with kBankSlipsMissing.
    if (firstReport(mForm) == QLatin1String("BOLETO_COBREBEM")) {
        if (!mServices.printBankSlips)
            throw UserError(kBankSlipsMissing);
        mServices.printBankSlips();
        return;
    }
    // Fiscal PDFs open before the report windows; a refusal in them stops the reports.
    previewFiscalDocument();
    const QStringList reports = RecordPrintChoice::reportsToOpen(printSettings(mForm), RecordPrintMode::Preview,
                                                                 [this](const QString &f) { return fieldText(f); });
    for (const QString &code : reports)
        mServices.openWindow(reportRequest(code, QLatin1Char('S'), QLatin1Char('N')));
}

QByteArray RecordDocuments::selectPdf(const QString &sql, const SqlParams &params) const
{
    // First column of the first row; callers treat an empty array as no PDF.
    return mForm.connection().select(sql, params).value(0, 0).toByteArray();
}

void RecordDocuments::openPdf(const QByteArray &pdf, const QString &prefix)
{
    const QString path =
        fiscalPdfPath(mSession.installRoot, prefix, master().field(0).asString(), mSession.options.login());
    QFile file(path);
    // A failed open, a short write or a failed flush throws with the path and the reason, and the
    // file is not handed to openFile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(pdf) != pdf.size() || !file.flush())
        throw UserError(QStringLiteral("Não Foi Possível Gravar o Arquivo %1: %2").arg(path, file.errorString()));
    file.close();
    mServices.openFile(path);
}

bool RecordDocuments::previewFiscalDocument()
{
    bool named = false;
    if (namesDocument(mForm, QStringLiteral("DANFE"))) {
        named = true;
        // With a remote server, the DANFE comes from the central server; otherwise NF_ESPECIE
        // picks the table. NFE is found by series, number and company, NFS by origin form, origin
        // table and field 0. Any other kind, or no record, opens nothing.
        if (!mSession.remoteServer.isEmpty()) {
            invoiceFromCentralServer();
        } else if (const std::optional<QString> kind = fieldText(QStringLiteral("NF_ESPECIE"))) {
            QByteArray pdf;
            if (*kind == QLatin1String("NFE"))
                pdf = selectPdf(QStringLiteral("SELECT PDF FROM NFE_CABECALHO WHERE XML_SERIE_B07 = :SERIE AND "
                                               "XML_NNF_B08 = :NUMERO AND EMPRESA = :EMPRESA"),
                                {{QStringLiteral("SERIE"), fieldValue(QStringLiteral("NF_SERIE"))},
                                 {QStringLiteral("NUMERO"), fieldValue(QStringLiteral("NF_NUMERO"))},
                                 {QStringLiteral("EMPRESA"), fieldValue(QStringLiteral("EMPRESA"))}});
            else if (*kind == QLatin1String("NFS"))
                pdf = selectPdf(QStringLiteral("SELECT PDF FROM NFS_CABECALHO WHERE FORMULARIO_ORIGEM = :FORMULARIO "
                                               "AND TAB_MASTER_ORIGEM = :TABELA AND REG_MASTER_ORIGEM = :REGISTRO"),
                                {{QStringLiteral("FORMULARIO"), fieldValue(QStringLiteral("FORMULARIO_ORIGEM"))},
                                 {QStringLiteral("TABELA"), fieldValue(QStringLiteral("TAB_MASTER_ORIGEM"))},
                                 {QStringLiteral("REGISTRO"), master().field(0).value()}});
            // An empty DANFE PDF is passed over without a message, unlike the DACTE.
            if (!pdf.isEmpty())
                openPdf(pdf, QStringLiteral("NFE"));
        }
    }
    if (namesDocument(mForm, QStringLiteral("DACTE"))) {
        named = true;
        bool numeric = false;
        // SERIE is trimmed and read as an integer: " 1 " binds 1, and "A" or no record binds 0.
        const qlonglong serie = fieldText(QStringLiteral("SERIE")).value_or(QString()).trimmed().toLongLong(&numeric);
        const QByteArray pdf = selectPdf(QStringLiteral("SELECT PDF FROM CTE_CABECALHO WHERE XML_SERIE_11 = :SERIE AND "
                                                        "XML_NCT_12 = :NUMERO AND EMPRESA = :EMPRESA"),
                                         {{QStringLiteral("SERIE"), numeric ? serie : 0},
                                          {QStringLiteral("NUMERO"), fieldValue(QStringLiteral("NUMERO"))},
                                          {QStringLiteral("EMPRESA"), fieldValue(QStringLiteral("EMPRESA"))}});
        // A DACTE with no stored PDF stops the preview with kTransportMissing, after any DANFE
        // already opened.
        if (pdf.isEmpty())
            throw UserError(kTransportMissing);
        openPdf(pdf, QStringLiteral("CTE"));
    }
    if (namesDocument(mForm, QStringLiteral("eDOC"))) {
        named = true;
        const QByteArray pdf = selectPdf(QStringLiteral("SELECT PDF FROM MANAGER_EDOCS WHERE NF_SERIE = :SERIE AND "
                                                        "NF_ESPECIE = :ESPECIE AND NF_NUMERO = :NUMERO AND "
                                                        "EMPRESA = :EMPRESA"),
                                         {{QStringLiteral("SERIE"), fieldValue(QStringLiteral("NF_SERIE"))},
                                          {QStringLiteral("ESPECIE"), fieldValue(QStringLiteral("NF_ESPECIE"))},
                                          {QStringLiteral("NUMERO"), fieldValue(QStringLiteral("NF_NUMERO"))},
                                          {QStringLiteral("EMPRESA"), fieldValue(QStringLiteral("EMPRESA"))}});
        // An empty eDOC PDF is passed over without a message.
        if (!pdf.isEmpty())
            openPdf(pdf, QStringLiteral("EDOC"));
    }
    return named;
}

void RecordDocuments::invoiceFromCentralServer()
{
    Connection &dictionary = *mSession.dicionario;
    // The stored SQL is named after the master's table, for example "NFE_PEDIDOS" for table
    // "pedidos". The suffixes tell the failures apart: " - 3" no SQL text, " - 2" no row, " - 1"
    // an empty PDF.
    const QString name = QStringLiteral("NFE_") + master().table().toUpper();
    const QString text = StoredSql::localText(dictionary, name).value_or(QString());
    if (text.trimmed().isEmpty())
        throw UserError(kInvoiceMissing + QStringLiteral(" - 3"));
    // An unset callback and a null connection both refuse with kCentralTryLater.
    Connection *central = mOps.centralConnection ? mOps.centralConnection() : nullptr;
    if (!central)
        throw UserError(RecordOperations::kCentralTryLater);
    StatementRunner runner(*central);
    // The session variables are set before the text runs, since the stored SQL may read them.
    runner.setSessionVariables(
        {mForm.formCode(), QStringLiteral(TALVENOR_VERSION), mSession.options.login(), mSession.localCompany});
    const Field &key = master().field(0);
    // Field 0's value is bound under its own name.
    const RowSet rows = runner.run(text, {{key.name(), key.value()}});
    if (rows.isEmpty())
        throw UserError(kInvoiceMissing + QStringLiteral(" - 2"));
    const int column = rows.columnIndex(QStringLiteral("PDF"));
    // Falls back to the first column when the result has none named PDF.
    const QByteArray pdf = rows.value(0, column >= 0 ? column : 0).toByteArray();
    if (pdf.isEmpty())
        throw UserError(kInvoiceMissing + QStringLiteral(" - 1"));
    openPdf(pdf, QStringLiteral("NFE"));
}

// --- print ---------------------------------------------------------------

void RecordDocuments::print()
{
    requireRight(QStringLiteral("IMPRESSAO"));
    requirePending(kPrintPending);
    // Direct print runs first when the form has its SQL, and the reports follow. A refused target
    // stops both, while a form with no report code still ends in kNothingToPrint after the direct
    // print.
    if (!mForm.directPrintSql().trimmed().isEmpty())
        directPrint();
    if (firstReport(mForm).isEmpty())
        throw UserError(kNothingToPrint);
    const QStringList reports = RecordPrintChoice::reportsToOpen(printSettings(mForm), RecordPrintMode::Print,
                                                                 [this](const QString &f) { return fieldText(f); });
    for (const QString &code : reports)
        mServices.openWindow(reportRequest(code, QLatin1Char('N'), QLatin1Char('N')));
    // What was printed leaves the window: the user moves on to the next.
    master().setFilter(Filter::nothing());
}

void RecordDocuments::directPrint()
{
    // A blank form printer falls back to the session's fixed printer port.
    const QString name = mForm.printerName().trimmed().isEmpty() ? mSession.options.fixedPrinterPort()
                                                                 : mForm.printerName();
    // The target is checked before the SQL runs: a refused one writes nothing.
    const DirectPrintTarget target = DirectPrintTarget::resolve(name.trimmed(), mSession.installRoot);
    const Field &key = master().field(0);
    DictionarySql::Request request;
    request.text = mForm.directPrintSql();
    request.prelude = DictionarySql::Prelude::Full;
    request.preset.set(key.name(), key.value());
    // The key is preset before the statement runs, and each result row's first column becomes one
    // line for the target.
    const RowSet rows = mForm.sql().run(request).rows;
    QStringList lines;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        lines << rows.value(r, 0).toString();
    target.write(lines);
}

// --- e-mail --------------------------------------------------------------

void RecordDocuments::mail()
{
    // Here the pending operation is checked before the right, the reverse of preview and print.
    requirePending(kMailPending);
    requireRight(QStringLiteral("ENVIO_EMAIL"));
    const QString code = firstReport(mForm);
    if (code.isEmpty())
        throw UserError(kNothingToMail);
    // The account is checked before the report runs.
    const SmtpAccount account = UserMail::account(mSession.user);
    const std::optional<QString> to =
        mServices.askRecipient(fieldText(QStringLiteral("EMAIL")).value_or(QString()).trimmed());
    // A cancelled recipient dialog ends the mail quietly, with nothing sent.
    if (!to)
        return;
    const QString pdf = UserFiles::mailedPdf(mSession.installRoot, mSession.options.login());
    // Only the file this run writes may go out, never an older one.
    if (QFile::exists(pdf) && !QFile::remove(pdf))
        throw UserError(QStringLiteral("Não Foi Possível Substituir o Arquivo %1...").arg(pdf));
    // The report runs with PDF output and no preview. The existence check that follows is the only
    // proof that this run wrote the file.
    mServices.openWindow(reportRequest(code, QLatin1Char('N'), QLatin1Char('S')));
    if (!QFile::exists(pdf))
        throw UserError(QStringLiteral("O Relatório %1 Não Gerou o Arquivo Para o E-Mail...").arg(code));
    const std::optional<ReportDef> report = AnalysisDictionary(*mSession.dicionario).report(code);
    // The subject is the report's description, or its code when the dictionary has no such report.
    const QString subject = report ? report->descricao : code;
    mServices.sendMail(account, UserMail::message(mSession.user, *to, subject, UserMail::recordBody(), pdf));
}

// --- documents -----------------------------------------------------------

void RecordDocuments::documents()
{
    requireRight(QStringLiteral("GED"));
    const Dataset &m = master();
    // Refuses with no record, with a record being inserted, or with a null key, since the
    // documents hang on a stored record.
    if (!m.isActive() || m.isEmpty() || m.state() == DatasetState::Insert || m.field(0).isNull())
        throw UserError(kNotStored);
    // The document store opens detached with four named parameters. ENTIDADE is "0" when the field
    // is missing or empty.
    OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFGED"), {}, OpenRequest::Mode::Detached);
    r.setParamName(1, QStringLiteral("FORMULARIO_ORIGEM"));
    r.setParamValue(1, fieldText(QStringLiteral("FORMULARIO_ORIGEM")).value_or(QString()));
    r.setParamName(2, QStringLiteral("TAB_MASTER_ORIGEM"));
    r.setParamValue(2, fieldText(QStringLiteral("TAB_MASTER_ORIGEM")).value_or(QString()));
    r.setParamName(3, QStringLiteral("REG_MASTER_ORIGEM"));
    r.setParamValue(3, m.field(0).asString());
    r.setParamName(4, QStringLiteral("ENTIDADE"));
    const std::optional<QString> entity = fieldText(QStringLiteral("ENTIDADE"));
    r.setParamValue(4, entity && !entity->isEmpty() ? *entity : QStringLiteral("0"));
    mServices.openWindow(r);
}
