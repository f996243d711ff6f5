// The lists of the product searches ("Consulta de Produtos", retail and
// wholesale) and of the package chooser: their built-in texts, the
// installation's named texts that replace them, the search pattern, the
// status colours and the columns money is shown in.
//
// Promises:
// - The named texts "CONSPRO_01" (products), "CONSPRO_02" (related,
//   substitutes and packages), "CONSPRO_03" (stock) and "CONSPRO_04" (the
//   wholesale price panel) are read once, by load(); a text found replaces
//   the built-in one for the object's life and runs as dictionary SQL does.
// - Every value is bound, never pasted. Codes (compared as text),
//   descriptions and names compare upper-cased on both sides, accents
//   included, so both backends find the same rows; the product lists give
//   at most 100 rows, ordered by description.
// - A list whose named text fails raises a message naming the text.
#pragma once

#include "common/db/Connection.h"

#include <optional>

class ProductSearchQueries
{
public:
    enum class Variant { Retail, Wholesale };
    enum class List { Products, Related, Stock, PricePanel };

    // The built-in texts only.
    ProductSearchQueries(Variant variant, const SqlDialect &dialect);
    // The built-in texts, each replaced by its named text when the
    // dictionary holds one (read now, never again).
    static ProductSearchQueries load(Variant variant, const SqlDialect &dialect, Connection &dictionary);

    Variant variant() const { return mVariant; }
    const QString &text(List list) const { return mTexts[int(list)]; }
    // The name of the text that replaced `list`'s; empty for a built-in one.
    const QString &namedText(List list) const { return mNames[int(list)]; }

    RowSet run(Connection &data, List list, const SqlParams &params) const;
    // The product list for what the user typed, in every LIKE parameter.
    RowSet search(Connection &data, const QString &typed) const;

    // What the user typed as a LIKE pattern: blanks and the end match
    // anything ("AB CD" is "AB%CD%", " AB" finds AB anywhere).
    static QString pattern(const QString &typed);
    // The colour a product's COR paints its status cell with, as 0xRRGGBB:
    // 1 green, 2 yellow, 3 blue, 4 red; none for any other value.
    static std::optional<unsigned> statusRgb(const QVariant &cor);
    // Whether a column of these lists shows money (",0.00").
    static bool isMoney(const QString &column);
    // The caption of a column of these lists; the column's own name for
    // one an installation's text adds.
    static QString caption(const QString &column);

    // The package chooser's rows for `barcode`: its product first, with
    // quantity 1, then each package of that product.
    static RowSet packages(Connection &data, const QVariant &barcode);

private:
    Variant mVariant;
    QString mTexts[4];
    QString mNames[4];
};
