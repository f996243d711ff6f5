/*
 * Translates between menu kinds, designer pages and the dictionary names a page works on: the
 * object table it lists and the column holding each object's code.
 */
#include "designer/DesignerPage.h"

#include "designer/MenuTree.h"

DesignerPage DesignerPages::ofMenuKind(MenuKind kind)
{
    // Only the five menu kinds map to a page; a value outside the enumerators falls through to
    // Forms.
    switch (kind) {
    case MenuKind::Forms: return DesignerPage::Forms;
    case MenuKind::Queries: return DesignerPage::Queries;
    case MenuKind::Reports: return DesignerPage::Reports;
    case MenuKind::Cubes: return DesignerPage::Cubes;
    case MenuKind::Dashboards: return DesignerPage::Dashboards;
    }
    return DesignerPage::Forms;
}

QString DesignerPages::masterTable(DesignerPage page)
{
    switch (page) {
    case DesignerPage::Forms: return QStringLiteral("FORMULARIOS");
    case DesignerPage::Queries: return QStringLiteral("CONSULTAS");
    case DesignerPage::Cubes: return QStringLiteral("CUBOS");
    case DesignerPage::Dashboards: return QStringLiteral("DASHBOARD");
    case DesignerPage::Reports: return QStringLiteral("RELATORIOS");
    case DesignerPage::EdiImport: return QStringLiteral("EDI");
    case DesignerPage::EdiExport: return QStringLiteral("EDI_EXPORT");
    case DesignerPage::Crm: return QStringLiteral("CRM_PARAMS");
    case DesignerPage::Unused: break;
    }
    return {};
}

QString DesignerPages::codeColumn(DesignerPage page)
{
    switch (page) {
    case DesignerPage::Forms: return QStringLiteral("FORMULARIO");
    case DesignerPage::Queries: return QStringLiteral("CONSULTA");
    case DesignerPage::Cubes: return QStringLiteral("CUBO");
    case DesignerPage::Dashboards: return QStringLiteral("DASHBOARD");
    case DesignerPage::Reports: return QStringLiteral("RELATORIO");
    // Both EDI pages read their code from a column named EDI, though their tables differ.
    case DesignerPage::EdiImport:
    case DesignerPage::EdiExport: return QStringLiteral("EDI");
    // The CRM page has a table but no code column, so like the unused page it yields an empty
    // string.
    case DesignerPage::Crm:
    case DesignerPage::Unused: break;
    }
    return {};
}
