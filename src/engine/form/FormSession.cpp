/*
 * Opens one form window's session and tears it down again. open() constructs the object, then
 * build() runs connect(), readDefinition() and buildCommands(), creates the model, the dictionary
 * SQL runner, the dataset events and the field rules, opens the model and applies the end mode;
 * each later step relies on members the earlier ones set. The rules, events and SQL runners reach
 * back into the session through lambdas that capture this, and they share the RuleSwitches object
 * with the model. release() is the single teardown path, reached from close() or from the
 * destructor when close() never ran, including when build() throws.
 */
#include "engine/form/FormSession.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/dictionary/FormDictionary.h"
#include "common/session/SessionState.h"
#include "engine/form/AccountSettings.h"
#include "engine/form/DictionarySql.h"
#include "engine/form/ExecutionLogSink.h"
#include "engine/events/FormEvents.h"
#include "engine/rules/FieldRules.h"

#include <QDebug>

#include <limits>

#include <algorithm>

namespace {

constexpr int kCtrlF1Code = 16496;
constexpr int kShiftF1Code = 8304;

// Builds a toolbar command numbered from 1: number 3 as a function becomes Ctrl+F3 with code
// kCtrlF1Code + 2, and as an auxiliary it becomes Shift+F3 with kShiftF1Code + 2.
FormCommand command(FormCommand::Kind kind, int number, const QString &caption)
{
    FormCommand c;
    c.kind = kind;
    c.number = number;
    c.caption = caption;
    const auto key = static_cast<Qt::Key>(Qt::Key_F1 + number - 1);
    if (kind == FormCommand::Kind::Function) {
        c.shortcut = QKeyCombination(Qt::ControlModifier, key);
        c.shortcutCode = kCtrlF1Code + number - 1;
    } else {
        c.shortcut = QKeyCombination(Qt::ShiftModifier, key);
        c.shortcutCode = kShiftF1Code + number - 1;
    }
    return c;
}

// Returns item n (1-based) of a definition list, cut to maxLength characters; n below 1, beyond
// the list or beyond kMaxCommands gives an empty string, so with 25 items n = 21 is empty.
template <typename T>
QString itemText(const QList<T> &list, int n, QString T::*member, int maxLength)
{
    if (n < 1 || n > std::min<qsizetype>(list.size(), FormSession::kMaxCommands))
        return {};
    return (list[n - 1].*member).left(maxLength);
}

} // namespace

const QString &FormSession::pendingMessage()
{
    static const QString message =
        QStringLiteral("Existe Operação Pendente, Portanto não é Possível Fechar o Formulário...");
    return message;
}

FormEndMode FormSession::endModeFor(qint64 recordKeyToOpen, qint64 linkFieldValue)
{
    // A record shown for reading wins: a read-only window cannot start the
    // operation a link asks for.
    if (recordKeyToOpen > 0)
        return FormEndMode::View;
    return linkFieldValue > 0 ? FormEndMode::Link : FormEndMode::Browse;
}

QString FormSession::keyFilterText(const QString &keyField, qint64 key)
{
    return keyField + QStringLiteral(" = ") + QString::number(key);
}

QList<QRect> FormSession::commandButtons(const QList<int> &captionWidths)
{
    QList<QRect> out;
    int left = 2;
    // Each button is placed at a running left edge: widths {40, 60} give (2,2,65,20), then left
    // becomes 2 + 66 = 68, giving (68,2,85,20).
    for (const int width : captionWidths) {
        out.append(QRect(left, 2, width + 25, 20));
        left += width + 26;
    }
    return out;
}

FormSession::FormSession(SessionState &session, const OpenRequest &opening)
    : mSession(session), mOpening(opening), mSwitches(std::make_shared<RuleSwitches>())
{
}

std::unique_ptr<FormSession> FormSession::open(SessionState &session, const OpenRequest &opening,
                                               UserPrompts *prompts)
{
    // Built in place: should a step throw, the destructor releases what the
    // steps before it took.
    std::unique_ptr<FormSession> s(new FormSession(session, opening));
    s->mPrompts = prompts;
    s->build();
    return s;
}

FormSession::~FormSession()
{
    // Covers a session that was never closed, including one whose build() threw inside open();
    // after close() mClosed is already set, so nothing is released twice.
    if (!mClosed)
        release();
}

void FormSession::build()
{
    mFormCode = mOpening.currentObjectCode.trimmed();
    if (mOpening.crmAction > 0)
        mCrmAction = mOpening.crmAction;
    if (mOpening.crmEntity > 0)
        mCrmEntity = mOpening.crmEntity;
    // Fixed before the commands and the model are built, since both read it.
    mEndMode = endModeFor(mOpening.recordKeyToOpen, mOpening.linkFieldValue);

    // connect() must come first: the model, both SQL runners and the execution log sink use the
    // connection and the execution key it sets.
    connect();
    readDefinition();
    buildCommands();

    FormModelOptions options;
    options.data = mConnection;
    options.dictionary = mSession.dicionario.get();
    options.accounts = AccountSettings::read(*mConnection);
    options.readOnly = mEndMode == FormEndMode::View;
    options.switches = mSwitches;
    // The field rules are built only near the end of build(), so a validation raised before then
    // does nothing.
    options.onValidate = [this](Field &field) {
        if (mFieldRules)
            mFieldRules->validate(field);
    };
    mModel = std::make_unique<FormModel>(mDef, options);
    DictionarySql::Context context;
    context.connection = mConnection;
    context.variables.formulario = mFormCode;
    context.variables.login = mSession.options.login();
    context.variables.empresaLocal = mSession.localCompany;
    context.passwordSalt = mSession.settings.passwordSalt;
    // Read through this lambda at each statement, so a later change to debugActive takes effect
    // without rebuilding the runner.
    context.debugActive = [this] { return debugActive; };
    // mEvents is created after this runner and is reset by release(), so the check answers false
    // before it exists and after teardown.
    context.ownRowsWaiting = [this] { return mEvents && mEvents->holdsGatheredPosts(); };
    mSqlLog = std::make_unique<ExecutionLogSink>(mSession.executionLog, mExecutionKey, QStringLiteral("F"), mFormCode);
    context.log = mSqlLog.get();
    mSql = std::make_unique<DictionarySql>(std::move(context));
    mEvents = std::make_unique<FormEvents>(*this, mSession);
    mEvents->attach();
    buildFieldRules();
    // When the definition has no description, the first view's description becomes the title.
    if (mWindowTitle.isEmpty() && !mDef.views.isEmpty())
        mWindowTitle = mDef.views.first().descricao;

    // The model opens only after the events and rules are attached, and the end mode is applied to
    // the opened data; a record key to edit then filters master and details on that key.
    mModel->open();
    applyEndMode();
    if (mOpening.recordKeyToEdit > 0)
        filterOnKey(mOpening.recordKeyToEdit);
}

void FormSession::connect()
{
    // On the parent's connection no clone is made and no execution row is opened, so mExecutionKey
    // stays empty and release() later leaves the connection alone.
    if (!mOpening.cloneConnection) {
        if (!mOpening.sharedConnection)
            throw UserError(QStringLiteral("O Formulário %1 Foi Aberto Sem a Conexão da Janela de Origem...").arg(mFormCode));
        mConnection = mOpening.sharedConnection;
        mSpid = mConnection->serverProcessId();
        return;
    }
    if (!mSession.dados)
        throw UserError(QStringLiteral("Não Há Conexão com o Banco de Dados..."));
    // The clone belongs to this session; mConnection points at whichever connection is in use, so
    // the rest of the code does not need to know which case applies.
    mOwnedConnection = mSession.dados->clone();
    mConnection = mOwnedConnection.get();
    mSpid = mConnection->serverProcessId();
    mExecutionKey = mSession.executionLog.openExecution(QStringLiteral("F"), mFormCode, mSpid);
}

void FormSession::readDefinition()
{
    if (!mSession.dicionario)
        throw UserError(QStringLiteral("Não Há Conexão com o Dicionário..."));
    std::optional<FormDef> def = FormDictionary(*mSession.dicionario).form(mFormCode);
    if (!def)
        throw UserError(QStringLiteral("Formulário %1 Não Encontrado no Dicionário...").arg(mFormCode));
    mDef = std::move(*def);
    mFormNumId = mDef.numid;
    mWindowTitle = mDef.descricao;
    mPrintForms = mDef.impressoes;
    mPrintTitles = mDef.titulosImpr;
    // Anything but exactly "S" is stored as 'N'.
    mPrintOnSave = mDef.imprimirAoGravar == QLatin1String("S") ? QLatin1Char('S') : QLatin1Char('N');
    mHelpHeader = {QStringLiteral("<p style=\"text-align: justify;\"><span style=\"font-size:48px;\"><span style=\"color: "
                                  "rgb(0, 0, 205);\">") +
                       mWindowTitle,
                   QStringLiteral("<p style=\"text-align: justify;\"><span style=\"font-size:20px;\"><span style=\"color: "
                                  "rgb(0, 0, 010);\">"),
                   mDef.ajuda};
    // The grants live beside the users, on the session's data connection.
    if (mSession.dados) {
        // Without a data connection mUserGrants stays empty, and hasFormRight() then refuses every
        // right.
        mUserGrants = mSession.dados->select(
            QStringLiteral("SELECT * FROM USUARIOS_FORMULARIOS WHERE FORMULARIO = :FORMULARIO AND USUARIO = :USUARIO"),
            {{QStringLiteral("FORMULARIO"), mFormCode}, {QStringLiteral("USUARIO"), mSession.user.userId()}});
    }
}

void FormSession::buildFieldRules()
{
    // A second runner, for the field rules, set up like mSql but with the central connection
    // callbacks and without the statement log.
    DictionarySql::Context sql;
    sql.connection = mConnection;
    sql.variables = {mFormCode, QStringLiteral(TALVENOR_VERSION), mSession.options.login(), mSession.localCompany};
    sql.passwordSalt = mSession.settings.passwordSalt;
    sql.centralConnection = [this]() { return centralConnection(); };
    sql.dropCentralConnection = [this]() { dropCentralConnection(); };
    sql.debugActive = [this] { return debugActive; };
    sql.ownRowsWaiting = [this] { return mEvents && mEvents->holdsGatheredPosts(); };
    FieldRules::Options rules;
    rules.grants = mSession.dados.get();
    rules.userId = mSession.user.userId();
    rules.crmAction = mCrmAction;
    rules.crmEntity = mCrmEntity;
    rules.switches = mSwitches;
    // Takes the model by reference, so it must follow the creation of mModel in build().
    mFieldRules = std::make_unique<FieldRules>(*mModel, std::move(sql), std::move(rules));
}

Connection *FormSession::centralConnection()
{
    // A session already open is returned as it is; without a configured central server the result
    // is nullptr.
    if (mCentralConnection || !mSession.dadosRemoto)
        return mCentralConnection.get();
    // A failed attempt is silent: the caller asks its user whether to try
    // again.
    try {
        // Only a UserError is swallowed, which leaves mCentralConnection empty so the next call
        // tries to clone again; other exceptions reach the caller.
        mCentralConnection = mSession.dadosRemoto->clone();
    } catch (const UserError &) {
    }
    return mCentralConnection.get();
}

void FormSession::setFieldRuleHost(FieldRuleHost *host)
{
    // A closed session has no rules left to answer for.
    if (mFieldRules)
        mFieldRules->setHost(host);
}

void FormSession::buildCommands()
{
    // A record shown for reading offers no functions; its auxiliary queries
    // only read.
    if (mEndMode != FormEndMode::View) {
        // At most kMaxCommands items are offered; in View mode mFunctions stays empty while
        // auxiliaries are still listed.
        for (int i = 0; i < mDef.functions.size() && i < kMaxCommands; ++i)
            mFunctions.append(command(FormCommand::Kind::Function, i + 1, mDef.functions[i].descricao));
    }
    for (int i = 0; i < mDef.auxiliaries.size() && i < kMaxCommands; ++i)
        mAuxiliaries.append(command(FormCommand::Kind::Auxiliary, i + 1, mDef.auxiliaries[i].descricao));
}

QString FormSession::functionSql(int n) const
{
    if (mEndMode == FormEndMode::View)
        return {};
    // No length cap applies: the routine text is returned whole.
    return itemText(mDef.functions, n, &FunctionDef::rotina, std::numeric_limits<int>::max());
}

QString FormSession::auxQuery(int n) const
{
    return itemText(mDef.auxiliaries, n, &AuxiliaryDef::consulta, 60);
}

QString FormSession::auxParams(int n) const
{
    return itemText(mDef.auxiliaries, n, &AuxiliaryDef::parametros, 255);
}

QString FormSession::auxType(int n) const
{
    // Only the first character of the type is returned.
    return itemText(mDef.auxiliaries, n, &AuxiliaryDef::tipo, 1);
}

bool FormSession::hasFormRight(const QString &column) const
{
    // Only the first grant row is read; with no row every right is refused, and any value but "S"
    // counts as refused.
    return !mUserGrants.isEmpty() && mUserGrants.value(0, column).toString() == QLatin1String("S");
}

void FormSession::filterOnKey(qint64 key)
{
    const QString keyField = mModel->masterKey();
    // Dataset 0 is the master; each detail from index 1 on is filtered only when it has a field
    // with the master key's name, and the others keep what they show.
    const Filter filter = Filter::equals(keyField, key);
    mModel->masterDataSet().setFilter(filter);
    for (int i = 1; i < mModel->dataSetCount(); ++i) {
        Dataset &detail = mModel->dataSet(i);
        if (detail.findField(keyField))
            detail.setFilter(filter);
    }
}

void FormSession::applyEndMode()
{
    Dataset &master = mModel->masterDataSet();
    switch (mEndMode) {
    case FormEndMode::View:
        filterOnKey(mOpening.recordKeyToOpen);
        break;
    case FormEndMode::Browse:
        mCloseAfterOperation = false;
        // Positions on the master's last record.
        master.last();
        break;
    case FormEndMode::Link: {
        mCloseAfterOperation = true;
        mOperationPending = true;
        mMode = QLatin1Char('I');
        mLinkFieldName = mOpening.linkFieldName.isEmpty() ? mModel->masterKey() : mOpening.linkFieldName;
        if (!master.findField(mLinkFieldName))
            throw UserError(QStringLiteral("O Campo %1 Não Existe na Visão Principal do Formulário %2...")
                                .arg(mLinkFieldName, mFormCode));
        master.setFilter(Filter::equals(mLinkFieldName, mOpening.linkFieldValue));
        // The transaction is begun at the first write, and only on a connection this session owns
        // with auto-commit off; on a parent's connection the parent keeps control.
        if (ownsConnection() && !mSession.options.autoCommit())
            mConnection->beginAtFirstWrite();
        // With no row for the link value, a new one is appended carrying it unless that field is
        // read-only; otherwise the first matching row is put into edit.
        if (master.isEmpty()) {
            master.append();
            Field &link = master.fieldByName(mLinkFieldName);
            if (!link.isReadOnly())
                link.setValue(mOpening.linkFieldValue);
        } else {
            master.first();
            master.edit();
        }
        break;
    }
    }
}

void FormSession::activate()
{
    mModel->refreshLookups();
    // Only active details in Browse state are refreshed; inactive ones and any being edited or
    // inserted are left untouched.
    for (int i = 1; i < mModel->dataSetCount(); ++i) {
        Dataset &detail = mModel->dataSet(i);
        if (detail.isActive() && detail.state() == DatasetState::Browse)
            detail.refresh();
    }
}

void FormSession::checkCanClose() const
{
    if (mOperationPending)
        throw UserError(pendingMessage());
}

void FormSession::close(int splitterHeight)
{
    // Throws before anything is written or released, so a refused close leaves the session fully
    // usable.
    checkCanClose();
    // A negative height means the window has no splitter; the dictionary connection is also
    // required.
    if (splitterHeight >= 0 && !mSession.options.automaticFormLayout() && splitterHeight != mDef.formSplitter &&
        mSession.dicionario) {
        // Shared by every user of the form: written only when it changed,
        // and a failure costs nothing but the remembered height.
        try {
            mSession.dicionario->execute(
                QStringLiteral("UPDATE FORMULARIOS SET FORM_SPLITTER = :ALTURA WHERE FORMULARIO = :FORMULARIO"),
                {{QStringLiteral("ALTURA"), splitterHeight}, {QStringLiteral("FORMULARIO"), mFormCode}});
            mDef.formSplitter = splitterHeight;
        } catch (const std::exception &e) {
            qWarning() << "FORM_SPLITTER" << mFormCode << e.what();
        }
    }
    release();
}

void FormSession::release() noexcept
{
    // Set first so that the destructor does not run release() again.
    mClosed = true;
    // Datasets go before the connection they read, and the rules, events
    // and statements bound to them before the datasets.
    mFieldRules.reset();
    mEvents.reset();
    mModel.reset();
    mSql.reset();
    mCentralConnection.reset();
    // A window on its parent's connection stops here: it neither rolls back nor stamps an
    // execution row, since it opened none.
    if (!mOwnedConnection)
        return;
    try {
        mOwnedConnection->rollback();
    } catch (const std::exception &e) {
        qWarning() << "rollback" << mFormCode << e.what();
    }
    // The key is skipped when it is empty or "0".
    if (!mExecutionKey.isEmpty() && mExecutionKey != QLatin1String("0")) {
        try {
            mSession.executionLog.closeExecution(mExecutionKey);
        } catch (const std::exception &e) {
            qWarning() << "EXECUCOES_FUNCOES" << mExecutionKey << e.what();
        }
    }
    mOwnedConnection.reset();
    // Cleared together with the owned connection it pointed at.
    mConnection = nullptr;
}
