// The texts of a laid-out report, page after page in painting order: what
// tests compare a layout with.
#pragma once

#include "runners/report/ReportPage.h"

#include <QStringList>

inline QStringList reportTexts(const ReportDocument &doc)
{
    QStringList out;
    for (const ReportPage &p : doc.pages)
        for (const ReportPrimitive &i : p.items)
            out << i.text;
    return out;
}
