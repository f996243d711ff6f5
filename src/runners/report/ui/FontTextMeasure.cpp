#include "runners/report/ui/FontTextMeasure.h"

#include <QFontMetricsF>

namespace {

// Metrics are read at a large pixel size and scaled to the point size, so
// they do not depend on the resolution of the screen the program runs on.
constexpr int kProbePixels = 1000;

double mmPerProbePixel(const ReportFont &font)
{
    return font.pointSize * 25.4 / 72.0 / kProbePixels;
}

QFont probe(const ReportFont &font)
{
    QFont f = FontTextMeasure::qfont(font);
    f.setPixelSize(kProbePixels);
    return f;
}

} // namespace

QFont FontTextMeasure::qfont(const ReportFont &font)
{
    QFont f(font.family);
    f.setPointSizeF(font.pointSize);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    return f;
}

double FontTextMeasure::width(const ReportFont &font, const QString &text) const
{
    return QFontMetricsF(probe(font)).horizontalAdvance(text) * mmPerProbePixel(font);
}

double FontTextMeasure::lineHeight(const ReportFont &font) const
{
    return QFontMetricsF(probe(font)).lineSpacing() * mmPerProbePixel(font);
}
