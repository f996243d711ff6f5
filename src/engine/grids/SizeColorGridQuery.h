// A model's colour-by-size grid read from the business tables.
//
// Promises: the model is bound, never pasted; a model without an active
// colour or size gives an empty grid (isEmpty()), which writes nothing.
#pragma once

#include "engine/grids/SizeColorGrid.h"

class Connection;

namespace SizeColorGridQuery {

// Sizes: the model's size grid (PRE_PRODUTOS.GRADE_TAMANHO) rows that have
// an active colour-size row, by GRADE_TAMANHO_NUMERACAO. Colours: the
// model's active colours by their description. Each cell's product: the
// first PRODUTOS.PRODUTO, in key order, of the model's colour-size row.
SizeColorGrid load(Connection &connection, const QVariant &preProduto, SizeColorGrid::Cells cells);

}  // namespace SizeColorGridQuery
