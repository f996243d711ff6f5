// Writes a SelectModel as the text the SQL assistant puts in its memo: each
// main clause on a line of its own, each join on its own line, everything
// inside a clause (sub-queries of expressions too) on the clause's line.
// Names stay unquoted and as the model holds them; the subset the model
// holds reads the same on both backends, so there is one writer.
//
// Reading the text back (SelectSqlReader) gives the same model.
#pragma once

#include "designer/SelectModel.h"

namespace SelectSqlWriter {

// Empty for a model without sources. `lineEnd` ends every line but the last.
QString write(const SelectModel &model, const QString &lineEnd = QStringLiteral("\n"));

} // namespace SelectSqlWriter
