// A small business described in the dictionary: product groups, clients,
// products, orders with their items, and the orders' delivery data kept in a
// table guided by the orders. Tests and the sample installation build on it;
// its physical tables are made by the DDL run, in tableOrder().
#pragma once

#include "common/db/Connection.h"
#include "common/dictionary/FormDef.h"

namespace SampleBusiness {

// The tables in the order their DDL must run: a lookup's table and a
// master's details exist before the tables that refer to them.
QStringList tableOrder();
QList<TableDef> tables();
// A view of every field of `table`, all visible.
ViewDef view(int ordem, int tipo, const TableDef &table, const QString &description);
// "CLIENTES" (one record view) and "PEDIDOS" (the order and its items).
QList<FormDef> forms();

// Writes every table and form row of the sample into the dictionary.
void writeDictionary(Connection &dictionary);

} // namespace SampleBusiness
