// A model's colour-by-size grid read from the business tables.
//
// Promises: the model is bound, never pasted; a model without an active
// colour or size gives an empty grid (isEmpty()), which writes nothing.
#pragma once

#include "engine/grids/SizeColorGrid.h"

class Connection;
class RowSet;

namespace SizeColorGridQuery {

// Sizes: the model's size grid (PRE_PRODUTOS.GRADE_TAMANHO) rows that have
// an active colour-size row, by GRADE_TAMANHO_NUMERACAO. Colours: the
// model's active colours by their description. Each cell's product: the
// first PRODUTOS.PRODUTO, in key order, of the model's colour-size row.
SizeColorGrid load(Connection &connection, const QVariant &preProduto, SizeColorGrid::Cells cells);

// A typed search as the model lists take it: blanks become "%" and a "%"
// closes it ("cam polo" finds "Camisa Polo ...").
QString searchPattern(const QString &typed);

// The models whose code, description, brand, collection or REFERENCIA is
// LIKE `pattern` (upper-cased on both sides), by description: PRE_PRODUTO,
// DESCRICAO, REFERENCIA, the brand's and the collection's descriptions.
// With `onlyModel` the list is held to that model.
RowSet models(Connection &connection, const QString &pattern, const QVariant &onlyModel = {});

}  // namespace SizeColorGridQuery
