#include "runners/QueryDrillDown.h"

#include "common/Decimal.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/dictionary/AnalysisCodes.h"
#include "common/session/CurrentUser.h"

namespace {

// The user may open `code` when the MENU right is granted or a grant row
// names it. The grant table and its column are the program's own names.
void checkGrant(Connection &data, const CurrentUser &user, const QString &table, const QString &column,
                const QString &code)
{
    if (user.hasRight(QStringLiteral("MENU")))
        return;
    const qint64 grants = data.selectValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USUARIO = :USUARIO AND %2 = :CODIGO")
                                               .arg(table, column),
                                           {{QStringLiteral("USUARIO"), user.userId()}, {QStringLiteral("CODIGO"), code}})
                              .toLongLong();
    if (grants == 0)
        throw UserError(QueryDrillDown::deniedMessage());
}

} // namespace

const QString &QueryDrillDown::deniedMessage()
{
    static const QString text = QStringLiteral("Acesso Negado...");
    return text;
}

DrillDownAction QueryDrillDown::decide(const QString &drillDown, bool hasGedColumn,
                                       const std::function<QVariant(const QString &)> &rowValue, Connection &dictionary,
                                       Connection &data, const CurrentUser &user)
{
    DrillDownAction action;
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
        const RowSet forms = dictionary.select(QStringLiteral("SELECT FORMULARIO FROM FORMULARIOS WHERE NUMID = :NUMID"),
                                               {{QStringLiteral("NUMID"), numid}});
        if (forms.isEmpty())
            throw UserError(QStringLiteral("Nenhum Formulário Tem o NUMID %1...").arg(numid.toString()));
        if (forms.rowCount() > 1)
            throw UserError(QStringLiteral("O NUMID %1 Pertence a Mais de um Formulário...").arg(numid.toString()));
        action.formCode = forms.firstValue().toString().trimmed();
        checkGrant(data, user, QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("FORMULARIO"), action.formCode);
        action.kind = DrillDownAction::Kind::OpenForm;
        action.edit = target.kind == DrillDownTarget::Kind::Edit;
        action.recordKey = Decimal::fromVariant(rowValue(QStringLiteral("REG_MASTER_ORIGEM"))).value_or(Decimal()).toInt64();
        return action;
    }
    case DrillDownTarget::Kind::Query:
        if (dictionary.selectValue(QStringLiteral("SELECT COUNT(*) FROM CONSULTAS WHERE CONSULTA = :CONSULTA"),
                                   {{QStringLiteral("CONSULTA"), target.query}})
                .toLongLong()
            == 0)
            throw UserError(QStringLiteral("Consulta %1 Não Encontrada no Dicionário...").arg(target.query));
        checkGrant(data, user, QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA"), target.query);
        action.kind = DrillDownAction::Kind::Query;
        action.query = target.query;
        return action;
    }
    return action;
}
