// The queries page of the object designer without widgets: the query row
// (CONSULTAS) with its result columns (CONSULTAS_CAMPOS) and parameters
// (CONSULTAS_PARAMS); the drill-down levels (CONSULTAS_NIVEIS), which no
// page shows, go with the query when it is deleted.
//
// Promises (beyond ObjectDefinitions'):
// - Leaving "Descrição" of a new query whose column list is empty appends
//   its first column; at save a column row with content but no CAMPO is
//   refused, an untouched appended one cancelled.
// - deriveColumns() runs the query's SQL on the data connection with every
//   parameter NULL inside a transaction that is always rolled back, so a
//   text that writes changes nothing; the columns it lists replace the
//   query's (ORDEM 10, 20, ...; a column read straight from a table takes
//   that field's TITULO and FORMATACAO from CAMPOS) and each parameter not
//   listed yet is appended, all in one dictionary transaction with their
//   audit rows. An SQL that fails leaves the query's rows as they were.
#pragma once

#include "designer/ObjectDefinitions.h"

class Connection;

class QueryDefinitions : public ObjectDefinitions
{
public:
    explicit QueryDefinitions(DesignerWrites &writes);

    Dataset &columns() const { return *mColumns; }
    Dataset &parameters() const { return *mParameters; }

    // The query saved, then its columns and parameters from its SQL.
    void deriveColumns(Connection &data);

    static QString deleteQuestionText();

private:
    Dataset *mColumns = nullptr;
    Dataset *mParameters = nullptr;
};
