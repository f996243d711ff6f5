// What the designers' MDI windows share: their grids' columns, their place
// at (1, 1) with the standard child size, and closing through their frame.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <utility>

class DataGrid;
class Dataset;
class QFormLayout;
class RecordBinder;
class QToolButton;
class QWidget;

namespace DesignerChild {

// A grid over `ds` named "Grid_" + its table, one column per (field,
// title); a "LK_" column shows a code's description, read-only, with its
// "..." button.
DataGrid *grid(QWidget *parent, Dataset &ds, const QList<std::pair<QString, QString>> &columns);
// A tool button named `name` showing `caption` (its tooltip too); a click
// runs `action` under the error reporter.
QToolButton *button(QWidget *parent, const QString &name, const QString &caption, std::function<void()> action);
// The "Ficha Técnica" of an object row on `sheet`: the "Customizado" check
// box and the read-only creation and change stamps, bound through `binder`;
// the caller adds its memos to the layout returned.
QFormLayout *auditSheet(QWidget *sheet, RecordBinder &binder);
// The window's frame at (1, 1) with `size` (ChildWidth x ChildHeight),
// never narrower than its captions; nothing outside an MDI area.
void place(QWidget *window, QSize size);
// The frame of an MDI child closes (and frees) the window with it.
void close(QWidget *window);

} // namespace DesignerChild
