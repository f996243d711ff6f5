#include "SampleBusinessTables.h"

#include "SampleBusiness.h"
#include "designer/ApplyTableDdl.h"

namespace SampleBusinessTables {

void create(Connection &dictionary, Connection &data)
{
    Transaction transaction(dictionary);
    SampleBusiness::writeDictionary(dictionary);
    transaction.commit();
    ApplyTableDdl(dictionary, data).runTables(SampleBusiness::tableOrder());
}

} // namespace SampleBusinessTables
