// A cube over a small sales table for the cube runner's tests: the table in
// the data database and the cube's dictionary rows, written with bound
// values.
#pragma once

#include "SampleQueries.h"

#include "common/Decimal.h"
#include "common/db/Connection.h"
#include "common/db/SqlInsert.h"

#include <QDateTime>

namespace SampleCubes {

using SampleQueries::insert;

// CUBO_VENDAS: region, store, date, value (with NULLs, a negative and a
// store whose values are all NULL) and quantity.
inline void createSales(Connection &d)
{
    // The dialect supplies each backend's column type names, so one statement creates the table on
    // either backend.
    const SqlDialect &x = d.dialect();
    d.execute(QStringLiteral("CREATE TABLE CUBO_VENDAS (REGIAO %1, LOJA %1, DATA %2, VALOR %3, QTD %4)")
                  .arg(x.columnType(ColumnType::Text, 10), x.columnType(ColumnType::DateTime),
                       x.columnType(ColumnType::Numeric, 15, 2), x.columnType(ColumnType::Integer)));
    struct Row
    {
        const char *regiao;
        const char *loja;
        QDateTime data;
        QVariant valor;
        QVariant qtd;
    };
    // The first two rows lie one hour apart on either side of a month change, so a monthly date
    // dimension puts them in different months. Invalid QVariants are written as NULLs.
    const QList<Row> rows = {
        {"N", "A", QDateTime(QDate(2024, 1, 31), QTime(23, 0)), QVariant::fromValue(Decimal::parsePlain(u"10.50").value()), 1},
        {"N", "A", QDateTime(QDate(2024, 2, 1), QTime(0, 0)), QVariant::fromValue(Decimal::parsePlain(u"-2.25").value()), QVariant()},
        {"N", "B", QDateTime(QDate(2024, 2, 10), QTime(9, 0)), QVariant(), 3},
        {"S", "C", QDateTime(QDate(2024, 4, 1), QTime(8, 0)), QVariant::fromValue(Decimal(7)), 2},
        {"S", "C", QDateTime(QDate(2024, 4, 2), QTime(8, 0)), QVariant(), QVariant()},
        {"S", "D", QDateTime(QDate(2024, 4, 3), QTime(8, 0)), QVariant(), QVariant()},
    };
    // Column values are bound, not spliced into the SQL, so Decimal and QDateTime values reach
    // each backend as parameters.
    for (const Row &r : rows)
        insert(d, QStringLiteral("CUBO_VENDAS"),
               {{QStringLiteral("REGIAO"), QString::fromLatin1(r.regiao)}, {QStringLiteral("LOJA"), QString::fromLatin1(r.loja)},
                {QStringLiteral("DATA"), r.data}, {QStringLiteral("VALOR"), r.valor}, {QStringLiteral("QTD"), r.qtd}});
}

// One CUBOS row: the cube's code, title and the SQL it reads.
inline void cube(Connection &d, const QString &code, const QString &title, const QString &sql)
{
    insert(d, QStringLiteral("CUBOS"),
           {{QStringLiteral("CUBO"), code}, {QStringLiteral("DESCRICAO"), title}, {QStringLiteral("SQL"), sql}});
}

// Dimensions default to type 1; writeSalesCube passes 4 for the date's month.
inline void dimension(Connection &d, const QString &code, int n, const QString &campo, const QString &titulo, int tipo = 1)
{
    insert(d, QStringLiteral("DIMENSOES"),
           {{QStringLiteral("CUBO"), code}, {QStringLiteral("DIMENSAO"), n}, {QStringLiteral("CAMPO"), campo},
            {QStringLiteral("TITULO"), titulo}, {QStringLiteral("TIPO_DIMENSAO"), tipo}});
}

// flags holds one character each for PERCENTUAL, RANK and ACUMULADO, in that order. A flag is "S"
// only for an "S" at that position; any other or missing character gives "N". For example, "SN"
// yields S, N, N. PERCENTUAL_GRUPO is always "N".
inline void measure(Connection &d, const QString &code, int n, const QString &campo, const QString &titulo, int tipo,
                    const QString &formula = {}, const QString &formatacao = {}, const QString &flags = QStringLiteral("NNN"))
{
    const auto flag = [&](int i) { return flags.mid(i, 1) == QLatin1String("S") ? QStringLiteral("S") : QStringLiteral("N"); };
    insert(d, QStringLiteral("MEDIDAS"),
           {{QStringLiteral("CUBO"), code}, {QStringLiteral("MEDIDA"), n}, {QStringLiteral("CAMPO"), campo},
            {QStringLiteral("TIPO_MEDIDA"), tipo}, {QStringLiteral("TITULO"), titulo},
            {QStringLiteral("FORMATACAO"), formatacao}, {QStringLiteral("FORMULA"), formula},
            {QStringLiteral("PERCENTUAL"), flag(0)}, {QStringLiteral("PERCENTUAL_GRUPO"), QStringLiteral("N")},
            {QStringLiteral("RANK"), flag(1)}, {QStringLiteral("ACUMULADO"), flag(2)}});
}

// Parameters are keyed by cube and ORDEM; lookup defaults to empty.
inline void param(Connection &d, const QString &code, int ordem, const QString &parametro, const QString &titulo,
                  int tamanho, const QString &lookup = {})
{
    insert(d, QStringLiteral("CUBOS_PARAMS"),
           {{QStringLiteral("CUBO"), code}, {QStringLiteral("ORDEM"), ordem}, {QStringLiteral("PARAMETRO"), parametro},
            {QStringLiteral("TITULO"), titulo}, {QStringLiteral("TAMANHO"), tamanho}, {QStringLiteral("LOOKUP"), lookup}});
}

// "VENDAS": region and store, the month of the date; the value summed,
// counted, averaged, and the value per unit as a formula.
inline void writeSalesCube(Connection &dictionary)
{
    const QString c = QStringLiteral("VENDAS");
    // The :REGIAO_INI placeholder in this SQL is matched by the REGIAO_INI parameter written at
    // the end.
    cube(dictionary, c, QStringLiteral("Vendas por Região"),
         QStringLiteral("SELECT REGIAO, LOJA, DATA, VALOR, QTD FROM CUBO_VENDAS WHERE REGIAO >= :REGIAO_INI"));
    dimension(dictionary, c, 1, QStringLiteral("REGIAO"), QStringLiteral("Região"));
    dimension(dictionary, c, 2, QStringLiteral("LOJA"), QStringLiteral("Loja"));
    dimension(dictionary, c, 3, QStringLiteral("DATA"), QStringLiteral("Mês"), 4);
    measure(dictionary, c, 1, QStringLiteral("VALOR"), QStringLiteral("Valor"), 1, {}, QStringLiteral("#,##0.00"));
    measure(dictionary, c, 2, QStringLiteral("QTD"), QStringLiteral("Quantidade"), 1);
    // Measure type 3 with a formula instead of a summed column; its field name UNITARIO is not a
    // column of the cube's SQL.
    measure(dictionary, c, 3, QStringLiteral("UNITARIO"), QStringLiteral("Unitário"), 3, QStringLiteral("VALOR / [qtd]"),
            QStringLiteral("0.00"));
    param(dictionary, c, 10, QStringLiteral("REGIAO_INI"), QStringLiteral("Região Inicial"), 5);
}

} // namespace SampleCubes
