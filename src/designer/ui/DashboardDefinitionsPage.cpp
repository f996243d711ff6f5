/*
 * Builds the dashboards page on ObjectDefinitionsPage with a DashboardDefinitions store. A
 * splitter holding the panels grid over six SQL memos goes in the Parâmetros tab, followed by the
 * technical sheet.
 */
#include "designer/ui/DashboardDefinitionsPage.h"

#include "designer/ui/TFFormularios.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QSplitter>
#include <QTabWidget>

DashboardDefinitionsPage::DashboardDefinitionsPage(DesignerWrites &writes, TFFormularios &frame)
    : ObjectDefinitionsPage(std::make_unique<DashboardDefinitions>(writes), frame, QStringLiteral("Indicadores"),
                            QStringLiteral("Dashboard"), false, false)
{
    setObjectName(QStringLiteral("DashboardsPage"));
    DashboardDefinitions &d = store();
    auto *split = new QSplitter(Qt::Vertical, this);
    PanelGrid = grid(d.panels(), {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                  {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
    split->addWidget(PanelGrid);
    PanelTabs = new QTabWidget(split);
    PanelTabs->setObjectName(QStringLiteral("PanelTabs"));
    RecordBinder *panel = binder(d.panels());
    // All six memos share one binder on the panels dataset; the field number is zero-padded to two
    // digits, so i = 3 binds SQL_03 under "Objeto - 3".
    for (int i = 1; i <= 6; ++i)
        PanelTabs->addTab(memo(panel, QStringLiteral("SQL_%1").arg(i, 2, 10, QLatin1Char('0'))),
                          QStringLiteral("Objeto - %1").arg(i));
    split->addWidget(PanelTabs);
    PageControl2->addTab(split, QStringLiteral("Parâmetros"));
    PageControl2->addTab(sheetTab(), QStringLiteral("Ficha Técnica"));
}

QList<DesignerPageWidget::PackageEntry> DashboardDefinitionsPage::packageEntries()
{
    // Both entries have no key or object name and set saves to false, so neither saves anything.
    return {{QStringLiteral("Salvar Gráfico"), {}, {}, false}, {QStringLiteral("Salvar Indicador"), {}, {}, false}};
}
