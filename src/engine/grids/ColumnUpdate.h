// The advanced grid's column update: one typed value written down a column,
// row by row, through the dataset the form window edits.
//
// Promises: the field written is the one of the chosen column, by name; each
// row is made current, edited, set and posted, so the dataset's rights,
// rules and stamps apply; the first row that cannot take the value is
// cancelled and stops the update with "Não Foi Possível Fazer a Alteração
// Desejada...", the rows before it keeping the new value.
#pragma once

#include <QList>
#include <QString>

class Dataset;

namespace ColumnUpdate {

// `rows` are the dataset's rows the grid shows, in the grid's order; an
// empty answer writes nothing. Returns the rows written.
int apply(Dataset &dataset, const QList<int> &rows, const QString &fieldName, const QString &answer);

}  // namespace ColumnUpdate
