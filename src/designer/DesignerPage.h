// The pages of the object designer, by the number each has always had: the
// update download and the packages name the kind of an object by it. Page 4
// is empty and reached by nothing.
#pragma once

#include <QString>


enum class MenuKind;

enum class DesignerPage : int {
    Forms = 0,
    Queries = 1,
    Cubes = 2,
    Dashboards = 3,
    Unused = 4,
    Reports = 5,
    EdiImport = 6,
    EdiExport = 7,
    Crm = 8,
};

namespace DesignerPages {

constexpr int kCount = 9;

// The page of a menu tree's kind.
DesignerPage ofMenuKind(MenuKind kind);
// The object table a page lists and the code column its filter reads
// ("FORMULARIOS" / "FORMULARIO"); empty for the CRM and unused pages.
QString masterTable(DesignerPage page);
QString codeColumn(DesignerPage page);

} // namespace DesignerPages
