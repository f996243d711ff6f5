// Text widths and line heights from the fonts the painters will use, so
// that memo lines break where the printed text really fills the box.
#pragma once

#include "runners/report/ReportTextMeasure.h"

#include <QFont>

class FontTextMeasure : public ReportTextMeasure
{
public:
    double width(const ReportFont &font, const QString &text) const override;
    double lineHeight(const ReportFont &font) const override;

    // The font a painter draws `font` with, at its point size.
    static QFont qfont(const ReportFont &font);
};
