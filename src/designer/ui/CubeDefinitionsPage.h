// Page 2 of the object designer: cubes, over CubeDefinitions. Header
// "Cubo" and "Descrição"; tabs "SQL", "Dimensão", "Medidas" (with the
// current measure's formula), "Parâmetros" and "Ficha Técnica". A
// dimension's and a measure's "Tipo" shows the kind's description, chosen
// from its "..." list. "Salvar Cubo" (Ctrl+B) is its packages menu entry.
#pragma once

#include "designer/CubeDefinitions.h"
#include "designer/ui/ObjectDefinitionsPage.h"

class CubeDefinitionsPage : public ObjectDefinitionsPage
{
    Q_OBJECT

public:
    CubeDefinitionsPage(DesignerWrites &writes, TFFormularios &frame);
    static QList<PackageEntry> packageEntries();

    CubeDefinitions &store() const { return static_cast<CubeDefinitions &>(definitions()); }

    DataGrid *DimensionGrid = nullptr;
    DataGrid *MeasureGrid = nullptr;
    DataGrid *ParameterGrid = nullptr;
};
