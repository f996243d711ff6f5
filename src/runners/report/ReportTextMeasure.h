// How wide a text is and how tall its lines are, in millimetres. The
// layouter asks through this so that it runs without a display; the
// painting library answers with the fonts' real metrics.
#pragma once

#include "runners/report/ReportTemplate.h"

class ReportTextMeasure
{
public:
    virtual ~ReportTextMeasure() = default;
    virtual double width(const ReportFont &font, const QString &text) const = 0;
    virtual double lineHeight(const ReportFont &font) const = 0;

    // `text` broken into lines no wider than `width`: at its own line
    // breaks, then between words, and inside a word too long for a line.
    QStringList wrap(const ReportFont &font, const QString &text, double width) const;
};
