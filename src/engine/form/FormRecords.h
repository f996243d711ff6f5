// The records of a form window's lookup and rule lists, as the field rules,
// the dataset events and the save read them.
//
// Table and field names are kept as the dictionary writes them; the rules
// compare them with the upper-cased names of the dataset and field. Texts
// are kept whole: nothing is cut to a column width.
#pragma once

#include <QString>

#include <memory>

class Lookup;

// A view field's lookup into another table.
struct TLookup
{
    // The description query, on the window's own connection; it keeps the
    // last key it described.
    std::shared_ptr<Lookup> query;
    // The view field that holds the key.
    QString field;
    // The lookup table's first column and its description column.
    QString keyField;
    QString displayField;
    QString lookupTable;
    // CAMPOS.LOOKUP_ESPECIAL, for the lookup buttons.
    QString specialSql;
    // "SELECT key, display FROM table ORDER BY display": the list the
    // lookup buttons offer.
    QString listSql;
};

// A calculation that sets `campo` from the other fields of its record.
struct TCalculos
{
    QString tabela;
    QString campo;
    QString sql;
};

// A check of a new value of `campo`.
struct TValidacao
{
    QString tabela;
    QString campo;
    QString sql;
};

// A statement run after a new value of `campo` was accepted.
struct TRotinas
{
    QString tabela;
    QString campo;
    QString sql;
    QString mensagem; // MSG_ROTINA: raised when the routine returns no row
};

// A copy of columns of `tabelaOrigem` into fields of `tabela`, read by the
// value of `chave`.
struct TLer_Dados
{
    QString tabela;
    QString chave;
    QString tabelaOrigem;
    // "SELECT DADOS_CAMPO AS CAMPO, ... FROM tabelaOrigem WHERE chave = :chave"
    QString select;
};

// A routine of the master table run by the save.
struct TFinal
{
    QString sql;
    // RETORNO 'S': its first column, when not empty, refuses the save.
    bool retorno = false;
};

// A field that opens another form as a nested window.
struct AutoFormField
{
    QString tabela;
    QString campo;
    QString formulario;
};
