// The purchase distribution of a model, without widgets: pieces of each
// size in one pack of a colour, packs of that colour per store, and the
// purchase lines they make.
//
// Promises:
// - Figures are exact decimals, read from the cells the pt_BR way and only
//   formatted by the window; the unit price is kept as a number, never read
//   back from its display text.
// - items() reads every cell before it returns a line: one cell that is not
//   a number refuses the grid, naming its colour and column.
#pragma once

#include "common/Decimal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// One colour-size row of the model as the build reads it, in colour
// description and size order.
struct PurchaseSource
{
    QString colour;
    QString description;
    QString size;
    QString ean;
    QVariant product;
    Decimal price;  // PRECO_FABRICA less DESCONTO_COMPRA
};

struct PurchaseCell
{
    QString ean;
    QVariant product;
};

struct PurchaseRow
{
    QString colour;
    QString description;
    QStringList sizes;   // pieces per pack, one text per size column
    QList<PurchaseCell> cells;
    QStringList stores;  // packs, one text per store
    Decimal price;
};

// "Unid.", "Quant", "Total" and "Tot. Liq." of a row.
struct PurchaseSummary
{
    Decimal units;
    Decimal packs;
    Decimal total;
    Decimal net;
};

// One purchase line of "Gerar Itens".
struct PurchaseItem
{
    QString ean;
    QVariant product;
    Decimal quantity;
    QString store;
};

class PurchaseGrid
{
public:
    // A row per colour description; the n-th size of a colour in size
    // column n; the widest colour gives the size columns.
    static PurchaseGrid build(const QList<PurchaseSource> &sources, QStringList stores);

    const QStringList &sizeHeaders() const { return mSizeHeaders; }
    const QStringList &storeCodes() const { return mStores; }
    int rowCount() const { return static_cast<int>(mRows.size()); }
    const PurchaseRow &row(int index) const { return mRows.at(index); }
    void setSize(int row, int column, const QString &text);
    void setStore(int row, int column, const QString &text);

    PurchaseSummary summary(int row) const;
    // Every size x store > 0 with its EAN, product and store, colour by
    // colour, size by size, store by store.
    QList<PurchaseItem> items() const;

private:
    Decimal cell(int row, const QString &text, const QString &column) const;

    QStringList mSizeHeaders;
    QStringList mStores;
    QList<PurchaseRow> mRows;
};
