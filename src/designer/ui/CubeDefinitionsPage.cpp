/*
 * Builds the cubes page on the shared ObjectDefinitionsPage base with a CubeDefinitions store,
 * then adds its tabs in order: SQL, dimensions, measures with a formula memo, parameters and the
 * technical sheet. Each memo is bound through a binder on the dataset it edits, so the SQL follows
 * the current cube and the formula follows the current measure row. The kind columns get their
 * code lists from the store through functions instead of fixed lists.
 */
#include "designer/ui/CubeDefinitionsPage.h"

#include "designer/ui/PickListDelegate.h"
#include "designer/ui/TFFormularios.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QSplitter>
#include <QTabWidget>

CubeDefinitionsPage::CubeDefinitionsPage(DesignerWrites &writes, TFFormularios &frame)
    : ObjectDefinitionsPage(std::make_unique<CubeDefinitions>(writes), frame, QStringLiteral("Cubos"),
                            QStringLiteral("Cubo"), true, true)
{
    setObjectName(QStringLiteral("CubesPage"));
    // store() casts the base's definitions to CubeDefinitions, which holds because the base was
    // given a CubeDefinitions above.
    CubeDefinitions &c = store();
    PageControl2->addTab(memo(binder(c.objects()), QStringLiteral("SQL")), QStringLiteral("SQL"));

    DimensionGrid = grid(c.dimensions(), {{QStringLiteral("DIMENSAO"), QStringLiteral("Ordem")},
                                          {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                          {QStringLiteral("LK_TIPO_DIMENSAO"), QStringLiteral("Tipo")},
                                          {QStringLiteral("TITULO"), QStringLiteral("Título")}});
    // The kinds are passed as a function, so the store is not read for them while the page is
    // built.
    offerCodes(DimensionGrid, QStringLiteral("TIPO_DIMENSAO"), [this] { return store().dimensionKinds(); });
    PageControl2->addTab(DimensionGrid, QStringLiteral("Dimensão"));

    auto *measures = new QSplitter(Qt::Vertical, this);
    MeasureGrid = grid(c.measures(), {{QStringLiteral("MEDIDA"), QStringLiteral("Ordem")},
                                      {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                      {QStringLiteral("LK_TIPO_MEDIDA"), QStringLiteral("Tipo")},
                                      {QStringLiteral("TITULO"), QStringLiteral("Título")},
                                      {QStringLiteral("FORMATACAO"), QStringLiteral("Formatação")},
                                      {QStringLiteral("PERCENTUAL"), QStringLiteral("Percentual (S/N)")},
                                      {QStringLiteral("PERCENTUAL_GRUPO"), QStringLiteral("Percentual do Grupo")},
                                      {QStringLiteral("RANK"), QStringLiteral("Rank (S/N)")},
                                      {QStringLiteral("ACUMULADO"), QStringLiteral("Acumulado")}});
    offerCodes(MeasureGrid, QStringLiteral("TIPO_MEDIDA"), [this] { return store().measureKinds(); });
    // Columns 5 to 8 are, by the list above, PERCENTUAL, PERCENTUAL_GRUPO, RANK and ACUMULADO;
    // each gets an S/N pick list, so reordering that list moves the delegates onto other fields.
    for (int column = 5; column <= 8; ++column)
        MeasureGrid->setItemDelegateForColumn(
            column, new PickListDelegate(MeasureGrid, [] { return QStringList{QStringLiteral("S"), QStringLiteral("N")}; }));
    measures->addWidget(MeasureGrid);
    // The formula memo's binder is on the measures dataset, so it shows the FORMULA of the measure
    // row that is current in the grid above.
    measures->addWidget(memo(binder(c.measures()), QStringLiteral("FORMULA")));
    PageControl2->addTab(measures, QStringLiteral("Medidas"));

    ParameterGrid = parameterGrid(c.parameters());
    PageControl2->addTab(ParameterGrid, QStringLiteral("Parâmetros"));
    PageControl2->addTab(sheetTab(), QStringLiteral("Ficha Técnica"));
}

QList<DesignerPageWidget::PackageEntry> CubeDefinitionsPage::packageEntries()
{
    return {{QStringLiteral("Salvar Cubo"), QKeySequence(Qt::CTRL | Qt::Key_B)}};
}
