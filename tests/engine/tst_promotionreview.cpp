// The promotion review on both backends: a flyer reviewed for the product's
// family or for the product alone, the price type that locks the maximum
// price, the confirmed prices and validity written together, and a
// progressive discount whose quantities are replaced whole, for its own
// table only.

#include "PromotionTables.h"
#include "TestInstallation.h"

#include "engine/rules/PromotionReview.h"

#include <QTest>

namespace {

// Seeds the schema both tests share. LEITE and QUEIJO are in family 1 with price types '2' and
// '1', and SAL has no family. Flyer 7 has a family row for family 1 and product rows for all three
// products, while flyer 8 has only SAL. Progressive table 5 covers family 1 with two quantity rows
// under table 100 and one under 999.
void makeTables(Connection &c)
{
    // PRODUTOS is created here, with the TIPO_PRECO column whose value decides whether the flyer's
    // maximum price is locked.
    c.execute(QStringLiteral("CREATE TABLE PRODUTOS (PRODUTO VARCHAR(20) PRIMARY KEY, DESCRICAO VARCHAR(60), "
                             "FAMILIA_PRODUTO NUMERIC(10), TIPO_PRECO VARCHAR(1))"));
    // The promotion tables must exist before the inserts below fill them.
    PromotionTables::create(c);
    for (const QString &sql :
         {QStringLiteral("INSERT INTO PRODUTOS VALUES ('LEITE', 'Leite', 1, '2')"),
          QStringLiteral("INSERT INTO PRODUTOS VALUES ('QUEIJO', 'Queijo', 1, '1')"),
          QStringLiteral("INSERT INTO PRODUTOS VALUES ('SAL', 'Sal', NULL, '1')"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES_FAMILIAS VALUES (7, 1, 10, 9, 10)"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES_PRODUTOS VALUES (7, 'LEITE', 1, 10, 9, 10)"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES_PRODUTOS VALUES (7, 'QUEIJO', 1, 30, 27, 10)"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES_PRODUTOS VALUES (7, 'SAL', NULL, 3, 2.5, 0)"),
          QStringLiteral("INSERT INTO TABELAS_ENCARTES_PRODUTOS VALUES (8, 'SAL', NULL, 4, 4, 0)"),
          QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS VALUES (5, 1, 'Leve Mais', NULL, NULL)"),
          QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES VALUES (1, 100, 5, 2, 5)"),
          QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES VALUES (1, 100, 5, 6, 10)"),
          // Another table's record of the same number.
          QStringLiteral("INSERT INTO DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES VALUES (1, 999, 5, 1, 1)")})
        c.execute(sql);
    // The validity is bound as date-times so each backend stores it in its own column type; the
    // test reads it back with toDate.
    c.execute(QStringLiteral("INSERT INTO TABELAS_ENCARTES VALUES (7, :DE, :ATE)"),
              {{QStringLiteral("DE"), QDateTime(QDate(2026, 12, 1), QTime(0, 0))},
               {QStringLiteral("ATE"), QDateTime(QDate(2026, 12, 31), QTime(0, 0))}});
}

// Turns a stored numeric into two-decimal Brazilian text, so a value each backend keeps in its own
// form compares the same. A value fromVariant cannot read falls back to a default-constructed
// Decimal.
QString amount(const QVariant &v)
{
    return Decimal::fromVariant(v).value_or(Decimal()).toBrazilian(2);
}

} // namespace

class TestPromotionReview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Supplying backend rows here makes every test slot run once per backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void flyerByFamilyOrProduct();
    void progressiveReplacedWhole();
};

void TestPromotionReview::flyerByFamilyOrProduct()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTables(c);

    // Milk's family has a flyer row: the family is reviewed, and milk's
    // price type locks the maximum price.
    const PromotionReview milk(c, 7, QStringLiteral("LEITE"));
    // Milk is in family 1 and flyer 7 has a family row for it, so the review is by family.
    PromotionReview::Flyer f = milk.flyer();
    QVERIFY(f.byFamily);
    QCOMPARE(f.caption, QStringLiteral("Atualização de Preço Pela Família do Produto - Encarte"));
    QCOMPARE(f.label, QStringLiteral("Família de Produto"));
    QCOMPARE(f.code, QStringLiteral("1"));
    QCOMPARE(f.description, QStringLiteral("Laticínios"));
    QCOMPARE(f.maximum.toBrazilian(2), QStringLiteral("10,00"));
    QCOMPARE(f.price.toBrazilian(2), QStringLiteral("9,00"));
    // LEITE's TIPO_PRECO '2' locks the maximum; SAL's '1' leaves it editable further down.
    QVERIFY(f.maximumReadOnly);
    QCOMPARE(f.validFrom, QDate(2026, 12, 1));
    QCOMPARE(f.validTo, QDate(2026, 12, 31));
    // New values that confirmFlyer must write together with the new end of validity.
    f.maximum = 12;
    f.price = 10;
    f.discount = Decimal::fromMantissa(1667, 2);
    f.validTo = QDate(2027, 1, 15);
    milk.confirmFlyer(f);
    // The family row takes the confirmed price, 10, not the maximum, 12.
    QCOMPARE(amount(c.selectValue(QStringLiteral("SELECT PRECO_PADRAO FROM TABELAS_ENCARTES_FAMILIAS"))),
             QStringLiteral("10,00"));
    // Every product of the family in this flyer, and nothing else.
    const RowSet products = c.select(QStringLiteral("SELECT PRODUTO, PRECO_VENDA FROM TABELAS_ENCARTES_PRODUTOS "
                                                    "ORDER BY TABELA_ENCARTE, PRODUTO"));
    // Rows come in flyer-then-product order: flyer 7 LEITE, flyer 7 QUEIJO, flyer 7 SAL, flyer 8
    // SAL. Both family-1 products take 10,00, including QUEIJO, which was seeded at other prices,
    // while SAL keeps 2,50 and 4,00 because it is outside the family.
    QCOMPARE(amount(products.value(0, 1)), QStringLiteral("10,00"));
    QCOMPARE(amount(products.value(1, 1)), QStringLiteral("10,00"));
    QCOMPARE(amount(products.value(2, 1)), QStringLiteral("2,50"));
    QCOMPARE(amount(products.value(3, 1)), QStringLiteral("4,00"));
    // TABELAS_ENCARTES holds only flyer 7, so the single value read is the end of validity just
    // confirmed.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT VALIDADE_ATE FROM TABELAS_ENCARTES")).toDate(), QDate(2027, 1, 15));

    // Salt has no family: the product alone, in this flyer alone.
    const PromotionReview salt(c, 7, QStringLiteral("SAL"));
    // The same Flyer variable is refilled from the salt review, dropping the milk edits.
    f = salt.flyer();
    QVERIFY(!f.byFamily);
    QCOMPARE(f.caption, QStringLiteral("Atualização de Preço do Produto - Encarte"));
    QCOMPARE(f.label, QStringLiteral("Código de Produto"));
    QCOMPARE(f.code, QStringLiteral("SAL"));
    QCOMPARE(f.description, QStringLiteral("Sal"));
    QCOMPARE(f.price.toBrazilian(2), QStringLiteral("2,50"));
    QVERIFY(!f.maximumReadOnly);
    f.price = 2;
    salt.confirmFlyer(f);
    // Without a family, only flyer 7's SAL row changes; flyer 8's SAL row keeps its own price.
    QCOMPARE(amount(c.selectValue(QStringLiteral("SELECT PRECO_VENDA FROM TABELAS_ENCARTES_PRODUTOS WHERE PRODUTO = "
                                                 "'SAL' AND TABELA_ENCARTE = 7"))),
             QStringLiteral("2,00"));
    QCOMPARE(amount(c.selectValue(QStringLiteral("SELECT PRECO_VENDA FROM TABELAS_ENCARTES_PRODUTOS WHERE PRODUTO = "
                                                 "'SAL' AND TABELA_ENCARTE = 8"))),
             QStringLiteral("4,00"));
}

void TestPromotionReview::progressiveReplacedWhole()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    makeTables(c);
    // Without the discounts' form in the dictionary, the system's own numbers.
    const PromotionReview::Origin standard = PromotionReview::Origin::fromDictionary(*inst->openDictionary());
    QCOMPARE(standard.form, 540271);
    QCOMPARE(standard.table, 553819);
    // An origin of form 42 and table 100; the table part picks which quantity rows belong to this
    // review.
    const PromotionReview::Origin origin{42, 100};
    // SAL has no family and table 6 was never seeded, so neither review yields a progressive
    // discount.
    QVERIFY(!PromotionReview(c, 5, QStringLiteral("SAL")).progressive(origin));
    QVERIFY(!PromotionReview(c, 6, QStringLiteral("LEITE")).progressive(origin));

    const PromotionReview cheese(c, 5, QStringLiteral("QUEIJO"));
    const std::optional<PromotionReview::Progressive> p = cheese.progressive(origin);
    QVERIFY(p);
    QCOMPARE(p->caption, QStringLiteral("Atualização do Desconto Progressivo por Família"));
    QCOMPARE(p->description, QStringLiteral("Laticínios"));
    QCOMPARE(p->tableDescription, QStringLiteral("Leve Mais"));
    // Only the two rows under table 100 are read; the row under 999 shares the number 5 but is
    // left out.
    QCOMPARE(p->quantities.size(), 2);
    QCOMPARE(p->quantities.at(1).first, Decimal(6));
    QCOMPARE(p->quantities.at(1).second, Decimal(10));

    // Replaces the quantities with a single pair: quantity 3, discount 7.
    cheese.confirmProgressive({{Decimal(3), Decimal(7)}}, origin);
    const RowSet rows = c.select(QStringLiteral("SELECT FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, QUANTIDADE, DESCONTO FROM "
                                                "DESCONTOS_PROGRESSIVOS_FAMILIAS_QUANTIDADES ORDER BY TAB_MASTER_ORIGEM"));
    // Two rows remain: the one just written and the 999 row. Both earlier rows under table 100
    // were removed, not updated.
    QCOMPARE(rows.rowCount(), 2);
    // The new row carries the origin's form, 42.
    QCOMPARE(rows.value(0, 0).toLongLong(), 42);
    QCOMPARE(amount(rows.value(0, 2)), QStringLiteral("3,00"));
    QCOMPARE(amount(rows.value(0, 3)), QStringLiteral("7,00"));
    // The other table's row of the same number is untouched.
    QCOMPARE(rows.value(1, 1).toLongLong(), 999);
}

QTEST_GUILESS_MAIN(TestPromotionReview)
#include "tst_promotionreview.moc"
