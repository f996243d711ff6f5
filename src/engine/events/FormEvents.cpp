/*
 * Ties a form window's datasets to its rules. attach() installs handlers on each dataset's events,
 * routing them to the checks and actions below. Before insert, edit and delete, these check for a
 * pending operation, detail rights and integrity SQL. After insert and edit they stamp standard
 * fields, and they run the view's SQL hooks, recalculate totals and stage change-log rows. The
 * constructor reads the totals and integrity SQL once from the dictionary connection. Shared state
 * runs across events: CRM values taken from the opening request and used up by stamping, the
 * authorizing user, snapshots of fresh rows, and cached stamp-field lookups. Log rows are staged
 * before a post or delete, confirmed after it, and dropped on cancel.
 */
#include "engine/events/FormEvents.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/session/SessionState.h"
#include "engine/form/DictionarySql.h"
#include "engine/form/FormModel.h"
#include "engine/form/FormSession.h"
#include "engine/form/UserPrompts.h"
#include "engine/events/DatasetRecord.h"

#include <optional>

const QString FormEvents::kConfirmDelete = QStringLiteral("Confirme a Exclusão\r\ndo Registro...");
const QString FormEvents::kAskAuthorization =
    QStringLiteral("Acesso Negado, Deseja Informar Login e Senha para Autorização...");
const QString FormEvents::kNotPermitted = QStringLiteral("Usuário Não Tem Permissão para a Operação Solicitada...");
const QString FormEvents::kRefreshMarker = QStringLiteral("--REFRESH");
const QString FormEvents::kMessageMarker = QStringLiteral("--MENSAGEM_RETORNO");
const QString FormEvents::kIntegrityStep = QStringLiteral("Integridade na Exclusão");

namespace {

// Nobody to ask: every question is answered No and no one authorizes, so
// nothing is deleted or authorized unseen.
class NoPrompts final : public UserPrompts
{
public:
    bool confirm(const QString &) override { return false; }
    Answer ask(const QString &) override { return Answer::Cancel; }
    AuthorizationResult authorize(const QString &) override { return {}; }
    void inform(const QString &) override {}
};

// Stamps write fields the user may not: the read-only mark is the window's,
// not the stamp's.
void assign(Field &field, const QVariant &value)
{
    // The flag put back is the definition's, not the field's current state. That is why stamp()
    // locks a field again right after assigning it.
    const bool readOnly = field.definition().readOnly;
    field.setReadOnly(false);
    try {
        field.setValue(value);
    } catch (...) {
        field.setReadOnly(readOnly);
        throw;
    }
    field.setReadOnly(readOnly);
}

// A login setting that must be a number to be stamped.
qint64 loginNumber(const QString &text, const QString &what)
{
    bool ok = false;
    // Surrounding blanks are ignored, so " 12 " gives 12. "12a" throws a UserError that names
    // `what` and shows the text.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw UserError(QStringLiteral("%1 \"%2\", Informado no Login, Não é um Número...").arg(what, text.trimmed()));
    return n;
}

void runRequest(DictionarySql &sql, DictionarySql::Request &request, RowSet *rows = nullptr)
{
    DictionarySql::Result result = sql.run(request);
    // The user gave up on the central server: the operation stops there.
    if (result.cancelled)
        throw SilentAbort();
    // Rows are moved out only for callers that read them.
    if (rows)
        *rows = std::move(result.rows);
}

} // namespace

FormEvents::FormEvents(FormSession &form, SessionState &session) : mForm(form), mSession(session)
{
    const OpenRequest &opening = form.opening();
    // These are copies because stamp() clears them once the first row that has the field takes
    // them.
    mCrmLead = opening.crmLead;
    mCrmOpportunity = opening.crmOpportunity;
    mCrmGreeting = opening.crmGreeting;
    mCrmPhone = opening.crmPhone;

    Connection &dictionary = *session.dicionario;
    mTotals = FormTotals::read(model(), dictionary);
    // There is one integrity text per integration of the master table, in ORDEM order. Blank texts
    // are skipped below.
    const RowSet integrity = dictionary.select(
        QStringLiteral("SELECT T.SQL_INTEGRIDADE FROM INTEGRACOES I "
                       "INNER JOIN TIPOS_INTEGRACOES TI ON TI.TIPO = I.INTEGRACAO "
                       "INNER JOIN TABELAS T ON UPPER(T.TABELA) = UPPER(TI.TABELA) "
                       "WHERE UPPER(I.TABELA) = :TABELA ORDER BY I.ORDEM"),
        {{QStringLiteral("TABELA"), model().masterDataSet().table().toUpper()}});
    for (qsizetype i = 0; i < integrity.rowCount(); ++i) {
        const QString text = integrity.value(i, 0).toString();
        if (!text.trimmed().isEmpty())
            mIntegritySql << text;
    }
}

FormModel &FormEvents::model() const
{
    return mForm.model();
}

UserPrompts &FormEvents::prompts() const
{
    // Used when the window has no prompts. A delete confirmation is then refused and a rights
    // question is cancelled, so both abort silently.
    static NoPrompts nobody;
    UserPrompts *p = mForm.prompts();
    return p ? *p : nobody;
}

bool FormEvents::isMaster(const Dataset &dataset) const
{
    // Compares the dataset's identity, not its table name.
    return &dataset == &model().masterDataSet();
}

const FormView *FormEvents::viewOf(const Dataset &dataset) const
{
    for (const auto &view : model().views()) {
        if (view->dataset.get() == &dataset)
            return view.get();
    }
    return nullptr;
}

void FormEvents::attach()
{
    for (int i = 0; i < model().dataSetCount(); ++i) {
        Dataset &ds = model().dataSet(i);
        DatasetEvents &e = ds.events();
        e.beforeInsert = [this](Dataset &d) { DataSetBeforeInsert(d); };
        e.afterInsert = [this](Dataset &d) { DataSetAfterInsert(d); };
        e.beforeEdit = [this](Dataset &d) { DataSetBeforeEdit(d); };
        e.afterEdit = [this](Dataset &d) { DataSetAfterEdit(d); };
        // Only datasets after the first get beforePost. The first dataset never runs the
        // required-field check, origin stamps or change-log staging of DataSetBeforePost.
        if (i > 0)
            e.beforePost = [this](Dataset &d) { DataSetBeforePost(d); };
        e.afterPost = [this](Dataset &d) { DataSetAfterPost(d); };
        e.beforeDelete = [this](Dataset &d) { DataSetBeforeDelete(d); };
        e.afterDelete = [this](Dataset &d) { DataSetAfterDelete(d); };
        // A cancelled row loses its snapshot and its staged log rows, so a later post confirms
        // nothing left over from it.
        e.afterCancel = [this](Dataset &d) {
            mFreshRows.remove(&d);
            mChangeLog.drop(d);
        };
    }
}

bool FormEvents::holdsGatheredPosts() const
{
    // This matters only while the connection still holds back its first write. In that case any
    // dataset or the guide query with undone writes means posts are gathered but not yet written.
    if (!mForm.connection().awaitsFirstWrite())
        return false;
    for (int i = 0; i < model().dataSetCount(); ++i) {
        if (model().dataSet(i).hasUndoneWrites())
            return true;
    }
    const Dataset *guide = model().guideQuery();
    return guide && guide->hasUndoneWrites();
}

void FormEvents::runTableHook(Dataset &dataset, const QString &text, bool opensResult)
{
    // A hook may read the window's rows and write rows of its own: what
    // the window posted is written first, and the window keeps the lock
    // to its save or cancel, as a hook's writes must.
    if (holdsGatheredPosts())
        mForm.connection().lockForWrite();
    const DatasetRecord master(model().masterDataSet());
    const DatasetRecord current(dataset);
    DictionarySql::Request request;
    request.text = text;
    // The hook sees both the master's record and the record of the dataset raising the event.
    request.prelude = DictionarySql::Prelude::IsolationLine;
    request.binding = DictionarySql::Binding::Hook;
    request.master = &master;
    request.current = &current;
    RowSet rows;
    runRequest(mForm.sql(), request, &rows);
    // When the text asks for a result, the returned rows are raised as an error, which stops the
    // event.
    if (opensResult)
        DictionarySql::raiseErrorText(rows);
}

namespace {

// The fields a row may be stamped with: on insert and edit, in the order
// they are stamped, then at post, the record's origin.
enum Stamp { Acao, Entidade, Lead, Oportunidade, DataHora, UsuarioLogado, Empresa, Filial, Loja, Saudacao,
             // The order is the index into stampNames() and into each dataset's cached field
             // lookups. The static_assert in stampFields() ties StampCount to the cache size.
             Telefone, CaixaLoja, FormularioOrigem, TabMasterOrigem, RegMasterOrigem, StampCount };

const std::array<QString, StampCount> &stampNames()
{
    static const std::array<QString, StampCount> names{
        QStringLiteral("ACAO"),    QStringLiteral("ENTIDADE"), QStringLiteral("LEAD"),     QStringLiteral("OPORTUNIDADE"),
        QStringLiteral("DATA_HORA"), QStringLiteral("USUARIO_LOGADO"), QStringLiteral("EMPRESA"), QStringLiteral("FILIAL"),
        QStringLiteral("LOJA"),    QStringLiteral("SAUDACAO"), QStringLiteral("TELEFONE"), QStringLiteral("CAIXA_LOJA"),
        QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"), QStringLiteral("REG_MASTER_ORIGEM")};
    return names;
}

} // namespace

bool FormEvents::isStampField(const QString &name)
{
    // Matches case-insensitively against the fifteen stamp names.
    const QString upper = name.toUpper();
    for (const QString &stamp : stampNames()) {
        if (stamp == upper)
            return true;
    }
    return false;
}

// --- insert ---

void FormEvents::DataSetBeforeInsert(Dataset &)
{
    // An insert outside a pending operation is dropped without a message.
    if (!mForm.operationPending())
        throw SilentAbort();
}

void FormEvents::DataSetAfterInsert(Dataset &dataset)
{
    // With rules off, no stamp, hook or snapshot is made. isUntouchedAppend() then falls back on
    // isModified().
    if (!dataset.ruleSwitches().rules)
        return;
    stamp(dataset, true);
    if (const FormView *view = viewOf(dataset); view && !view->hooks.insertSql.trimmed().isEmpty())
        runTableHook(dataset, view->hooks.insertSql, false);
    // The snapshot is taken after the stamps and the hook, so their values do not count as user
    // input when isUntouchedAppend() compares.
    mFreshRows.insert(&dataset, snapshot(dataset));
}

// --- edit ---

void FormEvents::DataSetBeforeEdit(Dataset &dataset)
{
    if (!mForm.operationPending())
        throw SilentAbort();
    // Rights are asked first. Integrity SQL runs only once the user is allowed.
    checkDetailRights(dataset);
    checkIntegrity();
}

void FormEvents::DataSetAfterEdit(Dataset &dataset)
{
    stamp(dataset, false);
    const FormView *view = viewOf(dataset);
    if (!view || view->hooks.editSql.trimmed().isEmpty())
        return;
    runTableHook(dataset, view->hooks.editSql, false);
    // The hook may have changed rows the window shows.
    for (int i = 0; i < model().dataSetCount(); ++i) {
        Dataset &other = model().dataSet(i);
        if (other.isActive() && other.state() == DatasetState::Browse)
            other.refresh();
    }
}

// --- post ---

void FormEvents::DataSetBeforePost(Dataset &dataset)
{
    if (dataset.ruleSwitches().rules) {
        for (const auto &field : dataset.fields()) {
            // The first required, non-calculated field that is still null stops the post. The
            // window's column callback is invoked first to bring that field into view.
            if (field->isCalculated() || !field->isRequired() || !field->isNull())
                continue;
            if (mSelectColumn)
                mSelectColumn(dataset, *field);
            throw UserError(QStringLiteral("Campo \"%1\" Preenchimento Obrigatório...").arg(field->label()));
        }
        const QVariant masterKey = model().masterKeyValue();
        const StampFields &stamps = stampFields(dataset);
        // The origin fields are written only when the field exists, the value is not null, and the
        // normalized value differs from what the field holds.
        const std::pair<Field *, QVariant> origins[] = {
            {stamps.fields[FormularioOrigem], mForm.formNumId()},
            {stamps.fields[TabMasterOrigem], model().masterTableNumId()},
            // A text key has no place in a numeric origin column.
            {stamps.fields[RegMasterOrigem], model().masterDataSet().field(0).isNumeric() ? masterKey : QVariant()},
        };
        for (const auto &[field, value] : origins) {
            // A null value, such as the master key of a text-keyed master, leaves the field
            // untouched.
            if (field && !value.isNull() && !Field::sameValue(field->value(), field->normalized(value)))
                assign(*field, value);
        }
    }
    // Staged with operation "" for a post. LogFieldChanges returns early unless both the rules and
    // lookups switches are on.
    LogFieldChanges(dataset, QString(), mForm.formCode(), dataset.table());
}

void FormEvents::DataSetAfterPost(Dataset &dataset)
{
    // Confirmation runs before the rules check. A dataset without rules staged nothing, so there
    // is nothing for it to confirm.
    mChangeLog.confirm(dataset);
    mFreshRows.remove(&dataset);
    if (!dataset.ruleSwitches().rules)
        return;
    const QString &table = dataset.table();

    // A call-centre record hands its entity to the window's client list.
    const qint64 entity = mForm.formCrmEntity();
    if (entity > 0 && table.compare(QLatin1String("TELEVENDAS"), Qt::CaseInsensitive) == 0) {
        for (int i = 0; i < model().dataSetCount(); ++i) {
            Dataset &clients = model().dataSet(i);
            const Field *field = clients.findField(QStringLiteral("ENTIDADE"));
            if (clients.table().toUpper() != QLatin1String("TELEVENDAS_CLIENTES") || !field || !clients.isActive())
                continue;
            // A new client row is appended only when the current row's ENTIDADE is null or 0. A
            // row that already names an entity stays as it is.
            if (field->isNull() || field->asInteger() == 0) {
                clients.append();
                // A list that follows the call moves onto the call's new key
                // as soon as this event ends, saving what it holds: the row
                // takes that key now, or it would be saved apart from the call.
                if (clients.master() == &dataset) {
                    const Field &key = dataset.field(0);
                    // Only a link field the user may write receives the call's key.
                    if (Field *link = clients.findField(key.name()); link && !link->isReadOnly())
                        link->setValue(key.value());
                }
                clients.fieldByName(QStringLiteral("ENTIDADE")).setValue(entity);
            }
        }
    }

    RecalcTotals(dataset);

    // The master shows what the detail's post changed on the server; a
    // master being inserted or edited keeps what the user typed.
    Dataset &master = model().masterDataSet();
    // The master is refreshed only for a detail's table, when its filter can match rows, and when
    // it is browsing a non-empty record.
    if (table.compare(master.table(), Qt::CaseInsensitive) != 0 && !master.filter().matchesNothing()
        && master.state() == DatasetState::Browse && !master.isEmpty())
        master.refreshRecord();

    if (const FormView *view = viewOf(dataset); view && !view->hooks.postSql.trimmed().isEmpty()) {
        runTableHook(dataset, view->hooks.postSql, false);
        // The --REFRESH marker in the hook text reloads the posting dataset after the hook runs.
        if (view->hooks.postSql.contains(kRefreshMarker))
            dataset.refresh();
    }
}

// --- delete ---

void FormEvents::DataSetBeforeDelete(Dataset &dataset)
{
    if (!mForm.operationPending())
        throw SilentAbort();
    // The delete button asks once for the whole record ('X').
    if (mForm.mode() != QLatin1Char('X') && !prompts().confirm(kConfirmDelete))
        throw SilentAbort();
    checkDetailRights(dataset);
    if (const FormView *view = viewOf(dataset); view && !view->hooks.deleteSql.trimmed().isEmpty())
        runTableHook(dataset, view->hooks.deleteSql, view->hooks.deleteSql.contains(kMessageMarker));
    // Staged before the delete runs. The rows become pending only if DataSetAfterDelete confirms
    // them.
    LogFieldChanges(dataset, QStringLiteral("D"), mForm.formCode(), dataset.table());
}

void FormEvents::DataSetAfterDelete(Dataset &dataset)
{
    mChangeLog.confirm(dataset);
    RecalcTotals(dataset);
}

// --- rights and checks ---

bool FormEvents::isRestricted(qint64 user, const QString &table) const
{
    // A user is restricted on a table when any USUARIOS_DETAIL row names both of them.
    return mForm.connection()
               .selectValue(QStringLiteral("SELECT COUNT(*) FROM USUARIOS_DETAIL WHERE USUARIO = :USUARIO "
                                           "AND UPPER(TABELA) = :TABELA"),
                            {{QStringLiteral("USUARIO"), user}, {QStringLiteral("TABELA"), table.toUpper()}})
               .toLongLong()
           > 0;
}

void FormEvents::checkDetailRights(Dataset &dataset)
{
    // Nothing is asked when detail rights are off, for the master, or when the session user is not
    // restricted.
    if (!mForm.detailRightsActive || isMaster(dataset) || !isRestricted(mSession.user.userId(), dataset.table()))
        return;
    if (prompts().ask(kAskAuthorization) != UserPrompts::Answer::Yes)
        throw SilentAbort();
    const AuthorizationResult authorization = prompts().authorize(mForm.formCode());
    if (!authorization.authorized())
        throw SilentAbort();
    // The authorizer is remembered, and loggedUser() stamps that user on later rows. The
    // authorizer must then pass the same restriction check.
    mAuthUser = authorization.user;
    if (isRestricted(authorization.user, dataset.table()))
        throw UserError(kNotPermitted);
}

void FormEvents::checkIntegrity()
{
    if (mIntegritySql.isEmpty())
        return;
    const QVariant masterKey = model().masterKeyValue();
    for (const QString &text : std::as_const(mIntegritySql)) {
        DictionarySql::Request request;
        request.text = text;
        request.prelude = DictionarySql::Prelude::IsolationLine;
        request.binding = DictionarySql::Binding::Record;
        // Each text is bound to the current record, with the three origin names taken from the
        // window and the master key. Any row it returns blocks the edit.
        request.overrides = {{QStringLiteral("FORMULARIO_ORIGEM"), mForm.formNumId()},
                             {QStringLiteral("TAB_MASTER_ORIGEM"), model().masterTableNumId()},
                             {QStringLiteral("REG_MASTER_ORIGEM"), masterKey}};
        request.logStep = kIntegrityStep;
        RowSet rows;
        runRequest(mForm.sql(), request, &rows);
        // Rows an integration already produced forbid the change.
        DictionarySql::raiseErrorText(rows);
    }
}

// --- stamps ---

QVariant FormEvents::serverTime()
{
    // Every stamped row and change-log row would otherwise ask the server.
    return mServerClock.now(mForm.connection());
}

QVariant FormEvents::loggedUser(Dataset &dataset)
{
    // Without per-transaction authorization, the session user is stamped. Otherwise each stamp of
    // the master asks again, and details reuse the last authorizer, or the session user if there
    // is none.
    if (!mSession.options.authorizeEveryTransaction())
        return mSession.user.userId();
    if (isMaster(dataset)) {
        const AuthorizationResult authorization = prompts().authorize(mForm.formCode());
        if (!authorization.authorized())
            throw SilentAbort();
        mAuthUser = authorization.user;
    }
    return mAuthUser > 0 ? mAuthUser : mSession.user.userId();
}

const FormEvents::StampFields &FormEvents::stampFields(const Dataset &dataset)
{
    static_assert(StampCount == kStampFieldCount);
    // A dataset's fields are only ever added, and each keeps its place, so
    // the lookups are made again only when the count has grown; the model's
    // datasets live as long as the window, and these events with them.
    StampFields &found = mStampFields[&dataset];
    // For example, a dataset cached at 20 fields that now has 22 has all fifteen lookups redone. A
    // missing stamp field stays null.
    if (found.fieldCount != dataset.fields().size()) {
        found.fieldCount = dataset.fields().size();
        for (std::size_t i = 0; i < found.fields.size(); ++i)
            found.fields[i] = dataset.findField(stampNames()[i]);
    }
    return found;
}

void FormEvents::stamp(Dataset &dataset, bool inserting)
{
    // Each stamp: the field, whether it is written only while NULL, and
    // whether the user may change it afterwards.
    const StampFields &stamps = stampFields(dataset);
    const auto emptyField = [&](Stamp which) -> Field * {
        Field *field = stamps.fields[which];
        return field && field->isNull() ? field : nullptr;
    };
    const auto lockField = [](Field &field) { field.setReadOnly(true); };

    if (inserting) {
        // ACAO and ENTIDADE are filled only on insert, only into empty fields, and only when the
        // window's CRM value is nonzero.
        if (Field *f = emptyField(Acao); f && mForm.formCrmAction() != 0)
            assign(*f, mForm.formCrmAction());
        if (Field *f = emptyField(Entidade); f && mForm.formCrmEntity() != 0)
            assign(*f, mForm.formCrmEntity());
        // The opener's lead and opportunity go to the first row that has
        // the field, stamped or not.
        if (stamps.fields[Lead]) {
            if (Field *f = emptyField(Lead); f && mCrmLead != 0)
                assign(*f, mCrmLead);
            // The lead is used up by the first dataset that has the field, even when that field
            // already held a value. The opportunity below is handled the same way.
            mCrmLead = 0;
        }
        if (stamps.fields[Oportunidade]) {
            if (Field *f = emptyField(Oportunidade); f && mCrmOpportunity != 0)
                assign(*f, mCrmOpportunity);
            mCrmOpportunity = 0;
        }
    }
    // DATA_HORA and USUARIO_LOGADO are filled on both insert and edit when empty, and then locked
    // against the user.
    if (Field *f = emptyField(DataHora)) {
        assign(*f, serverTime());
        lockField(*f);
    }
    if (Field *f = emptyField(UsuarioLogado)) {
        assign(*f, loggedUser(dataset));
        lockField(*f);
    }
    const QString company = mSession.options.fixedCompany().trimmed();
    for (const Stamp which : {Empresa, Filial, Loja}) {
        // One fixed company code fills EMPRESA, FILIAL and LOJA alike. A code that is not a number
        // throws, which aborts the insert or edit.
        if (Field *f = emptyField(which); f && !company.isEmpty()) {
            assign(*f, loginNumber(company, QStringLiteral("O Código da Empresa")));
            lockField(*f);
        }
    }
    if (inserting) {
        // The greeting and phone are used up by the first empty field that takes them. Only the
        // phone is locked.
        if (Field *f = emptyField(Saudacao); f && !mCrmGreeting.isEmpty()) {
            assign(*f, mCrmGreeting);
            mCrmGreeting.clear();
        }
        if (Field *f = emptyField(Telefone); f && !mCrmPhone.isEmpty()) {
            assign(*f, mCrmPhone);
            mCrmPhone.clear();
            lockField(*f);
        }
    }
    const QString cashRegister = mSession.options.fixedCashRegister().trimmed();
    if (Field *f = emptyField(CaixaLoja); f && !cashRegister.isEmpty()) {
        assign(*f, loginNumber(cashRegister, QStringLiteral("O Número do Caixa")));
        lockField(*f);
    }
    // The caller's link value is placed only on insert, only when it is positive and named, and
    // never into an identity field.
    if (inserting && mForm.linkFieldValue() > 0 && !mForm.linkFieldName().isEmpty()) {
        // A key the table numbers itself cannot take the caller's value.
        if (Field *f = dataset.findField(mForm.linkFieldName()); f && f->kind() != FieldKind::Identity)
            assign(*f, mForm.linkFieldValue());
    }
}

// --- totals ---

void FormEvents::RecalcTotals(Dataset &dataset)
{
    // Upper case matches the table names the totals entry lists as origins.
    const QString table = dataset.table().toUpper();
    for (const TotalsEntry &entry : std::as_const(mTotals)) {
        if (!entry.origins.contains(table))
            continue;
        Dataset &target = model().dataSet(entry.target);
        // An inactive target is skipped, and so is a browsing target with no record.
        if (!target.isActive() || (!target.isEditing() && target.isEmpty()))
            continue;
        if (!target.isEditing()) {
            // The totals are the window's own change, not the user's: no
            // detail right is asked for them.
            const bool rights = mForm.detailRightsActive;
            // Detail rights are suspended only around edit(), and they are restored on every path
            // out of it.
            mForm.detailRightsActive = false;
            try {
                target.edit();
            } catch (const SilentAbort &) {
                // Outside an operation the target stays as it was.
                mForm.detailRightsActive = rights;
                continue;
            } catch (...) {
                mForm.detailRightsActive = rights;
                throw;
            }
            mForm.detailRightsActive = rights;
        }
        QHash<QString, Decimal> sums;
        for (const QString &name : entry.targets) {
            // A target column missing from the table is reported and left out, so it receives no
            // sum.
            if (!target.findField(name)) {
                prompts().inform(QStringLiteral("Verifique a Totalização do Campo:") + name
                                 + QStringLiteral(" Erro na Localização Física na Tabela de Dados"));
                continue;
            }
            sums.insert(name, Decimal());
        }
        const DatasetRecord master(model().masterDataSet());
        // The sums count the rows the window posted and has not saved yet:
        // they are read in a short transaction that writes those rows and
        // is undone at once, giving the lock back.
        std::optional<Savepoint> ownRows;
        // The savepoint is held until this entry's sums are assigned, and it ends with the loop
        // body.
        if (holdsGatheredPosts())
            ownRows.emplace(mForm.connection(), true);
        for (qsizetype o = 0; o < entry.sums.size(); ++o) {
            DictionarySql::Request request;
            request.text = entry.sums.at(o);
            request.prelude = DictionarySql::Prelude::None;
            request.binding = DictionarySql::Binding::Record;
            request.overrides = {{QStringLiteral("REGISTRO"), model().masterKeyValue()}};
            request.trace = DictionarySql::Trace{target.table(), QString(), QStringLiteral("TOTALIZAÇÃO")};
            RowSet rows;
            runRequest(mForm.sql(), request, &rows);
            // Only the first row counts. Its columns are matched to targets by upper-cased name,
            // and a non-decimal value adds 0. For example, two queries returning TOTAL 10.5 and 4
            // give TOTAL 14.5.
            if (rows.isEmpty())
                continue;
            for (int c = 0; c < rows.columns().size(); ++c) {
                const auto sum = sums.find(rows.columns().at(c).toUpper());
                if (sum != sums.end())
                    *sum += Decimal::fromVariant(rows.value(0, c)).value_or(Decimal());
            }
        }
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            // A target with no scale in the entry is rounded to 10 places.
            const Decimal sum = it.value().rounded(entry.scales.value(it.key(), 10));
            assign(target.fieldByName(it.key()), QVariant::fromValue(sum));
        }
    }
}

// --- change log ---

void FormEvents::LogFieldChanges(Dataset &dataset, const QString &operation, const QString &formCode,
                                 const QString &table)
{
    const RuleSwitches &switches = dataset.ruleSwitches();
    if (!switches.rules || !switches.lookups)
        return;
    // The loaded user's LOGIN is used when present, and otherwise the login given at sign-in.
    const QString userLogin = mSession.user.isLoaded() ? mSession.user.text(QStringLiteral("LOGIN")) : QString();
    const QString login = userLogin.isEmpty() ? mSession.options.login() : userLogin;
    const QVariant key = model().masterKeyValue();
    QString keyText;
    // The key is logged as the master's first field formats it. A null key leaves CHAVE empty.
    if (!key.isNull())
        keyText = model().masterDataSet().field(0).textOf(key, false);
    ChangeLog::Record &record =
        mChangeLog.stage(dataset, operation, QVariant(), login, formCode, table.toUpper(), keyText);
    // The server's clock is read once, and only when there is a change.
    if (!record.changes.isEmpty())
        record.data = mServerClock.now(mForm.connection());
}

// --- appended rows ---

QVariantList FormEvents::snapshot(const Dataset &dataset) const
{
    QVariantList values;
    for (const auto &field : dataset.fields()) {
        // Calculated fields are left out of both the snapshot and the later comparison, so the
        // index positions match as long as the field list is unchanged.
        if (!field->isCalculated())
            values << field->value();
    }
    return values;
}

bool FormEvents::isUntouchedAppend(const Dataset &dataset) const
{
    if (dataset.state() != DatasetState::Insert)
        return false;
    const auto fresh = mFreshRows.constFind(&dataset);
    // Without a snapshot, as when rules are off, the dataset's own modified flag decides.
    if (fresh == mFreshRows.constEnd())
        return !dataset.isModified();
    const QVariantList now = snapshot(dataset);
    for (qsizetype i = 0; i < now.size(); ++i) {
        // A single value differing from the snapshot means the user touched the row.
        if (!Field::sameValue(now.at(i), fresh->value(i)))
            return false;
    }
    return true;
}

int FormEvents::dropUntouchedAppends()
{
    int dropped = 0;
    // The first dataset is never dropped. cancel() fires afterCancel, which also forgets the row's
    // snapshot and staged log rows.
    for (int i = 1; i < model().dataSetCount(); ++i) {
        Dataset &detail = model().dataSet(i);
        if (isUntouchedAppend(detail)) {
            detail.cancel();
            ++dropped;
        }
    }
    return dropped;
}
