/*
 * Reads what the purchase distribution needs from the business tables, and writes its results
 * back. It lists the active stores, the model's colour-size sources with a net purchase price, and
 * the model's price row, then appends purchase lines and updates the price row's discounts. The
 * read functions only query the connection and bind the model as :PRE_PRODUTO. writeItems turns
 * the built PurchaseGrid, plus the map from priceRow, into posted target rows. writeDiscounts
 * parses every editor text and the cascade before it runs a single UPDATE.
 */
#include "engine/grids/PurchaseGridWriter.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"

#include <algorithm>

namespace {

// Fields the target dataset lacks are skipped silently, so the same writer serves datasets with
// different layouts.
void purchaseSetIfPresent(Dataset &dataset, const QString &name, const QVariant &value)
{
    if (Field *field = dataset.findField(name))
        field->setValue(value);
}

// Blank text gives nothing, which leaves the column untouched. Text that parseBrazilian rejects
// throws UserError naming the editor's caption, so the caller fails before any SQL runs.
std::optional<Decimal> purchaseEdit(const QString &text, const QString &caption)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<Decimal> value = Decimal::parseBrazilian(trimmed);
    if (!value)
        throw UserError(QStringLiteral("Valor Inválido: ") + caption);
    return value;
}

}  // namespace

namespace PurchaseGridWriter {

QStringList activeStores(Connection &connection)
{
    QStringList stores;
    const RowSet rows = connection.select(
        QStringLiteral("SELECT OBJETO_CONTROLE FROM CENTROS_ESTOQUE WHERE ATIVO = 'S' ORDER BY OBJETO_CONTROLE"));
    // Codes are trimmed so trailing blanks take no part in later comparisons.
    for (const QVariantList &row : rows.rows())
        stores << row.at(0).toString().trimmed();
    return stores;
}

QList<PurchaseSource> sources(Connection &connection, const QVariant &preProduto)
{
    // The subquery takes the lowest PRODUTO sharing the EAN, or null when there is none. The LEFT
    // JOIN keeps the colour-size rows of a model with no PRE_PRODUTOS_VENDA row; its price and
    // discount then read null.
    const RowSet rows = connection.select(
        QStringLiteral("SELECT E.COR, C.DESCRICAO, E.TAMANHO, E.EAN, "
                       "(SELECT MIN(R.PRODUTO) FROM PRODUTOS_EAN R WHERE R.EAN = E.EAN) AS PRODUTO, "
                       "V.PRECO_FABRICA, V.DESCONTO_COMPRA FROM PRE_PRODUTOS_EAN E "
                       "JOIN CORES_PRODUTOS C ON C.COR = E.COR "
                       "LEFT JOIN PRE_PRODUTOS_VENDA V ON V.PRE_PRODUTO = E.PRE_PRODUTO "
                       "WHERE E.PRE_PRODUTO = :PRE_PRODUTO ORDER BY C.DESCRICAO, E.TAMANHO"),
        {{QStringLiteral("PRE_PRODUTO"), preProduto}});
    QList<PurchaseSource> result;
    for (const QVariantList &row : rows.rows()) {
        // A null price or discount counts as a default Decimal, so a model without a price row
        // gets a zero net price.
        const Decimal factory = Decimal::fromVariant(row.at(5)).value_or(Decimal());
        const Decimal discount = Decimal::fromVariant(row.at(6)).value_or(Decimal());
        // The division keeps the product's digits plus two more for the /100, capped at MaxScale.
        // E.g. price 100.00 (scale 2) with discount 12.5 (scale 1) divides at scale 5: 100.00 -
        // 12.50000 = 87.5.
        const int scale = std::min(factory.scale() + discount.scale() + 2, Decimal::MaxScale);
        // Fields follow the SELECT's order: colour, colour description (untrimmed), size, EAN,
        // product and then the net price.
        result.append({row.at(0).toString().trimmed(), row.at(1).toString(), row.at(2).toString().trimmed(),
                       row.at(3).toString().trimmed(), row.at(4), factory - (factory * discount).divided(100, scale)});
    }
    return result;
}

QVariantMap priceRow(Connection &connection, const QVariant &preProduto)
{
    const RowSet rows = connection.select(
        QStringLiteral("SELECT PRECO_FABRICA, DESCONTO_COMPRA, DESCONTOS_COMPRA, IPI_COMPRA, ICMS_COMPRA "
                       "FROM PRE_PRODUTOS_VENDA WHERE PRE_PRODUTO = :PRE_PRODUTO"),
        {{QStringLiteral("PRE_PRODUTO"), preProduto}});
    QVariantMap row;
    // No price row gives an empty map; writeItems then writes no price fields, because every
    // lookup returns a null QVariant.
    if (rows.isEmpty())
        return row;
    // Keys are the result's column names, so callers look values up by the names in the SELECT.
    for (int c = 0; c < rows.columns().size(); ++c)
        row.insert(rows.columns().at(c), rows.value(0, c));
    return row;
}

int writeItems(const PurchaseGrid &grid, const QVariantMap &price, Dataset &target)
{
    // The items are gathered before the first append, so a failure while building them leaves the
    // target untouched.
    const QList<PurchaseItem> items = grid.items();
    // Each pair is a target field and the price-row column it is copied from.
    const QList<std::pair<QString, QString>> fromPrice{
        {QStringLiteral("VALOR_UNITARIO"), QStringLiteral("PRECO_FABRICA")},
        {QStringLiteral("DESCONTO"), QStringLiteral("DESCONTO_COMPRA")},
        {QStringLiteral("ICMS_ALIQUOTA"), QStringLiteral("ICMS_COMPRA")},
        {QStringLiteral("IPI_ALIQUOTA"), QStringLiteral("IPI_COMPRA")}};
    for (const PurchaseItem &item : items) {
        // Each item appends and posts its own row, so rows posted earlier stay if a later one
        // fails.
        target.append();
        try {
            purchaseSetIfPresent(target, QStringLiteral("REFERENCIA"), item.ean);
            purchaseSetIfPresent(target, QStringLiteral("PRODUTO"), item.product);
            purchaseSetIfPresent(target, QStringLiteral("QUANTIDADE"), QVariant::fromValue(item.quantity));
            purchaseSetIfPresent(target, QStringLiteral("OBJETO_CONTROLE"), item.store);
            for (const auto &[field, column] : fromPrice) {
                const QVariant value = price.value(column);
                // A null price value leaves the target field at whatever append gave it, instead
                // of overwriting it with null.
                if (!value.isNull())
                    purchaseSetIfPresent(target, field, value);
            }
            target.post();
        } catch (...) {
            if (target.isEditing())
                target.cancel();
            throw;
        }
    }
    return static_cast<int>(items.size());
}

bool writeDiscounts(Connection &connection, const QVariant &preProduto, const QStringList &cascadeRows,
                    const PriceEdits &edits)
{
    // The cascade is computed and the three editors are parsed before the UPDATE is built, so one
    // bad text writes nothing.
    const CascadeDiscount::Result cascade = CascadeDiscount::apply(cascadeRows);
    const std::optional<Decimal> factory = purchaseEdit(edits.factoryPrice, QStringLiteral("Valor Bruto de Compra"));
    const std::optional<Decimal> ipi = purchaseEdit(edits.ipi, QStringLiteral("IPI"));
    const std::optional<Decimal> icms = purchaseEdit(edits.icms, QStringLiteral("ICMS"));
    // DESCONTO_COMPRA and DESCONTOS_COMPRA are always set; the other columns join the SET list
    // only when their editor was filled.
    QString sql = QStringLiteral("UPDATE PRE_PRODUTOS_VENDA SET DESCONTO_COMPRA = :DESCONTO, DESCONTOS_COMPRA = :LISTA");
    SqlParams params{{QStringLiteral("DESCONTO"), QVariant::fromValue(cascade.discount)},
                     {QStringLiteral("LISTA"), cascade.list},
                     {QStringLiteral("PRE_PRODUTO"), preProduto}};
    // Pointers to the parsed values let one loop add the optional columns. Column names are fixed
    // literals, and only the values are bound.
    const std::pair<const char *, const std::optional<Decimal> *> columns[] = {
        {"PRECO_FABRICA", &factory}, {"IPI_COMPRA", &ipi}, {"ICMS_COMPRA", &icms}};
    for (const auto &[column, value] : columns) {
        if (!*value)
            continue;
        const QString name = QString::fromLatin1(column);
        // The column name doubles as its parameter name, e.g. ", IPI_COMPRA = :IPI_COMPRA".
        sql += QStringLiteral(", %1 = :%1").arg(name);
        params.set(name, QVariant::fromValue(**value));
    }
    sql += QStringLiteral(" WHERE PRE_PRODUTO = :PRE_PRODUTO");
    // Zero affected rows means the model has no PRE_PRODUTOS_VENDA row, which is reported as
    // false.
    return connection.execute(sql, params) > 0;
}

}  // namespace PurchaseGridWriter
