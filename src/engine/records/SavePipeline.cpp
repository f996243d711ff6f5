#include "engine/records/SavePipeline.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/install/PasswordDigest.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"
#include "engine/events/FormEvents.h"
#include "engine/records/AccountCode.h"
#include "engine/events/DatasetRecord.h"
#include "engine/records/RecordOperations.h"

#include <exception>

const QString SavePipeline::kNothingPending = QStringLiteral("Não Existe Operação Pendente para ser Confirmada...");

namespace {

const QString kChartOfAccountsTable = QStringLiteral("PLANO_CONTAS");
const QString kUsersTable = QStringLiteral("USUARIOS");

// A step whose dictionary asks for work that this installation has no
// service for: refused before anything is committed.
[[noreturn]] void missingService(const QString &step)
{
    throw UserError(
        QStringLiteral("O Passo \"%1\" da Gravação Não Está Disponível Nesta Instalação, a Gravação Não Foi Efetuada...")
            .arg(step));
}

} // namespace

SavePipeline::SavePipeline(RecordOperations &operations) : mOps(operations) {}

void SavePipeline::enter(Step step)
{
    if (onStep)
        onStep(step);
}

QList<Dataset *> SavePipeline::writers() const
{
    // In the order their writes depend on each other: the guide row that
    // the master's before-post writes, the master, then its details.
    FormModel &model = mOps.form().model();
    QList<Dataset *> list;
    if (Dataset *guide = model.guideQuery())
        list << guide;
    for (int i = 0; i < model.dataSetCount(); ++i)
        list << &model.dataSet(i);
    return list;
}

void SavePipeline::journal(void (Dataset::*action)())
{
    for (Dataset *ds : writers())
        (ds->*action)();
}

void SavePipeline::run()
{
    FormSession &form = mOps.form();
    Dataset &master = form.model().masterDataSet();

    enter(Step::RememberLogin);
    QString login;
    const bool usersTable = master.table().toUpper() == kUsersTable;
    if (usersTable) {
        if (const Field *f = master.findField(QStringLiteral("LOGIN")))
            login = f->asString();
    }
    enter(Step::ClearTypedText);
    if (mOps.window().clearTypedText)
        mOps.window().clearTypedText();
    enter(Step::RequirePending);
    if (!form.operationPending())
        throw UserError(kNothingPending);

    mRobotCommands = false;
    journal(&Dataset::startPostJournal);
    try {
        // A failed attempt's outbox rows went with its rollback.
        mOps.outboxRows().clear();
        Savepoint scope(form.connection());
        journal(&Dataset::repostUndone);
        attempt(usersTable ? login : QString());
        scope.commit();
    } catch (...) {
        journal(&Dataset::journalRolledBack);
        form.events().changeLog().rolledBack();
        undoOutside();
        throw;
    }
    journal(&Dataset::stopPostJournal);

    enter(Step::Commit);
    try {
        mOps.commitOperation();
    } catch (...) {
        undoOutside();
        throw;
    }
    std::exception_ptr logFailure;
    if (changeLogAfterCommit(form)) {
        try {
            writeChangeLogAlone(form);
        } catch (...) {
            logFailure = std::current_exception();
        }
    }
    // A peer that could not be reached is told after the window has done
    // its own steps: the record is saved.
    std::exception_ptr sendFailure;
    const QStringList outboxRows = std::exchange(mOps.outboxRows(), {});
    if (mServices.committed) {
        try {
            mServices.committed(outboxRows);
        } catch (...) {
            sendFailure = std::current_exception();
        }
    }
    form.events().changeLog().clear();
    enter(Step::Idle);
    form.setOperation(QLatin1Char('N'), false);
    // The records are saved: the window is idle whatever the log did, and
    // a change log that could not be written is still reported.
    if (logFailure)
        std::rethrow_exception(logFailure);
    if (!sendFailure) {
        afterCommit(mRobotCommands);
        return;
    }
    try {
        afterCommit(mRobotCommands);
    } catch (...) {
    }
    std::rethrow_exception(sendFailure);
}

void SavePipeline::undoOutside()
{
    if (!mServices.rolledBack)
        return;
    // The failure being raised is the one the user must see.
    try {
        mServices.rolledBack();
    } catch (...) {
    }
}

bool SavePipeline::changeLogAfterCommit(const FormSession &form)
{
    // On SQLite the window's transaction reads the log file long before the
    // save; once the log writer has committed to that file since, the
    // snapshot can no longer be written to and the save would be refused.
    // The log file commits apart from the data file there in any case, so
    // the window's own connection writes it in a transaction of its own
    // right after the commit.
    return form.ownsConnection() && form.connection().backend() == Backend::Sqlite;
}

void SavePipeline::writeChangeLogAlone(FormSession &form)
{
    Connection &c = form.connection();
    c.begin();
    try {
        form.events().changeLog().write(c);
        c.commit();
    } catch (...) {
        try {
            c.rollback();
        } catch (const UserError &) {
        }
        throw;
    }
}

void SavePipeline::attempt(const QString &userLogin)
{
    FormSession &form = mOps.form();
    Dataset &master = form.model().masterDataSet();

    enter(Step::ChartOfAccounts);
    chartOfAccounts(master);
    enter(Step::CommitHeader);
    mOps.commitMasterHeader(form.masterIsGrid() ? nullptr : &master);
    enter(Step::Details);
    postDetails();
    enter(Step::RecordViewMaster);
    if (!form.masterIsGrid())
        postRecordViewMaster(master);
    else
        master.checkBrowseMode(); // a grid row left in insert or edit is saved, not lost at the commit
    enter(Step::TableRoutines);
    tableRoutines(master);
    enter(Step::FinalValidation);
    finalValidation(master);
    enter(Step::FinalSave);
    mRobotCommands = finalSave();
    enter(Step::Workflow);
    const bool integrationEvent = workflow();
    enter(Step::Integrations);
    if (integrationsActive && !integrationEvent)
        integrations();
    enter(Step::FirstPassword);
    if (!userLogin.isEmpty())
        firstPassword(userLogin);
    enter(Step::CentralCopy);
    if (!mOps.session().remoteServer.isEmpty()) {
        if (!mServices.replicate)
            missingService(QStringLiteral("Servidor Central"));
        mServices.replicate();
    }
    // The change log of everything the operation posted, inside the same
    // savepoint, so that it commits or rolls back with the records.
    if (!changeLogAfterCommit(form))
        form.events().changeLog().write(form.connection());
}

void SavePipeline::chartOfAccounts(Dataset &master)
{
    // The name is compared as the dictionary writes it.
    if (master.table() != kChartOfAccountsTable)
        return;
    if (master.state() == DatasetState::Browse)
        master.edit();
    const Field *code = master.findField(QStringLiteral("CONTA_CONTABIL"));
    if (!code || code->asString().isEmpty())
        return;
    const QString text = code->asString();
    const int level = AccountCode::level(text);
    const QString upper = AccountCode::upperBound(text);
    const QString parent = AccountCode::parent(text);
    master.fieldByName(QStringLiteral("NIVEL")).setValue(level);
    master.fieldByName(QStringLiteral("CONTA_FINAL")).setValue(upper);
    master.fieldByName(QStringLiteral("GRUPO")).setValue(parent);
}

void SavePipeline::postDetails()
{
    FormModel &model = mOps.form().model();
    for (int i = 1; i < model.dataSetCount(); ++i) {
        Dataset &detail = model.dataSet(i);
        if (!detail.isEditing())
            continue;
        // Only a row that Enter or Tab appended and nobody filled is dropped;
        // anything typed, pasted or picked is saved.
        if (gridRowAppended && mOps.form().events().isUntouchedAppend(detail))
            detail.cancel();
        else
            detail.post();
    }
    gridRowAppended = false;
}

void SavePipeline::postRecordViewMaster(Dataset &master)
{
    Field &key = *master.keyField();
    if (master.state() == DatasetState::Insert) {
        master.post();
        mOps.setSavedKey(key.asString());
    } else if (master.state() == DatasetState::Edit) {
        mOps.setSavedKey(key.asString());
        master.post();
    }
    if (master.isEmpty())
        return;
    const Filter filter = Filter::equals(key.name(), key.value());
    if (master.filter() == filter)
        master.refresh();
    else
        master.setFilter(filter);
}

void SavePipeline::tableRoutines(Dataset &master)
{
    const DatasetRecord record(master);
    for (const TFinal &routine : mOps.form().model().tableRoutines()) {
        if (routine.sql.trimmed().isEmpty())
            continue;
        DictionarySql::Request request;
        request.text = routine.sql;
        request.binding = DictionarySql::Binding::Record;
        request.current = &record;
        request.logStep = QStringLiteral("Rotinas na Gravação Final");
        const RowSet rows = mOps.sql().run(request).rows;
        if (routine.retorno)
            DictionarySql::raiseErrorText(rows);
    }
}

void SavePipeline::finalValidation(Dataset &master)
{
    const QString text = mOps.form().model().masterFinalValidationSql();
    if (text.trimmed().isEmpty())
        return;
    const DatasetRecord record(master);
    DictionarySql::Request request;
    request.text = text;
    request.binding = DictionarySql::Binding::Record;
    request.current = &record;
    // Logged like every other step (masked when it holds the salt), so that
    // a failure quotes its own log row rather than the one before it.
    request.logStep = QStringLiteral("Validação Final");
    DictionarySql::raiseErrorText(mOps.sql().run(request).rows);
}

bool SavePipeline::finalSave()
{
    const QString text = mOps.form().model().masterFinalSaveSql();
    if (!finalSaveActive || text.trimmed().isEmpty())
        return false;
    if (!mServices.finalSave)
        missingService(QStringLiteral("Gravação Final"));
    const bool commands = mServices.finalSave(text);
    if (commands && mOps.session().remoteServer.isEmpty() && !mServices.callRobot)
        missingService(QStringLiteral("Robô de Documentos Fiscais"));
    return commands;
}

bool SavePipeline::workflow()
{
    if (mOps.form().definition().workflow.isEmpty())
        return false;
    if (!mServices.postWorkflow)
        missingService(QStringLiteral("Workflow"));
    return mServices.postWorkflow();
}

void SavePipeline::integrations()
{
    if (mOps.integrations().isEmpty())
        return;
    if (!mServices.runIntegrations)
        missingService(QStringLiteral("Integrações"));
    mServices.runIntegrations();
}

void SavePipeline::firstPassword(const QString &login)
{
    SessionState &session = mOps.session();
    // The digest the login checks, bound: neither the salt nor the login's
    // digest ever sits in the statement's text.
    mOps.form().connection().execute(
        QStringLiteral("UPDATE USUARIOS SET SENHA = :SENHA WHERE LOGIN = :LOGIN AND SENHA IS NULL"),
        {{QStringLiteral("SENHA"), passwordDigest(login, session.settings.passwordSalt)},
         {QStringLiteral("LOGIN"), login}});
}

OpenRequest SavePipeline::printRequest(const QString &reportCode, const QString &keyField, const QString &key)
{
    OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFExecute_Relat"));
    request.currentObjectCode = reportCode;
    request.setParamValue(1, key);
    request.setParamName(1, keyField);
    request.reportShowPreview = QLatin1Char('N');
    // The form's own print: the user's rights on the form stand for it.
    request.grantRequired = false;
    return request;
}

void SavePipeline::afterCommit(bool robotCommands)
{
    FormSession &form = mOps.form();
    SessionState &session = mOps.session();
    FormModel &model = form.model();
    Dataset &master = model.masterDataSet();
    // The master's third column as saved (a lookup's description is no
    // column), read before the refresh, which may leave it on no record.
    QString masterText;
    for (int i = 0, column = 0; i < master.fieldCount(); ++i) {
        if (master.field(i).isCalculated())
            continue;
        if (column++ == 2) {
            masterText = master.field(i).asString();
            break;
        }
    }

    enter(Step::Robot);
    // A robot out of reach is told once the window has done its own steps:
    // the record is saved and its commands wait.
    std::exception_ptr robotFailure;
    if (robotCommands && session.remoteServer.isEmpty() && mServices.callRobot) {
        try {
            mServices.callRobot();
        } catch (...) {
            robotFailure = std::current_exception();
        }
    }

    enter(Step::Print);
    // The record is saved whatever the print does: a print that fails is
    // reported once the window has finished its own steps.
    std::exception_ptr printFailure;
    const QString report = form.printForms().value(0).trimmed();
    if ((session.options.autoPrint() || form.printOnSave() == QLatin1Char('S')) && !report.isEmpty()) {
        try {
            if (!mServices.printAfterSave)
                throw UserError(QStringLiteral("Registro Gravado, mas a Impressão Após a Gravação Não Está Disponível "
                                               "Nesta Instalação..."));
            const Field &key = master.field(0);
            mServices.printAfterSave(report, key.name().left(50), key.asString().left(50));
        } catch (...) {
            printFailure = std::current_exception();
        }
    }

    enter(Step::CloseSingleOperation);
    const bool closing = form.closeAfterOperation() || form.formCrmEntity() > 0 || form.formCrmAction() > 0;
    if (closing && mServices.closeWindow)
        mServices.closeWindow();

    enter(Step::Refresh);
    // A window on its way out is not read again. A record view whose user
    // asked for it to start empty after each save shows no record (its
    // details follow) instead of the one just saved.
    if (!closing && !form.masterIsGrid() && session.options.clearAfterSave()) {
        master.setFilter(Filter::nothing());
        model.syncDetailFilters();
    } else if (!closing) {
        for (int i = 0; i < model.dataSetCount(); ++i) {
            Dataset &ds = model.dataSet(i);
            if (ds.isActive() && !ds.isEditing())
                ds.refresh();
        }
    }

    enter(Step::CalledExternally);
    if (form.calledExternally == QLatin1String("S")) {
        if (mServices.recordSaved)
            mServices.recordSaved(form.formCode(), mOps.savedKey(), masterText);
        if (!closing && mServices.closeWindow)
            mServices.closeWindow();
    }

    enter(Step::CloseWaitWindow);
    if (mServices.closeWaitWindow)
        mServices.closeWaitWindow();
    if (robotFailure)
        std::rethrow_exception(robotFailure);
    if (printFailure)
        std::rethrow_exception(printFailure);
}
