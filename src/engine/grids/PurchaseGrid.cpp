/*
 * Builds the colour-by-size grid from the model's sources, keeps the typed texts of pieces per
 * size and packs per store, and reads them back as exact integers. summary totals one row; items
 * first reads every row so that a bad cell refuses the whole grid, then makes a line for each size
 * and store whose product is above zero.
 */
#include "engine/grids/PurchaseGrid.h"

#include "common/Errors.h"

PurchaseGrid PurchaseGrid::build(const QList<PurchaseSource> &sources, QStringList stores)
{
    PurchaseGrid grid;
    grid.mStores = std::move(stores);
    for (const PurchaseSource &source : sources) {
        // A new row starts whenever the description changes from the previous source, so sources
        // for one colour must arrive together.
        if (grid.mRows.isEmpty() || grid.mRows.last().description != source.description) {
            PurchaseRow row;
            row.colour = source.colour;
            row.description = source.description;
            row.price = source.price;
            row.stores = QStringList(grid.mStores.size());
            grid.mRows.append(row);
        }
        PurchaseRow &row = grid.mRows.last();
        // The column is the count of cells this row has so far; a later colour's size overwrites
        // that column's header.
        const qsizetype column = row.cells.size();
        row.cells.append({source.ean, source.product});
        if (grid.mSizeHeaders.size() <= column)
            grid.mSizeHeaders.append(QString());
        grid.mSizeHeaders[column] = source.size;
    }
    // Every row is padded to the widest colour, and its size texts start empty.
    for (PurchaseRow &row : grid.mRows) {
        row.cells.resize(grid.mSizeHeaders.size());
        row.sizes = QStringList(grid.mSizeHeaders.size());
    }
    return grid;
}

void PurchaseGrid::setSize(int row, int column, const QString &text)
{
    mRows[row].sizes[column] = text;
}

void PurchaseGrid::setStore(int row, int column, const QString &text)
{
    mRows[row].stores[column] = text;
}

Decimal PurchaseGrid::cell(int row, const QString &text, const QString &column) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::optional<Decimal> number = Decimal::parseBrazilian(trimmed);
    // An empty text gives a default Decimal; a fraction such as "2,5" or any text that does not
    // parse is refused, naming the row's description and the column.
    if (!number || !number->isInteger())
        throw UserError(QStringLiteral("Valor Inválido na Grade: ") + mRows.at(row).description
                        + QStringLiteral(" / ") + column);
    return *number;
}

PurchaseSummary PurchaseGrid::summary(int row) const
{
    const PurchaseRow &r = mRows.at(row);
    PurchaseSummary result;
    for (int c = 0; c < r.sizes.size(); ++c)
        result.units += cell(row, r.sizes.at(c), mSizeHeaders.value(c));
    for (int s = 0; s < r.stores.size(); ++s)
        result.packs += cell(row, r.stores.at(s), QStringLiteral("LJ ") + mStores.value(s));
    // Sizes 1, 2, 1 give 4 units; stores 3 and 2 give 5 packs; the total is 20 pieces, and net is
    // 20 times the row's price.
    result.total = result.packs * result.units;
    result.net = result.total * r.price;
    return result;
}

QList<PurchaseItem> PurchaseGrid::items() const
{
    for (int row = 0; row < rowCount(); ++row)
        summary(row);  // refuses a cell that is not a number before any line
    QList<PurchaseItem> result;
    for (int row = 0; row < rowCount(); ++row) {
        const PurchaseRow &r = mRows.at(row);
        for (int c = 0; c < r.sizes.size(); ++c) {
            const Decimal pieces = cell(row, r.sizes.at(c), mSizeHeaders.value(c));
            const PurchaseCell &target = r.cells.at(c);
            // A size with no pieces, no EAN or a null product makes no line.
            if (pieces.isZero() || target.ean.isEmpty() || target.product.isNull())
                continue;
            for (int s = 0; s < r.stores.size(); ++s) {
                const Decimal quantity = pieces * cell(row, r.stores.at(s), QStringLiteral("LJ ") + mStores.value(s));
                // A store column with no store code makes no line even when packs are typed.
                if (quantity > 0 && !mStores.value(s).isEmpty())
                    result.append({target.ean, target.product, quantity, mStores.value(s)});
            }
        }
    }
    return result;
}
