// Page 3 of the object designer: dashboards, over DashboardDefinitions.
// Header "Dashboard" and "Descrição"; tab "Parâmetros" with the panels
// grid and, under it, the tabs "Objeto - 1" .. "Objeto - 6" on the
// current panel's SQL_01 .. SQL_06; tab "Ficha Técnica". A dashboard is
// not run from here (its menu and the main window open it); the packages
// menu's "Salvar Gráfico" and "Salvar Indicador" do nothing, as always.
#pragma once

#include "designer/DashboardDefinitions.h"
#include "designer/ui/ObjectDefinitionsPage.h"

class DashboardDefinitionsPage : public ObjectDefinitionsPage
{
    Q_OBJECT

public:
    DashboardDefinitionsPage(DesignerWrites &writes, TFFormularios &frame);
    static QList<PackageEntry> packageEntries();

    DashboardDefinitions &store() const { return static_cast<DashboardDefinitions &>(definitions()); }

    DataGrid *PanelGrid = nullptr;
    QTabWidget *PanelTabs = nullptr;
};
