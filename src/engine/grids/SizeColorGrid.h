// A model's colours by its sizes, as the order grid and the composition
// wizard fill them, without widgets.
//
// Promises:
// - Cells keep the text the user typed and are read the pt_BR way ("1.234,5"
//   with decimals, whole numbers otherwise), whatever the machine's locale.
// - lines() reads every cell before it returns anything: one cell that is not
//   a number refuses the whole grid, naming its colour and size, so a caller
//   that writes the lines afterwards never stops halfway.
// - A cell whose colour and size have no product gives no line.
#pragma once

#include "common/Decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct GridColour
{
    QString code;         // COR
    QString description;  // CORES_PRODUTOS.DESCRICAO
};

// One line a grid hands to its target: the cell's product and quantity.
struct SizeColorLine
{
    int row = 0;
    int column = 0;
    QVariant product;
    Decimal quantity;
};

class SizeColorGrid
{
public:
    enum class Cells { Whole, Decimal };

    SizeColorGrid() = default;
    SizeColorGrid(QStringList sizes, QList<GridColour> colours, Cells cells = Cells::Whole);

    const QStringList &sizes() const { return mSizes; }
    const QList<GridColour> &colours() const { return mColours; }
    int rowCount() const { return static_cast<int>(mColours.size()); }
    int columnCount() const { return static_cast<int>(mSizes.size()); }
    bool isEmpty() const { return mColours.isEmpty() || mSizes.isEmpty(); }
    Cells cells() const { return mCells; }

    // The product of a colour (row) and size (column); null when none.
    void setProduct(int row, int column, const QVariant &product);
    QVariant product(int row, int column) const;

    QString text(int row, int column) const;
    void setText(int row, int column, const QString &text);
    // The colour's "Mult" ("1" after a build), or the composition's "Padrão".
    QString rowText(int row) const;
    void setRowText(int row, const QString &text);

    // A cell as a number: nothing when it is blank; throws UserError
    // "Valor Inválido na Grade: <colour> / <size>" when it is not a number.
    std::optional<Decimal> value(int row, int column) const;
    // The row's "Mult" as a number (blank counts 1).
    Decimal multiplier(int row) const;

    // Every cell greater than 0 that has a product, quantity = cell x
    // "Mult" when `withMultiplier`, row by row; all cells checked first.
    QList<SizeColorLine> lines(bool withMultiplier) const;

    // The value of a cell copied into every cell to its right; column -1 is
    // the row's own column ("Padrão"), copied into every size.
    void replicateRight(int row, int column);

    // Reads a typed number the pt_BR way; whole grids take no decimals.
    static std::optional<Decimal> readNumber(const QString &text, Cells cells, bool *valid);

private:
    QString cellName(int row, int column) const;
    int index(int row, int column) const { return row * columnCount() + column; }

    QStringList mSizes;
    QList<GridColour> mColours;
    Cells mCells = Cells::Whole;
    QStringList mTexts;
    QStringList mRowTexts;
    QList<QVariant> mProducts;
};
