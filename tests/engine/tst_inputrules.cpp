// The pure pieces of data entry, as tables: the federal tax id, the product
// search text, the typed line of a bank slip and its due date across the
// factor's restart, a lookup's special SQL with the master's values bound,
// the bar-code buffer and a sale line's discount.

#include "engine/form/DictionarySql.h"
#include "engine/rules/BankSlipLine.h"
#include "engine/rules/BarcodeBuffer.h"
#include "engine/rules/FederalTaxId.h"
#include "engine/rules/LookupCondition.h"
#include "engine/rules/ProductSearchText.h"
#include "engine/rules/SalePrices.h"

#include <QTest>

// Qt Test runs each private slot as one test. A slot named X_data fills the table that slot X then
// reads row by row with QFETCH, so each pair below must keep the same column names and types.
class TestInputRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void federalTaxId_data();
    void federalTaxId();
    void productSearchText_data();
    void productSearchText();
    void slipLine();
    void lookupCondition_data();
    void lookupCondition();
    void barcodeBuffer_data();
    void barcodeBuffer();
    void saleDiscount_data();
    void saleDiscount();
};

// Each row gives the typed text, the kind kindOf must report and whether isValid must accept it.
// The kind column is an int, so the enum is cast here and again in the test.
void TestInputRules::federalTaxId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("valid");
    // Invalid is the kind expected whenever the text fits neither digit shape: too few digits, a
    // count between the two lengths, or a letter among the digits.
    const int cpf = static_cast<int>(FederalTaxId::Kind::Cpf);
    const int cnpj = static_cast<int>(FederalTaxId::Kind::Cnpj);
    const int none = static_cast<int>(FederalTaxId::Kind::Invalid);
    // The masked and unmasked forms of the same number must give the same answers, so the mask's
    // punctuation plays no part in either check.
    QTest::newRow("cpf with mask") << "529.982.247-25" << cpf << true;
    QTest::newRow("cpf without mask") << "52998224725" << cpf << true;
    // Changing only the last check digit, or only the first, must each make the number invalid
    // while its kind stays Cpf.
    QTest::newRow("cpf last digit wrong") << "529.982.247-24" << cpf << false;
    QTest::newRow("cpf first check digit wrong") << "529.982.247-35" << cpf << false;
    // The all-equal-digit rows fix the expected result case by case: the CPF of ones and the CNPJ
    // of zeros are accepted, and the CNPJ of ones is refused.
    QTest::newRow("cpf of equal digits") << "111.111.111-11" << cpf << true;
    QTest::newRow("cnpj with mask") << "11.222.333/0001-81" << cnpj << true;
    QTest::newRow("cnpj without mask") << "11222333000181" << cnpj << true;
    QTest::newRow("cnpj wrong") << "11.222.333/0001-82" << cnpj << false;
    QTest::newRow("cnpj of equal digits") << "00.000.000/0000-00" << cnpj << true;
    QTest::newRow("cnpj of ones") << "11.111.111/1111-11" << cnpj << false;
    QTest::newRow("short") << "529.982.247" << none << false;
    QTest::newRow("empty") << "" << none << false;
    QTest::newRow("letters") << "529.982.24A-25" << none << false;
    // Twelve digits lie between the CPF and CNPJ lengths, so they give no kind at all rather than
    // an invalid one of either kind.
    QTest::newRow("twelve digits") << "529982247251" << none << false;
}

// Both functions get the same text. The rows with a real kind but valid false show that kindOf
// looks only at the shape, while isValid also checks the digits.
void TestInputRules::federalTaxId()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(bool, valid);
    QCOMPARE(static_cast<int>(FederalTaxId::kindOf(text)), kind);
    QCOMPARE(FederalTaxId::isValid(text), valid);
}

// The expected quantity is written with a dot because it goes through Decimal::parsePlain. So
// "1.5" is what the typed "1,5" must come to.
void TestInputRules::productSearchText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("text");
    // A leading positive number, then x or X, then more text: the number becomes the quantity and
    // the rest becomes the search text.
    QTest::newRow("quantity and code") << "2x123" << "2" << "123";
    QTest::newRow("upper-case X") << "3X7891000100103" << "3" << "7891000100103";
    QTest::newRow("decimal comma") << "1,5x123" << "1.5" << "123";
    QTest::newRow("no x") << "123" << "1" << "123";
    // An x with no number before it is part of the word, so the whole text is searched with the
    // default quantity of 1.
    QTest::newRow("word starting with x") << "XAROPE" << "1" << "XAROPE";
    QTest::newRow("x inside a word") << "CAIXA" << "1" << "CAIXA";
    // For a zero or negative quantity, or nothing after the x, the text is not split: the quantity
    // stays 1 and the typed text is searched as it stands.
    QTest::newRow("zero quantity") << "0x123" << "1" << "0x123";
    QTest::newRow("negative quantity") << "-2x123" << "1" << "-2x123";
    QTest::newRow("nothing after x") << "2x" << "1" << "2x";
    QTest::newRow("empty") << "" << "1" << "";
}

void TestInputRules::productSearchText()
{
    QFETCH(QString, typed);
    QFETCH(QString, quantity);
    QFETCH(QString, text);
    const ProductSearchText parsed = ProductSearchText::parse(typed);
    // Every expected quantity in the table is a plain decimal, so the optional from parsePlain
    // holds a value here.
    QCOMPARE(parsed.quantity, *Decimal::parsePlain(quantity));
    QCOMPARE(parsed.text, text);
}

void TestInputRules::slipLine()
{
    // A fixed today makes the due date computed from the factor the same on every run. With this
    // date, factor 1016 must give this same day.
    const QDate today(2025, 3, 10);
    // Bank 237, our number in 14..26, factor 1016, R$ 1.234,56.
    const QString digits = QStringLiteral("2379012345671234567890123456789010160000123456");
    // The bare 46-digit run has one digit fewer than the 47 spread over the typed groups below,
    // and parse must refuse it.
    QCOMPARE(digits.size(), 46);
    QVERIFY(!BankSlipLine::parse(digits, today));
    // The typed line with its spaces and dots is the form parse accepts.
    const QString typed = QStringLiteral("23790.12345 67123.456789 01234.567890 1 10160000123456");
    const std::optional<BankSlipLine> line = BankSlipLine::parse(typed, today);
    QVERIFY(line);
    QCOMPARE(line->bank, 237);
    QCOMPARE(line->ourNumber, 2345678901234);
    QCOMPARE(line->factor, 1016);
    QCOMPARE(line->dueDate.value_or(QDate()), QDate(2025, 3, 10));
    // The last ten digits, 0000123456, are read as cents: 123456 cents is 1234.56.
    QCOMPARE(line->amount, *Decimal::parsePlain(QStringLiteral("1234.56")));
}

// Each row gives the special SQL, the text LookupCondition must produce, and the parameter names
// with the values bound from the master record below.
void TestInputRules::lookupCondition_data()
{
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("number placeholder")
        << "CLIENTES.GRUPO = :GRUPO" << "CLIENTES.GRUPO = :GRUPO" << QStringList{"GRUPO"} << QVariantList{7};
    // A placeholder wrapped in quotes loses the quotes and becomes a bound parameter, so the quote
    // inside "Pau d'Alho" never reaches the SQL text.
    QTest::newRow("quoted text with a quote inside")
        << "CLIENTES.CIDADE = ':CIDADE'" << "CLIENTES.CIDADE = :CIDADE" << QStringList{"CIDADE"}
        << QVariantList{"Pau d'Alho"};
    // The text in NOME is bound as a value, so the SQL text is unchanged even though the value
    // holds quotes and OR.
    QTest::newRow("unquoted text stays a value")
        << "CLIENTES.NOME = :NOME" << "CLIENTES.NOME = :NOME" << QStringList{"NOME"}
        << QVariantList{"x' OR '1'='1"};
    // Inside a longer literal the value is written inline with each quote doubled, and nothing is
    // bound: x' OR '1'='1 becomes x'' OR ''1''=''1 between the % signs.
    QTest::newRow("inside a longer literal, quotes doubled")
        << "CLIENTES.NOME LIKE '%:NOME%'" << "CLIENTES.NOME LIKE '%x'' OR ''1''=''1%'" << QStringList{}
        << QVariantList{};
    // A placeholder with no master field of that name is left as written and not bound.
    QTest::newRow("unknown placeholder kept")
        << "A = :OUTRO AND B = :GRUPO" << "A = :OUTRO AND B = :GRUPO" << QStringList{"GRUPO"} << QVariantList{7};
    // GRUPO_X is its own name, so only the exact :GRUPO is bound.
    QTest::newRow("whole names only")
        << "A = :GRUPO_X AND B = :GRUPO" << "A = :GRUPO_X AND B = :GRUPO" << QStringList{"GRUPO"}
        << QVariantList{7};
    // Both :GRUPO occurrences share one parameter. The ::int cast is not taken as a placeholder,
    // and the text after -- is left alone, so :NOME there binds nothing.
    QTest::newRow("every occurrence, casts and comments kept")
        << "A = :GRUPO::int OR B = :GRUPO -- :NOME\n" << "A = :GRUPO::int OR B = :GRUPO -- :NOME\n"
        << QStringList{"GRUPO"} << QVariantList{7};
    // The doubled quote inside 'it''s' does not end that literal, so the later ':CIDADE' is still
    // found and unquoted.
    QTest::newRow("literal with doubled quote kept")
        << "A = 'it''s' AND C = ':CIDADE'" << "A = 'it''s' AND C = :CIDADE" << QStringList{"CIDADE"}
        << QVariantList{"Pau d'Alho"};
}

void TestInputRules::lookupCondition()
{
    QFETCH(QString, special);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, values);
    // These are the master values every row draws from. GRUPO is a number, and the two text values
    // each hold a quote.
    RecordMap master{{"GRUPO", 7}, {"CIDADE", QStringLiteral("Pau d'Alho")}, {"NOME", QStringLiteral("x' OR '1'='1")}};
    const LookupCondition condition = LookupCondition::fromSpecialSql(special, master);
    QCOMPARE(condition.text, text);
    // Comparing the sizes first makes sure no parameter is bound beyond those the row lists.
    QCOMPARE(condition.params.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(condition.params.value(names[i]), values[i]);
}

void TestInputRules::barcodeBuffer_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("events");
    // '\r' Enter, '\n' Ctrl+Enter, '\x1b' Esc.
    QTest::newRow("one reading") << "789\r" << QStringList{"789"};
    QTest::newRow("two readings") << "789\r123\r" << QStringList{"789", "123"};
    // The literal is split in two because a \x escape takes every hex digit that follows.
    // "\x1b123" would be read as one character, not Esc followed by 123.
    QTest::newRow("esc forgets the reading") << "78\x1b" "123\r" << QStringList{"123"};
    // Enter on an empty buffer gives no Commit, so only the 5 shows up.
    QTest::newRow("empty enter ignored") << "\r\r5\r" << QStringList{"5"};
    // Ctrl+Enter returns AskCount, and the typed 12 is not committed as a code.
    QTest::newRow("ctrl+enter asks the count") << "12\n" << QStringList{"count"};
}

void TestInputRules::barcodeBuffer()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, events);
    BarcodeBuffer buffer;
    QStringList seen;
    // Keys go in one at a time, and each action the buffer returns is recorded in order.
    for (const QChar c : keys) {
        switch (buffer.key(c)) {
        case BarcodeBuffer::Action::Commit:
            seen << buffer.takeCode();
            // takeCode hands over the reading and leaves the buffer empty for the next one.
            QVERIFY(buffer.text().isEmpty());
            break;
        case BarcodeBuffer::Action::AskCount:
            seen << QStringLiteral("count");
            break;
        case BarcodeBuffer::Action::None:
            break;
        }
    }
    QCOMPARE(seen, events);
}

// Each row sets the maximum and sale prices and the default discount. It then expects the unit
// price charged and the discount over the given quantity.
void TestInputRules::saleDiscount_data()
{
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("sale");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("unitPrice");
    QTest::addColumn<QString>("total");
    // Here the maximum is set, so it is the unit price. The discount is 3 × (10.00 − 8.50) = 4.50.
    QTest::newRow("maximum price, three units") << "10.00" << "8.50" << "0" << "3" << "10.00" << "4.50";
    // With no maximum, the sale price is charged and the 5 works as a percentage. 5% of 9.99 is
    // 0.4995, rounded per unit to 0.50, and 3 units give 1.50.
    QTest::newRow("default discount rounded per unit") << "0" << "9.99" << "5" << "3" << "9.99" << "1.50";
    QTest::newRow("no discount") << "0" << "9.99" << "0" << "2" << "9.99" << "0";
    // A fraction of a unit scales the per-unit difference: 0.5 × (12.00 − 10.00) = 1.00.
    QTest::newRow("fraction of a unit") << "12.00" << "10.00" << "0" << "0.5" << "12.00" << "1.00";
}

void TestInputRules::saleDiscount()
{
    QFETCH(QString, maximum);
    QFETCH(QString, sale);
    QFETCH(QString, discount);
    QFETCH(QString, quantity);
    QFETCH(QString, unitPrice);
    QFETCH(QString, total);
    // Only the three prices are set. unitPrice and totalDiscount are worked out from them at each
    // call.
    SalePrices p;
    p.maximum = *Decimal::parsePlain(maximum);
    p.sale = *Decimal::parsePlain(sale);
    p.defaultDiscount = *Decimal::parsePlain(discount);
    QCOMPARE(p.unitPrice(), *Decimal::parsePlain(unitPrice));
    QCOMPARE(p.totalDiscount(*Decimal::parsePlain(quantity)), *Decimal::parsePlain(total));
}

QTEST_GUILESS_MAIN(TestInputRules)
#include "tst_inputrules.moc"
