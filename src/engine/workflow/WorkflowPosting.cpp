/*
 * Posts a form's workflow, step by step. Each step's optional condition SQL runs against the saved
 * master record, and the columns of its first row overlay the step's recipient, superior, event
 * and action. Each step then gets one WORKFLOW event with a deadline taken from the server clock,
 * linked to the master table and to each integration's target table. post() reports whether any
 * posted step had TIPO "I".
 */
#include "engine/workflow/WorkflowPosting.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/ServerClock.h"
#include "common/db/StoredDateTime.h"
#include "common/dictionary/IntegrationTables.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"

namespace {

// STATUS is written as the literal 'P'; every other column is bound from the parameters built in
// post().
const QString kInsertEvent = QStringLiteral(
    "INSERT INTO WORKFLOW (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, DATA_HORA, USUARIO_LOGADO, "
    "DESTINATARIO, SUPERIOR, EVENTO, ACAO, STATUS, LIMITE, ACIONAMENTO, ENTIDADE, WORKFLOW_FORMULARIO, TIPO, "
    "WORKFLOW_ORDEM) VALUES (:FORMULARIO_ORIGEM, :TAB_MASTER_ORIGEM, :REG_MASTER_ORIGEM, :DATA_HORA, "
    ":USUARIO_LOGADO, :DESTINATARIO, :SUPERIOR, :EVENTO, :ACAO, 'P', :LIMITE, :ACIONAMENTO, :ENTIDADE, "
    ":WORKFLOW_FORMULARIO, :TIPO, :WORKFLOW_ORDEM)");
const QString kInsertLink = QStringLiteral("INSERT INTO WORKFLOW_TABELAS (WORKFLOW, TABELA) VALUES (:WORKFLOW, :TABELA)");

// A result column as the text a step's column would hold: numbers as
// written, so that the same strict reading applies to both.
QString postingColumnText(const QVariant &value)
{
    if (value.isNull())
        return {};
    // A non-string value that Decimal can read becomes Decimal's own text; anything else, such as
    // a date, falls back to QVariant::toString().
    if (value.typeId() != QMetaType::QString) {
        if (const auto number = Decimal::fromVariant(value))
            return number->toString();
    }
    return value.toString();
}

QVariant optionalUser(const std::optional<qint64> &user)
{
    // An absent user binds as a null QVariant, so DESTINATARIO or SUPERIOR is stored as NULL.
    return user ? QVariant(*user) : QVariant();
}

} // namespace

WorkflowPosting::WorkflowPosting(RecordOperations &operations) : mOps(operations) {}

QDateTime WorkflowPosting::deadline(const QDateTime &now, const QString &unit)
{
    // The server's wall clock, moved as its DATEADD moves it: no time zone
    // between, so a deadline across a change of summer time is still one
    // unit of the clock on the wall.
    const QDateTime wall(now.date(), now.time(), Qt::UTC);
    QDateTime moved = wall;
    const QString u = unit.trimmed();
    // Units are compared after trimming, so "D " counts as D, while lowercase or unknown units
    // leave the deadline equal to now.
    if (u == QLatin1String("M"))
        moved = wall.addSecs(60);
    else if (u == QLatin1String("H"))
        moved = wall.addSecs(3600);
    else if (u == QLatin1String("D"))
        moved = wall.addDays(1);
    else if (u == QLatin1String("S"))
        moved = wall.addDays(7);
    else if (u == QLatin1String("L"))
        moved = wall.addMonths(1);
    else if (u == QLatin1String("A"))
        moved = wall.addYears(1);
    return StoredDateTime::localDateTime(moved.date(), moved.time());
}

bool WorkflowPosting::post()
{
    FormSession &form = mOps.form();
    const QList<WorkflowStepDef> &steps = form.definition().workflow;
    if (steps.isEmpty())
        return false;
    Connection &connection = form.connection();
    Dataset &master = form.model().masterDataSet();
    const QString keyName = form.model().masterKey();
    const QVariant key = form.model().masterKeyValue();
    const Field *entity = master.findField(QStringLiteral("ENTIDADE"));

    // The master table, then the target of each of its integrations in
    // their order; a type without a target table links nothing by name.
    QVariantList links{master.table().toUpper()};
    const RowSet integrations = mOps.integrations();
    for (qsizetype i = 0; i < integrations.rowCount(); ++i) {
        // A non-numeric INTEGRACAO gives no type, hence an empty target; its link row is still
        // written, with a null TABELA.
        const auto type = Decimal::fromVariant(integrations.value(i, QStringLiteral("INTEGRACAO")));
        const QString target = type ? IntegrationTables::target(int(type->toInt64())) : QString();
        links << (target.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(target));
    }

    ServerClock clock;
    bool integrationEvent = false;
    for (const WorkflowStepDef &step : steps) {
        RowSet condition;
        if (!step.sql.trimmed().isEmpty()) {
            DictionarySql::Request request;
            request.text = step.sql;
            request.binding = DictionarySql::Binding::Record;
            request.overrides = {{keyName, key}};
            request.logStep = QStringLiteral("Workflow");
            const DictionarySql::Result result = mOps.sql().run(request);
            // A cancelled condition run aborts the whole save through SilentAbort instead of just
            // skipping the step.
            if (result.cancelled)
                throw SilentAbort();
            // A condition that returns no rows skips this step; of a non-empty result, only the
            // first row is read below.
            if (result.rows.isEmpty())
                continue;
            condition = result.rows;
        }
        // A column of the condition's answer stands in for the step's own.
        WorkflowStepDef effective = step;
        // Only columns present in the result override the step's values. A missing column keeps
        // the step's value, while a present NULL sets it to an empty string.
        const auto fromCondition = [&condition](const QString &column, QString &value) {
            const int at = condition.columnIndex(column);
            if (at >= 0)
                value = postingColumnText(condition.value(0, at));
        };
        fromCondition(QStringLiteral("DESTINATARIO"), effective.destinatario);
        fromCondition(QStringLiteral("SUPERIOR"), effective.superior);
        fromCondition(QStringLiteral("EVENTO"), effective.evento);
        fromCondition(QStringLiteral("ACAO"), effective.acao);

        const QDateTime now = clock.now(connection);
        // The recipient and superior users are read after the overlay, so condition columns win.
        // ACIONAMENTO takes the step's trimmed acaoFormulario when it has text, and the form's own
        // code otherwise.
        SqlParams params{
            {QStringLiteral("FORMULARIO_ORIGEM"), form.formNumId()},
            {QStringLiteral("TAB_MASTER_ORIGEM"), form.model().masterTableNumId()},
            {QStringLiteral("REG_MASTER_ORIGEM"), key},
            {QStringLiteral("DATA_HORA"), now},
            {QStringLiteral("USUARIO_LOGADO"), mOps.session().user.userId()},
            {QStringLiteral("DESTINATARIO"), optionalUser(effective.recipientUser())},
            {QStringLiteral("SUPERIOR"), optionalUser(effective.superiorUser())},
            {QStringLiteral("EVENTO"), effective.evento},
            {QStringLiteral("ACAO"), effective.acao},
            {QStringLiteral("LIMITE"), deadline(now, step.tipoLimite)},
            {QStringLiteral("ACIONAMENTO"),
             step.acaoFormulario.trimmed().isEmpty() ? form.formCode() : step.acaoFormulario.trimmed()},
            {QStringLiteral("ENTIDADE"), entity ? entity->value() : QVariant()},
            {QStringLiteral("WORKFLOW_FORMULARIO"), form.formCode()},
            {QStringLiteral("TIPO"), step.tipo},
            {QStringLiteral("WORKFLOW_ORDEM"), step.ordem},
        };
        // insertReturning hands back the new row's WORKFLOW key. A null first value means no key
        // came back, and the save stops with an error naming the step's ordem.
        const RowSet inserted =
            connection.insertReturning(QStringLiteral("WORKFLOW"), kInsertEvent, params, {QStringLiteral("WORKFLOW")});
        const QVariant event = inserted.firstValue();
        if (event.isNull())
            throw UserError(QStringLiteral("O Evento do Passo %1 do Workflow Não Foi Gravado...").arg(step.ordem));
        for (const QVariant &table : links)
            connection.execute(kInsertLink, {{QStringLiteral("WORKFLOW"), event}, {QStringLiteral("TABELA"), table}});
        if (step.tipo.trimmed() == QLatin1String("I"))
            integrationEvent = true;
    }
    return integrationEvent;
}
