// What the purchase distribution reads and writes: the active stores, the
// model's purchase price row, the purchase lines of "Gerar Itens" and the
// cascade of discounts written back to the model.
//
// Promises: values are bound, never pasted; every cell is read before the
// first line is appended; the price row is written on the connection given
// (the form window's own), so it commits or rolls back with the document.
#pragma once

#include "engine/grids/CascadeDiscount.h"
#include "engine/grids/PurchaseGrid.h"

#include <QVariantMap>

#include <optional>

class Connection;
class Dataset;

namespace PurchaseGridWriter {

// CENTROS_ESTOQUE with ATIVO = 'S', by OBJETO_CONTROLE.
QStringList activeStores(Connection &connection);

// The model's colour-size rows as the grid is built from them, by colour
// description and size: each with its EAN, the first product of that EAN
// (PRODUTOS_EAN) and the purchase price less DESCONTO_COMPRA.
QList<PurchaseSource> sources(Connection &connection, const QVariant &preProduto);

// The model's PRE_PRODUTOS_VENDA row (PRECO_FABRICA, DESCONTO_COMPRA,
// DESCONTOS_COMPRA, IPI_COMPRA, ICMS_COMPRA); empty when it has none.
QVariantMap priceRow(Connection &connection, const QVariant &preProduto);

// "Gerar Itens": one appended line per size x store, with REFERENCIA (the
// EAN), PRODUTO, QUANTIDADE, OBJETO_CONTROLE and, when the price row has
// them, VALOR_UNITARIO, DESCONTO, ICMS_ALIQUOTA and IPI_ALIQUOTA (each when
// the target has the field). Returns the lines written.
int writeItems(const PurchaseGrid &grid, const QVariantMap &price, Dataset &target);

// The price editors of the discount table, as typed; empty leaves the
// column as it is.
struct PriceEdits
{
    QString factoryPrice;  // "Valor Bruto de Compra"
    QString ipi;           // "IPI"
    QString icms;          // "ICMS"
};

// The cascade and the editors written to the model's price row; false when
// the model has no price row (nothing written). Every text is read before
// anything is written.
bool writeDiscounts(Connection &connection, const QVariant &preProduto, const QStringList &cascadeRows,
                    const PriceEdits &edits);

}  // namespace PurchaseGridWriter
