// The table designer's tools over a table's rows on the data database:
// browsing and editing them, emptying the table ("Via Truncate", "Via
// Delete").
//
// Promises:
// - The table name passes SqlName's check before it reaches SQL.
// - "Via Truncate" is refused, as PostgreSQL's TRUNCATE refuses it, for a
//   table another table references by a foreign key, on every backend.
// - The dataset's columns and key come from the server's catalogue
//   (TableColumns); columns the server fills are read-only, binary columns
//   are left out, and a table without a primary key opens read-only.
// - Any failure to empty a table throws "Não Foi Possível Apagar os Dados da Tabela
//   Selecionada" with the server's reason on a second line; nothing is
//   deleted then.
#pragma once

#include <QString>

#include <memory>

class Connection;
class Dataset;

class TableDataTools
{
public:
    static QString confirmQuestion();
    static void emptyTable(Connection &data, const QString &table, bool truncate);
    // The table's rows, read as they are needed, not opened yet.
    static std::unique_ptr<Dataset> dataset(Connection &data, const QString &table);

    TableDataTools() = delete;
};
