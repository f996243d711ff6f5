// Which stored properties may be applied to a generated control.
//
// A stored stream can name any published property, event properties
// included (an identifier bound to "OnClick" rebinds the control to any
// handler of the window). Only the visual properties listed here are ever
// applied; events ("On…") and everything unknown are dropped, whatever the
// stream says.
#pragma once

#include "engine/properties/ComponentStream.h"

#include <QList>
#include <QString>

class VisualProperties
{
public:
    struct Entry
    {
        // Dotted, with collection items as "Columns[2].Title.Caption".
        QString path;
        StreamValue value;
    };

    static bool isVisual(const QString &dottedName);
    // The root component's visual properties in stream order; nested
    // components are other controls with rows of their own and are skipped.
    static QList<Entry> applicable(const StreamComponent &component);
};
