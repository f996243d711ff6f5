// How an unattended report run binds its master SQL from the opener's
// parameter slots.
//
// Slot i (1 to 10) is bound when its name is set: to the SQL parameter of
// that name when the SQL has one, else to the SQL parameter at position
// i - 1 (the order of first appearance). A slot without a name binds
// nothing, so its parameter keeps the value it had. Binding by name first
// means a caller that names its parameters never binds a wrong one because
// it filled the slots in another order; callers that name slots after
// nothing in the SQL keep the positional binding.
#pragma once

#include "common/db/SqlParams.h"
#include "common/session/OpenRequest.h"

#include <QStringList>

namespace ReportSlotBinding {

// `sqlParams`: the SQL's parameter names, upper-cased, in order of first
// appearance. Slot values are bound as text. `previous` holds the values of
// the last run, which unnamed slots keep.
SqlParams bind(const QStringList &sqlParams, const OpenRequest &request, const SqlParams &previous = {});

} // namespace ReportSlotBinding
