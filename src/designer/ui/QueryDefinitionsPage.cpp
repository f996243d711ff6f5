/*
 * Builds the queries page on top of ObjectDefinitionsPage, handing it a QueryDefinitions store
 * made from the writes. The page adds a form with the DRILLDOWN line edit and the derive button,
 * the SQL memo, and then the column, parameter and sheet tabs in PageControl2. The derive button
 * makes both grids finish editing so that pending cell edits reach the store. It then asks the
 * store to derive columns using the connection kept in mData.
 */
#include "designer/ui/QueryDefinitionsPage.h"

#include "designer/ui/DesignerChild.h"
#include "designer/ui/TFFormularios.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/RecordBinder.h"
#include "engine/ui/SqlEditor.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

QueryDefinitionsPage::QueryDefinitionsPage(DesignerWrites &writes, TFFormularios &frame, Connection &data)
    : ObjectDefinitionsPage(std::make_unique<QueryDefinitions>(writes), frame, QStringLiteral("Consultas"),
                            QStringLiteral("Consultas"), true, true),
      mData(data)
{
    setObjectName(QStringLiteral("QueriesPage"));
    QueryDefinitions &q = store();
    // One binder over the query rows serves both the DRILLDOWN line edit and the SQL memo, so both
    // are tied to columns of q.objects().
    RecordBinder *query = binder(q.objects());
    auto *extra = new QWidget(this);
    auto *extraLayout = new QFormLayout(extra);
    // Zero margins stop the nested form from adding its own inset inside the page's layout.
    extraLayout->setContentsMargins(0, 0, 0, 0);
    EdtDrillDown = new QLineEdit(extra);
    EdtDrillDown->setObjectName(QStringLiteral("EdtDrillDown"));
    query->bind(EdtDrillDown, QStringLiteral("DRILLDOWN"));
    extraLayout->addRow(QStringLiteral("Acionamento de Consulta Drill-Down"), EdtDrillDown);
    BtnDerivar = DesignerChild::button(this, QStringLiteral("BtnDerivar"), QStringLiteral("Gerar Campos e Parâmetros"),
                                       [this] {
                                           // ColumnGrid and ParameterGrid are assigned further
                                           // down. The lambda reads them only when clicked, which
                                           // is after the constructor has set them.
                                           for (DataGrid *g : {ColumnGrid, ParameterGrid})
                                               g->finishEditing();
                                           // Editing is finished first so that values still open
                                           // in a grid cell are part of the store before
                                           // deriveColumns runs on mData.
                                           store().deriveColumns(mData);
                                       });
    extraLayout->addRow(BtnDerivar);
    addAboveTabs(extra);
    addAboveTabs(memo(query, QStringLiteral("SQL")), 1);

    ColumnGrid = grid(q.columns(), {{QStringLiteral("ORDEM"), QStringLiteral("Ordem")},
                                    {QStringLiteral("CAMPO"), QStringLiteral("Campo")},
                                    {QStringLiteral("TITULO"), QStringLiteral("Título")},
                                    {QStringLiteral("FORMATACAO"), QStringLiteral("Formatação")},
                                    {QStringLiteral("TOTALIZAR"), QStringLiteral("Função")}});
    PageControl2->addTab(ColumnGrid, QStringLiteral("Níveis"));
    ParameterGrid = parameterGrid(q.parameters());
    PageControl2->addTab(ParameterGrid, QStringLiteral("Parâmetros"));
    PageControl2->addTab(sheetTab(), QStringLiteral("Ficha Técnica"));
}

QList<DesignerPageWidget::PackageEntry> QueryDefinitionsPage::packageEntries()
{
    // A single entry, with Ctrl+N as the shortcut paired with it.
    return {{QStringLiteral("Salvar Consulta"), QKeySequence(Qt::CTRL | Qt::Key_N)}};
}
