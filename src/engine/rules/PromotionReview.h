// Enter on a row of a promotion review grid: the flyer price or the
// progressive discount of the row's product, read for the dialog that
// shows it and written back when the user confirms.
//
// Promises:
// - A flyer is reviewed for the product's family when the flyer has a row
//   for that family, else for the product alone; a progressive discount
//   only for a family that has one in that table.
// - A confirmation writes everything it changes (prices, validity,
//   quantities) together or not at all, inside whatever transaction the
//   window has open; a failure costs that transaction nothing.
// - The quantities of a progressive discount are replaced whole, and only
//   those of that table: rows are matched by the origin table and record,
//   never by the record number alone.
// - Dates are bound as dates; every value is bound.
#pragma once

#include "common/Decimal.h"

#include <QDate>
#include <QList>
#include <QVariant>

#include <optional>
#include <utility>

class Connection;

class PromotionReview
{
public:
    // Where the quantity rows of a progressive discount say they come from:
    // the form that keeps those discounts and its master table.
    struct Origin
    {
        qint64 form = 0;
        qint64 table = 0;
        // From the dictionary: the table DESCONTOS_PROGRESSIVOS_FAMILIAS and
        // the first form whose master view shows it; the numbers the
        // system's own dictionary gives them when it has neither.
        static Origin fromDictionary(Connection &dictionary);
    };

    struct Flyer
    {
        bool byFamily = false;
        QVariant family;
        QString caption;
        QString label;
        QString code;
        QString description;
        Decimal maximum;  // "Preço de"
        Decimal price;    // "Preço Por"
        Decimal discount; // "%-Desconto"
        // TIPO_PRECO "2": the maximum price is not the user's to change.
        bool maximumReadOnly = false;
        QDate validFrom;
        QDate validTo;
    };

    struct Progressive
    {
        QVariant family;
        QString caption;
        QString label;
        QString code;
        QString description; // the family's
        QString tableDescription;
        QDate validFrom;
        QDate validTo;
        QList<std::pair<Decimal, Decimal>> quantities; // quantity, discount
    };

    PromotionReview(Connection &connection, const QVariant &drill, const QVariant &product);

    Flyer flyer() const;
    // Writes the edited prices and validity.
    void confirmFlyer(const Flyer &edited) const;

    // Nothing when the product has no family with a discount in this table.
    std::optional<Progressive> progressive(const Origin &origin) const;
    void confirmProgressive(const QList<std::pair<Decimal, Decimal>> &quantities, const Origin &origin) const;

private:
    Connection &mConnection;
    QVariant mDrill;
    QVariant mProduct;
};
