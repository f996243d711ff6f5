// One column of a data grid as the definition asks for it: the field shown,
// its title and width, and how it may be used.
#pragma once

#include <QString>

struct GridColumn
{
    // The dataset field the column shows ("LK..." for a lookup description).
    QString field;
    QString title;
    int width = 0;
    bool readOnly = false;
    // A "..." button at the cell's right opens the record finder.
    bool ellipsis = false;
    bool visible = true;
};
