/*
 * Builds and checks a bank slip's 44-digit barcode and its 47-digit typed line. It also builds the
 * 25-digit free field for each bank in the layout table. barcode() joins bank, due factor, amount
 * and free field around a modulo-11 general digit. typedLine() and barcodeOf() convert between the
 * two forms, and barcodeOf() checks the three modulo-10 field digits and the general digit.
 * freeField() walks a layout's pieces in order, padding the account's values and computing the
 * nosso número's and the account's digits by the layout's rule. barcode() and freeField() throw
 * UserError on bad input, while barcodeOf() answers nullopt.
 */
#include "common/BankSlipCode.h"

#include "common/Errors.h"

#include <vector>

namespace {

// 44 = 4 head digits, 1 general digit, 4 due-factor digits, 10 amount digits and the 25-digit free
// field.
constexpr int kSlipBarcodeDigits = 44;
constexpr int kSlipTypedDigits = 47;
constexpr int kSlipFreeFieldDigits = 25;
constexpr int kSlipFactorCycle = 9000;
constexpr int kSlipFirstFactorAfterRestart = 1000;
constexpr int kSlipLastFactor = 9999;
// Day zero of the due factor: factor n is this date plus n days in the first cycle.
const QDate kSlipFactorBase(1997, 10, 7);

// The pieces a bank's free field is made of.
enum class SlipPiece { Agency, Account, AccountDigit, Wallet, OurNumber, OurNumberDigit, Zeros };

struct SlipFieldPart
{
    SlipPiece piece;
    int width;
};

// How a bank closes the nosso número: over which pieces (at their free-field
// widths), modulo 10 or 11, the highest weight of modulo 11, and the text a
// remainder gives where the bank does not take 11 minus it.
struct SlipDigitRule
{
    std::vector<SlipPiece> over;
    int modulus = 11;
    int maxWeight = 9;
    std::vector<std::pair<int, const char *>> special;
};

struct SlipLayout
{
    const char *bank;
    std::vector<SlipFieldPart> fields;
    SlipDigitRule ourNumberDigit;
};

// Bradesco: agency, wallet, nosso número, account, a zero. The nosso
// número's digit is modulo 11 with weights 2 to 7 over wallet and number;
// remainder 1 gives "P", remainder 0 gives "0".
// Itaú: wallet, nosso número and its digit (modulo 10 over agency, account,
// wallet and number), agency, account and the account's own digit (modulo 10
// over agency and account), three zeros.
const std::vector<SlipLayout> &slipLayouts()
{
    // Each layout's widths add up to 25: 4+2+11+7+1 for "237" and 3+8+1+4+5+1+3 for "341".
    // freeField asserts this total.
    static const std::vector<SlipLayout> layouts = {
        {"237",
         {{SlipPiece::Agency, 4}, {SlipPiece::Wallet, 2}, {SlipPiece::OurNumber, 11}, {SlipPiece::Account, 7},
          {SlipPiece::Zeros, 1}},
         {{SlipPiece::Wallet, SlipPiece::OurNumber}, 11, 7, {{0, "0"}, {1, "P"}}}},
        {"341",
         {{SlipPiece::Wallet, 3}, {SlipPiece::OurNumber, 8}, {SlipPiece::OurNumberDigit, 1}, {SlipPiece::Agency, 4},
          {SlipPiece::Account, 5}, {SlipPiece::AccountDigit, 1}, {SlipPiece::Zeros, 3}},
         {{SlipPiece::Agency, SlipPiece::Account, SlipPiece::Wallet, SlipPiece::OurNumber}, 10, 2, {}}},
    };
    return layouts;
}

bool isSlipDigits(QStringView text)
{
    // Empty text counts as digits; callers that need a length check it themselves.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString slipPieceName(SlipPiece piece)
{
    switch (piece) {
    case SlipPiece::Agency:
        return QStringLiteral("A agência");
    case SlipPiece::Account:
        return QStringLiteral("A conta corrente");
    case SlipPiece::Wallet:
        return QStringLiteral("A carteira");
    case SlipPiece::OurNumber:
        return QStringLiteral("O nosso número");
    // Zeros and the two computed digits have no name; slipSource never pads them.
    default:
        return QString();
    }
}

const SlipLayout &slipLayoutOf(QStringView bank)
{
    for (const SlipLayout &layout : slipLayouts()) {
        if (bank == QLatin1String(layout.bank))
            return layout;
    }
    // An unknown bank throws instead of falling back to some layout.
    throw UserError(QStringLiteral("Não há layout de boleto para o banco \"%1\".").arg(bank));
}

int slipWidthOf(const SlipLayout &layout, SlipPiece piece)
{
    for (const SlipFieldPart &field : layout.fields) {
        if (field.piece == piece)
            return field.width;
    }
    // A piece the layout does not hold gets width 0, and then only an empty value passes
    // slipPadded.
    return 0;
}

// A piece's digits at `width`, zeros on the left; too long or not digits is
// refused, never cut.
QString slipPadded(SlipPiece piece, QStringView value, int width)
{
    if (!isSlipDigits(value))
        throw UserError(QStringLiteral("%1 \"%2\" deve ter só dígitos.").arg(slipPieceName(piece), value));
    if (value.size() > width)
        throw UserError(
            QStringLiteral("%1 \"%2\" tem mais de %3 dígitos.").arg(slipPieceName(piece), value).arg(width));
    // For example, agency "123" at width 4 becomes "0123".
    return QString(width - value.size(), QLatin1Char('0')) + value.toString();
}

QString slipSource(const BankSlipAccount &account, QStringView ourNumber, SlipPiece piece, int width)
{
    switch (piece) {
    case SlipPiece::Agency:
        return slipPadded(piece, account.agency, width);
    case SlipPiece::Account:
        return slipPadded(piece, account.account, width);
    case SlipPiece::Wallet:
        return slipPadded(piece, account.wallet, width);
    case SlipPiece::OurNumber:
        return slipPadded(piece, ourNumber, width);
    default:
        // Zeros and computed digits come out empty here; freeField builds them itself.
        return QString();
    }
}

int slipModulo11Remainder(QStringView digits, int maxWeight)
{
    int sum = 0;
    int weight = 2;
    // Weights run 2, 3, up to maxWeight from the rightmost digit, then start again at 2. For
    // example, "123" with maxWeight 9 gives 3*2 + 2*3 + 1*4 = 16, remainder 5.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits[i].digitValue() * weight;
        weight = weight < maxWeight ? weight + 1 : 2;
    }
    return sum % 11;
}

QString slipAccountDigit(const SlipLayout &layout, const BankSlipAccount &account)
{
    // The nosso número is passed empty because only agency and account are read. Both are padded
    // to the layout's widths, so "341" uses 4 + 5 digits.
    const QString digits =
        slipSource(account, {}, SlipPiece::Agency, slipWidthOf(layout, SlipPiece::Agency))
        + slipSource(account, {}, SlipPiece::Account, slipWidthOf(layout, SlipPiece::Account));
    return QString::number(BankSlipCode::fieldDigit(digits));
}

QString slipOurNumberDigit(const SlipLayout &layout, const BankSlipAccount &account, QStringView ourNumber)
{
    const SlipDigitRule &rule = layout.ourNumberDigit;
    QString digits;
    for (const SlipPiece piece : rule.over)
        digits += slipSource(account, ourNumber, piece, slipWidthOf(layout, piece));
    if (rule.modulus == 10)
        return QString::number(BankSlipCode::fieldDigit(digits));
    const int remainder = slipModulo11Remainder(digits, rule.maxWeight);
    // For "237", remainder 0 gives "0", 1 gives "P", and 5 gives "11 - 5" = "6".
    for (const auto &[special, text] : rule.special) {
        if (special == remainder)
            return QString::fromLatin1(text);
    }
    return QString::number(11 - remainder);
}

QString slipDigitsOnly(QStringView text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

} // namespace

int BankSlipCode::generalDigit(QStringView digits)
{
    const int result = 11 - slipModulo11Remainder(digits, 9);
    // Remainder 0 or 1 would give 11 or 10, and both become 1; remainder 5 gives 6.
    return result >= 10 ? 1 : result;
}

int BankSlipCode::fieldDigit(QStringView digits)
{
    int sum = 0;
    int weight = 2;
    // Weights alternate 2, 1 from the right, and a product above 9 adds its two digits. For
    // example, "12" gives 2*2 = 4 and 1*1 = 1, sum 5, digit 5. A sum that is a multiple of 10
    // gives 0.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const int product = digits[i].digitValue() * weight;
        sum += product / 10 + product % 10;
        weight = 3 - weight;
    }
    return (10 - sum % 10) % 10;
}

int BankSlipCode::dueFactor(const QDate &due)
{
    if (!due.isValid())
        return 0;
    const qint64 days = kSlipFactorBase.daysTo(due);
    // The base date itself, or any earlier date, throws.
    if (days <= 0)
        throw UserError(QStringLiteral("O vencimento %1 é anterior ao início do fator de vencimento.")
                            .arg(due.toString(QStringLiteral("dd/MM/yyyy"))));
    if (days <= kSlipLastFactor)
        return int(days);
    // Days 1 to 9999 are the factor itself. After that the factor starts again at 1000 every 9000
    // days: day 10000 gives 1000, day 10001 gives 1001, and day 19000 gives 1000 again.
    return int(kSlipFirstFactorAfterRestart + (days - kSlipLastFactor - 1) % kSlipFactorCycle);
}

std::optional<QDate> BankSlipCode::dueDateOf(int factor, const QDate &today)
{
    // Zero and negative factors have no date, matching the invalid date dueFactor maps to 0.
    if (factor <= 0)
        return std::nullopt;
    QDate best = kSlipFactorBase.addDays(factor);
    // Later cycles only exist for factors the restart reuses (1000 on).
    for (QDate next = best.addDays(kSlipFactorCycle); factor >= kSlipFirstFactorAfterRestart;
         next = next.addDays(kSlipFactorCycle)) {
        // The loop stops as soon as a later cycle is no nearer to today, so the answer is the
        // cycle nearest to today, and a tie keeps the earlier one.
        if (qAbs(next.daysTo(today)) >= qAbs(best.daysTo(today)))
            break;
        best = next;
    }
    return best;
}

QString BankSlipCode::barcode(int bank, const QDate &due, const Decimal &amount, QStringView freeField)
{
    if (bank < 0 || bank > 999)
        throw UserError(QStringLiteral("O banco %1 não tem três dígitos.").arg(bank));
    if (freeField.size() != kSlipFreeFieldDigits || !isSlipDigits(freeField))
        throw UserError(QStringLiteral("O campo livre do boleto deve ter 25 dígitos."));
    const Decimal cents = amount.rounded(2);
    // A value with a fraction of a cent is refused, not rounded.
    if (cents != amount)
        throw UserError(QStringLiteral("O valor do boleto %1 tem frações de centavo.").arg(amount.toBrazilian()));
    // The two-place mantissa is written as 10 digits, so it must lie between 0 and 9,999,999,999.
    if (cents.mantissa() < 0 || cents.mantissa() > Decimal::Int128(9'999'999'999))
        throw UserError(QStringLiteral("O valor do boleto %1 não cabe no código de barras.").arg(amount.toBrazilian()));
    const QString rest = QStringLiteral("%1").arg(dueFactor(due), 4, 10, QLatin1Char('0'))
                         + QStringLiteral("%1").arg(qint64(cents.mantissa()), 10, 10, QLatin1Char('0'))
                         + freeField.toString();
    // The bank, padded to three digits, and a fixed 9 make the head. The general digit is computed
    // over head plus rest (43 digits) and placed at position 4.
    const QString head = QStringLiteral("%1").arg(bank, 3, 10, QLatin1Char('0')) + QLatin1Char('9');
    return head + QString::number(generalDigit(QString(head + rest))) + rest;
}

QString BankSlipCode::typedLine(QStringView barcode)
{
    Q_ASSERT(barcode.size() == kSlipBarcodeDigits);
    // Field one is barcode digits 0-3 and 19-23, field two is 24-33 and field three is 34-43. Each
    // gets its field digit, then the line ends with digits 4-18: the general digit, due factor and
    // amount.
    const QString first = barcode.mid(0, 4).toString() + barcode.mid(19, 5).toString();
    const QString second = barcode.mid(24, 10).toString();
    const QString third = barcode.mid(34, 10).toString();
    // 9+1 + 10+1 + 10+1 + 15 = 47 digits.
    return first + QString::number(fieldDigit(first)) + second + QString::number(fieldDigit(second)) + third
           + QString::number(fieldDigit(third)) + barcode.mid(4, 15).toString();
}

std::optional<QString> BankSlipCode::barcodeOf(QStringView typedLine)
{
    // Dots and spaces are dropped, so both the displayed and the bare form are accepted.
    const QString digits = slipDigitsOnly(typedLine);
    if (digits.size() != kSlipTypedDigits)
        return std::nullopt;
    const QString &line = digits;
    const QString first = line.mid(0, 9);
    const QString second = line.mid(10, 10);
    const QString third = line.mid(21, 10);
    // Field digits sit at positions 9, 20 and 31 of the line; the general digit sits at 32.
    if (fieldDigit(first) != line[9].digitValue() || fieldDigit(second) != line[20].digitValue()
        || fieldDigit(third) != line[31].digitValue())
        return std::nullopt;
    // Rebuilds the barcode's order without its general digit: bank and 9, factor and amount
    // (positions 33-46), the rest of field one, then fields two and three, 43 digits in all.
    const QString withoutGeneral = first.mid(0, 4) + line.mid(33, 14) + first.mid(4) + second + third;
    if (generalDigit(withoutGeneral) != line[32].digitValue())
        return std::nullopt;
    // The general digit goes back in at position 4, giving 44 digits.
    return withoutGeneral.left(4) + line[32] + withoutGeneral.mid(4);
}

QString BankSlipCode::displayTypedLine(QStringView typedLine)
{
    const QString d = slipDigitsOnly(typedLine);
    // Text that does not hold exactly 47 digits is returned as typed.
    if (d.size() != kSlipTypedDigits)
        return typedLine.toString();
    // Groups of 5.5 5.6 5.6, then the general digit, then the 14 digits of factor and amount.
    return d.mid(0, 5) + QLatin1Char('.') + d.mid(5, 5) + QLatin1Char(' ') + d.mid(10, 5) + QLatin1Char('.')
           + d.mid(15, 6) + QLatin1Char(' ') + d.mid(21, 5) + QLatin1Char('.') + d.mid(26, 6) + QLatin1Char(' ')
           + d.mid(32, 1) + QLatin1Char(' ') + d.mid(33, 14);
}

QStringList BankSlipCode::banksWithLayout()
{
    QStringList banks;
    for (const SlipLayout &layout : slipLayouts())
        banks << QString::fromLatin1(layout.bank);
    return banks;
}

bool BankSlipCode::hasLayout(QStringView bank)
{
    // The list is built afresh on each call and compared by text, so "0237" does not match "237".
    return banksWithLayout().contains(bank);
}

QString BankSlipCode::ourNumberDigit(const BankSlipAccount &account, QStringView ourNumber)
{
    return slipOurNumberDigit(slipLayoutOf(account.bank), account, ourNumber);
}

QString BankSlipCode::freeField(const BankSlipAccount &account, QStringView ourNumber)
{
    const SlipLayout &layout = slipLayoutOf(account.bank);
    QString field;
    // Parts are appended in layout order, so the table's order is the free field's order.
    for (const SlipFieldPart &part : layout.fields) {
        switch (part.piece) {
        case SlipPiece::Zeros:
            field += QString(part.width, QLatin1Char('0'));
            break;
        case SlipPiece::OurNumberDigit:
            field += slipOurNumberDigit(layout, account, ourNumber);
            break;
        case SlipPiece::AccountDigit:
            field += slipAccountDigit(layout, account);
            break;
        default:
            field += slipSource(account, ourNumber, part.piece, part.width);
        }
    }
    // Holds as long as each layout's widths add up to 25 and each computed digit is a single
    // character.
    Q_ASSERT(field.size() == kSlipFreeFieldDigits);
    return field;
}
