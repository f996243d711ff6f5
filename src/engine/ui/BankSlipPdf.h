// The slips of a form window as a PDF: one A4 page per document, the
// payer's receipt above the compensation form, the bar code as
// Interleaved 2 of 5 drawn as rectangles, so nothing is rasterised.
#pragma once

#include "engine/slips/BankSlipComponent.h"

#include <QList>
#include <QRectF>

namespace BankSlipPdf {

// BankSlipComponent::Painter: writes `path`, throws UserError.
void write(const BankSlipComponent &component, const QList<BankSlipPage> &pages, const QString &path);

// The bars of an Interleaved 2 of 5 code of an even number of digits, as
// rectangles of unit height from x = 0, narrow bar 1 wide, wide bar
// `ratio` wide.
QList<QRectF> interleaved2of5(const QString &digits, double ratio = 3.0);

} // namespace BankSlipPdf
