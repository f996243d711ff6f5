/*
 * Creates the sample's physical tables. create() writes the whole dictionary inside one committed
 * transaction and only then runs the DDL in tableOrder(). add() writes a test's own tables,
 * opening no transaction itself, and runs DDL for just those names in the order given.
 */
#include "SampleBusinessTables.h"

#include "SampleBusiness.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/ApplyTableDdl.h"

namespace SampleBusinessTables {

void create(Connection &dictionary, Connection &data)
{
    Transaction transaction(dictionary);
    SampleBusiness::writeDictionary(dictionary);
    transaction.commit();
    ApplyTableDdl(dictionary, data).runTables(SampleBusiness::tableOrder());
}

void add(Connection &dictionary, Connection &data, const QList<TableDef> &tables)
{
    QStringList names;
    for (const TableDef &t : tables) {
        DictionaryRows::writeTable(dictionary, t);
        names << t.tabela;
    }
    ApplyTableDdl(dictionary, data).runTables(names);
}

} // namespace SampleBusinessTables
