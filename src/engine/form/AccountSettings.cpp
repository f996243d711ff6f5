/*
 * Reads the first PARAMETROS row into the valid account level and code mask; with no row, both
 * keep their defaults.
 */
#include "engine/form/AccountSettings.h"

#include "common/db/Connection.h"
#include "common/Errors.h"

AccountSettings AccountSettings::read(Connection &data)
{
    AccountSettings settings;
    try {
        const RowSet rows =
            data.select(QStringLiteral("SELECT CCONTABIL_NIVEL_VALIDO , CCONTABIL_FORMATO FROM PARAMETROS"));
        if (!rows.isEmpty()) {
            settings.level = rows.value(0, 0).toInt();
            settings.mask = rows.value(0, 1).toString();
        }
    } catch (const UserError &) {
        // A failed read gives the same defaults as a missing row.
        return {};
    }
    return settings;
}
