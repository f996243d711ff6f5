/*
 * Starts from the previous run's values for the SQL's own parameters, then lets each slot with a
 * name overwrite one of them: by matching name, else by position.
 */
#include "runners/report/ReportSlotBinding.h"

namespace ReportSlotBinding {

SqlParams bind(const QStringList &sqlParams, const OpenRequest &request, const SqlParams &previous)
{
    SqlParams params;
    for (const QString &name : sqlParams)
        if (previous.contains(name))
            params.set(name, previous.value(name));
    for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
        const QString name = request.paramName(slot).trimmed().toUpper();
        if (name.isEmpty())
            continue;
        // E.g. slot 3 named "X", with no X in the SQL, binds sqlParams[2] if it exists; otherwise
        // the slot binds nothing.
        const QString target = sqlParams.contains(name) ? name : slot - 1 < sqlParams.size() ? sqlParams.at(slot - 1)
                                                                                              : QString();
        if (!target.isEmpty())
            params.set(target, request.paramValue(slot));
    }
    return params;
}

} // namespace ReportSlotBinding
