// The reports a record's preview and print buttons open, as a table of
// form settings, record values and the two modes.
#include "engine/form/RecordPrintChoice.h"

#include <QtTest>

// Each row pairs a report settings list with a conditions list and gives the reports expected in
// each mode. The record below answers TIPO, STATUS and VALOR and nothing else.
class TestRecordPrintChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
};

void TestRecordPrintChoice::choice_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QStringList>("preview");
    QTest::addColumn<QStringList>("print");
    // The record: TIPO = "V", STATUS = "" (an empty value), VALOR = "10,50".
    QTest::newRow("one report") << QStringList{"R1"} << QStringList{} << QStringList{"R1"} << QStringList{"R1"};
    // An empty name in the first slot opens nothing in either mode, even though R2 is set in the
    // second.
    QTest::newRow("no report") << QStringList{"", "R2"} << QStringList{"", ""} << QStringList{} << QStringList{};
    QTest::newRow("conditions on one field")
        << QStringList{"R1", "R2", "R3"} << QStringList{"TIPO=V", "TIPO=C", "TIPO=X"}
        << QStringList{"R1"} << QStringList{"R1"};
    // R1's condition holds. R2 has no condition, so Preview adds it, while Print stops at the
    // first report.
    QTest::newRow("second report without condition: preview opens it, print skips it")
        << QStringList{"R1", "R2"} << QStringList{"TIPO=V", ""} << QStringList{"R1", "R2"} << QStringList{"R1"};
    QTest::newRow("second report set, no conditions: preview opens both, print the first")
        << QStringList{"R1", "R2"} << QStringList{} << QStringList{"R1", "R2"} << QStringList{"R1"};
    // A condition with no '=' never holds, so only R2 opens, because its TIPO=V matches.
    QTest::newRow("condition without equals opens nothing")
        << QStringList{"R1", "R2"} << QStringList{"TIPO", "TIPO=V"} << QStringList{"R2"} << QStringList{"R2"};
    // "10,5" does not match "10,50", so values are compared as strings and not as numbers.
    QTest::newRow("value compared as text") << QStringList{"R1", "R2"} << QStringList{"VALOR=10,5", "VALOR=10,50"}
                                            << QStringList{"R2"} << QStringList{"R2"};
    // STATUS answers an empty string rather than nullopt, so "STATUS=" matches it.
    QTest::newRow("empty value") << QStringList{"R1"} << QStringList{"STATUS="} << QStringList{"R1"} << QStringList{"R1"};
    // The lambda returns nullopt for NADA, and a field the record lacks fails its condition.
    QTest::newRow("field the record lacks") << QStringList{"R1"} << QStringList{"NADA=1"} << QStringList{}
                                            << QStringList{};
    // The empty middle slots do not end the scan. R1 fails TIPO=C and R4 matches TIPO=V.
    QTest::newRow("fourth report") << QStringList{"R1", "", "", "R4"} << QStringList{"TIPO=C", "", "", "TIPO=V"}
                                   << QStringList{"R4"} << QStringList{"R4"};
    // A fiscal word in the first slot blocks every report, including R2. In the second slot it is
    // only left out of the list.
    QTest::newRow("fiscal word first opens no report")
        << QStringList{"DANFE", "R2"} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("fiscal word second is not a report")
        << QStringList{"R1", "DACTE"} << QStringList{} << QStringList{"R1"} << QStringList{"R1"};
    QTest::newRow("bank slips") << QStringList{"BOLETO_COBREBEM"} << QStringList{} << QStringList{} << QStringList{};
}

void TestRecordPrintChoice::choice()
{
    QFETCH(QStringList, reports);
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, preview);
    QFETCH(QStringList, print);
    // Unknown fields give nullopt, which keeps an absent field apart from an empty one such as
    // STATUS.
    const RecordPrintChoice::FieldText record = [](const QString &field) -> std::optional<QString> {
        if (field == QLatin1String("TIPO"))
            return QStringLiteral("V");
        if (field == QLatin1String("STATUS"))
            return QString();
        if (field == QLatin1String("VALOR"))
            return QStringLiteral("10,50");
        return std::nullopt;
    };
    // The same settings and record are checked once per mode.
    const RecordPrintSettings settings{reports, conditions};
    QCOMPARE(RecordPrintChoice::reportsToOpen(settings, RecordPrintMode::Preview, record), preview);
    QCOMPARE(RecordPrintChoice::reportsToOpen(settings, RecordPrintMode::Print, record), print);
}

QTEST_GUILESS_MAIN(TestRecordPrintChoice)
#include "tst_recordprintchoice.moc"
