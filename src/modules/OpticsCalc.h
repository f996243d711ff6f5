// The arithmetic and the checks of an optician's spectacles order, without
// widgets: the price triads, the prescription rules, the final diameter,
// the confirmation and the mapping between the order line's fields and the
// dialog's values.
//
// Promises: every amount is an exact Decimal and every rounding is said
// (half to even, two places); nothing here reads a database, so the dialog
// prices through OpticsPrices and hands the rows it read in as plain values.
// A refused confirmation changes nothing in the order: the checks all run
// before anything is cleared.
#pragma once

#include "common/Decimal.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Price, discount value, discount percentage and net price of one item.
struct OpticsTriad
{
    Decimal price;
    Decimal discount;
    Decimal percent;
    Decimal net;
};

// One eye's prescription, far and near.
struct OpticsEye
{
    Decimal farSphere;
    Decimal farCylinder;
    Decimal farAxis;
    Decimal farDnp;
    Decimal addition;
    Decimal nearSphere;
    Decimal nearCylinder;
    Decimal nearAxis;
    Decimal nearDnp;
};

// One order line as the dialog holds it. Codes are the editors' texts (empty
// when no item); frameType is 0..4 for "Metal" .. "Segurança", -1 for none.
struct OpticsOrder
{
    QString frameCode;
    Decimal frameQuantity;
    OpticsTriad frame;

    QString rightLensCode;
    Decimal rightLensQuantity;
    OpticsTriad rightLens;
    QString leftLensCode;
    Decimal leftLensQuantity;
    OpticsTriad leftLens;

    OpticsEye right;
    OpticsEye left;

    QString treatmentCode;
    OpticsTriad treatment;
    QString colouringCode;
    OpticsTriad colouring;

    Decimal mounting;
    Decimal bridge;
    Decimal rim;
    Decimal largest;
    Decimal height;
    int frameType = -1;
    Decimal finalDiameter;
    Decimal pantoscopic;
    Decimal vertex;

    QString crm;
    QString crmUf;
    qint64 doctor = 0;

    QString note1;
    QString note2;
};

// What the price table holds for a product at a stock place.
struct OpticsProductPrice
{
    Decimal maximum;      // PRECO_MAXIMO
    Decimal standardDiscount;  // DESCONTO_PADRAO
    Decimal promotional;  // PRECO_VENDA_PROMOCIONAL
};

namespace OpticsCalc {

// Rule A: the discount value was typed.
void discountChanged(OpticsTriad &triad);
// Rule B: the percentage was typed.
void percentChanged(OpticsTriad &triad);
// Rule C: the net price was typed.
void netChanged(OpticsTriad &triad);

// A product's price from the price table (nothing when the code is not
// priced there: price 0), then rule A on the discount already typed.
void priceProduct(OpticsTriad &triad, const std::optional<OpticsProductPrice> &row);
// A service's price (VALOR_UNITARIO, nothing = 0), then rule A.
void priceService(OpticsTriad &triad, const std::optional<Decimal> &unitPrice);

// A positive far cylinder written the other way round.
void transpose(OpticsEye &eye);
// The near prescription from a positive addition.
void nearFromAddition(OpticsEye &eye);
// The addition from a typed near sphere (when it is not 0 and disagrees).
void additionFromNear(OpticsEye &eye);
// The whole prescription of an eye without a lens.
void clearEye(OpticsEye &eye);
// Mounting and frame data cleared when the order has neither frame nor lens.
void clearFrameWhenEmpty(OpticsOrder &order);

// The smallest lens diameter for the frame: bridge + rim - 2 x DNP +
// D.Maior + 2, or 0 without a bridge (a diameter without its frame would be
// a stale figure).
Decimal finalDiameter(const OpticsOrder &order);

// The first message that refuses the order as it stands, empty when it may
// be confirmed. The question about a missing CRM is not among them: the
// dialog asks it first (needsCrmQuestion).
QString refusal(const OpticsOrder &order);
bool needsCrmQuestion(const OpticsOrder &order);
// What a confirmation does to an order refusal() accepted: the prescription
// of an eye without a lens cleared and the final diameter recomputed.
void confirm(OpticsOrder &order);

// The dialog's values from the order line's fields (null numbers as 0).
// The service line comes from the right eye, or from the left one when only
// the left lens is sold, so a left-only order keeps its services.
OpticsOrder fromFields(const QVariantMap &fields);
// The order line's fields from a confirmed order: the services into each
// eye that has a lens, zero money for an eye without one, TIPO = type + 1.
QVariantMap toFields(const OpticsOrder &order);

}  // namespace OpticsCalc
