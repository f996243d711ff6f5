// Page 1 of the object designer: queries, over QueryDefinitions. The
// header holds the code ("Consultas"), "Descrição", "Acionamento de
// Consulta Drill-Down" and the SQL; the tabs "Níveis" (the result
// columns), "Parâmetros" and "Ficha Técnica". "Salvar Consulta" (Ctrl+N)
// is its packages menu entry. Its derive button lists the columns and
// parameters of the query's SQL, run on the data connection.
#pragma once

#include "designer/QueryDefinitions.h"
#include "designer/ui/ObjectDefinitionsPage.h"

class Connection;

class QueryDefinitionsPage : public ObjectDefinitionsPage
{
    Q_OBJECT

public:
    // `data` is the connection the query's SQL is tried on.
    QueryDefinitionsPage(DesignerWrites &writes, TFFormularios &frame, Connection &data);
    static QList<PackageEntry> packageEntries();

    QueryDefinitions &store() const { return static_cast<QueryDefinitions &>(definitions()); }

    QLineEdit *EdtDrillDown = nullptr;
    DataGrid *ColumnGrid = nullptr;
    DataGrid *ParameterGrid = nullptr;
    QToolButton *BtnDerivar = nullptr;

private:
    Connection &mData;
};
