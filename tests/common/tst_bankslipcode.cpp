// Tests of BankSlipCode, the digits of a bank slip.
//
// Every expected digit was computed outside this program (by hand and by a
// separate script) and is written here as a literal; the banks' own worked
// examples are marked as such. The rows aim at the forced results (the
// general digit never 0, a field whose sum ends in 0, a bank's letter), the
// factor's restart and the amounts at the edges of ten digits.
#include "common/BankSlipCode.h"
#include "common/Errors.h"

#include <QTest>

// Tests BankSlipCode's static functions directly. No installation is used, so there is no global
// backend data.
class TestBankSlipCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generalDigit_data();
    void generalDigit();
    void fieldDigit_data();
    void fieldDigit();
    void dueFactor_data();
    void dueFactor();
    void dueDateOf_data();
    void dueDateOf();
    void slip_data();
    void slip();
    void typedLineRefused_data();
    void typedLineRefused();
    void amountRefused_data();
    void amountRefused();
    void ourNumberDigit_data();
    void ourNumberDigit();
    void layoutRefusals_data();
    void layoutRefusals();
};

// The input is the 43 barcode digits without the general digit. The last rows are named after the
// computed value that cannot be used and must each give 1, because the general digit is never 0.
void TestBankSlipCode::generalDigit_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("digit");
    QTest::newRow("2") << "0189555979711471049746507529170342366712768" << 2;
    QTest::newRow("5") << "4937205214877400000916449279055977221526767" << 5;
    QTest::newRow("9") << "3137215901092815901396245957117777412154728" << 9;
    QTest::newRow("remainder 0 (11) gives 1") << "0831240234483478245040008838737167868433532" << 1;
    QTest::newRow("remainder 1 (10) gives 1") << "0154048684431802433253659368778006394369919" << 1;
    QTest::newRow("all zeros (0) gives 1") << QString(43, QLatin1Char('0')) << 1;
}

void TestBankSlipCode::generalDigit()
{
    QFETCH(QString, digits);
    QFETCH(int, digit);
    QCOMPARE(BankSlipCode::generalDigit(digits), digit);
}

// The row names give the digit sum the check reaches, and the result is the distance to the next
// multiple of ten. 58 gives 60 - 58 = 2, 54 gives 6, and 50 gives 0 instead of 10.
void TestBankSlipCode::fieldDigit_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("digit");
    QTest::newRow("sum 58") << "949636669" << 2;
    QTest::newRow("sum 54") << "429248758" << 6;
    QTest::newRow("sum 50 ends in 0") << "9544099590" << 0;
    // Itaú's worked example: agency 0057, account 12345, wallet 110, our number 12345678.
    QTest::newRow("Itaú example, our number") << "00571234511012345678" << 8;
    // The account digit is computed over agency and account written together, 0057 then 12345.
    QTest::newRow("Itaú example, account") << "005712345" << 7;
}

void TestBankSlipCode::fieldDigit()
{
    QFETCH(QString, digits);
    QFETCH(int, digit);
    QCOMPARE(BankSlipCode::fieldDigit(digits), digit);
}

// The factor counts days, with 1997-10-08 as day 1. After 9999 it restarts at 1000, so 2025-03-10,
// 16 days after the restart on 2025-02-22, gives 1016. A null date gives 0.
void TestBankSlipCode::dueFactor_data()
{
    QTest::addColumn<QDate>("due");
    QTest::addColumn<int>("factor");
    QTest::newRow("first day") << QDate(1997, 10, 8) << 1;
    QTest::newRow("factor 1000") << QDate(2000, 7, 3) << 1000;
    QTest::newRow("last before the restart") << QDate(2025, 2, 21) << 9999;
    QTest::newRow("restart") << QDate(2025, 2, 22) << 1000;
    QTest::newRow("after the restart") << QDate(2025, 3, 10) << 1016;
    QTest::newRow("end of the second cycle") << QDate(2049, 10, 13) << 9999;
    QTest::newRow("second restart") << QDate(2049, 10, 14) << 1000;
    QTest::newRow("no due date") << QDate() << 0;
}

void TestBankSlipCode::dueFactor()
{
    QFETCH(QDate, due);
    QFETCH(int, factor);
    QCOMPARE(BankSlipCode::dueFactor(due), factor);
}

// A factor repeats in every cycle, so today picks the cycle. With today 2025-03-01, factor 1000
// means 2025-02-22 (the new cycle), 9990 means 2025-02-12 (nine days before the old cycle ended),
// and 1100 means 2025-06-02 (100 days after the restart).
void TestBankSlipCode::dueDateOf_data()
{
    QTest::addColumn<int>("factor");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("due");
    QTest::newRow("first cycle") << 1000 << QDate(2000, 7, 3) << QDate(2000, 7, 3);
    QTest::newRow("last factor") << 9999 << QDate(2025, 2, 1) << QDate(2025, 2, 21);
    QTest::newRow("restart, today after it") << 1000 << QDate(2025, 3, 1) << QDate(2025, 2, 22);
    QTest::newRow("restart, a slip paid late") << 9990 << QDate(2025, 3, 1) << QDate(2025, 2, 12);
    QTest::newRow("second cycle, months ahead") << 1100 << QDate(2025, 3, 1) << QDate(2025, 6, 2);
    QTest::newRow("second restart") << 1000 << QDate(2049, 10, 1) << QDate(2049, 10, 14);
    // A factor below 1000 belongs only to the first cycle, so 500 maps to 1999 whatever today is.
    QTest::newRow("factor before the cycles") << 500 << QDate(2025, 3, 1) << QDate(1999, 2, 19);
    // Factor 0 gives no date. value_or(QDate()) turns that into a null QDate for the compare.
    QTest::newRow("no due date") << 0 << QDate(2025, 3, 1) << QDate();
}

void TestBankSlipCode::dueDateOf()
{
    QFETCH(int, factor);
    QFETCH(QDate, today);
    QFETCH(QDate, due);
    QCOMPARE(BankSlipCode::dueDateOf(factor, today).value_or(QDate()), due);
}

// Each row runs the whole chain: free field from account and our number, 44-digit barcode, typed
// line, its display form, and back to the barcode.
void TestBankSlipCode::slip_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("agency");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("wallet");
    QTest::addColumn<QString>("ourNumber");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("freeField");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("shown");
    // The Bradesco barcode reads as bank 237, currency 9, general digit 9, factor 1016, amount
    // 0000123456 in cents, then the 25-digit free field. The free field is agency 0057, wallet 09,
    // our number padded to 11 digits, account padded to 7, and a final 0.
    QTest::newRow("Bradesco") << "237" << "0057" << "12345" << "09" << "123456" << QDate(2025, 3, 10) << "1234.56"
                              << "0057090000012345600123450" << "23799101600001234560057090000012345600123450"
                              << "23790.05701 90000.012345 56001.234501 9 10160000123456";
    // Due 2025-02-21 is factor 9999. The Itaú free field is wallet 110, our number 12345678, its
    // digit 8, agency 0057, account 12345, its digit 7, and 000, which matches the fieldDigit
    // example.
    QTest::newRow("Itaú, R$ 0,01") << "341" << "0057" << "12345" << "110" << "12345678" << QDate(2025, 2, 21)
                                   << "0.01" << "1101234567880057123457000"
                                   << "34191999900000000011101234567880057123457000"
                                   << "34191.10121 34567.880058 71234.570001 1 99990000000001";
    // 99999999.99 fills all ten amount digits as 9999999999. Due 2025-02-22 is the restarted
    // factor 1000.
    QTest::newRow("Itaú, largest amount") << "341" << "0057" << "12345" << "110" << "12345678" << QDate(2025, 2, 22)
                                          << "99999999.99" << "1101234567880057123457000"
                                          << "34191100099999999991101234567880057123457000"
                                          << "34191.10121 34567.880058 71234.570001 1 10009999999999";
}

void TestBankSlipCode::slip()
{
    QFETCH(QString, bank);
    QFETCH(QString, agency);
    QFETCH(QString, account);
    QFETCH(QString, wallet);
    QFETCH(QString, ourNumber);
    QFETCH(QDate, due);
    QFETCH(QString, amount);
    QFETCH(QString, freeField);
    QFETCH(QString, barcode);
    QFETCH(QString, shown);

    const QString free = BankSlipCode::freeField({bank, agency, account, wallet}, ourNumber);
    QCOMPARE(free, freeField);
    // parsePlain's result is dereferenced, so each amount in these rows must parse.
    const QString code = BankSlipCode::barcode(bank.toInt(), due, *Decimal::parsePlain(amount), free);
    QCOMPARE(code, barcode);
    const QString typed = BankSlipCode::typedLine(code);
    QCOMPARE(BankSlipCode::displayTypedLine(typed), shown);
    // barcodeOf accepts the displayed form with its dots and blanks and rebuilds the exact
    // barcode.
    QCOMPARE(BankSlipCode::barcodeOf(shown).value_or(QString()), barcode);
}

// Each row alters the Bradesco line from slip_data in one place. barcodeOf must return nothing
// when any check digit fails or the digit count is not 47.
void TestBankSlipCode::typedLineRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("first field digit") << "23790.05702 90000.012345 56001.234501 9 10160000123456";
    QTest::newRow("second field digit") << "23790.05701 90000.012346 56001.234501 9 10160000123456";
    QTest::newRow("third field digit") << "23790.05701 90000.012345 56001.234502 9 10160000123456";
    QTest::newRow("general digit") << "23790.05701 90000.012345 56001.234501 8 10160000123456";
    // Only the last digit of the amount changes, so the general digit no longer matches the
    // rebuilt barcode.
    QTest::newRow("amount changed") << "23790.05701 90000.012345 56001.234501 9 10160000123457";
    QTest::newRow("46 digits") << "23790.05701 90000.012345 56001.234501 9 1016000012345";
}

void TestBankSlipCode::typedLineRefused()
{
    QFETCH(QString, typed);
    QVERIFY(!BankSlipCode::barcodeOf(typed));
}

// Ten digits of cents hold at most 99999999.99, so 100000000.00 needs eleven and is refused.
// Amounts with a fraction of a cent, and negative amounts, are refused as well.
void TestBankSlipCode::amountRefused_data()
{
    QTest::addColumn<QString>("amount");
    QTest::newRow("beyond ten digits") << "100000000.00";
    QTest::newRow("fraction of a cent") << "1.005";
    QTest::newRow("negative") << "-0.01";
}

void TestBankSlipCode::amountRefused()
{
    QFETCH(QString, amount);
    const QString free = QStringLiteral("0057090000012345600123450");
    // The free field is the valid Bradesco one, so only the amount can cause the UserError.
    QVERIFY_THROWS_EXCEPTION(UserError,
                             BankSlipCode::barcode(237, QDate(2025, 3, 10), *Decimal::parsePlain(amount), free));
}

// For Bradesco the wallet takes part in the digit: our number 2 gives 8 under wallet 19 and P
// under wallet 09. A short number is padded, so "2" gives the same digit as "00000000002".
void TestBankSlipCode::ourNumberDigit_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("wallet");
    QTest::addColumn<QString>("ourNumber");
    QTest::addColumn<QString>("digit");
    // Bradesco's worked example: wallet 19, our number 00000000002, digit 8.
    QTest::newRow("Bradesco example") << "237" << "19" << "00000000002" << "8";
    QTest::newRow("Bradesco, short number padded") << "237" << "19" << "2" << "8";
    QTest::newRow("Bradesco, remainder 1 gives P") << "237" << "09" << "2" << "P";
    QTest::newRow("Bradesco, remainder 0 gives 0") << "237" << "09" << "7" << "0";
    QTest::newRow("Itaú example") << "341" << "110" << "12345678" << "8";
    QTest::newRow("Itaú, sum ending in 0") << "341" << "110" << "00000003" << "0";
}

void TestBankSlipCode::ourNumberDigit()
{
    QFETCH(QString, bank);
    QFETCH(QString, wallet);
    QFETCH(QString, ourNumber);
    QFETCH(QString, digit);
    QCOMPARE(BankSlipCode::ourNumberDigit({bank, QStringLiteral("0057"), QStringLiteral("12345"), wallet}, ourNumber),
             digit);
}

void TestBankSlipCode::layoutRefusals_data()
{
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("ourNumber");
    QTest::addColumn<QString>("message");
    QTest::newRow("bank without layout") << "999" << "1" << "Não há layout de boleto para o banco \"999\".";
    QTest::newRow("our number too long") << "341" << "123456789"
                                         << "O nosso número \"123456789\" tem mais de 8 dígitos.";
    QTest::newRow("our number not digits") << "341" << "12A" << "O nosso número \"12A\" deve ter só dígitos.";
    QTest::newRow("wallet too long for the bank") << "237" << "1" << "A carteira \"110\" tem mais de 2 dígitos.";
}

void TestBankSlipCode::layoutRefusals()
{
    QFETCH(QString, bank);
    QFETCH(QString, ourNumber);
    QFETCH(QString, message);
    // The wallet is fixed at 110. The Bradesco row therefore fails on the wallet's length whatever
    // its our number is.
    const BankSlipAccount account{bank, QStringLiteral("0057"), QStringLiteral("12345"), QStringLiteral("110")};
    try {
        BankSlipCode::freeField(account, ourNumber);
        // Reached only when freeField throws nothing.
        QFAIL("refused nothing");
    } catch (const UserError &error) {
        QCOMPARE(error.message(), message);
    }
}

QTEST_GUILESS_MAIN(TestBankSlipCode)
#include "tst_bankslipcode.moc"
