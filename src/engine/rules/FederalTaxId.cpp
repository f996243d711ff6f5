/*
 * Checks Brazilian CPF and CNPJ numbers. digitsOf() strips the mask, kindOf() picks the kind by
 * digit count, and isValid() recomputes both check digits with that kind's weights.
 */
#include "engine/rules/FederalTaxId.h"

#include <span>

namespace FederalTaxId {

namespace {

int checkDigit(const QString &digits, int count, std::span<const int> weights)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += (digits.at(i).unicode() - '0') * weights[static_cast<size_t>(i)];
    const int r = sum % 11;
    // Takes the weighted sum modulo 11. A sum of 162 leaves 8, so the digit is 11 - 8 = 3;
    // remainders 0 and 1 give 0.
    return r < 2 ? 0 : 11 - r;
}

bool checkDigitsFit(const QString &digits, std::span<const int> first, std::span<const int> second)
{
    const int n = static_cast<int>(digits.size());
    // The first check digit is computed over all digits before it, and the second over those plus
    // the first. That is why each second weight table has one weight more than the first.
    return checkDigit(digits, n - 2, first) == digits.at(n - 2).unicode() - '0' &&
           checkDigit(digits, n - 1, second) == digits.at(n - 1).unicode() - '0';
}

} // namespace

// Any character other than a digit, '.', '-', '/' or white space makes the whole text invalid. The
// result is then empty, and kindOf() reports Invalid.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else if (c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('/') && !c.isSpace())
            return {};
    }
    return digits;
}

Kind kindOf(const QString &text)
{
    const qsizetype n = digitsOf(text).size();
    if (n == 11)
        return Kind::Cpf;
    if (n == 14)
        return Kind::Cnpj;
    return Kind::Invalid;
}

bool isValid(const QString &text)
{
    static constexpr int kCpfFirst[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int kCpfSecond[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int kCnpjFirst[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int kCnpjSecond[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const QString digits = digitsOf(text);
    switch (kindOf(text)) {
    case Kind::Cpf:
        return checkDigitsFit(digits, kCpfFirst, kCpfSecond);
    case Kind::Cnpj:
        return checkDigitsFit(digits, kCnpjFirst, kCnpjSecond);
    case Kind::Invalid:
        break;
    }
    return false;
}

} // namespace FederalTaxId
