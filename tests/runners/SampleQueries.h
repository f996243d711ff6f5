// Queries on the sample business for the runners' tests: their dictionary
// rows, written with bound values.
#pragma once

#include "common/db/Connection.h"
#include "common/db/SqlInsert.h"

namespace SampleQueries {

// One map supplies both the column names for the generated INSERT and the values bound to it.
inline void insert(Connection &c, const QString &table, const SqlParams &values)
{
    c.execute(SqlInsert::named(table, values), values);
}

// drillDown defaults to empty, meaning the query names no drill target.
inline void query(Connection &d, const QString &code, const QString &title, const QString &sql,
                  const QString &drillDown = {})
{
    insert(d, QStringLiteral("CONSULTAS"),
           {{QStringLiteral("CONSULTA"), code}, {QStringLiteral("DESCRICAO"), title}, {QStringLiteral("SQL"), sql},
            {QStringLiteral("DRILLDOWN"), drillDown}});
}

// ORDEM sets the column order; totalizar, formatacao and tamanho default to empty, empty and 0.
inline void column(Connection &d, const QString &code, int ordem, const QString &campo, const QString &titulo,
                   const QString &totalizar = {}, const QString &formatacao = {}, int tamanho = 0)
{
    insert(d, QStringLiteral("CONSULTAS_CAMPOS"),
           {{QStringLiteral("CONSULTA"), code}, {QStringLiteral("ORDEM"), ordem}, {QStringLiteral("CAMPO"), campo},
            {QStringLiteral("TITULO"), titulo}, {QStringLiteral("FORMATACAO"), formatacao},
            {QStringLiteral("TAMANHO"), tamanho}, {QStringLiteral("TOTALIZAR"), totalizar}});
}

// Each PARAMETRO must match a named placeholder in the query's SQL.
inline void param(Connection &d, const QString &code, int ordem, const QString &parametro, const QString &titulo,
                  int tamanho, const QString &lookup = {})
{
    insert(d, QStringLiteral("CONSULTAS_PARAMS"),
           {{QStringLiteral("CONSULTA"), code}, {QStringLiteral("ORDEM"), ordem}, {QStringLiteral("PARAMETRO"), parametro},
            {QStringLiteral("TITULO"), titulo}, {QStringLiteral("TAMANHO"), tamanho}, {QStringLiteral("LOOKUP"), lookup}});
}

// "VENDAS": the orders from a date on, for clients from a number on,
// grouped by client with the totals summed, drilling into the order form.
inline void writeSales(Connection &d)
{
    // The query also returns FORMULARIO_ORIGEM and REG_MASTER_ORIGEM, which "[ORIGEM]" refers to.
    // Its :DATA_INI and :CLIENTE placeholders are matched by the two parameters below.
    query(d, QStringLiteral("VENDAS"), QStringLiteral("Vendas por Cliente"),
          QStringLiteral("SELECT C.NOME, P.PEDIDO, P.DATA, P.TOTAL, 200002 AS FORMULARIO_ORIGEM, "
                         "P.PEDIDO AS REG_MASTER_ORIGEM FROM PEDIDOS P JOIN CLIENTES C ON C.CLIENTE = P.CLIENTE "
                         "WHERE P.DATA >= :DATA_INI AND P.CLIENTE >= :CLIENTE ORDER BY P.PEDIDO"),
          QStringLiteral("[ORIGEM]"));
    column(d, QStringLiteral("VENDAS"), 10, QStringLiteral("NOME"), QStringLiteral("Cliente"), QStringLiteral("G"));
    column(d, QStringLiteral("VENDAS"), 20, QStringLiteral("PEDIDO"), QStringLiteral("Pedido"));
    column(d, QStringLiteral("VENDAS"), 30, QStringLiteral("DATA"), QStringLiteral("Data"));
    // The only column with a format and an explicit width (90).
    column(d, QStringLiteral("VENDAS"), 40, QStringLiteral("TOTAL"), QStringLiteral("Total"), QStringLiteral("S"),
           QStringLiteral(",0.00"), 90);
    // Size 0 with lookup DATA; the client parameter uses size 10 and looks up CLIENTES.
    param(d, QStringLiteral("VENDAS"), 10, QStringLiteral("DATA_INI"), QStringLiteral("Data Inicial"), 0,
          QStringLiteral("DATA"));
    param(d, QStringLiteral("VENDAS"), 20, QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), 10,
          QStringLiteral("CLIENTES"));
}

} // namespace SampleQueries
