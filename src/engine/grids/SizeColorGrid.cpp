/*
 * Holds a colour-by-size grid as the texts the user typed, plus a product per cell. Both are
 * stored row by row in flat lists sized rows x columns, with one extra text per row for its
 * multiplier or default. Numbers are parsed only on demand through readNumber; value and
 * multiplier wrap it and throw UserError naming the offending cell. lines() checks every cell
 * before it returns anything.
 */
#include "engine/grids/SizeColorGrid.h"

#include "common/Errors.h"

SizeColorGrid::SizeColorGrid(QStringList sizes, QList<GridColour> colours, Cells cells)
    : mSizes(std::move(sizes)), mColours(std::move(colours)), mCells(cells)
{
    // Cell (row, column) lives at row * columnCount + column, e.g. row 1, column 2 of a 4-size
    // grid is index 6.
    const qsizetype count = mSizes.size() * mColours.size();
    mTexts.resize(count);
    mProducts.resize(count);
    // Whole grids start each row text at "1", while decimal grids start it blank.
    mRowTexts = QStringList(mColours.size(), cells == Cells::Whole ? QStringLiteral("1") : QString());
}

void SizeColorGrid::setProduct(int row, int column, const QVariant &product)
{
    // Row and column must lie inside the grid. The setters index directly, whereas the getters use
    // value() and fall back to a default.
    mProducts[index(row, column)] = product;
}

QVariant SizeColorGrid::product(int row, int column) const
{
    return mProducts.value(index(row, column));
}

QString SizeColorGrid::text(int row, int column) const
{
    return mTexts.value(index(row, column));
}

void SizeColorGrid::setText(int row, int column, const QString &text)
{
    mTexts[index(row, column)] = text;
}

QString SizeColorGrid::rowText(int row) const
{
    return mRowTexts.value(row);
}

void SizeColorGrid::setRowText(int row, const QString &text)
{
    mRowTexts[row] = text;
}

std::optional<Decimal> SizeColorGrid::readNumber(const QString &text, Cells cells, bool *valid)
{
    *valid = true;
    const QString trimmed = text.trimmed();
    // A blank cell is valid and yields nothing, which callers treat as an empty cell.
    if (trimmed.isEmpty())
        return std::nullopt;
    std::optional<Decimal> number = Decimal::parseBrazilian(trimmed);
    // Whole grids refuse fractions: "2,5" sets valid to false, while "2" passes.
    if (!number || (cells == Cells::Whole && !number->isInteger())) {
        *valid = false;
        return std::nullopt;
    }
    return number;
}

QString SizeColorGrid::cellName(int row, int column) const
{
    const QString colour = mColours.value(row).description;
    // Column -1 names the row's own text, leaving the size part empty.
    const QString size = column < 0 ? QString() : mSizes.value(column);
    return QStringLiteral("Valor Inválido na Grade: ") + colour + QStringLiteral(" / ") + size;
}

std::optional<Decimal> SizeColorGrid::value(int row, int column) const
{
    bool valid = true;
    std::optional<Decimal> number = readNumber(text(row, column), mCells, &valid);
    if (!valid)
        throw UserError(cellName(row, column));
    return number;
}

Decimal SizeColorGrid::multiplier(int row) const
{
    bool valid = true;
    // The multiplier is always read as a whole number, even in decimal grids.
    const std::optional<Decimal> number = readNumber(rowText(row), Cells::Whole, &valid);
    if (!valid)
        throw UserError(QStringLiteral("Valor Inválido na Grade: ") + mColours.value(row).description
                        + QStringLiteral(" / Mult"));
    return number.value_or(Decimal(1));
}

QList<SizeColorLine> SizeColorGrid::lines(bool withMultiplier) const
{
    // Read everything first: a refusal must come before the first write.
    QList<SizeColorLine> result;
    for (int row = 0; row < rowCount(); ++row) {
        const Decimal factor = withMultiplier ? multiplier(row) : Decimal(1);
        for (int column = 0; column < columnCount(); ++column) {
            const std::optional<Decimal> cell = value(row, column);
            // Blank, zero and negative cells produce no line.
            if (!cell || *cell <= 0)
                continue;
            const QVariant item = product(row, column);
            if (item.isNull())
                continue;
            // E.g. a cell of 3 with a Mult of 2 gives a quantity of 6.
            result.append({row, column, item, withMultiplier ? *cell * factor : *cell});
        }
    }
    return result;
}

void SizeColorGrid::replicateRight(int row, int column)
{
    // Column -1 copies the row text into every size column, since the loop then starts at 0.
    const QString source = column < 0 ? rowText(row) : text(row, column);
    for (int c = column + 1; c < columnCount(); ++c)
        setText(row, c, source);
}
