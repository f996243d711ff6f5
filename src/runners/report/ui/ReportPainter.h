// Paints laid-out report pages on any QPainter device: the preview, the
// printer and PDF all go through here, so they show the same pages.
#pragma once

#include "runners/report/ReportPage.h"

class QPainter;
class QPagedPaintDevice;

namespace ReportPainter {

// Paints `page` with the paper's top-left corner at the painter's origin,
// `pixelsPerMm` device pixels to the millimetre. Fonts are sized by the
// device's own resolution, so the painter must not be scaled.
void paintPage(QPainter &painter, const ReportPage &page, double pixelsPerMm);

// Sets the device's paper to the report's and paints every page on it.
// Throws UserError when the device cannot be painted on.
void paintDocument(QPagedPaintDevice &device, const ReportDocument &document);

} // namespace ReportPainter
