// The named SQL texts of the dictionary's INSTRUCOES_SQL: routines included
// into other SQL and the stand-ins of server procedures.
//
// Names compare without regard to case, as the dictionary always did; the
// name is bound, never pasted.
#pragma once

#include "common/db/Connection.h"

#include <optional>

class StoredSql
{
public:
    // INSTRUCOES of the row named `name`; none when there is no such row.
    static std::optional<QString> text(Connection &dictionary, const QString &name);
    // The same in the installation's own texts (QMZ_LOCAL_DICIONARIO),
    // reached through the dictionary connection.
    static std::optional<QString> localText(Connection &dictionary, const QString &name);
};
