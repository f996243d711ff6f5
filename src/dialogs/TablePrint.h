// A table of rows printed as the program prints a grid: a title over the
// table, the table shrunk to the page's width, and a page header on every
// page. The query window and the form's advanced grid print through it.
#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;
struct ExportTable;

namespace TablePrint {

// Paints `table` on `printer`: `title` centred above it, `pageHeader` at the
// top of every page, cells through their column's display format, in
// `fontFamily`. Throws UserError with `failure` when the printer cannot be
// painted on.
void print(QPrinter &printer, const QString &title, const QString &pageHeader, const ExportTable &table,
           const QString &fontFamily, const QString &failure);

// The pages `paint` draws, in the preview "Visualização" first, whose print
// button asks for the printer; a failure to paint is reported.
void preview(QWidget *parent, const std::function<void(QPrinter &printer)> &paint);

}  // namespace TablePrint
