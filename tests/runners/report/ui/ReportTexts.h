// The texts of a laid-out report, page by page in painting order: what a
// report test compares.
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
