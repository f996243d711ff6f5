// Makes the sample business: its dictionary rows on the dictionary
// connection and its physical tables, through the DDL run, on the data
// connection.
#pragma once

#include "common/db/Connection.h"
#include "common/dictionary/TableDef.h"

namespace SampleBusinessTables {

void create(Connection &dictionary, Connection &data);
// A test's own tables beside them: written into the dictionary and made,
// in this order.
void add(Connection &dictionary, Connection &data, const QList<TableDef> &tables);

} // namespace SampleBusinessTables
