// The rows a colour-by-size grid writes into the form window's datasets.
//
// Promises:
// - Every cell is read before the first row is touched: a grid refused for
//   a cell writes nothing.
// - A row the target refuses is cancelled and its error goes on with its
//   own message; the rows posted before it stay in the window's operation,
//   which the user saves or cancels.
// - Writes go through the datasets, so their rights, rules, stamps and
//   change log apply.
#pragma once

#include "engine/grids/SizeColorGrid.h"

#include <QVariantMap>

class Dataset;

namespace SizeColorGridWriter {

// The order grid's modes: 1 lines only, 2 lines of a family row shown and
// updated, 3 lines that take the family row's plain fields.
enum class Mode { Lines = 1, Family = 2, FamilyCopy = 3 };

// Mode 2's cells: the QUANTIDADE of the target row of each cell's product.
void showTargetQuantities(SizeColorGrid &grid, Dataset &target);

// "Confirmar": each cell > 0 with a product located in the target by
// PRODUTO (edited, else appended) with PRODUTO and QUANTIDADE = cell x
// "Mult". In modes 2 and 3 the family's QUANTIDADE then becomes the sum of
// the target's lines. Mode 3 copies the family row's fields of the same
// name, but never a key, identity, read-only or stamped field. Returns the
// lines written.
int confirm(const SizeColorGrid &grid, Mode mode, Dataset &target, Dataset *family);

// The composition wizard's rows: PRODUTO, COMPONENTE, ETAPA_PRODUCAO and
// QUANTIDADE (each when the dataset has it), appended.
int writeComposition(const SizeColorGrid &grid, const QVariant &component, const QVariant &step, Dataset &target);

}  // namespace SizeColorGridWriter
