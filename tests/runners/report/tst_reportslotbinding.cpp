// The unattended report's binding from the opener's slots, as a table.
#include "runners/report/ReportSlotBinding.h"

#include <QtTest>

using Slots = QList<std::pair<QString, QString>>;  // name, value for slots 1..n
using Bound = QList<std::pair<QString, QVariant>>;

class TestReportSlotBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bind_data();
    void bind();
};

// Each row gives the parameters the SQL names, the name and value of slots 1..n on the request,
// the values already bound, and the bound list expected, compared in order.
void TestReportSlotBinding::bind_data()
{
    QTest::addColumn<QStringList>("sqlParams");
    QTest::addColumn<Slots>("slots");
    QTest::addColumn<Bound>("previous");
    QTest::addColumn<Bound>("expected");
    const QStringList two{"PEDIDO", "EMPRESA"};
    // No slot name matches a parameter, so values bind by position: slot 1 to PEDIDO, slot 2 to
    // EMPRESA.
    QTest::newRow("by position, names ignored")
        << two << Slots{{"CODIGO", "12"}, {"X", "3"}} << Bound{} << Bound{{"PEDIDO", "12"}, {"EMPRESA", "3"}};
    QTest::newRow("by name wins over position")
        << two << Slots{{"EMPRESA", "3"}, {"PEDIDO", "12"}} << Bound{} << Bound{{"EMPRESA", "3"}, {"PEDIDO", "12"}};
    // An empty name at slot 1 binds nothing, so PEDIDO keeps its previous 7. Slot 2's unmatched
    // name X still binds by position to EMPRESA.
    QTest::newRow("unnamed slot keeps the previous value")
        << two << Slots{{"", "99"}, {"X", "4"}} << Bound{{"PEDIDO", "7"}} << Bound{{"PEDIDO", "7"}, {"EMPRESA", "4"}};
    // Slot 2 has no second SQL parameter to fill, so its value is dropped.
    QTest::newRow("beyond the SQL's parameters")
        << QStringList{"PEDIDO"} << Slots{{"PEDIDO", "1"}, {"Y", "2"}} << Bound{} << Bound{{"PEDIDO", "1"}};
    // A lower-case slot name still matches, and the result keeps the SQL's spelling.
    QTest::newRow("names without case") << two << Slots{{"empresa", "5"}} << Bound{} << Bound{{"EMPRESA", "5"}};
}

void TestReportSlotBinding::bind()
{
    QFETCH(QStringList, sqlParams);
    QFETCH(Slots, slots);
    QFETCH(Bound, previous);
    QFETCH(Bound, expected);
    OpenRequest request;
    // Request slots are numbered from 1, hence i + 1.
    for (int i = 0; i < slots.size(); ++i) {
        request.setParamName(i + 1, slots.at(i).first);
        request.setParamValue(i + 1, slots.at(i).second);
    }
    SqlParams before;
    for (const auto &[n, v] : previous)
        before.set(n, v);
    // The previous values are the starting point that bind overwrites.
    const SqlParams got = ReportSlotBinding::bind(sqlParams, request, before);
    QCOMPARE(got.items(), expected);
}

QTEST_GUILESS_MAIN(TestReportSlotBinding)
#include "tst_reportslotbinding.moc"
