// A result kept whole by ResultStore reads each cell as an exact number
// the way the grid's sums want it: amounts at their column's scale, whole
// numbers, numbers written as text, and nothing for NULL or for a text that
// is no number, on both backends.

#include "TestInstallation.h"

#include "common/Decimal.h"
#include "common/results/ResultStore.h"

#include <QTest>

class TestResultStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cellsReadAsDecimals();
};

void TestResultStore::cellsReadAsDecimals()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE VALORES (ID INTEGER, VALOR NUMERIC(15,2), CODIGO NUMERIC(10,0), "
                             "TAXA NUMERIC(20,6), TEXTO VARCHAR(10))"));
    c.execute(QStringLiteral("INSERT INTO VALORES VALUES (1, 12.34, 7, 1.5, 'abc')"));
    c.execute(QStringLiteral("INSERT INTO VALORES VALUES (2, NULL, NULL, NULL, '5.5')"));
    c.execute(QStringLiteral("INSERT INTO VALORES VALUES (3, -0.5, -9, 0.000001, NULL)"));
    c.execute(QStringLiteral("INSERT INTO VALORES VALUES (4, 1000000.1, 0, 2, '-3')"));
    std::unique_ptr<Cursor> cursor =
        c.query(QStringLiteral("SELECT ID, VALOR, CODIGO, TAXA, TEXTO, 0 AS ZERO FROM VALORES ORDER BY ID"));
    const ResultStore store = ResultStore::read(*cursor);
    cursor.reset();

    // Each cell's decimal as plain text with its scale; "-" for none.
    const QList<QStringList> expected{
        {QStringLiteral("1"), QStringLiteral("12.34"), QStringLiteral("7"), QStringLiteral("1.500000"),
         QStringLiteral("-"), QStringLiteral("0")},
        {QStringLiteral("2"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("5.5"),
         QStringLiteral("0")},
        {QStringLiteral("3"), QStringLiteral("-0.50"), QStringLiteral("-9"), QStringLiteral("0.000001"),
         QStringLiteral("-"), QStringLiteral("0")},
        {QStringLiteral("4"), QStringLiteral("1000000.10"), QStringLiteral("0"), QStringLiteral("2.000000"),
         QStringLiteral("-3"), QStringLiteral("0")},
    };
    QCOMPARE(store.rowCount(), int(expected.size()));
    for (int r = 0; r < store.rowCount(); ++r) {
        for (int col = 0; col < store.columnCount(); ++col) {
            Decimal d(-1);
            const QString got = store.decimal(r, col, &d) ? d.toString() : QStringLiteral("-");
            const QString where = QStringLiteral("row %1, %2").arg(r + 1).arg(store.columns().value(col));
            QVERIFY2(got == expected[r][col], qPrintable(where + QStringLiteral(": ") + got));
            // The cell shown and the cell summed are the same number.
            const QVariant shown = store.value(r, col);
            const std::optional<Decimal> ofShown = shown.isNull() ? std::nullopt : Decimal::fromVariant(shown);
            QVERIFY2((ofShown ? ofShown->toString() : QStringLiteral("-")) == got, qPrintable(where));
        }
    }
    // Out of range: nothing.
    Decimal d;
    QVERIFY(!store.decimal(4, 0, &d));
    QVERIFY(!store.decimal(0, 6, &d));
}

QTEST_MAIN(TestResultStore)
#include "tst_resultstore.moc"
