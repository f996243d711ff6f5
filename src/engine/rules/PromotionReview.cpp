/*
 * Reads and writes one product's promotion price for the review dialog. It handles either a flyer
 * (TABELAS_ENCARTES) row for the product's family or for the product alone, or a family's
 * progressive discount table with its quantity rows. mDrill is the key of the flyer or progressive
 * table and mProduct the product; every query binds them instead of pasting them into SQL. flyer()
 * and progressive() fill the structs the dialog edits. confirmFlyer() and confirmProgressive()
 * write the edits back inside one Savepoint and commit it only after their last statement. Origin
 * tags the quantity rows so reads, deletes and inserts all match the same origin.
 */
#include "engine/rules/PromotionReview.h"

#include "common/db/Connection.h"

namespace {

// A null or unconvertible value becomes a default Decimal, so a product with no price row reads as
// zero prices.
Decimal number(const QVariant &v)
{
    return Decimal::fromVariant(v).value_or(Decimal());
}

// Decimals are bound as a Decimal QVariant rather than converted to double or text.
QVariant money(const Decimal &d)
{
    return QVariant::fromValue(d);
}

// A valid date is bound as a date-time at midnight; an invalid QDate binds an empty QVariant.
QVariant day(const QDate &d)
{
    return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
}

} // namespace

PromotionReview::Origin PromotionReview::Origin::fromDictionary(Connection &dictionary)
{
    // Fallback numbers, kept for either field when the dictionary query gives nothing usable.
    Origin origin{540271, 553819};
    const QVariant table = dictionary.selectValue(
        QStringLiteral("SELECT NUMID FROM TABELAS WHERE UPPER(TABELA) = 'DESCONTOS_PROGRESSIVOS_FAMILIAS'"));
    // The form counts only when its lowest-ORDEM view shows the table, that is, when the table is
    // the form's first view; ORDER BY F.NUMID puts the lowest-numbered of several such forms
    // first.
    const QVariant form = dictionary.selectValue(
        QStringLiteral("SELECT F.NUMID FROM FORMULARIOS F JOIN VISOES V ON V.FORMULARIO = F.FORMULARIO "
                       "WHERE UPPER(V.TABELA) = 'DESCONTOS_PROGRESSIVOS_FAMILIAS' AND V.ORDEM = "
                       "(SELECT MIN(M.ORDEM) FROM VISOES M WHERE M.FORMULARIO = F.FORMULARIO) ORDER BY F.NUMID"));
    // A null or non-positive answer keeps the fallback, so a missing dictionary entry never tags
    // quantity rows with origin 0.
    if (!table.isNull() && table.toLongLong() > 0)
        origin.table = table.toLongLong();
    if (!form.isNull() && form.toLongLong() > 0)
        origin.form = form.toLongLong();
    return origin;
}

PromotionReview::PromotionReview(Connection &connection, const QVariant &drill, const QVariant &product)
    : mConnection(connection), mDrill(drill), mProduct(product)
{
}

PromotionReview::Flyer PromotionReview::flyer() const
{
    Connection &c = mConnection;
    // Family, price type and description in one query. The family picks the family or product
    // branch below; price type "2" locks the maximum price.
    const RowSet product = c.select(
        QStringLiteral("SELECT FAMILIA_PRODUTO, TIPO_PRECO, DESCRICAO FROM PRODUTOS WHERE PRODUTO = :PRODUTO"),
        {{QStringLiteral("PRODUTO"), mProduct}});
    Flyer f;
    f.family = product.value(0, 0);
    f.maximumReadOnly = product.value(0, 1).toString() == QLatin1String("2");
    // Validity lives on the flyer table itself, so both branches share it.
    const RowSet validity = c.select(
        QStringLiteral("SELECT VALIDADE_DE, VALIDADE_ATE FROM TABELAS_ENCARTES WHERE TABELA_ENCARTE = :TABELA"),
        {{QStringLiteral("TABELA"), mDrill}});
    f.validFrom = validity.value(0, 0).toDate();
    f.validTo = validity.value(0, 1).toDate();
    // Family prices are looked up only when the product has a family; an empty RowSet sends the
    // review to the product branch.
    const RowSet family = f.family.isNull()
                              ? RowSet()
                              : c.select(QStringLiteral("SELECT PRECO_MAXIMO, PRECO_PADRAO, DESCONTO_PADRAO FROM "
                                                        "TABELAS_ENCARTES_FAMILIAS WHERE FAMILIA_PRODUTO = :FAMILIA "
                                                        "AND TABELA_ENCARTE = :TABELA"),
                                         {{QStringLiteral("FAMILIA"), f.family}, {QStringLiteral("TABELA"), mDrill}});
    RowSet prices;
    // Both branches select maximum, price and default discount in that column order, so the reads
    // after the if take them by position.
    if (!family.isEmpty()) {
        f.byFamily = true;
        f.caption = QStringLiteral("Atualização de Preço Pela Família do Produto - Encarte");
        f.label = QStringLiteral("Família de Produto");
        prices = family;
        f.code = f.family.toString();
        f.description = c.selectValue(QStringLiteral("SELECT DESCRICAO FROM FAMILIAS_PRODUTOS WHERE FAMILIA_PRODUTO = :F"),
                                      {{QStringLiteral("F"), f.family}})
                            .toString();
    } else {
        f.caption = QStringLiteral("Atualização de Preço do Produto - Encarte");
        f.label = QStringLiteral("Código de Produto");
        prices = c.select(QStringLiteral("SELECT PRECO_MAXIMO, PRECO_VENDA, DESCONTO_PADRAO FROM TABELAS_ENCARTES_PRODUTOS "
                                         "WHERE PRODUTO = :PRODUTO AND TABELA_ENCARTE = :TABELA"),
                          {{QStringLiteral("PRODUTO"), mProduct}, {QStringLiteral("TABELA"), mDrill}});
        f.code = mProduct.toString();
        f.description = product.value(0, 2).toString();
    }
    f.maximum = number(prices.value(0, 0));
    f.price = number(prices.value(0, 1));
    f.discount = number(prices.value(0, 2));
    return f;
}

void PromotionReview::confirmFlyer(const Flyer &edited) const
{
    // All three updates share one savepoint, and commit comes only after the last one, so a throw
    // from any execute skips the commit.
    Savepoint together(mConnection);
    // Both price updates take their values from this one set.
    const SqlParams values{{QStringLiteral("MAXIMO"), money(edited.maximum)},
                           {QStringLiteral("PRECO"), money(edited.price)},
                           {QStringLiteral("DESCONTO"), money(edited.discount)},
                           {QStringLiteral("TABELA"), mDrill},
                           {QStringLiteral("FAMILIA"), edited.family},
                           {QStringLiteral("PRODUTO"), mProduct}};
    // A family review first changes the family's default prices. The next statement then writes
    // the same prices to every product row of that family in this flyer. A product review changes
    // only its own product row.
    if (edited.byFamily) {
        mConnection.execute(QStringLiteral("UPDATE TABELAS_ENCARTES_FAMILIAS SET PRECO_MAXIMO = :MAXIMO, PRECO_PADRAO = "
                                           ":PRECO, DESCONTO_PADRAO = :DESCONTO WHERE FAMILIA_PRODUTO = :FAMILIA AND "
                                           "TABELA_ENCARTE = :TABELA"),
                            values);
    }
    mConnection.execute(QStringLiteral("UPDATE TABELAS_ENCARTES_PRODUTOS SET PRECO_MAXIMO = :MAXIMO, PRECO_VENDA = :PRECO, "
                                       "DESCONTO_PADRAO = :DESCONTO WHERE TABELA_ENCARTE = :TABELA AND ") +
                            (edited.byFamily ? QStringLiteral("FAMILIA_PRODUTO = :FAMILIA") : QStringLiteral("PRODUTO = :PRODUTO")),
                        values);
    // Validity is written for both kinds of review; day() binds each date as a midnight date-time,
    // or an empty value when it is invalid.
    mConnection.execute(QStringLiteral("UPDATE TABELAS_ENCARTES SET VALIDADE_DE = :DE, VALIDADE_ATE = :ATE "
                                       "WHERE TABELA_ENCARTE = :TABELA"),
                        {{QStringLiteral("DE"), day(edited.validFrom)},
                         {QStringLiteral("ATE"), day(edited.validTo)},
                         {QStringLiteral("TABELA"), mDrill}});
    together.commit();
}

std::optional<PromotionReview::Progressive> PromotionReview::progressive(const Origin &origin) const
{
    Connection &c = mConnection;
    // Progressive discounts are kept per family, so a product without a family has none to review.
    const QVariant family = c.selectValue(QStringLiteral("SELECT FAMILIA_PRODUTO FROM PRODUTOS WHERE PRODUTO = :PRODUTO"),
                                          {{QStringLiteral("PRODUTO"), mProduct}});
    if (family.isNull())
        return std::nullopt;
    // The table must both belong to the product's family and have the key mDrill; otherwise there
    // is nothing to review.
    const RowSet table = c.select(
        QStringLiteral("SELECT DESCRICAO, VALIDADE_INI, VALIDADE_FIM FROM DESCONTOS_PROGRESSIVOS_FAMILIAS "
                       "WHERE FAMILIA_PRODUTO = :FAMILIA AND DESCONTO_PROGRESSIVO_FAMILIA = :TABELA"),
        {{QStringLiteral("FAMILIA"), family}, {QStringLiteral("TABELA"), mDrill}});
    if (table.isEmpty())
        return std::nullopt;
    Progressive p;
    p.family = family;
    p.caption = QStringLiteral("Atualização do Desconto Progressivo por Família");
    p.label = QStringLiteral("Família de Produto");
    p.code = family.toString();
    p.description = c.selectValue(QStringLiteral("SELECT DESCRICAO FROM FAMILIAS_PRODUTOS WHERE FAMILIA_PRODUTO = :F"),
                                  {{QStringLiteral("F"), family}})
                        .toString();
    p.tableDescription = table.value(0, 0).toString();
    p.validFrom = table.value(0, 1).toDate();
    p.validTo = table.value(0, 2).toDate();
    // Quantity rows are matched by origin table and record together, and sorted by quantity so the
    // dialog lists the steps in ascending order.
    const RowSet quantities = c.select(
        QStringLiteral("SELECT QUANTIDADE, DESCONTO FROM DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES "
                       "WHERE TAB_MASTER_ORIGEM = :ORIGEM AND REG_MASTER_ORIGEM = :TABELA ORDER BY QUANTIDADE"),
        {{QStringLiteral("ORIGEM"), origin.table}, {QStringLiteral("TABELA"), mDrill}});
    // Column 0 is the quantity and column 1 the discount, matching the pair order of
    // Progressive::quantities.
    for (const QVariantList &row : quantities.rows())
        p.quantities.append({number(row.at(0)), number(row.at(1))});
    return p;
}

void PromotionReview::confirmProgressive(const QList<std::pair<Decimal, Decimal>> &quantities, const Origin &origin) const
{
    Savepoint together(mConnection);
    // The list is replaced whole: every row of this origin table and record is deleted, then the
    // edited pairs are inserted in their given order. An empty list therefore leaves the table
    // with no quantity rows.
    mConnection.execute(QStringLiteral("DELETE FROM DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES WHERE "
                                       "TAB_MASTER_ORIGEM = :ORIGEM AND REG_MASTER_ORIGEM = :TABELA"),
                        {{QStringLiteral("ORIGEM"), origin.table}, {QStringLiteral("TABELA"), mDrill}});
    for (const auto &[quantity, discount] : quantities) {
        // Each row carries the origin form, table and record, so the next progressive() and
        // confirmProgressive() find it again.
        mConnection.execute(QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES (FORMULARIO_ORIGEM, "
                                           "TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, QUANTIDADE, DESCONTO) VALUES "
                                           "(:FORMULARIO, :ORIGEM, :TABELA, :QUANTIDADE, :DESCONTO)"),
                            {{QStringLiteral("FORMULARIO"), origin.form},
                             {QStringLiteral("ORIGEM"), origin.table},
                             {QStringLiteral("TABELA"), mDrill},
                             {QStringLiteral("QUANTIDADE"), money(quantity)},
                             {QStringLiteral("DESCONTO"), money(discount)}});
    }
    together.commit();
}
