// The numbers of a bank slip: the 44-digit bar code, the 47-digit typed line
// printed above it, their check digits, the due factor, and the free field
// and nosso número digit each bank lays out its own way.
//
// Promises: every function either returns digits that check or throws
// UserError with the cause in Portuguese (a number too long for its field,
// an amount beyond ten digits of cents or with fractions of a cent, a date
// the factor cannot name, a bank without a layout); nothing is cut or
// rounded to fit. Pure functions: no database, no state.
//
// The bar code is bank (3), currency "9", the general check digit, the due
// factor (4), the amount in cents (10) and the bank's free field (25). The
// typed line carries the same digits in another order: three fields of the
// bank, currency and free field, each closed by its own modulo-10 digit, then
// the general digit, then factor and amount.
#pragma once

#include "common/Decimal.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// What a bank's layout takes from the assignor's account, as the bank
// registered it (digits only, without the account's own check digit).
struct BankSlipAccount
{
    QString bank;
    QString agency;
    QString account;
    QString wallet;
};

class BankSlipCode
{
public:
    // Modulo 11 over the 43 other digits, weights 2 to 9 from the right;
    // 0, 10 and 11 give 1, so the digit is never 0.
    static int generalDigit(QStringView digits);
    // Modulo 10, weights 2 and 1 from the right, the digits of each product
    // summed; a sum ending in 0 gives 0.
    static int fieldDigit(QStringView digits);

    // Days since 7 October 1997; 9999 was reached on 21 February 2025 and
    // the count started again at 1000 the next day, every 9000 days since.
    // An invalid date gives 0 (a slip without a due date).
    static int dueFactor(const QDate &due);
    // The date a factor names: of the dates 9000 days apart that share the
    // factor, the one nearest to `today`. Nothing for factor 0.
    static std::optional<QDate> dueDateOf(int factor, const QDate &today);

    // The 44 digits; the amount must be whole cents, 0 to 99.999.999,99.
    static QString barcode(int bank, const QDate &due, const Decimal &amount, QStringView freeField);
    // The 47 digits of the typed line of a 44-digit bar code.
    static QString typedLine(QStringView barcode);
    // The bar code of a typed line; masks and blanks are ignored. Nothing
    // when there are not 47 digits or any of its four check digits fails.
    static std::optional<QString> barcodeOf(QStringView typedLine);
    // "AAAAA.AAAAA BBBBB.BBBBBB CCCCC.CCCCCC D FFFFVVVVVVVVVV" as printed.
    static QString displayTypedLine(QStringView typedLine);

    // The banks (three digits) whose layout this program knows.
    static QStringList banksWithLayout();
    static bool hasLayout(QStringView bank);
    // The bank's own check digit of a nosso número, as printed after it
    // (a letter for some banks' special results).
    static QString ourNumberDigit(const BankSlipAccount &account, QStringView ourNumber);
    // The 25 digits the bank places after the amount.
    static QString freeField(const BankSlipAccount &account, QStringView ourNumber);
};
