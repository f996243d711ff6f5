// ExpandIncludedRoutines: SQL lines that hold "#INCLUIR_ROTINA=" and a
// name become the stored SQL text of that name (INSTRUCOES_SQL).
//
// The expansion maps the original lines to the output: every marker of the
// original text is found (lines are counted before any replacement, so a
// routine of several lines never hides a later marker), an included text is
// not searched for markers again, and a line naming no stored routine stays
// as it was. The name is everything after the marker, at most 255
// characters, without trailing blanks (the dictionary's names never end in
// one).
#pragma once

#include "common/db/Connection.h"

#include <functional>
#include <optional>

class IncludedRoutines
{
public:
    using Lookup = std::function<std::optional<QString>(const QString &name)>;

    static const QString &marker();

    static QStringList ExpandIncludedRoutines(const QStringList &lines, const Lookup &lookup);
    // Reads the routines from `dictionary`; a failed read leaves the line as
    // it was, as an unknown name does.
    static QString ExpandIncludedRoutines(const QString &sql, Connection &dictionary);
};
