// Makes the sample business: its dictionary rows on the dictionary
// connection and its physical tables, through the DDL run, on the data
// connection.
#pragma once

#include "common/db/Connection.h"

namespace SampleBusinessTables {

void create(Connection &dictionary, Connection &data);

} // namespace SampleBusinessTables
