/*
 * Carries out a form window's functions, auxiliary queries and central-server synchronisation on
 * top of RecordOperations, which supplies the form session, its model and the session state.
 * parseFunction and auxiliaryRequest are pure: one splits a routine into prompts and SQL, the
 * other turns an auxiliary's parameter list into an OpenRequest filled from the window's datasets.
 * runFunction and openAuxiliary build on them, reach other windows only through the WindowShell
 * given by setShell, and ask the user or the focused widgets through the Services callbacks, any
 * of which may be empty. synchronise runs stored texts on the window's connection and logs each
 * step on the central one.
 */
#include "engine/records/FormCommands.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/ServerClock.h"
#include "common/db/SqlInsert.h"
#include "common/db/StoredSql.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/events/DatasetRecord.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <memory>

const QString FormCommands::kFunctionNotPending =
    QStringLiteral("Não é Possível Executar uma Função, sem que o Registro Esteja em Inclusão ou Alteração...");
// Spelled as the system has always titled it.
const QString FormCommands::kPromptTitle = QStringLiteral("Parâmemtro");
const QString FormCommands::kPrintPending = QStringLiteral("Confirme a Operação Antes de Acionar a Impressão");
const QString FormCommands::kSelectRecord =
    QStringLiteral("Primeiramente Selecione um Registro, Em Seguida Acione a Função...");
const QString FormCommands::kTooManyParameters = QStringLiteral("Consulta Auxiliar com Mais de 10 Parâmetros: ");
const QString FormCommands::kSyncPending = QStringLiteral("Antes de Sincronizar Confirme a Operação Pendente...");
// Spelled as the system has always shown it.
const QString FormCommands::kSyncFailed =
    QStringLiteral("Erro na Sincronização por Falha de Conexão da Internet. Tente Novamente, se o Problema Persistir "
                   "Entre em Contato com o Supote Técnico:");

namespace {

// Class name of the form window; every form opened here, by an auxiliary or for an operation, uses
// it with a window name starting with FORM_.
const QString kForm = QStringLiteral("TFExecute");

// A prompt line: "#" + a name + "=" + the text asked.
const QRegularExpression &promptLine()
{
    // Group 1 is the name and group 2 everything after the first '=', spaces kept: "  # cliente =
    // Código" yields "cliente" and " Código". Only spaces may come before '#'.
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=(.*)$"));
    return re;
}

} // namespace

FormCommands::FormCommands(RecordOperations &records) : mRecords(records) {}

ParsedFunction FormCommands::parseFunction(const QString &routine)
{
    ParsedFunction parsed;
    // Markers are looked for in the upper-cased copy, so "--consulta_receita" counts too; the SQL
    // itself keeps its case.
    const QString upper = routine.toUpper();
    if (upper.contains(QLatin1String("--CONSULTA_RECEITA"))) {
        parsed.companyRegistry = true;
        // With the registry marker, the routine is sent only when one of these keywords also
        // appears somewhere in its text.
        static const QRegularExpression statement(QStringLiteral("SELECT|INSERT|UPDATE|DELETE"));
        parsed.runs = upper.contains(statement);
    }
    // These markers turn sending off whatever else the routine holds, even after the registry
    // check set runs to true.
    if (upper.contains(QLatin1String("--CONSULTA_NFE")) || upper.contains(QLatin1String("--EDI_EXPORT=")) ||
        upper.contains(QLatin1String("--EDI=")))
        parsed.runs = false;
    // Split on '\n' only, so a '\r' from Windows line ends stays on SQL lines and is chopped only
    // from prompt texts.
    QStringList lines = routine.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QRegularExpressionMatch m = promptLine().match(line);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(2);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        // Names are upper-cased, so a prompt binds under the same name whatever case the routine
        // used.
        parsed.prompts.append({m.captured(1).toUpper(), text});
        // The prompt line is emptied, not removed, so the SQL keeps its line count.
        line.clear();
    }
    parsed.sql = lines.join(QLatin1Char('\n'));
    return parsed;
}

OpenRequest FormCommands::auxiliaryRequest(const QString &params, const QList<const Dataset *> &sources)
{
    OpenRequest request;
    // Every auxiliary request starts with the preview flag on; the report branch sets it again.
    request.reportShowPreview = QLatin1Char('S');
    QStringList names = params.split(QLatin1Char(';'));
    // The list ends with ";" or not: the part after the last one is a name
    // only when it is not empty.
    if (!names.isEmpty() && names.last().trimmed().isEmpty())
        names.removeLast();
    // More names than slots throws with the first name that has no slot, before any slot is read.
    if (names.size() > OpenRequest::kParamSlots)
        throw UserError(kTooManyParameters + names.at(OpenRequest::kParamSlots).trimmed());
    for (int k = 0; k < names.size(); ++k) {
        const QString name = names.at(k).trimmed();
        // Slots are 1-based. openAuxiliary later reads slot 1 as the record key for types F and E.
        const int slot = k + 1;
        // The name is stored even when empty, so in "A;;B" the name B still lands in slot 3.
        request.setParamName(slot, name);
        if (name.isEmpty())
            continue;
        // The first active source holding the field wins. Null or inactive entries are skipped,
        // and a name found nowhere leaves its value unset.
        for (const Dataset *ds : sources) {
            if (!ds || !ds->isActive())
                continue;
            if (const Field *f = ds->findField(name)) {
                request.setParamValue(slot, f->asString());
                break;
            }
        }
    }
    return request;
}

WindowShell &FormCommands::requireShell(const QString &className) const
{
    // Without a shell nothing is opened; the user sees the factory's message for the class asked.
    if (!mShell)
        throw UserError(WindowFactory::missingMessage(className));
    return *mShell;
}

void FormCommands::prepareRecord()
{
    // Index 0 is the master, which is stored through RecordOperations. Details start at 1, and
    // only those in edit or insert are posted.
    FormModel &model = mRecords.form().model();
    mRecords.commitMasterHeader(&model.masterDataSet());
    for (int i = 1; i < model.dataSetCount(); ++i) {
        Dataset &detail = model.dataSet(i);
        if (detail.isEditing())
            detail.post();
    }
}

void FormCommands::runFunction(int n)
{
    FormSession &form = mRecords.form();
    // A number outside the form's functions does nothing. It does not raise an error.
    if (n < 1 || n > form.functions().size())
        return;
    if (!form.operationPending())
        throw UserError(kFunctionNotPending);
    prepareRecord();
    Dataset &master = form.model().masterDataSet();
    // The routine is read only after the record is prepared, so a refused post stops the function
    // before any prompt.
    const ParsedFunction parsed = parseFunction(form.functionSql(n));
    if (parsed.companyRegistry) {
        WindowShell &shell = requireShell(QStringLiteral("TFLer_Receita"));
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFLer_Receita"), {}, OpenRequest::Mode::Detached);
        // Both fields are tried in this order; when both exist, CNPJ's value is the one kept
        // because it is assigned last.
        for (const QString &field : {QStringLiteral("INSCRICAO_FEDERAL"), QStringLiteral("CNPJ")}) {
            if (const Field *f = master.findField(field))
                request.currentObjectCode = f->asString();
        }
        // The Detached window is owned here and deleted at the end of the block, after the modal
        // run returns. Without runModal, its exec is called by name.
        std::unique_ptr<QObject> dialog(shell.open(request));
        if (dialog) {
            if (mServices.runModal)
                mServices.runModal(dialog.get());
            else
                QMetaObject::invokeMethod(dialog.get(), "exec");
        }
    }
    // This is the end for a registry routine without statements and for any routine with an export
    // or NFE marker, after the registry has been shown.
    if (!parsed.runs)
        return;
    SqlParams answers;
    for (const ParsedFunction::Prompt &prompt : parsed.prompts) {
        // With no askText service every prompt counts as cancelled, so a routine with prompts
        // never runs.
        const std::optional<QString> answer =
            mServices.askText ? mServices.askText(kPromptTitle, prompt.text) : std::nullopt;
        // The first cancel stops everything: later prompts are not asked and nothing is sent.
        if (!answer)
            return;
        answers.set(prompt.name, *answer);
    }
    // The master's current values, bound by the hook over the typed answers when a name matches.
    const DatasetRecord masterRecord(master);
    DictionarySql::Request request;
    request.text = parsed.sql;
    request.prelude = DictionarySql::Prelude::IsolationLine;
    // Typed answers first: a master field of the same name replaces them.
    request.binding = DictionarySql::Binding::Hook;
    request.master = &masterRecord;
    request.preset = answers;
    request.logStep = QStringLiteral("Rotina Auxiliar");
    {
        // A routine that fails costs the operation nothing: the record is
        // still being typed and its save still works.
        Savepoint scope(form.connection());
        // commit is reached only when run returns; an exception leaves the block without it and
        // reaches the caller.
        form.sql().run(request);
        scope.commit();
    }

    // After the routine, the focused grid and every detail in browse state are re-read, so the
    // window shows what the SQL changed.
    if (Dataset *focused = mServices.focusedGridDataset ? mServices.focusedGridDataset() : nullptr)
        focused->refresh();
    FormModel &model = form.model();
    for (int i = 1; i < model.dataSetCount(); ++i) {
        Dataset &detail = model.dataSet(i);
        if (detail.state() == DatasetState::Browse)
            detail.refresh();
    }
}

QObject *FormCommands::reopen(const QString &name, const OpenRequest &request)
{
    WindowShell &shell = requireShell(request.className);
    // Any open window of that name is freed first, so each opening gets a fresh window.
    shell.FreeChildByName(name);
    return shell.open(request);
}

void FormCommands::openAuxiliary(int n)
{
    FormSession &form = mRecords.form();
    if (n < 1 || n > form.auxiliaries().size())
        return;
    FormModel &model = form.model();
    // Absent services add nulls, which auxiliaryRequest skips. The master appears twice, once
    // directly and once as the model's index 0.
    QList<const Dataset *> sources;
    sources << (mServices.focusedGridDataset ? mServices.focusedGridDataset() : nullptr)
            << (mServices.focusedEditDataset ? mServices.focusedEditDataset() : nullptr) << &model.masterDataSet();
    for (int i = 0; i < model.dataSetCount(); ++i)
        sources << &model.dataSet(i);
    OpenRequest request = auxiliaryRequest(form.auxParams(n), sources);
    // The trimmed code is both the object opened and, upper-cased, part of the window name: code
    // "vend" gives CONS_VEND.
    const QString code = form.auxQuery(n).trimmed();
    request.currentObjectCode = code;
    const QString type = form.auxType(n).trimmed().toUpper();
    // C opens a query, R a report, A a form for a new insert, and F or E a form on a record. Any
    // other type opens nothing.
    if (type == QLatin1String("C")) {
        request.className = QStringLiteral("TFExecute_Cons");
        request.windowName = (QStringLiteral("CONS_") + code).toUpper();
        reopen(request.windowName, request);
    } else if (type == QLatin1String("R")) {
        // A report is refused while an insert or edit is pending, before any window is freed.
        if (form.operationPending())
            throw UserError(kPrintPending);
        request.className = QStringLiteral("TFExecute_Relat");
        request.windowName = (QStringLiteral("RELAT_") + code).toUpper();
        request.reportShowPreview = QLatin1Char('S');
        reopen(request.windowName, request);
    } else if (type == QLatin1String("A")) {
        request.className = kForm;
        request.windowName = (QStringLiteral("FORM_") + code).toUpper();
        // Both keys are zeroed, so the form opens on no record before its insert starts.
        request.recordKeyToOpen = 0;
        request.recordKeyToEdit = 0;
        WindowShell &shell = requireShell(kForm);
        // Freed and opened here rather than through reopen, so the returned window can have its
        // insert started.
        shell.FreeChildByName(request.windowName);
        startOperation(shell.open(request), false);
    } else if (type == QLatin1String("F") || type == QLatin1String("E")) {
        // A slot that is not a whole number names no record: opening
        // record 0 would show an empty window with no word.
        bool ok = false;
        // Slot 1 " 1234 " gives key 1234. An empty or non-numeric slot throws before any window is
        // freed.
        const qint64 key = request.paramValue(1).trimmed().toLongLong(&ok);
        if (!ok)
            throw UserError(kSelectRecord);
        request.className = kForm;
        request.windowName = (QStringLiteral("FORM_") + code).toUpper();
        if (type == QLatin1String("F"))
            request.recordKeyToOpen = key;
        else
            request.recordKeyToEdit = key;
        reopen(request.windowName, request);
    }
}

void FormCommands::startOperation(QObject *window, bool edit)
{
    // The form window starts its own operation, so its refusal is reported
    // by it, as a click on its button would be.
    if (window)
        QMetaObject::invokeMethod(window, "startExternalOperation", Q_ARG(bool, edit));
}

QObject *FormCommands::openFormForOperation(const QString &code, bool edit)
{
    return openFormForOperation(requireShell(kForm), code, edit);
}

QObject *FormCommands::openFormForOperation(WindowShell &shell, const QString &code, bool edit)
{
    // The window is opened through forObject with the FORM_ prefix and the code. The operation is
    // then started on it.
    QObject *window = shell.open(OpenRequest::forObject(kForm, QStringLiteral("FORM_"), code));
    startOperation(window, edit);
    return window;
}

bool FormCommands::synchronisationDue() const
{
    // Both a central server and at least one lookup name are needed.
    return !mRecords.session().remoteServer.isEmpty() && !mRecords.form().lookupNames().isEmpty();
}

void FormCommands::synchronise(const std::function<void(const QString &name)> &progress)
{
    FormSession &form = mRecords.form();
    // The pending check comes first, so a pending operation is refused even when no
    // synchronisation is due.
    if (form.operationPending())
        throw UserError(kSyncPending);
    if (!synchronisationDue())
        return;
    SessionState &session = mRecords.session();
    Connection &local = form.connection();
    ServerClock clock;
    for (const QString &name : form.lookupNames()) {
        QDateTime start;
        QDateTime end;
        QVariant company;
        try {
            // The start is read from the server clock before progress is told, so the callback's
            // time counts in the step.
            start = clock.now(local);
            if (progress)
                progress(name);
            const std::optional<QString> text =
                session.dicionario ? StoredSql::localText(*session.dicionario, name) : std::nullopt;
            if (text && !text->trimmed().isEmpty()) {
                DictionarySql::Request request;
                request.text = *text;
                request.prelude = DictionarySql::Prelude::None;
                form.sql().run(request);
            }
            end = clock.now(local);
            // The company is read inside the try, so a failed read also ends the run with
            // kSyncFailed.
            company = local.selectValue(QStringLiteral("SELECT EMPRESA FROM EMPRESA_LOCAL"));
        } catch (const std::exception &) {
            // Any std::exception in a step ends the whole loop; steps already run stay done and
            // logged.
            throw UserError(kSyncFailed + name);
        }
        // The central server's record of the step; the synchronisation
        // itself is done, so a failure here is not the user's concern.
        // Written on the session's central connection: a row outside any
        // transaction needs no session of the window's own, and opening one
        // at every window's opening cost more than the whole step.
        try {
            // Without a central connection no row is written and the loop goes on.
            if (Connection *central = session.dadosRemoto.get()) {
                const SqlParams row{{QStringLiteral("EMPRESA"), company},
                                    {QStringLiteral("NOME"), name},
                                    {QStringLiteral("INICIO"), start},
                                    {QStringLiteral("FIM"), end},
                                    {QStringLiteral("RETORNO"), QString()}};
                // RETORNO is always written as an empty string.
                central->execute(SqlInsert::named(QStringLiteral("SYNC_QMZ"), row), row);
            }
        } catch (const std::exception &) {
        }
    }
}
