// The chart of accounts' valid level and code mask (PARAMETROS), which the
// form engine gives account lookups and account fields.
#pragma once

#include <QString>

class Connection;

struct AccountSettings
{
    int level = 0;
    QString mask;

    // An installation without the row, or whose row cannot be read, has
    // level 0 and no mask: forms open all the same.
    static AccountSettings read(Connection &data);
};
