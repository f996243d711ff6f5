/*
 * Configures the dashboards page: the dashboard row with its captions, and one detail of panels
 * ordered by ORDEM whose columns panelColumns() builds.
 */
#include "designer/DashboardDefinitions.h"

#include "common/dataset/Dataset.h"

namespace {

QString panelColumns()
{
    QString columns = QStringLiteral("DASHBOARD:S50 ORDEM:N DESCRICAO:S60");
    // The arguments to arg() pad i to two digits, so i = 1 gives " SQL_01:M" and the loop ends
    // with SQL_06.
    for (int i = 1; i <= 6; ++i)
        columns += QStringLiteral(" SQL_%1:M").arg(i, 2, 10, QLatin1Char('0'));
    return columns;
}

} // namespace

DashboardDefinitions::DashboardDefinitions(DesignerWrites &writes)
    : ObjectDefinitions(writes, DesignerPage::Dashboards, QStringLiteral("DASHBOARD:S50 DESCRICAO:S255 NUMID:N"),
                        {QStringLiteral("do Painel"), QStringLiteral("O Painel"), deleteQuestionText()})
{
    mPanels = &addDetail(QStringLiteral("DASHBOARD_OBJETOS"), panelColumns(), QStringLiteral("ORDEM"));
}

QString DashboardDefinitions::deleteQuestionText()
{
    return QStringLiteral("Confirme a Exclusão\r\ndo Painel");
}
