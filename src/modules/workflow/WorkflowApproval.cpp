/*
 * Decides workflow events on the connection it is given. reject() sets one pending event to R.
 * approve() sets a list of events to A in one transaction, each under its own savepoint, and runs
 * each step's dictionary SQL action. An integration event (TIPO I) first locks its record's
 * integration steps; once none is pending or rejected, it runs the IntegrationEngine on the
 * record's table and collects outbox rows. In a batch, failed events are collected while the rest
 * commit; outside a batch the first failure rolls everything back and propagates.
 */
#include "modules/workflow/WorkflowApproval.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/SqlName.h"
#include "common/db/SqlText.h"
#include "common/dictionary/TableDictionary.h"
#include "engine/form/DictionarySql.h"
#include "engine/integration/IntegrationEngine.h"

const QString WorkflowApproval::kRejectedBySibling =
    QStringLiteral("Este Evento de Workflow Foi Reprovado por Outro Usuário...");
const QString WorkflowApproval::kIntegrationError = QStringLiteral("Erro Durante a Integração = ");
const QString WorkflowApproval::kAlreadyDecided =
    QStringLiteral("Este Evento de Workflow Não Está Mais Pendente Para Este Usuário...");
const QString WorkflowApproval::kNotApproved = QStringLiteral("Eventos de Workflow Não Aprovados:");

namespace {

// One savepoint name serves every event; it is released after each, so the savepoints never nest.
const QString kRowSavepoint = QStringLiteral("WORKFLOW_EVENTO");

// Whole number of a count or numeric value; a value Decimal cannot read counts as 0.
qint64 approvalWhole(const QVariant &value)
{
    return Decimal::fromVariant(value).value_or(Decimal()).toInt64();
}

// The integration steps of one record, as the inbox counts them: only
// events that hold back at least one table.
QString siblingsOf(const QString &columns, const QString &more)
{
    // columns and more are spliced in as text, so only fixed SQL is passed. The origin comes as
    // the FORMULARIO_ORIGEM and REG_MASTER_ORIGEM parameters that Event::origin() supplies.
    return QStringLiteral("SELECT %1 FROM WORKFLOW W WHERE W.TIPO = 'I' AND W.FORMULARIO_ORIGEM = :FORMULARIO_ORIGEM "
                          "AND W.REG_MASTER_ORIGEM = :REG_MASTER_ORIGEM "
                          "AND EXISTS (SELECT 1 FROM WORKFLOW_TABELAS T WHERE T.WORKFLOW = W.WORKFLOW)%2")
        .arg(columns, more);
}

} // namespace

// One WORKFLOW row as readEvent() reads it. tipo is trimmed; stepForm and stepOrder select the
// dictionary action; form, table and record name the origin.
struct WorkflowApproval::Event
{
    qint64 key = 0;
    QString tipo;
    QVariant form;
    QVariant table;
    QVariant record;
    QString stepForm;
    QVariant stepOrder;

    SqlParams origin() const
    {
        return {{QStringLiteral("FORMULARIO_ORIGEM"), form}, {QStringLiteral("REG_MASTER_ORIGEM"), record}};
    }
};

WorkflowApproval::WorkflowApproval(WorkflowApprovalContext context) : mContext(std::move(context)) {}

// Empty for no failures; otherwise the kNotApproved header followed by one "Workflow <key>:
// <message>" line each, so two failures give three lines.
QString WorkflowApproval::failureMessage(const QList<Failure> &failures)
{
    if (failures.isEmpty())
        return {};
    QStringList lines{kNotApproved};
    for (const Failure &f : failures)
        lines << QStringLiteral("Workflow %1: %2").arg(f.event).arg(f.message);
    return lines.join(QLatin1Char('\n'));
}

// progress receives the 1-based position before each event; batch only decides whether a failure
// is collected or rethrown.
WorkflowApproval::Result WorkflowApproval::approve(const QList<Decision> &decisions, bool batch,
                                                   const std::function<void(int)> &progress)
{
    Connection &c = *mContext.connection;
    Result result;
    // The action cache is cleared, so each call reads the dictionary's actions afresh.
    mActions.clear();
    // One transaction for the whole list, committed only after the last event.
    c.begin();
    try {
        for (int i = 0; i < decisions.size(); ++i) {
            if (progress)
                progress(i + 1);
            const Decision &decision = decisions.at(i);
            // Each event stands alone: a failure undoes it and nothing
            // before it, and on PostgreSQL leaves the transaction usable.
            c.savepoint(kRowSavepoint);
            Result row;
            try {
                approveOne(decision, row);
            } catch (const std::exception &e) {
                // Undoes only this event's work, then releases the savepoint so the next event can
                // reuse the name.
                c.rollbackToSavepoint(kRowSavepoint);
                c.releaseSavepoint(kRowSavepoint);
                // Outside a batch the error reaches the outer catch, which rolls back the whole
                // transaction.
                if (!batch)
                    throw;
                // A UserError keeps its message; any other exception gives its what() text.
                const auto *user = dynamic_cast<const UserError *>(&e);
                result.failures << Failure{decision.event,
                                           user ? user->message() : QString::fromLocal8Bit(e.what())};
                continue;
            }
            c.releaseSavepoint(kRowSavepoint);
            // The totals count only events that kept their savepoint.
            result.approved += row.approved;
            result.integrations += row.integrations;
            result.outboxRows << row.outboxRows;
        }
        c.commit();
    } catch (...) {
        // Rolls back only a transaction still open; an error of the rollback itself is dropped so
        // the first error goes on.
        if (c.inTransaction()) {
            try {
                c.rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
    return result;
}

void WorkflowApproval::reject(const Decision &decision)
{
    decide(decision, QStringLiteral("R"));
}

// A missing row reads as no longer pending, the same message decide() gives.
WorkflowApproval::Event WorkflowApproval::readEvent(qint64 key)
{
    const RowSet rows = mContext.connection->select(
        QStringLiteral("SELECT TIPO, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, WORKFLOW_FORMULARIO, "
                       "WORKFLOW_ORDEM FROM WORKFLOW WHERE WORKFLOW = :WORKFLOW"),
        {{QStringLiteral("WORKFLOW"), key}});
    if (rows.isEmpty())
        throw UserError(kAlreadyDecided);
    Event e;
    e.key = key;
    e.tipo = rows.value(0, 0).toString().trimmed();
    e.form = rows.value(0, 1);
    e.table = rows.value(0, 2);
    e.record = rows.value(0, 3);
    e.stepForm = rows.value(0, 4).toString();
    e.stepOrder = rows.value(0, 5);
    return e;
}

// Sets the status, with LIMITE as the decision time from mClock on this connection, and the notes
// only when the decision carries them.
void WorkflowApproval::decide(const Decision &decision, const QString &status)
{
    Connection &c = *mContext.connection;
    SqlParams params{{QStringLiteral("STATUS"), status},
                     {QStringLiteral("LIMITE"), mClock.now(c)},
                     {QStringLiteral("WORKFLOW"), decision.event},
                     {QStringLiteral("USUARIO"), mContext.user}};
    QString notes;
    if (decision.notes) {
        notes = QStringLiteral(", OBSERVACOES = :OBSERVACOES");
        params.set(QStringLiteral("OBSERVACOES"), *decision.notes);
    }
    // The list the user chose from may be stale: only a pending event of
    // this user is decided, and one that is not any more says so.
    const qint64 changed = c.execute(QStringLiteral("UPDATE WORKFLOW SET STATUS = :STATUS, LIMITE = :LIMITE%1 "
                                                    "WHERE WORKFLOW = :WORKFLOW AND STATUS = 'P' AND DESTINATARIO = :USUARIO")
                                         .arg(notes),
                                     params);
    // Any count but one means the event was decided, reassigned or removed meanwhile.
    if (changed != 1)
        throw UserError(kAlreadyDecided);
}

void WorkflowApproval::approveOne(const Decision &decision, Result &result)
{
    // The locking read comes before decide(), so the sibling counts below see every earlier
    // approver's decision.
    const Event event = readEvent(decision.event);
    Connection &c = *mContext.connection;
    const bool integration = event.tipo == QLatin1String("I");
    // Every approver of this record's integration steps takes the same
    // locks in the same order before deciding: a second one waits here and
    // then counts with this one's decision made.
    if (integration)
        c.select(siblingsOf(QStringLiteral("W.WORKFLOW"), QStringLiteral(" ORDER BY W.WORKFLOW")) +
                     c.dialect().lockingRead(),
                 event.origin());
    decide(decision, QStringLiteral("A"));
    // The action runs after the status is A and inside the event's savepoint, so its effects stand
    // or fall with the decision.
    runAction(event);
    result.approved = 1;
    if (!integration)
        return;
    // A rejected step fails this approval. A pending step means this approval only waits. The last
    // approver integrates: of steps 10, 11 and 12, approving 12 after the others leaves no P,
    // since 12 is now A, so it integrates.
    if (countSiblings(event, QStringLiteral("R")) > 0)
        throw UserError(kRejectedBySibling);
    if (countSiblings(event, QStringLiteral("P")) > 0)
        return;
    integrate(event, result.outboxRows);
    result.integrations = 1;
}

// Actions are cached per step, keyed by form and order joined by a newline; an empty or missing
// ACAO_SQL is cached as empty and skipped.
void WorkflowApproval::runAction(const Event &event)
{
    const QString step = event.stepForm + QLatin1Char('\n') + event.stepOrder.toString();
    auto known = mActions.constFind(step);
    if (known == mActions.constEnd()) {
        const QVariant action = mContext.dictionary->selectValue(
            QStringLiteral("SELECT ACAO_SQL FROM WORKFLOW WHERE FORMULARIO = :FORMULARIO AND ORDEM = :ORDEM"),
            {{QStringLiteral("FORMULARIO"), event.stepForm}, {QStringLiteral("ORDEM"), event.stepOrder}});
        known = mActions.insert(step, action.toString());
    }
    const QString text = *known;
    if (text.trimmed().isEmpty())
        return;
    DictionarySql::Context context;
    context.connection = mContext.connection;
    context.variables = mContext.variables;
    context.passwordSalt = mContext.passwordSalt;
    context.log = mContext.log;
    DictionarySql sql(std::move(context));
    DictionarySql::Request request;
    request.text = text;
    request.binding = DictionarySql::Binding::Record;
    request.logStep = QStringLiteral("Workflow");
    // The action's first parameter receives the record, whatever its name;
    // an action without one runs as it is.
    for (const QString &name : SqlText::parameterNames(text)) {
        if (name.startsWith(QLatin1Char('@')))
            continue;
        request.overrides = {{name, event.record}};
        break;
    }
    sql.run(request);
}

// Counts this record's integration steps in one status, including the decisions already made on
// this connection.
qint64 WorkflowApproval::countSiblings(const Event &event, const QString &status)
{
    SqlParams params = event.origin();
    params.set(QStringLiteral("STATUS"), status);
    return approvalWhole(
        mContext.connection->selectValue(siblingsOf(QStringLiteral("COUNT(*)"), QStringLiteral(" AND W.STATUS = :STATUS")),
                                         params));
}

// Prefixes any UserError from the integration with kIntegrationError; other exceptions pass
// unchanged.
void WorkflowApproval::integrate(const Event &event, QStringList &outboxRows)
{
    try {
        integrateRecord(event, outboxRows);
    } catch (const UserError &e) {
        throw UserError(kIntegrationError + e.message());
    }
}

void WorkflowApproval::integrateRecord(const Event &event, QStringList &outboxRows)
{
    Connection &c = *mContext.connection;
    // Only the event's first table, by WORKFLOW_TABELA order, is integrated; its name is trimmed
    // and uppercased.
    const QString table = c.selectValue(QStringLiteral("SELECT TABELA FROM WORKFLOW_TABELAS WHERE WORKFLOW = :WORKFLOW "
                                                       "ORDER BY WORKFLOW_TABELA"),
                                        {{QStringLiteral("WORKFLOW"), event.key}})
                              .toString()
                              .trimmed()
                              .toUpper();
    // The name comes from a data table anyone who writes data may change:
    // it is joined into SQL only as a table of the dictionary.
    const QString unknown = QStringLiteral("A Tabela \"%1\" do Evento de Workflow Não Existe no Dicionário...");
    SqlName::require(table, c.dialect(), SqlName::Form::Plain, unknown);
    TableDictionary dictionary(*mContext.dictionary);
    // The key field must come from the dictionary too, and it is also checked as a plain name
    // before being joined into SQL.
    const std::optional<FieldDef> key = dictionary.hasTable(table) ? dictionary.keyField(table) : std::nullopt;
    if (!key)
        throw UserError(unknown.arg(table));
    const QString keyField = key->campo.trimmed().toUpper();
    SqlName::require(keyField, c.dialect(), SqlName::Form::Plain, unknown);
    // The record must still exist in that table; a count of 0 fails the event.
    if (approvalWhole(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :CHAVE").arg(table, keyField),
                                    {{QStringLiteral("CHAVE"), event.record}})) == 0)
        throw UserError(QStringLiteral("O Registro %1 da Tabela %2 Não Existe Mais...")
                            .arg(event.record.toString(), table));
    // The engine gets the form and table numbers as whole numbers and appends its outbox rows to
    // the caller's list.
    IntegrationContext context;
    context.connection = &c;
    context.dictionary = mContext.dictionary;
    context.table = table;
    context.keyField = keyField;
    context.key = event.record;
    context.formNumId = approvalWhole(event.form);
    context.tableNumId = approvalWhole(event.table);
    context.executionKey = mContext.executionKey;
    context.log = mContext.log;
    context.variables = mContext.variables;
    context.outboxRows = &outboxRows;
    IntegrationEngine(context).run();
}
