/*
 * Builds and runs the product searches' SQL. The constructor fills four texts, indexed by List,
 * choosing the retail or wholesale product list and folding case through the dialect. load()
 * replaces any of them with a non-blank dictionary text CONSPRO_01 to 04 and records that name.
 * run() sends named texts through StatementRunner and built-in ones through selectGuarded, so only
 * named texts get their name in the error. search() and packages() bind their values as
 * parameters, and the static helpers turn COR codes, column names and money columns into what the
 * grid shows.
 */
#include "engine/products/ProductSearchQueries.h"

#include "common/Errors.h"
#include "common/db/ProductEan.h"
#include "common/db/StatementRunner.h"
#include "common/db/StoredSql.h"
#include "common/log/LikePattern.h"

#include <QHash>
#include <QSet>

namespace {

// Percentages are divided by a decimal so that SQLite, which divides whole
// numbers as whole numbers, does not turn 5 % into nothing.
const QString kProductsRetailColumns = QStringLiteral(
    "V.PRECO_VENDA, V.PRECO_VENDA * (V.DESCONTO_PADRAO / 100.0) AS DESCONTO, "
    "V.PRECO_VENDA - V.PRECO_VENDA * (V.DESCONTO_PADRAO / 100.0) AS COM_DESCONTO");

// Both sides go through the dialect's case folding, so a lower-case pattern finds an upper-case
// description on each backend. The parameter is referenced by name, not pasted.
QString productsLike(const SqlDialect &d, const QString &column, const QString &parameter)
{
    return d.caseFolded(column) + QStringLiteral(" LIKE ") + d.caseFolded(QLatin1Char(':') + parameter);
}

// Brand and signal are LEFT JOINs, so a product without either still appears. The inner join on
// PRODUTOS_VENDA keeps only products that have a sale row.
QString productsRetailList(const SqlDialect &d)
{
    return QStringLiteral("SELECT P.PRODUTO, P.DESCRICAO, ") + kProductsRetailColumns
           + QStringLiteral(", V.DESCONTO_PADRAO AS PERC_DESCONTO, P.UNIDADE_MEDIDA, S.COR, S.MENSAGEM, "
                            "M.DESCRICAO AS DESCR_MARCA FROM PRODUTOS P "
                            "JOIN PRODUTOS_VENDA V ON V.PRODUTO = P.PRODUTO "
                            "LEFT JOIN PRODUTOS_SINALIZACOES S ON S.PRODUTO = P.PRODUTO "
                            "LEFT JOIN MARCAS M ON M.MARCA = P.MARCA WHERE ")
           + productsLike(d, QStringLiteral("CAST(P.PRODUTO AS VARCHAR(60))"), QStringLiteral("PRODUTO"))
           + QStringLiteral(" OR ") + productsLike(d, QStringLiteral("P.DESCRICAO"), QStringLiteral("DESCRICAO"))
           + QStringLiteral(" OR ") + productsLike(d, QStringLiteral("M.DESCRICAO"), QStringLiteral("MARCA"))
           + QStringLiteral(" ORDER BY P.DESCRICAO LIMIT 100");
}

// Chemical name and manufacturer are added to the OR, all through LEFT JOINs, and no prices are
// read, so a product without a sale row is still found. search() binds the two extra parameters
// only for this variant.
QString productsWholesaleList(const SqlDialect &d)
{
    return QStringLiteral("SELECT P.PRODUTO, P.DESCRICAO, M.DESCRICAO AS MARCA, Q.DESCRICAO AS NOME_QUIMICO, "
                          "F.NOME AS FABRICANTE FROM PRODUTOS P LEFT JOIN MARCAS M ON M.MARCA = P.MARCA "
                          "LEFT JOIN NOMES_QUIMICOS Q ON Q.NOME_QUIMICO = P.NOME_QUIMICO "
                          "LEFT JOIN ENTIDADES F ON F.ENTIDADE = P.FABRICANTE WHERE ")
           + productsLike(d, QStringLiteral("CAST(P.PRODUTO AS VARCHAR(60))"), QStringLiteral("PRODUTO"))
           + QStringLiteral(" OR ") + productsLike(d, QStringLiteral("P.DESCRICAO"), QStringLiteral("DESCRICAO"))
           + QStringLiteral(" OR ") + productsLike(d, QStringLiteral("M.DESCRICAO"), QStringLiteral("MARCA"))
           + QStringLiteral(" OR ") + productsLike(d, QStringLiteral("Q.DESCRICAO"), QStringLiteral("NOME_QUIMICO"))
           + QStringLiteral(" OR ") + productsLike(d, QStringLiteral("F.NOME"), QStringLiteral("FABRICANTE"))
           + QStringLiteral(" ORDER BY P.DESCRICAO LIMIT 100");
}

// Related and substitute products priced as the list prices them, without
// repeats; then the product's packages, whose "Desconto" is the maximum
// discount and "Com Desconto" the standard one.
QString productsRelatedList()
{
    // One template serves both link tables: %1 is the price columns, %2 the table and %3 the
    // column naming the linked product. Each linked row has package quantity 1.
    const QString linked = QStringLiteral(
        "SELECT P.PRODUTO, P.DESCRICAO, P.UNIDADE_MEDIDA, %1, 1 AS QUANTIDADE_EMBALAGEM FROM %2 R "
        "JOIN PRODUTOS P ON P.PRODUTO = R.%3 JOIN PRODUTOS_VENDA V ON V.PRODUTO = P.PRODUTO WHERE R.PRODUTO = :PRODUTO");
    // UNION drops a product that is both related and a substitute, while UNION ALL keeps package
    // rows as they are. The closing ORDER BY sorts the whole result by COM_DESCONTO, not just the
    // packages.
    return linked.arg(kProductsRetailColumns, QStringLiteral("PRODUTOS_CORRELATOS"), QStringLiteral("CORRELATO"))
           + QStringLiteral(" UNION ")
           + linked.arg(kProductsRetailColumns, QStringLiteral("PRODUTOS_SUBSTITUTOS"), QStringLiteral("SUBSTITUTO"))
           + QStringLiteral(
               " UNION ALL SELECT E.PRODUTO, P.DESCRICAO, E.UNIDADE_MEDIDA, E.PRECO_VENDA, "
               "E.PRECO_VENDA * (E.DESCONTO_MAXIMO / 100.0) AS DESCONTO, "
               "E.PRECO_VENDA - E.PRECO_VENDA * (E.DESCONTO_PADRAO / 100.0) AS COM_DESCONTO, "
               "E.QUANTIDADE_EMBALAGEM FROM PRODUTOS_EMBALAGENS E JOIN PRODUTOS P ON P.PRODUTO = E.PRODUTO "
               "WHERE E.PRODUTO = :PRODUTO ORDER BY COM_DESCONTO");
}

const QString kProductsStock = QStringLiteral(
    "SELECT PRODUTO, CENTRO_ESTOQUE, ESTOQUE_SALDO FROM ESTOQUE_ATUAL WHERE PRODUTO = :PRODUTO ORDER BY CENTRO_ESTOQUE");

// The installation writes the real panel as "CONSPRO_04"; this one fixes
// its columns, with what the sale prices know.
const QString kProductsPricePanel = QStringLiteral(
    "SELECT V.PRECO_VENDA AS PRECO_SUGERIDO, NULL AS PRECO_FABRICA, V.PRECO_MAXIMO AS PRECO_MAXIMO, "
    "NULL AS DIAS_PREVISAO_CHEGADA_PRODUTO, NULL AS DATA_ULTIMA_VENDA, NULL AS QUANTIDADE_ULTIMA_VENDA, "
    "NULL AS VALOR_ULTIMA_VENDA, NULL AS DATA_PENULTIMA_VENDA, NULL AS QUANTIDADE_PENULTIMA_VENDA, "
    "NULL AS VALOR_PENULTIMA_VENDA FROM PRODUTOS_VENDA V WHERE V.PRODUTO = :PRODUTO");

// Worked example: PRECO_VENDA 10, DESCONTO_MAXIMO 20 and DESCONTO_PADRAO 5 give DESCONTO 2.00 and
// COM_DESCONTO 9.50. The LEFT JOIN keeps the product row, with null prices, when it has no
// PRODUTOS_VENDA row.
const QString kProductsBaseRow = QStringLiteral(
    "SELECT P.PRODUTO, V.PRECO_VENDA, V.PRECO_VENDA * (V.DESCONTO_MAXIMO / 100.0) AS DESCONTO, "
    "V.PRECO_VENDA - V.PRECO_VENDA * (V.DESCONTO_PADRAO / 100.0) AS COM_DESCONTO, P.UNIDADE_MEDIDA, "
    "1 AS QUANTIDADE_EMBALAGEM FROM PRODUTOS P LEFT JOIN PRODUTOS_VENDA V ON V.PRODUTO = P.PRODUTO "
    "WHERE P.PRODUTO = :PRODUTO");

// Columns are in the base row's order, so packages() can append these rows under the base row's
// column names.
const QString kProductsPackageRows = QStringLiteral(
    "SELECT PRODUTO, PRECO_VENDA, PRECO_VENDA * (DESCONTO_MAXIMO / 100.0) AS DESCONTO, "
    "PRECO_VENDA - PRECO_VENDA * (DESCONTO_PADRAO / 100.0) AS COM_DESCONTO, UNIDADE_MEDIDA, "
    "QUANTIDADE_EMBALAGEM FROM PRODUTOS_EMBALAGENS WHERE PRODUTO = :PRODUTO ORDER BY QUANTIDADE_EMBALAGEM");

} // namespace

// The arrays are indexed by the List value, so their order must match the enum: Products, Related,
// Stock, PricePanel.
ProductSearchQueries::ProductSearchQueries(Variant variant, const SqlDialect &dialect)
    : mVariant(variant)
{
    mTexts[int(List::Products)] = variant == Variant::Retail ? productsRetailList(dialect) : productsWholesaleList(dialect);
    mTexts[int(List::Related)] = productsRelatedList();
    mTexts[int(List::Stock)] = kProductsStock;
    mTexts[int(List::PricePanel)] = kProductsPricePanel;
}

// Index i is looked up as CONSPRO_0(i+1), in List order. A missing or blank stored text keeps the
// built-in one and leaves its name empty.
ProductSearchQueries ProductSearchQueries::load(Variant variant, const SqlDialect &dialect, Connection &dictionary)
{
    ProductSearchQueries queries(variant, dialect);
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("CONSPRO_0%1").arg(i + 1);
        if (const std::optional<QString> text = StoredSql::text(dictionary, name); text && !text->trimmed().isEmpty()) {
            queries.mTexts[i] = *text;
            queries.mNames[i] = name;
        }
    }
    return queries;
}

// A named text's UserError is rethrown with the name first, as in "Erro na instrução CONSPRO_01:
// ...". Other exceptions pass through unchanged.
RowSet ProductSearchQueries::run(Connection &data, List list, const SqlParams &params) const
{
    const QString &name = namedText(list);
    if (name.isEmpty())
        return data.selectGuarded(text(list), params);
    try {
        StatementRunner runner(data);
        return runner.run(text(list), params);
    } catch (const UserError &e) {
        throw UserError(QStringLiteral("Erro na instrução %1: %2").arg(name, e.message()));
    }
}

// The same pattern is bound to every LIKE parameter. Only the wholesale text has the two extra
// parameters.
RowSet ProductSearchQueries::search(Connection &data, const QString &typed) const
{
    const QString like = pattern(typed);
    SqlParams params{{QStringLiteral("PRODUTO"), like}, {QStringLiteral("DESCRICAO"), like}, {QStringLiteral("MARCA"), like}};
    if (mVariant == Variant::Wholesale) {
        params.set(QStringLiteral("NOME_QUIMICO"), like);
        params.set(QStringLiteral("FABRICANTE"), like);
    }
    return run(data, List::Products, params);
}

QString ProductSearchQueries::pattern(const QString &typed)
{
    return LikePattern::pattern(typed);
}

// A COR that is not a number, or any number outside 1 to 4 (0 included), gives no colour.
std::optional<unsigned> ProductSearchQueries::statusRgb(const QVariant &cor)
{
    bool ok = false;
    const int code = cor.toInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (code) {
    case 1: return 0x008000u;
    case 2: return 0xFFFF00u;
    case 3: return 0x0000FFu;
    case 4: return 0xFF0000u;
    default: return std::nullopt;
    }
}

// Names are compared upper-cased, so a named text returning preco_venda is still shown as money.
bool ProductSearchQueries::isMoney(const QString &column)
{
    static const QSet<QString> money = {
        QStringLiteral("PRECO_VENDA"),        QStringLiteral("DESCONTO"),       QStringLiteral("COM_DESCONTO"),
        QStringLiteral("PRECO_SUGERIDO"),     QStringLiteral("PRECO_FABRICA"),  QStringLiteral("PRECO_MAXIMO"),
        QStringLiteral("VALOR_ULTIMA_VENDA"), QStringLiteral("VALOR_PENULTIMA_VENDA")};
    return money.contains(column.toUpper());
}

// Lookup is upper-cased; an unknown column is captioned with its name exactly as given.
QString ProductSearchQueries::caption(const QString &column)
{
    static const QHash<QString, QString> captions = {
        {QStringLiteral("PRODUTO"), QStringLiteral("Produto")},
        {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")},
        {QStringLiteral("PRECO_VENDA"), QStringLiteral("Preço de Venda")},
        {QStringLiteral("DESCONTO"), QStringLiteral("Desconto")},
        {QStringLiteral("COM_DESCONTO"), QStringLiteral("Com Desconto")},
        {QStringLiteral("PERC_DESCONTO"), QStringLiteral("% Desconto")},
        {QStringLiteral("UNIDADE_MEDIDA"), QStringLiteral("Unidade")},
        {QStringLiteral("DESCR_MARCA"), QStringLiteral("Marca")},
        {QStringLiteral("MARCA"), QStringLiteral("Marca")},
        {QStringLiteral("NOME_QUIMICO"), QStringLiteral("Nome Químico")},
        {QStringLiteral("FABRICANTE"), QStringLiteral("Fabricante")},
        {QStringLiteral("CENTRO_ESTOQUE"), QStringLiteral("Local")},
        {QStringLiteral("ESTOQUE_SALDO"), QStringLiteral("Estoque")},
        {QStringLiteral("ESTOQUE_RESERVA"), QStringLiteral("Reserva")},
        {QStringLiteral("ESTOQUE_TOTAL"), QStringLiteral("Saldo")},
        {QStringLiteral("QUANTIDADE_EMBALAGEM"), QStringLiteral("Quant. Emb.")},
        {QStringLiteral("MENSAGEM"), QStringLiteral("Mensagem")},
    };
    return captions.value(column.toUpper(), column);
}

// A barcode with no product gives a RowSet with no rows and no columns. Package rows are appended
// only when PRODUTOS_EMBALAGENS exists in the data connection's database; otherwise only the base
// row is returned.
RowSet ProductSearchQueries::packages(Connection &data, const QVariant &barcode)
{
    const QVariant product = ProductEan::product(data, barcode);
    if (product.isNull())
        return {};
    const SqlParams params{{QStringLiteral("PRODUTO"), product}};
    const RowSet base = data.selectGuarded(kProductsBaseRow, params);
    QList<QVariantList> rows = base.rows();
    if (data.tableExists(data.params().database, QStringLiteral("PRODUTOS_EMBALAGENS"))) {
        const RowSet more = data.selectGuarded(kProductsPackageRows, params);
        rows.append(more.rows());
    }
    return RowSet::ofRows(base.columns(), std::move(rows));
}
