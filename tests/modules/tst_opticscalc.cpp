// The spectacles order's arithmetic as tables: the three triad rules with a
// half that rounds to even, pricing with and without a promotional price,
// transposition, the near prescription and the addition, the final
// diameter, every refusal of the confirmation with the order left as typed,
// and the fields handed back (a left-only order keeps its services).
#include "modules/OpticsCalc.h"

#include <QtTest>

// QCOMPARE uses this overload to print Decimal values on failure. QtTest frees the returned string
// with delete[], which is why it is copied with qstrdup.
char *toString(const Decimal &value)
{
    return qstrdup(value.toString().toUtf8().constData());
}

namespace {

// Parses a plain decimal literal. The optional is dereferenced without a check, so only
// well-formed literals may be passed.
Decimal d(const char *text)
{
    return *Decimal::parsePlain(QString::fromLatin1(text));
}

// An order that passes every check: frame and both lenses with their
// measures, a CRM.
OpticsOrder acceptedOrder()
{
    OpticsOrder order;
    order.frameCode = QStringLiteral("10");
    // Type 0 is an accepted frame type; the refusals test uses -1 for a type that was not given.
    order.frameType = 0;
    order.rightLensCode = QStringLiteral("20");
    order.leftLensCode = QStringLiteral("21");
    // Bridge, rim, largest and height are all nonzero, since each of them is refused when zero.
    order.bridge = 18;
    order.rim = 52;
    order.largest = 55;
    order.height = 30;
    order.crm = QStringLiteral("1234");
    return order;
}

}  // namespace

// QTEST_APPLESS_MAIN is used because these tests call pure arithmetic with no application object.
class TestOpticsCalc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void triads_data();
    void triads();
    void pricing_data();
    void pricing();
    void transposition_data();
    void transposition();
    void nearAndAddition();
    void finalDiameter_data();
    void finalDiameter();
    void refusals_data();
    void refusals();
    void confirmationClearsEyesWithoutLens();
    void leftOnlyServicesRoundTrip();
    void writeBack();
};

void TestOpticsCalc::triads_data()
{
    // "rule" picks which field of the triad was typed and "typed" is the value put there. The last
    // three columns are the discount, percentage and net expected after that field's handler runs.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<Decimal>("price");
    QTest::addColumn<Decimal>("typed");
    QTest::addColumn<Decimal>("discount");
    QTest::addColumn<Decimal>("percent");
    QTest::addColumn<Decimal>("net");
    // Rule A, a typed discount: 15.00 of 100.00 gives a percentage of 15.00 and a net of 85.00.
    QTest::newRow("discount 15.00 of 100.00") << "A" << d("100.00") << d("15.00") << d("15.00") << d("15.00") << d("85.00");
    // Rule B, a typed percentage: 12.5 percent of 100.00 gives a discount of 12.50 and a net of
    // 87.50. The percentage keeps its typed scale of one digit.
    QTest::newRow("12.5 percent") << "B" << d("100.00") << d("12.5") << d("12.50") << d("12.5") << d("87.50");
    // Rule C, a typed net: 90.00 of 100.00 gives a discount of 10.00 and a percentage of 10.00.
    QTest::newRow("net 90.00") << "C" << d("100.00") << d("90.00") << d("10.00") << d("10.00") << d("90.00");
    // 0.5 % of 1.00 is 0.005: the half goes to the even 0.00.
    QTest::newRow("a half to even, down") << "B" << d("1.00") << d("0.5") << d("0.00") << d("0.5") << d("1.00");
    // 1.50 % of 1.00 is 0.015: the half goes to the even 0.02.
    QTest::newRow("a half to even, up") << "B" << d("1.00") << d("1.5") << d("0.02") << d("1.5") << d("0.98");
    // 1.00 of 3.00 is 33.333… percent, rounded to 33.33, while the net stays exact at 2.00.
    QTest::newRow("a third") << "A" << d("3.00") << d("1.00") << d("1.00") << d("33.33") << d("2.00");
    // With a zero price there is nothing to divide by, so the percentage stays 0 and the net goes
    // negative: 0 - 5.00 = -5.00.
    QTest::newRow("no price keeps the percentage") << "A" << d("0") << d("5.00") << d("5.00") << d("0") << d("-5.00");
}

void TestOpticsCalc::triads()
{
    QFETCH(QString, rule);
    QFETCH(Decimal, price);
    QFETCH(Decimal, typed);
    QFETCH(Decimal, discount);
    QFETCH(Decimal, percent);
    QFETCH(Decimal, net);
    OpticsTriad triad;
    triad.price = price;
    // Each rule calls only the handler for the field that was typed; the other two fields start at
    // their defaults.
    if (rule == QLatin1String("A")) {
        triad.discount = typed;
        OpticsCalc::discountChanged(triad);
    } else if (rule == QLatin1String("B")) {
        triad.percent = typed;
        OpticsCalc::percentChanged(triad);
    } else {
        triad.net = typed;
        OpticsCalc::netChanged(triad);
    }
    // All three fields are compared, including the typed one, so a handler that rescales or
    // rewrites its own input would fail here.
    QCOMPARE(triad.discount, discount);
    QCOMPARE(triad.percent, percent);
    QCOMPARE(triad.net, net);
}

void TestOpticsCalc::pricing_data()
{
    // "found" false means the product code has no price row at all, and the three price columns
    // are then ignored.
    QTest::addColumn<bool>("found");
    QTest::addColumn<Decimal>("maximum");
    QTest::addColumn<Decimal>("standard");
    QTest::addColumn<Decimal>("promotional");
    QTest::addColumn<Decimal>("price");
    QTest::addColumn<Decimal>("percent");
    QTest::addColumn<Decimal>("net");
    // The typed discount stays 10.00: rule A gives the percentage at once.
    QTest::newRow("maximum price") << true << d("200.00") << d("5") << d("0") << d("200.00") << d("5.00") << d("190.00");
    // A nonzero promotional price replaces the maximum: 10.00 / 150.00 = 6.666…, rounded to 6.67,
    // and the net is 140.00.
    QTest::newRow("promotional price") << true << d("200.00") << d("5") << d("150.00") << d("150.00") << d("6.67")
                                       << d("140.00");
    // With a row but no price, the percentage becomes the row's standard value of 5 instead of the
    // preset 99. The net is 0 - 10.00 = -10.00.
    QTest::newRow("no price") << true << d("0") << d("5") << d("0") << d("0") << d("5") << d("-10.00");
    // With no row, the percentage drops to 0 and the discount still gives a net of -10.00.
    QTest::newRow("code not priced") << false << d("0") << d("0") << d("0") << d("0") << d("0") << d("-10.00");
}

void TestOpticsCalc::pricing()
{
    QFETCH(bool, found);
    QFETCH(Decimal, maximum);
    QFETCH(Decimal, standard);
    QFETCH(Decimal, promotional);
    QFETCH(Decimal, price);
    QFETCH(Decimal, percent);
    QFETCH(Decimal, net);
    OpticsTriad triad;
    // A discount and an out-of-range percentage are preset to show which one survives pricing: the
    // discount is kept and the percentage is replaced.
    triad.discount = d("10.00");
    triad.percent = d("99");
    std::optional<OpticsProductPrice> row;
    if (found)
        row = OpticsProductPrice{maximum, standard, promotional};
    OpticsCalc::priceProduct(triad, row);
    QCOMPARE(triad.price, price);
    QCOMPARE(triad.percent, percent);
    QCOMPARE(triad.net, net);

    OpticsTriad service;
    // A service is priced from one optional value. Price and net both equal it, nothing is taken
    // off, and an absent value gives 0.
    OpticsCalc::priceService(service, found ? std::optional<Decimal>(price) : std::nullopt);
    QCOMPARE(service.price, price);
    QCOMPARE(service.net, price);
}

void TestOpticsCalc::transposition_data()
{
    QTest::addColumn<Decimal>("sphere");
    QTest::addColumn<Decimal>("cylinder");
    QTest::addColumn<Decimal>("axis");
    QTest::addColumn<Decimal>("newSphere");
    QTest::addColumn<Decimal>("newCylinder");
    QTest::addColumn<Decimal>("newAxis");
    // A positive cylinder is turned into minus form. The sphere becomes -2.00 + 1.00 = -1.00, the
    // cylinder changes sign, and an axis of 90 or less gains 90: 30 becomes 120.
    QTest::newRow("axis 30") << d("-2.00") << d("1.00") << d("30") << d("-1.00") << d("-1.00") << d("120");
    // An axis above 90 loses 90 instead: 100 becomes 10.
    QTest::newRow("axis 100") << d("-2.00") << d("1.00") << d("100") << d("-1.00") << d("-1.00") << d("10");
    // An axis of exactly 90 is on the adding side, so it becomes 180, never 0.
    QTest::newRow("axis 90") << d("0") << d("0.50") << d("90") << d("0.50") << d("-0.50") << d("180");
    QTest::newRow("axis 0") << d("1.00") << d("0.25") << d("0") << d("1.25") << d("-0.25") << d("90");
    // A cylinder that is already negative leaves all three values as they were.
    QTest::newRow("negative cylinder untouched") << d("-2.00") << d("-1.00") << d("30") << d("-2.00") << d("-1.00")
                                                 << d("30");
}

void TestOpticsCalc::transposition()
{
    QFETCH(Decimal, sphere);
    QFETCH(Decimal, cylinder);
    QFETCH(Decimal, axis);
    OpticsEye eye;
    eye.farSphere = sphere;
    eye.farCylinder = cylinder;
    eye.farAxis = axis;
    OpticsCalc::transpose(eye);
    QTEST(eye.farSphere, "newSphere");
    QTEST(eye.farCylinder, "newCylinder");
    QTEST(eye.farAxis, "newAxis");
}

void TestOpticsCalc::nearAndAddition()
{
    OpticsEye eye;
    eye.farSphere = d("1.50");
    eye.farCylinder = d("-0.50");
    eye.farAxis = 80;
    eye.farDnp = 32;
    eye.addition = d("2.00");
    // The near sphere is the far sphere plus the addition, 1.50 + 2.00 = 3.50. Cylinder and axis
    // are copied, and the near DNP is the far one minus 1: 32 becomes 31.
    OpticsCalc::nearFromAddition(eye);
    QCOMPARE(eye.nearSphere, d("3.50"));
    QCOMPARE(eye.nearCylinder, d("-0.50"));
    QCOMPARE(eye.nearAxis, Decimal(80));
    QCOMPARE(eye.nearDnp, Decimal(31));

    // The near sphere typed: the addition follows it.
    eye.nearSphere = d("4.00");
    // The near DNP is emptied to show it is refilled from the far one.
    eye.nearDnp = 0;
    // The addition is the near sphere minus the far sphere: 4.00 - 1.50 = 2.50. The empty near DNP
    // becomes 32 - 1 = 31 again.
    OpticsCalc::additionFromNear(eye);
    QCOMPARE(eye.addition, d("2.50"));
    QCOMPARE(eye.nearDnp, Decimal(31));

    // Agreeing values and a zero near sphere change nothing.
    eye.nearDnp = 5;
    // The near DNP is refilled only when it is zero, so the typed 5 stays.
    OpticsCalc::additionFromNear(eye);
    QCOMPARE(eye.nearDnp, Decimal(5));
    eye.nearSphere = 0;
    // A zero near sphere counts as not typed: the addition stays 2.50 instead of becoming 0 -
    // 1.50.
    OpticsCalc::additionFromNear(eye);
    QCOMPARE(eye.addition, d("2.50"));

    // No addition: the near prescription stays as typed.
    OpticsEye plain;
    plain.nearSphere = 1;
    // With a zero addition, nearFromAddition leaves the typed near sphere of 1 alone.
    OpticsCalc::nearFromAddition(plain);
    QCOMPARE(plain.nearSphere, Decimal(1));
}

void TestOpticsCalc::finalDiameter_data()
{
    QTest::addColumn<int>("bridge");
    QTest::addColumn<int>("rightFar");
    QTest::addColumn<int>("leftFar");
    QTest::addColumn<int>("rightNear");
    QTest::addColumn<int>("leftNear");
    QTest::addColumn<int>("diameter");
    // The diameter is bridge + rim - 2 × DNP + largest + 2, using the smaller nonzero far DNP: 18
    // + 52 - 62 + 55 + 2 = 65.
    QTest::newRow("the smaller far DNP") << 18 << 32 << 31 << 0 << 0 << 65;
    // The right DNP of 30 is the smaller: 18 + 52 - 60 + 55 + 2 = 67.
    QTest::newRow("the right far DNP when smaller") << 18 << 30 << 31 << 0 << 0 << 67;
    // A zero DNP is skipped rather than taken as the smaller, so only the left 31 counts and the
    // result is 65.
    QTest::newRow("only the left far DNP") << 18 << 0 << 31 << 0 << 0 << 65;
    // With both far DNPs zero, the smaller near DNP is used: 18 + 52 - 58 + 55 + 2 = 69.
    QTest::newRow("far DNPs empty: the near pair") << 18 << 0 << 0 << 30 << 29 << 69;
    // Without a bridge the diameter is 0, whatever the DNPs.
    QTest::newRow("no bridge") << 0 << 32 << 31 << 0 << 0 << 0;
}

void TestOpticsCalc::finalDiameter()
{
    QFETCH(int, bridge);
    OpticsOrder order;
    order.bridge = bridge;
    order.rim = 52;
    order.largest = 55;
    QFETCH(int, rightFar);
    QFETCH(int, leftFar);
    QFETCH(int, rightNear);
    QFETCH(int, leftNear);
    order.right.farDnp = rightFar;
    order.left.farDnp = leftFar;
    order.right.nearDnp = rightNear;
    order.left.nearDnp = leftNear;
    QTEST(int(OpticsCalc::finalDiameter(order).toInt64()), "diameter");
}

void TestOpticsCalc::refusals_data()
{
    // "change" names the single field that is broken in the accepted order; an empty change
    // expects an empty message.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << "" << "";
    QTest::newRow("bridge") << "bridge" << "Ponte Deve ser Preenchido...";
    QTest::newRow("rim") << "rim" << "Aro Deve ser Preenchido...";
    QTest::newRow("largest") << "largest" << "D. Maior Deve ser Preenchido...";
    QTest::newRow("height") << "height" << "Altura Deve ser Preenchido...";
    QTest::newRow("far field") << "far field" << "Campo de Longe Insuficiente...";
    QTest::newRow("frame type") << "frame type" << "Tipo de Armação Não Informado...";
    QTest::newRow("treatment") << "treatment" << "Lente do Lado Direito - Tratamento sem Lente Não Permitido...";
    QTest::newRow("colouring") << "colouring" << "Lente do Lado Direito - Coloração sem Lente Não Permitido...";
}

void TestOpticsCalc::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    OpticsOrder order = acceptedOrder();
    // Both eyes get a prescription. Height 30 and mounting 14 leave a far field of 16, which
    // clears the minimum of 8.
    order.right.farSphere = d("1.00");
    order.right.nearSphere = d("3.00");
    order.left.farSphere = d("-1.00");
    order.mounting = 14;
    if (change == QLatin1String("bridge"))
        order.bridge = 0;
    else if (change == QLatin1String("rim"))
        order.rim = 0;
    else if (change == QLatin1String("largest"))
        order.largest = 0;
    else if (change == QLatin1String("height"))
        order.height = 0;
    else if (change == QLatin1String("far field"))
        order.height = 20;  // 20 - 14 is less than 8
    else if (change == QLatin1String("frame type"))
        order.frameType = -1;
    else if (change == QLatin1String("treatment") || change == QLatin1String("colouring")) {
        // Both lens codes are cleared. The message names the right side, so that side is checked
        // first.
        order.rightLensCode.clear();
        order.leftLensCode.clear();
        (change == QLatin1String("treatment") ? order.treatmentCode : order.colouringCode) = QStringLiteral("7");
    }
    // A copy taken before refusal() runs, so the test can show the order was left as typed.
    const OpticsOrder typed = order;
    // refusal() returns an empty QString when the order is accepted, and the text of the first
    // failed check otherwise.
    QCOMPARE(OpticsCalc::refusal(order), message);
    // A refusal is decided before anything is cleared: the dialog keeps all.
    QCOMPARE(order.left.farSphere, typed.left.farSphere);
    QCOMPARE(order.height, typed.height);
}

void TestOpticsCalc::confirmationClearsEyesWithoutLens()
{
    OpticsOrder order = acceptedOrder();
    // Without a left lens, confirm() must clear that eye's prescription.
    order.leftLensCode.clear();
    order.left.farSphere = d("-1.00");
    order.left.farDnp = 31;
    order.right.farSphere = d("-2.00");
    order.right.farDnp = 32;
    // Set to a wrong value on purpose, so the test can show confirm() recomputes the diameter
    // rather than keeping it.
    order.finalDiameter = 99;  // stale
    // A nonblank CRM means no question about it is needed.
    QVERIFY(!OpticsCalc::needsCrmQuestion(order));
    QCOMPARE(OpticsCalc::refusal(order), QString());
    OpticsCalc::confirm(order);
    QCOMPARE(order.left.farSphere, Decimal(0));
    QCOMPARE(order.left.farDnp, Decimal(0));
    QCOMPARE(order.right.farSphere, d("-2.00"));
    // Recomputed without the cleared left DNP: 18 + 52 - 64 + 55 + 2.
    QCOMPARE(order.finalDiameter, Decimal(63));

    // A CRM of only spaces counts as missing, so the question is asked.
    order.crm = QStringLiteral("  ");
    QVERIFY(OpticsCalc::needsCrmQuestion(order));
}

void TestOpticsCalc::leftOnlyServicesRoundTrip()
{
    OpticsOrder order = acceptedOrder();
    // Only the left lens is sold, so the single treatment and colouring lines belong to the left
    // eye.
    order.rightLensCode.clear();
    order.leftLensQuantity = 1;
    order.treatmentCode = QStringLiteral("7");
    order.treatment.price = d("40.00");
    order.treatment.net = d("40.00");
    order.colouringCode = QStringLiteral("8");
    order.colouring.price = d("25.00");
    order.colouring.discount = d("5.00");
    order.colouring.net = d("20.00");
    const QVariantMap fields = OpticsCalc::toFields(order);
    QCOMPARE(fields.value("LENTE_LE_TRATAMENTO").toString(), QStringLiteral("7"));
    QCOMPARE(fields.value("LENTE_LE_TRATAMENTO_PRECO").value<Decimal>(), d("40.00"));
    QCOMPARE(fields.value("LENTE_LE_COLORACAO_LIQUIDO").value<Decimal>(), d("20.00"));
    // The right eye's service code key is left out entirely, while its prices and discounts are
    // written as zero.
    QVERIFY(!fields.contains("LENTE_LD_TRATAMENTO"));
    QCOMPARE(fields.value("LENTE_LD_TRATAMENTO_PRECO").value<Decimal>(), Decimal(0));
    QCOMPARE(fields.value("LENTE_LD_COLORACAO_DESCONTO").value<Decimal>(), Decimal(0));

    // Reading the fields back recovers both codes and the colouring discount from the left-eye
    // keys alone.
    const OpticsOrder loaded = OpticsCalc::fromFields(fields);
    QCOMPARE(loaded.treatmentCode, QStringLiteral("7"));
    QCOMPARE(loaded.colouringCode, QStringLiteral("8"));
    QCOMPARE(loaded.colouring.discount, d("5.00"));
}

void TestOpticsCalc::writeBack()
{
    QVariantMap fields;
    fields.insert("ARMACAO_PRODUTO", 10);
    fields.insert("LENTE_LD_QUANTIDADE", 1);
    fields.insert("LENTE_LE_QUANTIDADE", 1);
    // The two eyes carry different treatment codes. The order keeps a single code, taken from the
    // right eye: 7, not 9. The integer comes back as the string "7".
    fields.insert("LENTE_LD_TRATAMENTO", 7);
    fields.insert("LENTE_LD_TRATAMENTO_PRECO", QVariant::fromValue(d("40.00")));
    fields.insert("LENTE_LE_TRATAMENTO", 9);
    // TIPO is one above frameType: 3 reads as 2. toFields adds the one back, so -1 is written as
    // 0.
    fields.insert("TIPO", 3);
    // A null height reads as 0.
    fields.insert("ALTURA", QVariant());
    fields.insert("CRM", "1234");
    fields.insert("MEDICO", 55);
    OpticsOrder order = OpticsCalc::fromFields(fields);
    QCOMPARE(order.frameType, 2);
    QCOMPARE(order.height, Decimal(0));
    QCOMPARE(order.treatmentCode, QStringLiteral("7"));
    QCOMPARE(order.doctor, qint64(55));

    // Both lenses sold: the one service line goes into both eyes.
    QVariantMap back = OpticsCalc::toFields(order);
    // With both lenses sold, the single service line is written into both eyes, with its price as
    // well.
    QCOMPARE(back.value("LENTE_LD_TRATAMENTO").toString(), QStringLiteral("7"));
    QCOMPARE(back.value("LENTE_LE_TRATAMENTO").toString(), QStringLiteral("7"));
    QCOMPARE(back.value("LENTE_LE_TRATAMENTO_PRECO").value<Decimal>(), d("40.00"));
    QCOMPARE(back.value("TIPO").toInt(), 3);
    QCOMPARE(back.value("MEDICO").toLongLong(), qint64(55));
    // The right lens product is written as null because these fields gave no right lens code.
    QVERIFY(back.value("LENTE_LD_PRODUTO").isNull());

    // Without CRM the doctor goes too.
    order.crm.clear();
    order.frameType = -1;
    back = OpticsCalc::toFields(order);
    // An empty CRM is written as null, and the doctor as 0, even though the order still holds 55.
    QVERIFY(back.value("CRM").isNull());
    QCOMPARE(back.value("MEDICO").toLongLong(), qint64(0));
    QCOMPARE(back.value("TIPO").toInt(), 0);
}

QTEST_APPLESS_MAIN(TestOpticsCalc)
#include "tst_opticscalc.moc"
