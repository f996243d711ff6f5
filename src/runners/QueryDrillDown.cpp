/*
 * Decides what a double click on a result row opens, without widgets. decide reads the row's
 * columns through rowValue, looks targets up on the dictionary connection and checks grants on the
 * data connection before returning a DrillDownAction. Refusals found here throw UserError and
 * grant refusals come from ObjectGrants::require, so the caller gets either an action or an
 * exception.
 */
#include "runners/QueryDrillDown.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/dictionary/AnalysisCodes.h"
#include "common/session/CurrentUser.h"
#include "common/session/ObjectGrants.h"

namespace {

// The same check as every other opening of the object (ObjectGrants), made
// before the row's target is handed on, so a refused drill-down opens nothing.
void checkGrant(Connection &data, const CurrentUser &user, const QString &runnerClass, const QString &code)
{
    ObjectGrants::require(data, user, *ObjectGrants::tableFor(runnerClass), code);
}

} // namespace

const QString &QueryDrillDown::deniedMessage()
{
    return ObjectGrants::deniedMessage();
}

DrillDownAction QueryDrillDown::decide(const QString &drillDown, bool hasGedColumn,
                                       const std::function<QVariant(const QString &)> &rowValue, Connection &dictionary,
                                       Connection &data, const CurrentUser &user)
{
    DrillDownAction action;
    // A GED column is taken before the DRILLDOWN text is parsed, with no dictionary lookup or
    // grant check.
    if (hasGedColumn) {
        action.kind = DrillDownAction::Kind::Documents;
        action.formularioOrigem = rowValue(QStringLiteral("FORMULARIO_ORIGEM")).toString();
        action.tabMasterOrigem = rowValue(QStringLiteral("TAB_MASTER_ORIGEM")).toString();
        action.regMasterOrigem = rowValue(QStringLiteral("GED"));
        return action;
    }
    const DrillDownTarget target = parseDrillDown(drillDown);
    switch (target.kind) {
    case DrillDownTarget::Kind::None:
        return action;
    case DrillDownTarget::Kind::Origin:
    case DrillDownTarget::Kind::Edit: {
        const QVariant numid = rowValue(QStringLiteral("FORMULARIO_ORIGEM"));
        // The form is found by the row's FORMULARIO_ORIGEM value used as NUMID; zero or more than
        // one match is refused, so exactly one form code goes on.
        const RowSet forms = dictionary.select(QStringLiteral("SELECT FORMULARIO FROM FORMULARIOS WHERE NUMID = :NUMID"),
                                               {{QStringLiteral("NUMID"), numid}});
        if (forms.isEmpty())
            throw UserError(QStringLiteral("Nenhum Formulário Tem o NUMID %1...").arg(numid.toString()));
        if (forms.rowCount() > 1)
            throw UserError(QStringLiteral("O NUMID %1 Pertence a Mais de um Formulário...").arg(numid.toString()));
        action.formCode = forms.firstValue().toString().trimmed();
        // The grant is checked only once the single form is known, against the form runner's
        // class.
        checkGrant(data, user, QStringLiteral("TFExecute"), action.formCode);
        action.kind = DrillDownAction::Kind::OpenForm;
        action.edit = target.kind == DrillDownTarget::Kind::Edit;
        // A REG_MASTER_ORIGEM that does not read as a number gives record key 0.
        action.recordKey = Decimal::fromVariant(rowValue(QStringLiteral("REG_MASTER_ORIGEM"))).value_or(Decimal()).toInt64();
        return action;
    }
    case DrillDownTarget::Kind::Query:
        // A COUNT(*) of zero refuses a query name the dictionary lacks before its grant is
        // checked.
        if (dictionary.selectValue(QStringLiteral("SELECT COUNT(*) FROM CONSULTAS WHERE CONSULTA = :CONSULTA"),
                                   {{QStringLiteral("CONSULTA"), target.query}})
                .toLongLong()
            == 0)
            throw UserError(QStringLiteral("Consulta %1 Não Encontrada no Dicionário...").arg(target.query));
        checkGrant(data, user, QStringLiteral("TFExecute_Cons"), target.query);
        action.kind = DrillDownAction::Kind::Query;
        action.query = target.query;
        return action;
    }
    return action;
}
