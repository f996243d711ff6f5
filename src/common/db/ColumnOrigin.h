// Where a result column comes from: for a column read straight from a
// table's column, "TABLE.FIELD" (upper case), so that a caller can find the
// field's dictionary row; for a computed column, nothing. Each backend's
// cursor answers in its own terms (SQLite names the table and column from
// the statement's metadata; PostgreSQL gives the table's id and column
// number, resolved once per table through the catalogue), so the caller
// never asks which backend it is on.
#pragma once

#include "common/db/Cursor.h"

class Connection;

class ColumnOriginSource
{
public:
    virtual ~ColumnOriginSource() = default;
    // `connection` is the cursor's own, for a backend that must look the
    // names up.
    virtual QString columnOrigin(int column, Connection &connection) const = 0;
};

namespace ColumnOrigin {

// "TABLE.FIELD" of `column` of `cursor`, made by `connection`; empty when
// the column is computed or the backend cannot say.
inline QString of(Connection &connection, const Cursor &cursor, int column)
{
    const auto *source = dynamic_cast<const ColumnOriginSource *>(&cursor);
    return source ? source->columnOrigin(column, connection) : QString();
}

} // namespace ColumnOrigin
