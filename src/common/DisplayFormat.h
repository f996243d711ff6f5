// The display formats the dictionary stores for numbers (a query column's
// FORMATACAO, a measure's, a report field's), written the Delphi way and
// shown the pt_BR way: "1.234,56", whatever the machine's locale.
//
// A format has up to three sections split by ';' (positive; negative;
// zero). Within a section '0' is a digit always shown, '#' a digit shown
// when needed, the first '.' the decimal point, a ',' anywhere before it
// turns on thousands separators, text in '...' or "..." and any other
// character is copied as it stands. A negative value shown through the
// positive section gets a leading '-'; through its own section it gets
// none (the section writes its own sign). "%n", "%10n", "%.3n" are the
// number with separators and 2 (or the given) decimals, padded to the
// width; "%m" likewise, after the currency symbol ("R$ 1.234,50",
// "-R$ 7,00"). Values round half away from zero, as the formats always did.
// A value the format cannot show (more places than a Decimal holds, a
// rounding past its digits) is shown plain, never as an empty cell.
#pragma once

#include "common/Decimal.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace StoredDateTime {
struct Parts;
}

class DisplayFormat
{
public:
    // One section of a format, read.
    struct Section
    {
        QString prefix;
        QString suffix;
        int integerZeros = 0;
        int decimalZeros = 0;
        int decimalHashes = 0;
        bool thousands = false;
        bool hasDigits = false;
    };
    // The sections of `format`, split on ';' outside quotes.
    static QStringList sections(const QString &format);
    static Section parseSection(const QString &section);
    // Whether a cell holds a number (whole, floating or Decimal).
    static bool isNumber(const QVariant &value);

    // The symbol "%m" writes: "R$".
    static const QString &currencySymbol();
    // Whether `format` shows money ("%m").
    static bool isMoney(const QString &format);
    // `number` (pt_BR text, perhaps with a leading '-') after `symbol` and a
    // space, the sign first; `number` alone when `symbol` is empty.
    static QString moneyText(const QString &number, const QString &symbol);

    // Whether `format` writes a number at all: "%n"/"%m", or a positive
    // section with a '0' or '#' and at most Decimal::MaxScale places. A
    // field's format that is not ("abc", ";", an edit mask left in it) shows
    // the field's value plain.
    static bool isNumberFormat(const QString &format);

    // A number through `format`; an empty format shows the number's own
    // decimals without separators.
    static QString number(const Decimal &value, const QString &format);
    // The same text appended to `out`, for a caller that writes many cells
    // into one text it keeps (an export's line): no text of its own is made
    // for the number.
    static void appendNumber(QString &out, const Decimal &value, const QString &format);
    // A number as a user types it into a field shown through `format`: the
    // plain pt_BR number ("1454,05", also "1454.05") or the text the format
    // shows ("1.454,05", "R$ 1.454,05", "(7,00)" through a negative section
    // in parentheses). "1.234" is a thousand two hundred and thirty-four, as
    // the format shows it; "0.5" and "2.75", which no thousands grouping
    // writes, keep their point as the decimal one. Nothing for any other
    // text.
    static std::optional<Decimal> read(const QString &typed, const QString &format);
    // Any cell: numbers through `format`, dates through a date format
    // ("dd/mm/yyyy", "MM/yyyy") or else as dd/MM/yyyy (with the time when it
    // is not midnight), text as it is, NULL as nothing.
    static QString value(const QVariant &value, const QString &format);
    // What value() shows without a format of the local date-time of a
    // stored wall clock of the years 1 to 9999, for a caller that reads the
    // stored text itself.
    static QString wallClock(const StoredDateTime::Parts &parts);
    // The same text appended to `out`.
    static void appendWallClock(QString &out, const StoredDateTime::Parts &parts);
};
