// The Brazilian federal tax id of a person (CPF, 11 digits) or a company
// (CNPJ, 14 digits), and its two check digits.
//
// A text is read by its digits once the usual punctuation (points, hyphen,
// slash, blanks) is gone, so a field with or without an edit mask reads
// alike; any other character, or a digit count other than 11 or 14, makes
// the text invalid. Only the check digits are tested: a number of equal
// digits whose check digits fit passes.
#pragma once

#include <QString>

namespace FederalTaxId {

enum class Kind { Invalid, Cpf, Cnpj };

// The digits of `text`, or an empty text when it holds anything but digits
// and punctuation.
QString digitsOf(const QString &text);
Kind kindOf(const QString &text);
bool isValid(const QString &text);

} // namespace FederalTaxId
