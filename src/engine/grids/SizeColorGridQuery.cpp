/*
 * Builds a SizeColorGrid for one model from three queries. The first gives sizes from the model's
 * size grid that have an active colour-size row, the second the model's active colours, and the
 * third the products to place in the cells. Sizes and colours are mapped to column and row numbers
 * through hashes keyed by trimmed code, and the product pass places each product through those
 * hashes. The file also turns typed text into LIKE patterns and lists the models matching one.
 */
#include "engine/grids/SizeColorGridQuery.h"

#include "common/db/Connection.h"
#include "common/db/Cursor.h"

#include <QHash>

namespace SizeColorGridQuery {

SizeColorGrid load(Connection &connection, const QVariant &preProduto, SizeColorGrid::Cells cells)
{
    const SqlParams params{{QStringLiteral("PRE_PRODUTO"), preProduto}};
    const RowSet sizeRows = connection.select(
        QStringLiteral("SELECT G.TAMANHO, MIN(G.GRADE_TAMANHO_NUMERACAO) AS ORDEM "
                       "FROM PRE_PRODUTOS P "
                       "JOIN GRADES_TAMANHOS_NUMERACOES G ON G.GRADE_TAMANHO = P.GRADE_TAMANHO "
                       "WHERE P.PRE_PRODUTO = :PRE_PRODUTO AND EXISTS (SELECT 1 FROM PRE_PRODUTOS_EAN E "
                       "WHERE E.PRE_PRODUTO = P.PRE_PRODUTO AND E.TAMANHO = G.TAMANHO AND E.SITUACAO_PRODUTO = 1) "
                       "GROUP BY G.TAMANHO ORDER BY ORDEM, G.TAMANHO"),
        params);
    const RowSet colourRows = connection.select(
        QStringLiteral("SELECT DISTINCT E.COR, C.DESCRICAO FROM PRE_PRODUTOS_EAN E "
                       "JOIN CORES_PRODUTOS C ON C.COR = E.COR "
                       "WHERE E.PRE_PRODUTO = :PRE_PRODUTO AND E.SITUACAO_PRODUTO = 1 "
                       "ORDER BY C.DESCRICAO, E.COR"),
        params);
    QStringList sizes;
    QHash<QString, int> sizeColumn;
    for (qsizetype i = 0; i < sizeRows.rowCount(); ++i) {
        const QString size = sizeRows.value(i, 0).toString().trimmed();
        // Maps each trimmed size code to its column.
        sizeColumn.insert(size, static_cast<int>(sizes.size()));
        sizes << size;
    }
    QList<GridColour> colours;
    QHash<QString, int> colourRow;
    for (qsizetype i = 0; i < colourRows.rowCount(); ++i) {
        const QString code = colourRows.value(i, 0).toString().trimmed();
        // Maps each trimmed colour code to its row.
        colourRow.insert(code, static_cast<int>(colours.size()));
        colours.append({code, colourRows.value(i, 1).toString()});
    }
    SizeColorGrid grid(sizes, colours, cells);
    // With no size or no colour, the product query is skipped and the empty grid returned.
    if (grid.isEmpty())
        return grid;
    const RowSet products = connection.select(
        QStringLiteral("SELECT E.COR, E.TAMANHO, R.PRODUTO FROM PRODUTOS R "
                       "JOIN PRE_PRODUTOS_EAN E ON E.PRE_PRODUTO_EAN = R.PRE_PRODUTO_EAN "
                       "WHERE E.PRE_PRODUTO = :PRE_PRODUTO ORDER BY R.PRODUTO"),
        params);
    // Products arrive in PRODUTO order and a cell keeps the first one it gets, so it holds the
    // lowest product of its colour and size. Products whose colour or size is not in the grid,
    // such as those of an inactive row, are skipped.
    for (qsizetype i = 0; i < products.rowCount(); ++i) {
        const auto row = colourRow.constFind(products.value(i, 0).toString().trimmed());
        const auto column = sizeColumn.constFind(products.value(i, 1).toString().trimmed());
        if (row == colourRow.cend() || column == sizeColumn.cend() || !grid.product(*row, *column).isNull())
            continue;
        grid.setProduct(*row, *column, products.value(i, 2));
    }
    return grid;
}

QString searchPattern(const QString &typed)
{
    QString pattern = typed;
    // E.g. "cam polo" becomes "cam%polo%": a prefix match that allows anything between the words.
    pattern.replace(QLatin1Char(' '), QLatin1Char('%'));
    return pattern + QLatin1Char('%');
}

RowSet models(Connection &connection, const QString &pattern, const QVariant &onlyModel)
{
    SqlParams params{{QStringLiteral("TEXTO"), pattern}};
    // Both sides are upper-cased, and the model key is cast to text so that a typed code can match
    // it as well.
    QString sql = QStringLiteral(
        "SELECT P.PRE_PRODUTO, P.DESCRICAO, P.REFERENCIA, M.DESCRICAO AS MARCA, C.DESCRICAO AS COLECAO "
        "FROM PRE_PRODUTOS P "
        "LEFT JOIN MARCAS M ON M.MARCA = P.MARCA LEFT JOIN COLECOES_PRODUTOS C ON C.COLECAO = P.COLECAO "
        "WHERE (UPPER(CAST(P.PRE_PRODUTO AS VARCHAR(20))) LIKE UPPER(:TEXTO) OR UPPER(P.DESCRICAO) LIKE UPPER(:TEXTO) "
        "OR UPPER(M.DESCRICAO) LIKE UPPER(:TEXTO) OR UPPER(C.DESCRICAO) LIKE UPPER(:TEXTO) "
        "OR UPPER(P.REFERENCIA) LIKE UPPER(:TEXTO))");
    // A null onlyModel leaves the list unrestricted.
    if (!onlyModel.isNull()) {
        sql += QStringLiteral(" AND P.PRE_PRODUTO = :PRE_PRODUTO");
        params.set(QStringLiteral("PRE_PRODUTO"), onlyModel);
    }
    sql += QStringLiteral(" ORDER BY P.DESCRICAO");
    return connection.select(sql, params);
}

}  // namespace SizeColorGridQuery
