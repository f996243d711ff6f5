/*
 * Carries out a form window's record operations: insert, edit, delete, cancel, key navigation, and
 * the rules the master keeps when it is posted. Each operation is guarded by the user's grant row,
 * a pending-operation check, optional authorization prompts and SQL taken from the dictionary
 * (integrity checks, restrictive SQL, dependent tables). The constructor builds one DictionarySql
 * context and log sink that these checks share. An operation opens its scope through
 * beginOperationScope: a transaction deferred to the first write on a connection the window owns,
 * or a savepoint on a parent's connection. commitOperation or rollbackOperationScope closes that
 * scope. installMasterRules hooks the master's before-post and the details' before-insert, so a
 * new header is posted first, keyed if needed by the central server, and its rows take that key.
 * mHeaderCommitted and mServerLost carry state from one operation to the next.
 */
#include "engine/records/RecordOperations.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/ServerProcedure.h"
#include "common/db/SqlName.h"
#include "common/session/SessionState.h"
#include "engine/form/ExecutionLogSink.h"
#include "engine/integration/IntegrationEngine.h"
#include "engine/form/FormSession.h"
#include "engine/events/FormEvents.h"
#include "engine/events/DatasetRecord.h"

const QString RecordOperations::kAccessDenied = QStringLiteral("Acesso Negado...");
const QString RecordOperations::kOperationPending =
    QStringLiteral("Não é Permitido Iniciar uma Nova Operação sem Concluir a Anterior...");
const QString RecordOperations::kNavigationPending =
    QStringLiteral("Não é Permitido Mudar de Registro com Operação Pendente...");
const QString RecordOperations::kInvalidOperation = QStringLiteral("Operação Inválida...");
const QString RecordOperations::kAuthorizerRestricted =
    QStringLiteral("Usuário Não Tem Permissão para a Operação Solicitada...");
const QString RecordOperations::kUsedByAnotherStep =
    QStringLiteral("Registro Não Pode Ser Alterado Porque Já Foi Utilizado por Outra Etapa do Processo...");
const QString RecordOperations::kAuthorizationQuestion =
    QStringLiteral("Acesso Negado, Deseja Informar Login e Senha para Autorização...");
const QString RecordOperations::kDeleteQuestion = QStringLiteral("Confirme a Exclusão\r\ndo Registro...");
const QString RecordOperations::kCancelQuestion =
    QStringLiteral("Confirme o Cancelamento da Operação\r\nOs Dados Pendentes Serão Perdidos...");
const QString RecordOperations::kCentralRetryQuestion = QStringLiteral(
    "Não Foi Possível Acessar o Servidor Central Por Falta de Conexão da Internet, Tentar Novamente ?");
const QString RecordOperations::kCentralTryLater = QStringLiteral(
    "Tente Novamente Mais Tarde e se o Problema Persistir Entre em Contato com o Suporte Técnico...");

namespace {

// restrictiveSql strips this marker from the text when central access is not allowed for the step.
const QString kCentralServerMarker = QStringLiteral("--SERVIDOR_REMOTO");
// At most one such savepoint is held at a time, because beginOperationScope takes it only while
// mOperationSavepoint is empty.
const QString kOperationSavepoint = QStringLiteral("TALVENOR_OPERACAO");
// %1 receives the table or column name that SqlName::require rejects before it is spliced into SQL
// text.
const QString kBadName = QStringLiteral("Nome Inválido no Dicionário: \"%1\"...");

// Shows the run-time designer as held while a dialog is up, whatever the
// dialog answers or throws.
class DesignerHold
{
public:
    explicit DesignerHold(const std::function<void(bool)> &hold) : mHold(hold)
    {
        if (mHold)
            mHold(true);
    }
    ~DesignerHold()
    {
        if (mHold)
            mHold(false);
    }
    DesignerHold(const DesignerHold &) = delete;
    DesignerHold &operator=(const DesignerHold &) = delete;

private:
    // This is a reference to the caller's std::function, not a copy. The function must outlive the
    // hold, and the destructor calls whatever the function holds by then. Every caller passes the
    // long-lived mWindow.holdDesigner.
    const std::function<void(bool)> &mHold;
};

// A key as text; numbers the server returns as Decimal included.
QString keyText(const QVariant &value)
{
    // A Decimal is printed through its own toString. Every other type goes through
    // QVariant::toString.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value.toString();
}

bool isEmptyKey(const QVariant &value)
{
    // Only null or text that prints empty counts as empty. "0" is a key here, which is why
    // upsertGuide checks "0" on its own.
    return value.isNull() || keyText(value).isEmpty();
}

} // namespace

RecordOperations::RecordOperations(SessionState &session, FormSession &form, UserPrompts &prompts)
    : mSession(session), mForm(form), mPrompts(prompts)
{
    // mLog is created before the context because context.log keeps a raw pointer to it. Both are
    // owned by this object.
    mLog = std::make_unique<ExecutionLogSink>(session.executionLog, form.executionKey(), QStringLiteral("F"),
                                              form.formCode());
    centralConnection = [this]() -> Connection * { return mForm.centralConnection(); };
    logFieldChanges = [this](Dataset &m) {
        mForm.events().LogFieldChanges(m, QString(), mForm.formCode(), masterTable());
    };
    DictionarySql::Context context;
    context.connection = &form.connection();
    // The public centralConnection member is looked up at each call, so a callable assigned to it
    // later is the one DictionarySql gets.
    context.centralConnection = [this]() -> Connection * { return centralConnection ? centralConnection() : nullptr; };
    context.dropCentralConnection = [this]() { mForm.dropCentralConnection(); };
    context.askRetry = [this](const QString &question) {
        DesignerHold hold(mWindow.holdDesigner);
        return mPrompts.confirm(question);
    };
    // Session variables in this order: form code, an empty string, the login and the local
    // company. runIntegrations and remove reuse the same list.
    context.variables = {form.formCode(), QString(), session.options.login(), session.localCompany};
    context.passwordSalt = session.settings.passwordSalt;
    // The flag is read at each call, so turning debug on or off on the form takes effect without
    // rebuilding the context.
    context.debugActive = [&form] { return form.debugActive; };
    context.log = mLog.get();
    mSql = std::make_unique<DictionarySql>(std::move(context));
    // A window opened straight into an operation (a link) on its parent's
    // connection takes its savepoint now, as an insert would.
    if (mForm.operationPending())
        beginOperationScope();
}

RecordOperations::~RecordOperations()
{
    // The connection may outlive the operations: it calls them no more.
    if (mForm.ownsConnection())
        mForm.connection().setFirstWriteHooks({}, {});
}

// --- common steps ------------------------------------------------------------

Dataset &RecordOperations::master() const
{
    return mForm.model().masterDataSet();
}

QString RecordOperations::masterTable() const
{
    return master().table().toUpper();
}

bool RecordOperations::masterHasRecord() const
{
    const Dataset &m = master();
    // A freshly appended row in Insert state counts as a record even though the dataset may still
    // report itself empty.
    return m.isActive() && (!m.isEmpty() || m.state() == DatasetState::Insert);
}

void RecordOperations::requireRight(const QString &column) const
{
    const RowSet &grants = mForm.userGrants();
    // Only the first grant row is read, and the column must hold exactly "S". A user with no grant
    // rows is denied everything.
    if (grants.isEmpty() || grants.value(0, column).toString() != QLatin1String("S"))
        throw UserError(kAccessDenied);
}

void RecordOperations::requireNoPending() const
{
    if (mForm.operationPending())
        throw UserError(kOperationPending);
}

void RecordOperations::clearTypedText()
{
    if (mWindow.clearTypedText)
        mWindow.clearTypedText();
}

qint64 RecordOperations::restrictionCount(const QVariant &user) const
{
    // Grants live beside the users, read outside the window's transaction.
    Connection &data = mSession.dados ? *mSession.dados : mForm.connection();
    // Any count above zero means the user has a restriction row for this master table.
    return data
        .selectValue(QStringLiteral("SELECT COUNT(*) AS QUANT FROM USUARIOS_MASTER "
                                    "WHERE USUARIO = :USUARIO AND TABELA = :MASTER"),
                     {{QStringLiteral("USUARIO"), user}, {QStringLiteral("MASTER"), masterTable()}})
        .toLongLong();
}

AuthorizationResult RecordOperations::askAuthorization()
{
    DesignerHold hold(mWindow.holdDesigner);
    return mPrompts.authorize(mForm.formCode());
}

// With formA true, authorization is always asked for, and a refusal also cancels the master's
// changes. With formA false, nothing is asked unless the current user is restricted on the table;
// he must then answer Yes and get authorization. Refusals end in SilentAbort, so no message is
// shown.
void RecordOperations::authorize(bool formA)
{
    if (formA) {
        const AuthorizationResult result = askAuthorization();
        if (!result.authorized()) {
            master().cancel();
            throw SilentAbort();
        }
        // Whoever authorizes must not be restricted on the table himself,
        // whichever form asked him.
        if (restrictionCount(result.user) > 0)
            throw UserError(kAuthorizerRestricted);
        return;
    }
    if (restrictionCount(mSession.user.userId()) <= 0)
        return;
    UserPrompts::Answer answer;
    {
        DesignerHold hold(mWindow.holdDesigner);
        answer = mPrompts.ask(kAuthorizationQuestion);
    }
    if (answer != UserPrompts::Answer::Yes)
        throw SilentAbort();
    const AuthorizationResult result = askAuthorization();
    if (!result.authorized())
        throw SilentAbort();
    if (restrictionCount(result.user) > 0)
        throw UserError(kAuthorizerRestricted);
}

RowSet RecordOperations::readIntegrations(Connection &dictionary, const QString &table)
{
    // SQL_INTEGRIDADE comes through a LEFT JOIN and may be null, which integrityCheck treats as
    // blank and skips. Rows come back in ORDEM order.
    return dictionary.select(QStringLiteral("   SELECT A.ORDEM , A.ORIGEM , A.INTEGRACAO , A.SQL , C.SQL_INTEGRIDADE\n"
                                            "     FROM INTEGRACOES       A \n"
                                            "     JOIN TIPOS_INTEGRACOES B ON B.TIPO   = A.INTEGRACAO\n"
                                            "LEFT JOIN TABELAS           C ON C.TABELA = B.TABELA\n"
                                            "    WHERE A.TABELA = :TABELA\n"
                                            " ORDER BY A.ORDEM"),
                             {{QStringLiteral("TABELA"), table}});
}

void RecordOperations::runIntegrations(IntegrationDebugPresenter *debug, IntegrationWaitPresenter *wait)
{
    // Without a dictionary connection no integration runs and no outbox rows are gathered.
    if (!mSession.dicionario)
        return;
    // This sink is separate from mLog, so workflow steps are logged under WORKFLOW instead of the
    // form code.
    ExecutionLogSink log(mSession.executionLog, mForm.executionKey(), QStringLiteral("F"), QStringLiteral("WORKFLOW"));
    IntegrationContext context;
    context.connection = &mForm.connection();
    context.dictionary = mSession.dicionario.get();
    context.table = masterTable();
    context.keyField = mForm.model().masterKey();
    context.key = mForm.model().masterKeyValue();
    context.formNumId = mForm.formNumId();
    context.tableNumId = mForm.model().masterTableNumId();
    context.executionKey = mForm.executionKey();
    context.debug = mForm.debugActive ? QLatin1Char('S') : QLatin1Char('N');
    context.debugPresenter = debug;
    context.wait = wait;
    context.log = &log;
    context.variables = mSql->context().variables;
    // Rows the engine adds for outside peers accumulate in mOutboxRows.
    context.outboxRows = &mOutboxRows;
    IntegrationEngine(context).run();
}

RowSet RecordOperations::integrations() const
{
    // Read once per window, as the window's other dictionary rows are.
    if (mIntegrations)
        return *mIntegrations;
    if (!mSession.dicionario)
        return {};
    mIntegrations = readIntegrations(*mSession.dicionario, masterTable());
    return *mIntegrations;
}

void RecordOperations::integrityCheck(const QString &step)
{
    const RowSet rows = integrations();
    const DatasetRecord record(master());
    // These origin values override any same-named parameters that would otherwise be bound from
    // the master record.
    const SqlParams origin{{QStringLiteral("FORMULARIO_ORIGEM"), mForm.formNumId()},
                           {QStringLiteral("TAB_MASTER_ORIGEM"), mForm.model().masterTableNumId()},
                           {QStringLiteral("REG_MASTER_ORIGEM"), mForm.model().masterKeyValue()}};
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const QString text = rows.value(i, QStringLiteral("SQL_INTEGRIDADE")).toString();
        // Rows with blank or null SQL_INTEGRIDADE are skipped, so a table with no integrity SQL
        // passes.
        if (text.trimmed().isEmpty())
            continue;
        DictionarySql::Request request;
        request.text = text;
        request.prelude = DictionarySql::Prelude::IsolationLine;
        request.binding = DictionarySql::Binding::Record;
        request.current = &record;
        request.overrides = origin;
        request.logStep = step;
        // Each check runs in order against the current master record, and the rows it returns go
        // to raiseErrorText. A check that raises an error stops the loop and the operation.
        DictionarySql::raiseErrorText(mSql->run(request).rows);
    }
}

bool RecordOperations::restrictiveSql(const QString &step, bool allowCentral)
{
    QString text = mForm.model().masterRestrictSql();
    if (text.trimmed().isEmpty())
        return true;
    // The marker is a comment: without it the text runs here.
    if (!allowCentral)
        text.remove(kCentralServerMarker);
    const DatasetRecord record(master());
    DictionarySql::Request request;
    request.text = text;
    request.binding = DictionarySql::Binding::Record;
    request.current = &record;
    request.logStep = step;
    const DictionarySql::Result result = mSql->run(request);
    // A cancelled run is the only false result. edit treats it as the central server being out of
    // reach, while remove ignores the return value.
    if (result.cancelled)
        return false;
    DictionarySql::raiseErrorText(result.rows);
    return true;
}

void RecordOperations::checkDependents()
{
    if (!mSession.dicionario)
        return;
    const QString keyField = mForm.model().masterKey();
    const QVariant key = mForm.model().masterKeyValue();
    const RowSet dependents = mSession.dicionario->select(
        QStringLiteral("SELECT * FROM TABELAS_DEPENDENTES WHERE TABELA = :TABELA ORDER BY ORDEM"),
        {{QStringLiteral("TABELA"), masterTable()}});
    const SqlDialect &dialect = mForm.connection().dialect();
    // The key column is validated once before the loop, even when the table has no dependents,
    // because both names are spliced into the count query.
    SqlName::require(keyField, dialect, SqlName::Form::Plain, kBadName);
    for (qsizetype i = 0; i < dependents.rowCount(); ++i) {
        const QString table = dependents.value(i, QStringLiteral("DEPENDENTE")).toString().trimmed().toUpper();
        if (table.isEmpty())
            continue;
        SqlName::require(table, dialect, SqlName::Form::Qualified, kBadName);
        DictionarySql::Request request;
        request.text = QStringLiteral("SELECT COUNT(*) AS QUANT FROM %1 WHERE %2 = :CHAVE").arg(table, keyField);
        request.prelude = DictionarySql::Prelude::None;
        request.binding = DictionarySql::Binding::Record;
        request.overrides = {{QStringLiteral("CHAVE"), key}};
        request.logStep = QStringLiteral("Verificação de Dependencias");
        // Dependents are checked in ORDEM order, and the first table holding any row with the
        // master's key refuses the whole operation.
        if (DictionarySql::readNumber(mSql->run(request).rows) > Decimal(0))
            throw UserError(kUsedByAnotherStep);
    }
}

QString RecordOperations::integrationFlags(const QList<int> &types)
{
    // Builds one character per integration type, starting as all 'N'. Type n sets position n-1 to
    // 'S'; for example, types {1, 3} give "SNS" followed by N's. A duplicate type is harmless, and
    // a type outside 1 to kIntegrationPositions throws before any flag is returned.
    QString flags(kIntegrationPositions, QLatin1Char('N'));
    for (const int type : types) {
        if (type < 1 || type > kIntegrationPositions)
            throw UserError(QStringLiteral("Tipo de Integração %1 Fora da Faixa de 1 a %2...")
                                .arg(type)
                                .arg(kIntegrationPositions));
        flags[type - 1] = QLatin1Char('S');
    }
    return flags;
}

// --- the operation's transaction ----------------------------------------------

void RecordOperations::requireAnswer(Connection &connection)
{
    const QString probe = QStringLiteral("SELECT 1");
    try {
        // A dropped session fails once with ConnectionFailed, and the single retry reaches the
        // reopened one. Any other error, or a second failure, propagates.
        connection.selectValue(probe);
    } catch (const DatabaseError &e) {
        // A session found gone is opened anew at its next use.
        if (e.kind() != DbErrorKind::ConnectionFailed)
            throw;
        connection.selectValue(probe);
    }
}

void RecordOperations::beginOperationScope()
{
    Connection &c = mForm.connection();
    // After a lost server the next operation starts only once it answers
    // again, rather than when the user tries to save what he typed. The
    // session's connections lost theirs with it and would each tell so once,
    // at their next use: they are asked now too.
    if (mServerLost) {
        // mServerLost is cleared only after every connection has answered. If any probe throws,
        // the next operation probes them all again.
        for (Connection *each : {&c, mSession.dados.get(), mSession.dicionario.get()}) {
            if (each)
                requireAnswer(*each);
        }
        mServerLost = false;
    }
    if (mForm.ownsConnection()) {
        // Begun at the operation's first write: a window only being edited
        // holds no write lock while the user types.
        if (!mSession.options.autoCommit() && !c.inTransaction()) {
            c.beginAtFirstWrite();
            // Gathering is switched on only if the connection really is waiting for its first
            // write.
            if (c.awaitsFirstWrite())
                gatherWrites(true);
        }
        return;
    }
    // A parent's connection: the parent owns the transaction; the operation
    // takes a savepoint inside it so that its cancel undoes exactly itself.
    if (c.inTransaction() && mOperationSavepoint.isEmpty()) {
        c.savepoint(kOperationSavepoint);
        mOperationSavepoint = kOperationSavepoint;
    }
}

bool RecordOperations::hasOperationScope() const
{
    if (mForm.ownsConnection())
        return mForm.connection().inTransaction();
    return !mOperationSavepoint.isEmpty();
}

QList<Dataset *> RecordOperations::writers() const
{
    // In the order their writes depend on each other: the guide row that
    // the master's before-post writes, the master, then its details.
    FormModel &model = mForm.model();
    QList<Dataset *> list;
    if (Dataset *guide = model.guideQuery())
        list << guide;
    for (int i = 0; i < model.dataSetCount(); ++i)
        list << &model.dataSet(i);
    return list;
}

void RecordOperations::gatherWrites(bool on)
{
    // The window's posts wait for the save, which makes them in one short
    // write transaction; until then its connection holds no lock. Anything
    // else that writes first (a table's hook, a row whose number the table
    // cannot reserve) takes the lock, and the posts gathered before it are
    // made ahead of it, in order; the lock is then held to the end as on a
    // server.
    for (Dataset *ds : writers())
        ds->gatherWrites(on);
    Connection &c = mForm.connection();
    if (!on) {
        // Clearing the hooks also stops the connection from calling back into writers() of this
        // object.
        c.setFirstWriteHooks({}, {});
        return;
    }
    c.setFirstWriteHooks(
        [this] {
            for (Dataset *ds : writers())
                ds->makeGatheredWrites();
        },
        [this] {
            for (Dataset *ds : writers())
                ds->gatherMadeWrites();
        });
}

void RecordOperations::commitOperation()
{
    Connection &c = mForm.connection();
    if (mForm.ownsConnection()) {
        if (c.inTransaction())
            c.commit();
        // Gathering is switched off even when no transaction was open, so the next operation
        // starts with fresh hooks.
        gatherWrites(false);
        return;
    }
    if (!mOperationSavepoint.isEmpty()) {
        c.releaseSavepoint(mOperationSavepoint);
        // Clearing the name lets the next beginOperationScope take a new savepoint.
        mOperationSavepoint.clear();
    }
}

void RecordOperations::rollbackOperationScope()
{
    Connection &c = mForm.connection();
    if (mForm.ownsConnection()) {
        if (c.inTransaction())
            c.rollback();
        gatherWrites(false);
        return;
    }
    if (!mOperationSavepoint.isEmpty()) {
        const QString name = mOperationSavepoint;
        // The name is cleared before the rollback, so if rollbackToSavepoint throws, a later call
        // does not try the same savepoint again.
        mOperationSavepoint.clear();
        c.rollbackToSavepoint(name);
        c.releaseSavepoint(name);
    }
}

void RecordOperations::forgetUndoneWrites()
{
    FormModel &model = mForm.model();
    for (int i = 0; i < model.dataSetCount(); ++i)
        model.dataSet(i).forgetUndoneWrites();
    if (Dataset *guide = model.guideQuery())
        guide->forgetUndoneWrites();
}

// --- insert, edit, delete, cancel ---------------------------------------------

void RecordOperations::insert()
{
    requireRight(QStringLiteral("INCLUSAO"));
    const qint64 keyToEdit = mForm.recordKeyToEdit();
    const QVariant key = mForm.model().masterKeyValue();
    // A window opened to edit a given key refuses an insert while that very record is on screen.
    if (keyToEdit > 0 && !key.isNull() && key.toLongLong() == keyToEdit)
        throw UserError(kInvalidOperation);
    requireNoPending();
    clearTypedText();
    // An 'I' mode with no pending operation is left as it is, apart from the cleared text.
    if (mForm.mode() == QLatin1Char('I'))
        return;
    // The operation is marked pending before its scope opens, so the catch below can reset it if
    // anything fails.
    mForm.setOperation(QLatin1Char('I'), true);
    try {
        beginOperationScope();
        if (mWindow.focusFirstEditable)
            mWindow.focusFirstEditable();
        Dataset &m = master();
        // A record still being typed when its operation was lost is the
        // one the new insert goes on with; an edit so kept is not saved by
        // the way.
        if (m.state() == DatasetState::Edit)
            m.cancel();
        // A row is appended unless one is already in Insert state. With a key to edit and a master
        // that holds a record, no row is appended.
        if ((keyToEdit <= 0 || m.isEmpty()) && m.state() != DatasetState::Insert)
            m.append();
    } catch (...) {
        // The insert never started: nothing of it stays open.
        mForm.setOperation(QLatin1Char('N'), false);
        try {
            rollbackOperationScope();
        } catch (const std::exception &) {
        }
        throw;
    }
    // This reset makes the first detail row of the new record post the header again, through
    // installMasterRules.
    mHeaderCommitted = false;
    if (mForm.formCrmEntity() == 0 && mWindow.focusFirstEditable)
        mWindow.focusFirstEditable();
}

void RecordOperations::edit()
{
    requireRight(QStringLiteral("ALTERACAO"));
    requireNoPending();
    if (!masterHasRecord() || master().isEmpty())
        throw UserError(kInvalidOperation);
    // The mode is 'A' but not pending while authorization and the checks run. The operation
    // becomes pending only once they all pass.
    mForm.setOperation(QLatin1Char('A'), false);
    clearTypedText();
    authorize(mSession.options.authorizeEveryTransaction());
    checkDependents();
    integrityCheck(QStringLiteral("Verificação de Integridade"));
    if (!restrictiveSql(QStringLiteral("Restritiva de Edição"), true)) {
        // The central server stayed out of reach: the edit does not start,
        // and the window stays open with the user told why.
        master().cancel();
        throw UserError(DictionarySql::kTryLater);
    }
    mForm.setOperation(QLatin1Char('A'), true);
    mHeaderCommitted = false;
    try {
        beginOperationScope();
        master().edit();
    } catch (...) {
        mForm.setOperation(QLatin1Char('A'), false);
        try {
            rollbackOperationScope();
        } catch (const std::exception &) {
        }
        throw;
    }
}

void RecordOperations::remove()
{
    requireRight(QStringLiteral("EXCLUSAO"));
    requireNoPending();
    clearTypedText();
    authorize(mSession.options.authorizeEveryTransaction());
    // The delete's restrictive SQL never goes to the central server, and its cancelled result is
    // not treated as a refusal.
    restrictiveSql(QStringLiteral("Restritiva de Exclusão"), false);
    checkDependents();
    integrityCheck(QStringLiteral("Integridade de Exclusão"));
    const RowSet rows = integrations();
    QList<int> types;
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        types << int(Decimal::fromVariant(rows.value(i, QStringLiteral("INTEGRACAO"))).value_or(Decimal()).toInt64());
    // Flags are built before the confirmation, so an out-of-range integration type fails before
    // the user is asked.
    const QString flags = integrationFlags(types);
    const QVariant key = mForm.model().masterKeyValue();

    // Asked before anything is removed, so that a No leaves every
    // integration of the record where it was, with or without a transaction.
    {
        DesignerHold hold(mWindow.holdDesigner);
        if (!mPrompts.confirm(kDeleteQuestion))
            return;
    }

    Connection &c = mForm.connection();
    Dataset &m = master();
    QStringList written;
    try {
        // scope.commit() is reached only when every step below has succeeded. Any exception skips
        // it.
        Savepoint scope(c);
        if (!isEmptyKey(key) && flags.contains(QLatin1Char('S'))) {
            StatementRunner runner(c);
            runner.setSessionVariables(mSql->context().variables);
            const QVariantList arguments{flags, mForm.formNumId(), mForm.model().masterTableNumId(), key};
            SqlParams logged;
            // P1 to P4 mirror the four procedure arguments, so the log shows the call with its
            // values.
            for (int i = 0; i < arguments.size(); ++i)
                logged.set(QStringLiteral("P%1").arg(i + 1), arguments.at(i));
            const std::optional<qint64> row =
                mLog->begin(QStringLiteral("EXEC EXCLUSAO_INTEGRACAO :P1, :P2, :P3, :P4"), logged, false,
                            QStringLiteral("Exclusão das Integrações"));
            try {
                // The procedure is found on the dictionary connection when there is one and run
                // through a runner on the window's connection.
                ServerProcedure::call(runner, mSession.dicionario ? *mSession.dicionario : c,
                                      QStringLiteral("EXCLUSAO_INTEGRACAO"), arguments);
                if (row)
                    mLog->end(*row, ExecutionLog::successMessage());
            } catch (const UserError &e) {
                if (!row)
                    throw;
                // The log row number is added to the message, so the user can point at the logged
                // SQL.
                const qint64 number = mLog->rowOf(*row);
                mLog->end(*row, e.message());
                throw UserError(e.message() + QStringLiteral(" Log SQL:") + QString::number(number));
            }
        }
        // Every store that holds the record's stock movements is emptied
        // of them once the delete commits.
        mOutboxRows.clear();
        // Positions 32 and 33 are integration types 33 and 34. The store stock step runs only when
        // one of them applies and the key is not empty.
        if (!isEmptyKey(key) && (flags.at(32) == QLatin1Char('S') || flags.at(33) == QLatin1Char('S'))) {
            IntegrationContext context;
            context.connection = &c;
            context.table = masterTable();
            context.key = key;
            context.formNumId = mForm.formNumId();
            context.tableNumId = mForm.model().masterTableNumId();
            context.executionKey = mForm.executionKey();
            context.outboxRows = &mOutboxRows;
            IntegrationEngine(context).removeStoreStock();
        }
        // Mode 'X': the dataset's own delete rule does not ask again.
        mForm.setOperation(QLatin1Char('X'), true);
        m.remove();
        // The record's change-log rows commit or roll back with it.
        mForm.events().changeLog().write(c);
        scope.commit();
        mForm.events().changeLog().clear();
        // The gathered rows are moved out and mOutboxRows is left empty. They are reported only
        // after the commit and after the mode is reset.
        written = std::exchange(mOutboxRows, {});
    } catch (...) {
        mOutboxRows.clear();
        mForm.events().changeLog().clear();
        mForm.setOperation(QLatin1Char('N'), false);
        try {
            // The master is read again after a failure so it shows what the server still holds. A
            // refresh error is dropped in favour of the original one.
            m.refresh();
        } catch (const std::exception &) {
        }
        throw;
    }
    mForm.setOperation(QLatin1Char('N'), false);
    // The record is gone: what its outside peers are told is reported apart.
    if (!written.isEmpty() && outboxCommitted)
        outboxCommitted(written);
}

void RecordOperations::removeDetailRow(Dataset &detail)
{
    if (!detail.isActive() || detail.isEmpty())
        return;
    // A row still being inserted has nothing on the server, so cancelling it is enough and no
    // prompt is held.
    if (detail.state() == DatasetState::Insert) {
        detail.cancel();
        return;
    }
    DesignerHold hold(mWindow.holdDesigner);
    detail.remove();
}

void RecordOperations::cancel()
{
    clearTypedText();
    if (!mForm.operationPending())
        return;
    {
        DesignerHold hold(mWindow.holdDesigner);
        if (!mPrompts.confirm(kCancelQuestion))
            return;
    }
    // When detail rights are active, a restricted user needs someone's authorization even to
    // cancel.
    if (mForm.detailRightsActive)
        authorize(false);
    discardOperation();
    // The window closes after a cancel when it serves a CRM entity, is set to close after its
    // operation, or was called externally with "S".
    if ((mForm.formCrmEntity() > 0 || mForm.closeAfterOperation() || mForm.calledExternally == QLatin1String("S")) &&
        mWindow.closeWindow)
        mWindow.closeWindow();
}

// Same as cancel, but without the confirmation and without closing the window.
void RecordOperations::cancelConfirmed()
{
    clearTypedText();
    if (!mForm.operationPending())
        return;
    if (mForm.detailRightsActive)
        authorize(false);
    discardOperation();
}

void RecordOperations::discardOperation()
{
    FormModel &model = mForm.model();
    // Details are cancelled before the master and the guide last, the reverse of the order their
    // posts depend on.
    for (int i = 1; i < model.dataSetCount(); ++i)
        model.dataSet(i).cancel();
    master().cancel();
    if (Dataset *guide = model.guideQuery())
        guide->cancel();
    forgetUndoneWrites();
    mForm.events().changeLog().clear();
    // A rollback that fails has not cancelled: the operation stays open and
    // the user is told.
    rollbackOperationScope();
    for (int i = 0; i < model.dataSetCount(); ++i) {
        if (model.dataSet(i).isActive())
            model.dataSet(i).refresh();
    }
    mForm.setOperation(QLatin1Char('N'), false);
}

void RecordOperations::giveUpOnCentralServer(bool closeWindow)
{
    // The master's unsaved changes are cancelled even when the window stays open.
    master().cancel();
    if (!closeWindow)
        return;
    // The window cannot close on an open operation, and nobody is asked
    // about one the user has just given up.
    if (mForm.operationPending())
        discardOperation();
    if (mWindow.closeWindow)
        mWindow.closeWindow();
}

bool RecordOperations::resetLostOperation()
{
    if (!mForm.operationPending())
        return false;
    try {
        // Returns true only when an operation is pending and the probe fails with
        // ConnectionFailed. A success or any other error leaves the operation untouched and
        // returns false.
        mForm.connection().selectValue(QStringLiteral("SELECT 1"));
        return false;
    } catch (const DatabaseError &e) {
        if (e.kind() != DbErrorKind::ConnectionFailed)
            return false;
    }
    // Nothing the operation wrote is left on the server. What the user
    // typed in the master stays on screen, and the next insert goes on
    // with it, unless it stood on a header the lost transaction had posted.
    FormModel &model = mForm.model();
    for (int i = 1; i < model.dataSetCount(); ++i)
        model.dataSet(i).cancel();
    // The master keeps what the user typed unless its header had already been posted in the lost
    // transaction.
    if (mHeaderCommitted)
        master().cancel();
    if (Dataset *guide = model.guideQuery())
        guide->cancel();
    forgetUndoneWrites();
    mForm.events().changeLog().clear();
    try {
        rollbackOperationScope();
    } catch (const UserError &) {
        // The server took the transaction: there is nothing to undo.
    }
    mForm.setOperation(QLatin1Char('N'), false);
    mHeaderCommitted = false;
    // This makes the next beginOperationScope wait until the server answers on every session
    // connection.
    mServerLost = true;
    return true;
}

// --- navigation ------------------------------------------------------------------

RecordOperations::NavigationQuery RecordOperations::navigationQuery(NavigationDirection direction,
                                                                    const QString &table, const QString &keyField,
                                                                    bool textKey, const QVariant &currentKey,
                                                                    const NavigationRestrictions &restrictions)
{
    NavigationQuery q;
    // First and Next look for the smallest key; Prior and Last for the largest.
    const bool smallest = direction == NavigationDirection::First || direction == NavigationDirection::Next;
    QStringList where;
    if (direction == NavigationDirection::Prior || direction == NavigationDirection::Next) {
        where << keyField + (direction == NavigationDirection::Prior ? QStringLiteral(" < :CHAVE") : QStringLiteral(" > :CHAVE"));
        // With no current key the search starts from "0". A numeric key that arrives as text is
        // converted with toLongLong, which turns non-numeric text into 0.
        QVariant key = isEmptyKey(currentKey) ? QVariant(QStringLiteral("0")) : currentKey;
        if (textKey)
            key = keyText(key);
        else if (key.typeId() == QMetaType::QString)
            key = key.toString().toLongLong();
        q.params.set(QStringLiteral("CHAVE"), key);
    }
    // Each restriction that is set adds one more AND condition and its parameter.
    if (restrictions.user.isValid()) {
        where << QStringLiteral("USUARIO_LOGADO = :USUARIO");
        q.params.set(QStringLiteral("USUARIO"), restrictions.user);
    }
    if (restrictions.company.isValid()) {
        where << QStringLiteral("EMPRESA = :EMPRESA");
        q.params.set(QStringLiteral("EMPRESA"), restrictions.company);
    }
    if (restrictions.action.isValid()) {
        where << QStringLiteral("ACAO = :ACAO");
        q.params.set(QStringLiteral("ACAO"), restrictions.action);
    }
    q.sql = QStringLiteral("SELECT %1(%2) AS CHAVE FROM %3")
                .arg(smallest ? QStringLiteral("MIN") : QStringLiteral("MAX"), keyField, table);
    if (!where.isEmpty())
        q.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return q;
}

Filter RecordOperations::navigationFilter(NavigationDirection direction, const QString &keyField, bool textKey,
                                          const QVariant &chave, const Filter &current)
{
    const bool empty = isEmptyKey(chave);
    // Last on a numeric key keeps the current filter when the table gives no key. On a text key it
    // always filters on equality, with an empty string when no key came back.
    if (direction == NavigationDirection::Last) {
        if (textKey)
            return Filter::equals(keyField, empty ? QString() : keyText(chave));
        return empty ? current : Filter::equals(keyField, chave);
    }
    if (empty)
        return Filter::nothing();
    return Filter::equals(keyField, textKey ? QVariant(keyText(chave)) : chave);
}

NavigationRestrictions RecordOperations::restrictionsFor(const Dataset &m) const
{
    NavigationRestrictions r;
    // Each restriction applies only when the master has the matching column, so a table without it
    // is navigated unrestricted.
    if (mSession.user.text(QStringLiteral("REGISTRO_USUARIO")) == QLatin1String("S") &&
        m.findField(QStringLiteral("USUARIO_LOGADO")))
        r.user = mSession.user.userId();
    const QString company = mSession.options.fixedCompany().trimmed();
    if (!company.isEmpty() && m.findField(QStringLiteral("EMPRESA")))
        r.company = company;
    if (mForm.formCrmAction() > 0 && m.findField(QStringLiteral("ACAO")))
        r.action = mForm.formCrmAction();
    return r;
}

void RecordOperations::navigate(NavigationDirection direction)
{
    requireRight(QStringLiteral("NAVEGACAO"));
    if (mForm.operationPending())
        throw UserError(kNavigationPending);
    Dataset &m = master();
    // A grid master holds all its rows already, so navigation only moves its cursor.
    if (mForm.masterIsGrid()) {
        switch (direction) {
        case NavigationDirection::First: m.first(); break;
        case NavigationDirection::Prior: m.prior(); break;
        case NavigationDirection::Next: m.next(); break;
        case NavigationDirection::Last: m.last(); break;
        }
        return;
    }
    Connection &c = mForm.connection();
    // The first field is taken as the key, and both names are validated because navigationQuery
    // splices them into SQL.
    const Field &key = m.field(0);
    const QString table = masterTable();
    SqlName::require(table, c.dialect(), SqlName::Form::Qualified, kBadName);
    SqlName::require(key.name(), c.dialect(), SqlName::Form::Plain, kBadName);
    const bool textKey = key.isText();
    const NavigationQuery q = navigationQuery(direction, table, key.name(), textKey,
                                              m.isEmpty() ? QVariant() : key.value(), restrictionsFor(m));
    const QVariant chave = c.selectValue(q.sql, q.params);
    const Filter filter = navigationFilter(direction, key.name(), textKey, chave, m.filter());
    // Setting an unchanged filter reads nothing, so the same filter is refreshed instead.
    if (filter == m.filter())
        m.refresh();
    else
        m.setFilter(filter);
    mForm.model().syncDetailFilters();
}

// --- the header and the master's before-post ---------------------------------------

void RecordOperations::reserveCentralKey(Dataset &header)
{
    Connection *central = centralConnection ? centralConnection() : nullptr;
    // Loops until a central connection is available. Each failed attempt asks the user again, and
    // a No ends with kCentralTryLater.
    while (!central) {
        bool again;
        {
            DesignerHold hold(mWindow.holdDesigner);
            again = mPrompts.confirm(kCentralRetryQuestion);
        }
        if (!again) {
            if (mWindow.focusFirstEditable)
                mWindow.focusFirstEditable();
            throw UserError(kCentralTryLater);
        }
        central = centralConnection ? centralConnection() : nullptr;
    }
    Field &key = *header.keyField();
    const QString table = masterTable();
    SqlName::require(table, central->dialect(), SqlName::Form::Qualified, kBadName);
    try {
        QVariant reserved;
        if (central->backend() == Backend::Postgres) {
            // The key generator hands the value out once, as the central
            // insert that is rolled back would have, without writing a row
            // that the table's rules could refuse.
            reserved = central->selectValue(
                QStringLiteral("SELECT nextval(pg_get_serial_sequence(:T, :K))"),
                {{QStringLiteral("T"), table.toLower()}, {QStringLiteral("K"), key.name().toLower()}});
        } else {
            // This savepoint is never committed, so the inserted row is undone and only its
            // generated key is kept.
            Savepoint scope(*central);
            QStringList columns;
            SqlParams params;
            for (const auto &f : header.fields()) {
                // The key, calculated fields and null fields are left out, so the central defaults
                // apply to them. With nothing left to send, DEFAULT VALUES is used.
                if (f->index() == key.index() || f->isCalculated() || f->isNull())
                    continue;
                columns << f->name();
                params.set(f->name(), f->value());
            }
            QStringList names;
            for (const QString &col : columns)
                names << QLatin1Char(':') + col;
            const QString insert = columns.isEmpty()
                                       ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(table, columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
            const RowSet row = central->insertReturningGuarded(table, insert, params, {key.name()});
            reserved = row.firstValue();
        }
        if (reserved.isNull())
            throw UserError(QStringLiteral("O Servidor Central Não Gerou a Chave de %1...").arg(table));
        // The reserved value becomes the header's key before the local post, so the local row
        // carries the central number.
        header.setGeneratedKey(reserved);
    } catch (...) {
        if (mWindow.focusFirstEditable)
            mWindow.focusFirstEditable();
        throw;
    }
}

void RecordOperations::filterMasterOnSavedKey(Dataset &header)
{
    const Field &key = *header.keyField();
    const Filter filter = Filter::equals(key.name(), key.value());
    FormModel &model = mForm.model();
    // Setting an unchanged filter reads nothing, so the same filter is refreshed instead. Only the
    // master's own filter change is passed on to the details.
    if (header.filter() == filter)
        header.refresh();
    else
        header.setFilter(filter);
    if (&header == &model.masterDataSet())
        model.syncDetailFilters();
}

void RecordOperations::commitMasterHeader(Dataset *header)
{
    if (header && header->isEditing()) {
        Field *key = header->keyField();
        // A header that already has its key is posted and put back in edit, so the operation goes
        // on over the same row.
        if (key && !isEmptyKey(key->value())) {
            try {
                header->post();
                header->edit();
            } catch (...) {
                if (mWindow.focusFirstEditable)
                    mWindow.focusFirstEditable();
                throw;
            }
            mHeaderCommitted = true;
        } else {
            // A key is reserved on the central server only when a remote server is configured.
            if (!mSession.remoteServer.isEmpty())
                reserveCentralKey(*header);
            // The details take the header's filter once it has its key; until
            // then they read nothing, or they would read their rows twice.
            FormModel::HeldFilters held;
            if (header == &mForm.model().masterDataSet())
                held = mForm.model().holdDetailFilters();
            try {
                header->post();
                // mSavedKey is the key as text, read right after the post has given the row its
                // number.
                mSavedKey = key ? key->asString() : QString();
                filterMasterOnSavedKey(*header);
                // Once cleared, the held filters are no longer restored by the catch, so a failure
                // in the final edit keeps the new key filter.
                held.clear();
                mHeaderCommitted = true;
                header->edit();
            } catch (...) {
                try {
                    FormModel::restoreDetailFilters(held);
                } catch (const std::exception &) {
                    // The failure that brought us here is the one to report.
                }
                if (mWindow.focusFirstEditable)
                    mWindow.focusFirstEditable();
                throw;
            }
        }
    }
    // This runs on every call, whether or not a header was posted. Each call appends and posts one
    // more row carrying the entity in every dataset whose table name contains CLIENTES and that
    // has an ENTIDADE field.
    const qint64 entity = mForm.formCrmEntity();
    if (entity <= 0)
        return;
    FormModel &model = mForm.model();
    for (int i = 0; i < model.dataSetCount(); ++i) {
        Dataset &ds = model.dataSet(i);
        if (!ds.table().toUpper().contains(QLatin1String("CLIENTES")) || !ds.findField(QStringLiteral("ENTIDADE")))
            continue;
        ds.append();
        ds.fieldByName(QStringLiteral("ENTIDADE")).setValue(entity);
        ds.post();
    }
}

void RecordOperations::installMasterRules()
{
    Dataset &m = master();
    DatasetEvents::Hook previous = m.events().beforePost;
    // The master's rules run before any before-post hook already installed, which still runs
    // afterwards.
    m.events().beforePost = [this, previous](Dataset &ds) {
        masterBeforePost(ds);
        if (previous)
            previous(ds);
    };
    // A detail row belongs to its header's key: the first one added to a
    // new header posts the header, so the rows take the number it gets.
    FormModel &model = mForm.model();
    for (int i = 1; i < model.dataSetCount(); ++i) {
        Dataset &detail = model.dataSet(i);
        DatasetEvents::Hook before = detail.events().beforeInsert;
        detail.events().beforeInsert = [this, before](Dataset &ds) {
            if (before)
                before(ds);
            // The header is posted only for a pending operation on a non-grid master that is still
            // a new record. Later rows find it no longer in Insert.
            if (mForm.operationPending() && !mForm.masterIsGrid() && master().state() == DatasetState::Insert)
                commitMasterHeader(&master());
        };
    }
}

void RecordOperations::upsertGuide(Dataset &m)
{
    Dataset *guide = mForm.model().guideQuery();
    if (!guide)
        return;
    Field &guideKey = *guide->keyField();
    const QVariant masterKey = m.field(0).value();
    // A guide already being edited keeps its current row. From Browse, a new master appends a
    // guide row, and an existing master edits or appends the guide row with its key.
    if (guide->state() == DatasetState::Browse) {
        if (m.state() == DatasetState::Insert) {
            guide->append();
        } else {
            guide->setFilter(Filter::equals(guideKey.name(), masterKey));
            if (guide->isEmpty())
                guide->append();
            else
                guide->edit();
        }
    }
    for (const auto &f : guide->fields()) {
        // Field 0 (the guide's key), read-only fields and calculated fields are never written. The
        // remaining fields are filled by name from the master unless they match one of the names
        // handled below.
        if (f->index() == 0 || f->isReadOnly() || f->isCalculated())
            continue;
        const QString name = f->name().toUpper();
        if (name == QLatin1String("TABELA_ORIGEM")) {
            f->setValue(masterTable());
        } else if (name == QLatin1String("REGISTRO_ORIGEM")) {
            if (!guideKey.isNull())
                f->setValue(guideKey.value());
        } else if (name == QLatin1String("EMPRESA_NACIONAL") || name == QLatin1String("CONTRIBUINTE_ICMS")) {
            f->setValue(QStringLiteral("N"));
        } else if (const Field *source = m.findField(name)) {
            f->setValue(source->value());
        }
    }
    guide->post();
    Field &key = m.field(0);
    // A new master whose key is empty or "0" takes the key the guide row was given.
    if ((isEmptyKey(key.value()) || keyText(key.value()) == QLatin1String("0")) && m.state() == DatasetState::Insert)
        m.setGeneratedKey(guideKey.value());
    // The guide is emptied after each post, so the next call positions it afresh.
    guide->setFilter(Filter::nothing());
}

void RecordOperations::masterBeforePost(Dataset &m)
{
    for (const auto &f : m.fields()) {
        // The first required, non-calculated field that is still null gets the focus and stops the
        // post. Later fields are not checked.
        if (f->isCalculated() || !f->isRequired() || !f->isNull())
            continue;
        if (mWindow.focusField)
            mWindow.focusField(f->name());
        throw UserError(QStringLiteral("Campo \"%1\" Preenchimento Obrigatório...").arg(f->label()));
    }
    if (m.isEditing()) {
        const auto fillNull = [&m](const QString &name, const QVariant &value) {
            Field *f = m.findField(name);
            // Origin fields are filled only when they exist, are null and writable, and the value
            // to put there is not null.
            if (f && f->isNull() && !f->isReadOnly() && !value.isNull())
                f->setValue(value);
        };
        fillNull(QStringLiteral("FORMULARIO_ORIGEM"), mForm.formNumId());
        fillNull(QStringLiteral("TAB_MASTER_ORIGEM"), mForm.model().masterTableNumId());
        // REG_MASTER_ORIGEM is filled only when the master's first field is numeric.
        if (m.field(0).isNumeric())
            fillNull(QStringLiteral("REG_MASTER_ORIGEM"), m.field(0).value());
    }
    upsertGuide(m);
    if (logFieldChanges)
        logFieldChanges(m);
}
