/*
 * Writes and reads CNAB 240 files, where every record is exactly 240 positions. writeRemittance
 * emits, through a callback, the file header, one lot header, then segments P, Q and sometimes R
 * for each document, then the lot and file trailers; remittance collects these lines into a list.
 * Reading goes through cnabDetails, which checks the whole file's structure before any field is
 * read and returns the detail records tagged with their lot's assignor. readReturn pairs T and U
 * segments into occurrences, and readRemittance rebuilds documents from P, Q and R. A refused
 * value throws UserError that names the title and field, or the line and positions.
 */
#include "engine/slips/Cnab240.h"

#include "common/Errors.h"

#include <QMap>

#include <algorithm>

namespace {

// Keeps only the digit characters, so "12.345-6" gives "123456". A text with no digits gives an
// empty string; cnabInscription treats that as absent, while the CEP becomes all zeros.
QString cnabDigitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// The document and field a refused number belongs to.
struct CnabPlace
{
    QString document;
    QString field;
};

// Right-aligns the digits in zeros, so "1234" at width 8 gives "00001234", and empty digits give
// all zeros. A value longer than the width throws, naming the title and field, instead of being
// cut.
QString cnabNumber(const QString &digits, int width, const CnabPlace &place)
{
    if (digits.size() > width)
        throw UserError(QStringLiteral("Título %1: %2 \"%3\" não cabe em %4 posições do arquivo CNAB 240.")
                            .arg(place.document, place.field, digits)
                            .arg(width));
    return QString(width - digits.size(), QLatin1Char('0')) + digits;
}

// Goes through the text overload, so 7 at width 5 gives "00007".
QString cnabNumber(qint64 value, int width, const CnabPlace &place)
{
    return cnabNumber(QString::number(value), width, place);
}

QString cnabText(const QString &text, int width)
{
    // Cut and padded in the text's own room: a file has many text fields.
    QString plain = Cnab240::plainText(text);
    // Cut first, then padded with blanks: "ABC" at width 5 gives "ABC  ", and a 50-character name
    // at width 40 keeps its first 40.
    plain.truncate(width);
    plain.resize(width, QLatin1Char(' '));
    return plain;
}

QString cnabBlanks(int width)
{
    return QString(width, QLatin1Char(' '));
}

QString cnabZeros(int width)
{
    return QString(width, QLatin1Char('0'));
}

QString cnabMoney(const Decimal &value, int width, const CnabPlace &place)
{
    // The rounded value's mantissa is written with two implied decimals, so 1234.50 at width 15
    // goes as "000000000123450". Zero gives all zeros; a negative value is refused before anything
    // is written.
    const Decimal cents = value.rounded(2);
    if (cents.isNegative())
        throw UserError(QStringLiteral("Título %1: %2 negativo não vai ao arquivo CNAB 240.")
                            .arg(place.document, place.field));
    return cnabNumber(QString::number(qint64(cents.mantissa())), width, place);
}

QString cnabDate(const QDate &date)
{
    // The layout's "no date" is eight zeros, and an invalid or null date gives exactly that;
    // otherwise day, month and four-digit year, which cnabDateAt reads back.
    return date.isValid() ? date.toString(QStringLiteral("ddMMyyyy")) : cnabZeros(8);
}

// "1234-5" as its number and its check digit (blank when none is given).
QPair<QString, QString> cnabWithDigit(const QString &text)
{
    // "1234-5" gives {"1234", "5"}, while "1234" and "1234-" both give a blank digit. The digit
    // passes through plainText, so "x" becomes "X".
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return {cnabDigitsOf(text), QStringLiteral(" ")};
    const QString digit = Cnab240::plainText(text.mid(dash + 1).trimmed()).left(1);
    return {cnabDigitsOf(text.left(dash)), digit.isEmpty() ? QStringLiteral(" ") : digit};
}

// Bank, agency with digit, account with digit and the blank of the pair's
// digit, as the headers and segment P carry them.
QString cnabAccount(const BankSlipComponent &c, const CnabPlace &place, int agencyWidth)
{
    const auto agency = cnabWithDigit(c.codigoAgencia);
    const auto account = cnabWithDigit(c.numeroContaCorrente);
    // With agency "123-4" and account "56789-0", this gives "00123" "4" "000000056789" "0" and a
    // blank, which is 20 positions. The file header, the lot header and every segment P take this
    // same block.
    return cnabNumber(agency.first, agencyWidth, {place.document, QStringLiteral("A agência")}) + agency.second
           + cnabNumber(account.first, 12, {place.document, QStringLiteral("A conta corrente")}) + account.second
           + QStringLiteral(" ");
}

// The type digit comes first: 2 for a CNPJ, 1 for a CPF, 0 followed by zeros when neither is
// given. A CNPJ wins when both are given. The width excludes the type digit, so width 14 fills 15
// positions.
QString cnabInscription(const QString &cnpj, const QString &cpf, int width, const CnabPlace &place)
{
    const QString company = cnabDigitsOf(cnpj);
    if (!company.isEmpty())
        return QStringLiteral("2") + cnabNumber(company, width, place);
    const QString person = cnabDigitsOf(cpf);
    if (!person.isEmpty())
        return QStringLiteral("1") + cnabNumber(person, width, place);
    return QStringLiteral("0") + cnabZeros(width);
}

QString cnabBank(const BankSlipComponent &c)
{
    // Every record begins with these three digits. Anything other than exactly three digits, once
    // non-digits are dropped, stops the file.
    const QString bank = cnabDigitsOf(c.banco);
    if (bank.size() != 3)
        throw UserError(QStringLiteral("O banco da conta de cobrança não foi informado (três dígitos)."));
    return bank;
}

QString cnabSegmentHead(const QString &bank, int record, QChar segment, const QString &document)
{
    // Positions 1–17 of a detail record: bank, lot 0001 and record type 3 (the type cnabDetails
    // reads at 8), a five-digit sequence within the lot, the segment letter at 14, a blank, and
    // the movement code at 16–17.
    return bank + QStringLiteral("00013") + cnabNumber(record, 5, {document, QStringLiteral("O registro")}) + segment
           + QStringLiteral(" 01");
}

bool cnabTraditional(const BankSlipDocument &d)
{
    // Any value other than exactly "S" counts as traditional and writes "1" at position 60; "S"
    // writes "2".
    return d.meuDado(QStringLiteral("TipoDocumentoEscritural")) != QLatin1String("S");
}

// The bank and account the file header has already checked, made once for
// every title's segments.
struct CnabAccountText
{
    QString bank;
    QString account;
};

QString cnabSegmentP(const CnabAccountText &a, const BankSlipDocument &d, int record)
{
    const QString &bank = a.bank;
    const auto place = [&](const char *field) { return CnabPlace{d.numeroDocumento, QString::fromUtf8(field)}; };
    // Fields land where readRemittance reads them: nosso número 38–57, document 63–77, due date
    // 78–85, value 86–100, kind 107–108, acceptance 109, issue date 110–117, interest 127–141,
    // discount 151–165, abatement 181–195, control 196–220 and protest days 222–223.
    QString line = cnabSegmentHead(bank, record, QLatin1Char('P'), d.numeroDocumento);
    line.reserve(Cnab240::kLineLength);
    line += a.account;
    line += cnabText(d.nossoNumero, 20);
    line += QStringLiteral("1"); // simple billing
    line += QStringLiteral("1"); // registered
    line += cnabTraditional(d) ? QStringLiteral("1") : QStringLiteral("2");
    line += d.bancoEmiteBoleto ? QStringLiteral("11") : QStringLiteral("22");
    line += cnabText(d.numeroDocumento, 15);
    line += cnabDate(d.dataVencimento);
    line += cnabMoney(d.valorDocumento, 15, place("O valor"));
    line += cnabZeros(5) + QStringLiteral("0");
    const QString kind = cnabDigitsOf(d.tipoDocumentoCobranca);
    // A kind that does not reduce to exactly two digits is written as "02".
    line += kind.size() == 2 ? kind : QStringLiteral("02");
    const QString acceptance = d.aceite.trimmed().toUpper();
    // Any acceptance starting with S or A, after trimming and upper-casing, is written as "A";
    // anything else, including empty, is written as "N".
    line += acceptance.startsWith(QLatin1Char('S')) || acceptance.startsWith(QLatin1Char('A')) ? QStringLiteral("A")
                                                                                               : QStringLiteral("N");
    line += cnabDate(d.dataDocumento);
    const bool interest = !d.valorJurosDiaAtraso.isZero();
    // With interest, code "1" is written with the day after the due date; without it, code "3" and
    // a zero date are written. The value field is written either way and holds zeros when there is
    // no interest.
    line += interest ? QStringLiteral("1") : QStringLiteral("3");
    line += interest ? cnabDate(d.dataVencimento.addDays(1)) : cnabZeros(8);
    line += cnabMoney(d.valorJurosDiaAtraso, 15, place("Os juros"));
    const bool discount = !d.valorDesconto.isZero();
    line += discount ? QStringLiteral("1") : QStringLiteral("0");
    // The discount runs until its limit date, or until the due date when no valid limit is given.
    line += discount ? cnabDate(d.dataLimiteDesconto.isValid() ? d.dataLimiteDesconto : d.dataVencimento)
                     : cnabZeros(8);
    line += cnabMoney(d.valorDesconto, 15, place("O desconto"));
    line += cnabZeros(15); // IOF
    line += cnabMoney(d.valorAbatimento, 15, place("O abatimento"));
    line += cnabText(d.numeroControle, 25);
    const bool protest = d.diasProtesto > 0;
    line += protest ? QStringLiteral("1") : QStringLiteral("3");
    // Zero or negative days write code "3" and "00". Days above 99 do not fit two positions and
    // stop the file.
    line += cnabNumber(protest ? d.diasProtesto : 0, 2, place("Os dias de protesto"));
    line += QStringLiteral("2000"); // neither written off nor returned
    line += QStringLiteral("09");
    line += cnabZeros(10);
    line += QStringLiteral(" ");
    return line;
}

QString cnabSegmentQ(const CnabAccountText &a, const BankSlipDocument &d, int record)
{
    const auto place = [&](const char *field) { return CnabPlace{d.numeroDocumento, QString::fromUtf8(field)}; };
    // Positions follow readRemittance: inscription type 18 and number 19–33, name 34–73, address
    // 74–113, district 114–128, CEP 129–136, city 137–151, state 152–153, and the guarantor's
    // inscription 154–169 and name 170–209.
    QString line = cnabSegmentHead(a.bank, record, QLatin1Char('Q'), d.numeroDocumento);
    line.reserve(Cnab240::kLineLength);
    line += cnabInscription(d.cnpjSacado, d.cpfSacado, 15, place("O CPF/CNPJ do sacado"));
    line += cnabText(d.nomeSacado, 40);
    line += cnabText(d.enderecoSacado, 40);
    line += cnabText(d.bairroSacado, 15);
    // A CEP of more than eight digits stops the file. Shorter ones are zero-padded on the left.
    line += cnabNumber(cnabDigitsOf(d.cepSacado), 8, place("O CEP"));
    line += cnabText(d.cidadeSacado, 15);
    line += cnabText(d.estadoSacado, 2);
    // Without a guarantor, type 0, fifteen zeros and a blank name still fill positions 154–209.
    if (d.sacadorAvalista.trimmed().isEmpty())
        line += QStringLiteral("0") + cnabZeros(15) + cnabBlanks(40);
    else
        line += cnabInscription(d.meuDado(d.sacadorAvalista), QString(), 15, place("O CPF/CNPJ do sacador"))
                + cnabText(d.sacadorAvalista, 40);
    line += cnabZeros(3) + cnabBlanks(20) + cnabBlanks(8);
    return line;
}

bool cnabNeedsSegmentR(const BankSlipDocument &d)
{
    // Segment R is written only when one of these four amounts is non-zero; otherwise a title has
    // just P and Q.
    return !d.valorDesconto.isZero() || !d.valorMultaAtraso.isZero() || !d.valorJurosDiaAtraso.isZero()
           || !d.valorOutrosAcrescimos.isZero();
}

QString cnabSegmentR(const CnabAccountText &a, const BankSlipDocument &d, int record)
{
    // Layout: the second and third discounts are zero at 18–65, then the fine code 66, its date
    // 67–74, its value 75–89, and the two instructions at 100–139 and 140–179, which is where
    // readRemittance reads them.
    QString line = cnabSegmentHead(a.bank, record, QLatin1Char('R'), d.numeroDocumento);
    line.reserve(Cnab240::kLineLength);
    line += QStringLiteral("0") + cnabZeros(8) + cnabZeros(15); // second discount
    line += QStringLiteral("0") + cnabZeros(8) + cnabZeros(15); // third discount
    const bool fine = !d.valorMultaAtraso.isZero();
    line += fine ? QStringLiteral("1") : QStringLiteral("0");
    // Like interest, the fine starts the day after the due date, and its date is zeros when there
    // is no fine.
    line += fine ? cnabDate(d.dataVencimento.addDays(1)) : cnabZeros(8);
    line += cnabMoney(d.valorMultaAtraso, 15, {d.numeroDocumento, QStringLiteral("A multa")});
    line += cnabBlanks(10);
    line += cnabText(d.instrucaoCobranca1, 40);
    line += cnabText(d.instrucaoCobranca2, 40);
    line += cnabBlanks(20) + cnabBlanks(8) + cnabZeros(3) + cnabZeros(5) + QStringLiteral(" ") + cnabZeros(12)
            + QStringLiteral("  0") + cnabBlanks(9);
    return line;
}

QString cnabFileHeader(const BankSlipComponent &c, const QDateTime &now, int sequence)
{
    const CnabPlace at{QStringLiteral("-"), QString()};
    // Positions 4–8 are lot 0000 and record type 0, which is what cnabDetails checks at position 8
    // of the first line.
    QString line = cnabBank(c) + QStringLiteral("00000") + cnabBlanks(9);
    line += cnabInscription(c.cnpjCedente, QString(), 14, {QStringLiteral("-"), QStringLiteral("O CNPJ do cedente")});
    line += cnabText(c.codigoCedente, 20);
    line += cnabAccount(c, at, 5);
    line += cnabText(c.nomeCedente, 30);
    line += cnabBlanks(30);
    line += cnabBlanks(10);
    // Position 143 holds the file code, 1 for a remittance, which cnabDetails compares against
    // fileCode.
    line += QStringLiteral("1");
    line += now.date().toString(QStringLiteral("ddMMyyyy")) + now.time().toString(QStringLiteral("HHmmss"));
    // The same sequence is written here in six positions and in the lot header in eight. A value
    // above 999999 stops the file here.
    line += cnabNumber(sequence, 6, {QStringLiteral("-"), QStringLiteral("O número do arquivo")});
    line += QStringLiteral("087") + cnabZeros(5) + cnabBlanks(20) + cnabBlanks(20) + cnabBlanks(29);
    return line;
}

QString cnabLotHeader(const BankSlipComponent &c, const QDateTime &now, int sequence)
{
    const CnabPlace at{QStringLiteral("-"), QString()};
    // Positions 4–8 are lot 0001 and record type 1. The inscription then takes 16 positions, one
    // more than the file header's, so the assignor code falls at 34–53, where cnabDetails reads
    // each lot's assignor.
    QString line = cnabBank(c) + QStringLiteral("00011R01  045 ");
    line += cnabInscription(c.cnpjCedente, QString(), 15, {QStringLiteral("-"), QStringLiteral("O CNPJ do cedente")});
    line += cnabText(c.codigoCedente, 20);
    line += cnabAccount(c, at, 5);
    line += cnabText(c.nomeCedente, 30);
    line += cnabBlanks(40) + cnabBlanks(40);
    line += cnabNumber(sequence, 8, {QStringLiteral("-"), QStringLiteral("O número do arquivo")});
    line += now.date().toString(QStringLiteral("ddMMyyyy")) + cnabZeros(8) + cnabBlanks(33);
    return line;
}

// The layout's text rule in general: upper case, accents dropped, anything
// but printable ASCII as a blank.
QString cnabPlainByRule(const QString &text)
{
    // Decomposing first splits an accented letter into its base and a combining mark, which the
    // loop drops. "ção" thus gives "CAO", and a tab or other control character gives a blank.
    const QString decomposed = text.normalized(QString::NormalizationForm_D).toUpper();
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        plain += c.unicode() >= 0x20 && c.unicode() < 0x7f ? c : QLatin1Char(' ');
    }
    return plain;
}

// What the rule gives for each character below U+0100 on its own; a size
// above 2 says the rule is to be asked.
struct CnabLatin1Plain
{
    char16_t chars[256][2] = {};
    quint8 size[256] = {};
};

const CnabLatin1Plain &cnabLatin1Plain()
{
    // Built once on first use, as a function-local static, from the general rule applied to each
    // of the 256 characters alone.
    static const CnabLatin1Plain table = [] {
        CnabLatin1Plain t;
        for (int u = 0; u < 256; ++u) {
            const QString plain = cnabPlainByRule(QString(QChar(char16_t(u))));
            // The size is capped at 3 so that any result longer than two characters is marked to
            // go by the rule; only the first two characters are kept in the table.
            t.size[u] = quint8(std::min<qsizetype>(plain.size(), 3));
            for (qsizetype k = 0; k < plain.size() && k < 2; ++k)
                t.chars[u][k] = plain.at(k).unicode();
        }
        return t;
    }();
    return table;
}

// --- reading ---

struct CnabLine
{
    int number; // 1-based, as the user's editor counts
    QString text;

    // Positions are 1-based and inclusive, as the layout counts them, so at(38, 57) returns the 20
    // characters at indexes 37 to 56.
    QString at(int from, int to) const { return text.mid(from - 1, to - from + 1); }
};

[[noreturn]] void cnabRefuse(int line, const QString &cause)
{
    // readRemittance replaces this prefix when the checks refuse a remittance file, so its wording
    // must stay as it is.
    throw UserError(QStringLiteral("Arquivo de retorno inválido, linha %1: %2").arg(line).arg(cause));
}

Decimal cnabMoneyAt(const CnabLine &l, int from, int to)
{
    const QString digits = l.at(from, to);
    // Every position must be a digit, so blanks or signs refuse the line. "000000000012345" reads
    // as 123.45.
    bool ok = cnabDigitsOf(digits).size() == digits.size();
    const qint64 cents = ok ? digits.toLongLong(&ok) : 0;
    if (!ok)
        cnabRefuse(l.number, QStringLiteral("valor \"%1\" nas posições %2 a %3 não é um número.").arg(digits).arg(from).arg(to));
    return Decimal::fromMantissa(cents, 2);
}

QDate cnabDateAt(const CnabLine &l, int from)
{
    const QString text = l.at(from, from + 7);
    // Eight zeros or all blanks mean no date and give a null QDate; any other text must parse as
    // ddMMyyyy, so "31022024" is refused.
    if (text == cnabZeros(8) || text.trimmed().isEmpty())
        return {};
    const QDate date = QDate::fromString(text, QStringLiteral("ddMMyyyy"));
    if (!date.isValid())
        cnabRefuse(l.number, QStringLiteral("data \"%1\" na posição %2 não é uma data.").arg(text).arg(from));
    return date;
}

qint64 cnabCountAt(const CnabLine &l, int from, int to)
{
    bool ok = false;
    const qint64 n = l.at(from, to).toLongLong(&ok);
    if (!ok)
        cnabRefuse(l.number, QStringLiteral("contagem \"%1\" não é um número.").arg(l.at(from, to)));
    return n;
}

QString cnabTrimZeros(const QString &digits)
{
    qsizetype i = 0;
    // Stops before the last character, so "00000" gives "0" and "00123" gives "123". An empty
    // string stays empty.
    while (i < digits.size() - 1 && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

BankSlipOccurrence cnabOccurrence(const CnabLine &t, const CnabLine &u, const QString &assignor)
{
    BankSlipOccurrence o;
    o.banco = t.at(1, 3);
    o.codigoOcorrencia = t.at(16, 17);
    // Agency "00123" with digit "4" at position 23 gives "123-4"; a blank digit gives just "123".
    // The account works the same way, at 24–35 and 36.
    o.agencia = cnabTrimZeros(t.at(18, 22)) + (t.at(23, 23).trimmed().isEmpty() ? QString() : QLatin1Char('-') + t.at(23, 23));
    o.contaCorrente = cnabTrimZeros(t.at(24, 35)) + (t.at(36, 36).trimmed().isEmpty() ? QString() : QLatin1Char('-') + t.at(36, 36));
    o.nossoNumero = t.at(38, 57).trimmed();
    o.carteira = t.at(58, 58).trimmed();
    o.numeroDocumento = t.at(59, 73).trimmed();
    o.numeroControle = t.at(106, 130).trimmed();
    o.codigoCedente = assignor;
    o.valorTaxaCobranca = cnabMoneyAt(t, 199, 213);
    // Up to five two-position reason codes sit at 214–223. Blanks and "00" are skipped, and a code
    // missing from the tables gets an empty description.
    for (int from = 214; from < 224; from += 2) {
        const QString code = t.at(from, from + 1);
        if (code.trimmed().isEmpty() || code == QLatin1String("00"))
            continue;
        o.motivosOcorrencia << BankSlipReason{code, Cnab240::reasonDescription(o.codigoOcorrencia, code)};
    }
    // The second line is segment U: amounts in 15-position fields from 18 to 137, then the
    // occurrence date at 138 and the credit date at 146.
    o.valorJurosPago = cnabMoneyAt(u, 18, 32);
    o.valorDesconto = cnabMoneyAt(u, 33, 47);
    o.valorAbatimento = cnabMoneyAt(u, 48, 62);
    o.valorIOF = cnabMoneyAt(u, 63, 77);
    o.valorPago = cnabMoneyAt(u, 78, 92);
    o.valorCredito = cnabMoneyAt(u, 93, 107);
    o.valorOutrasDespesas = cnabMoneyAt(u, 108, 122);
    o.valorOutrosAcrescimos = cnabMoneyAt(u, 123, 137);
    o.dataOcorrencia = cnabDateAt(u, 138);
    o.dataCredito = cnabDateAt(u, 146);
    return o;
}

// One detail record (type 3) of a checked file, with its lot's assignor.
struct CnabDetail
{
    CnabLine line;
    QString assignor;
};

// The detail records of a whole file checked first: every line 240
// positions, the file header with `fileCode` (1 remittance, 2 return) at
// position 143, lots opened and closed, the trailers' counts.
QList<CnabDetail> cnabDetails(const QStringList &input, QChar fileCode)
{
    QList<CnabLine> lines;
    for (qsizetype i = 0; i < input.size(); ++i) {
        QString text = input[i];
        // Trailing CR and LF are stripped, so files split with either line ending read the same.
        while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        // A last line break leaves an empty line behind it.
        if (text.isEmpty() && i == input.size() - 1)
            break;
        // Every line, headers and trailers included, must be exactly 240 positions before anything
        // else is checked; the first wrong line refuses the whole file.
        if (text.size() != Cnab240::kLineLength)
            cnabRefuse(int(i + 1), QStringLiteral("tem %1 posições, não %2.").arg(text.size()).arg(Cnab240::kLineLength));
        lines << CnabLine{int(i + 1), text};
    }
    if (lines.isEmpty())
        cnabRefuse(1, QStringLiteral("o arquivo está vazio."));
    const CnabLine &header = lines.first();
    if (header.at(8, 8) != QLatin1String("0"))
        cnabRefuse(1, QStringLiteral("não começa pelo header de arquivo do layout CNAB 240."));
    if (header.at(143, 143) != QString(fileCode))
        cnabRefuse(1, QStringLiteral("não é um arquivo de %1 (código %2 na posição 143).")
                          .arg(fileCode == QLatin1Char('2') ? QStringLiteral("retorno") : QStringLiteral("remessa"),
                               header.at(143, 143)));

    QList<CnabDetail> details;
    QString assignor;
    qint64 lotRecords = 0;
    bool inLot = false;
    bool trailerSeen = false;
    // Starts after the file header. A second record of type 0 falls through to the unknown-type
    // refusal, as does any type other than 1, 3, 5 and 9.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const CnabLine &l = lines[i];
        if (trailerSeen)
            cnabRefuse(l.number, QStringLiteral("há registros depois do trailer de arquivo."));
        const QString type = l.at(8, 8);
        if (type == QLatin1String("1")) {
            if (inLot)
                cnabRefuse(l.number, QStringLiteral("header de lote dentro de outro lote."));
            inLot = true;
            // The lot header counts as the lot's first record. Each detail and the lot trailer add
            // one, so a lot with four details must have a trailer that counts 6.
            lotRecords = 1;
            assignor = l.at(34, 53).trimmed();
        } else if (type == QLatin1String("3")) {
            if (!inLot)
                cnabRefuse(l.number, QStringLiteral("registro de detalhe fora de um lote."));
            ++lotRecords;
            details << CnabDetail{l, assignor};
        } else if (type == QLatin1String("5")) {
            if (!inLot)
                cnabRefuse(l.number, QStringLiteral("trailer de lote fora de um lote."));
            ++lotRecords;
            const qint64 counted = cnabCountAt(l, 18, 23);
            if (counted != lotRecords)
                cnabRefuse(l.number, QStringLiteral("o trailer de lote conta %1 registros, o lote tem %2.")
                                         .arg(counted)
                                         .arg(lotRecords));
            inLot = false;
        } else if (type == QLatin1String("9")) {
            if (inLot)
                cnabRefuse(l.number, QStringLiteral("trailer de arquivo antes do trailer de lote."));
            const qint64 counted = cnabCountAt(l, 24, 29);
            // The file trailer counts every line, its own and the file header included, and
            // compares the total with the lines actually read.
            if (counted != lines.size())
                cnabRefuse(l.number, QStringLiteral("o trailer de arquivo conta %1 registros, o arquivo tem %2.")
                                         .arg(counted)
                                         .arg(lines.size()));
            trailerSeen = true;
        } else {
            cnabRefuse(l.number, QStringLiteral("tipo de registro \"%1\" desconhecido.").arg(type));
        }
    }
    // A file whose last line is not the file trailer is refused, which also covers a lot that was
    // never closed.
    if (!trailerSeen)
        cnabRefuse(lines.last().number, QStringLiteral("o arquivo não termina no trailer de arquivo."));
    return details;
}

} // namespace

namespace Cnab240 {

QString plainText(const QString &text)
{
    // Every character below U+0100 (all of Portuguese) goes by a table
    // made from the general rule one character at a time: such characters
    // decompose and change case each on its own, so a text of them gives
    // what the rule gives, without normalizing every field of a file.
    const CnabLatin1Plain &table = cnabLatin1Plain();
    // Each table entry gives at most two characters, so twice the input length is always enough
    // room; the string is cut to the written length at the end.
    QString plain(text.size() * 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(plain.data());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A character at or above U+0100, or one marked for the rule, sends the whole text to
        // cnabPlainByRule, and what was written so far is dropped.
        if (u >= 0x100 || table.size[u] > 2)
            return cnabPlainByRule(text);
        for (quint8 k = 0; k < table.size[u]; ++k)
            *out++ = table.chars[u][k];
    }
    plain.truncate(out - reinterpret_cast<const char16_t *>(plain.constData()));
    return plain;
}

void writeRemittance(const BankSlipComponent &component, const QDateTime &now, int sequence,
                     const std::function<void(const QString &line)> &each)
{
    // Counts every line handed to `each`, so the file trailer can state the total including
    // itself.
    qsizetype written = 0;
    const auto line = [&](const QString &text) {
        // The assertion runs only in debug builds; release builds pass a line of any length to
        // `each`.
        Q_ASSERT(text.size() == kLineLength);
        each(text);
        ++written;
    };
    // A title refused midway throws after the earlier lines have already reached `each`.
    // remittance's list is lost with the exception.
    line(cnabFileHeader(component, now, sequence));
    line(cnabLotHeader(component, now, sequence));
    // The bank and account were already checked by the headers, so they are built once here and
    // reused for every segment.
    const CnabAccountText account{cnabBank(component),
                                  cnabAccount(component, {QStringLiteral("-"), QString()}, 5)};
    // Record numbers run through the single lot from 1, across all documents and segments.
    int record = 0;
    Decimal total;
    for (const BankSlipDocument &d : component.documentosCobranca) {
        line(cnabSegmentP(account, d, ++record));
        line(cnabSegmentQ(account, d, ++record));
        if (cnabNeedsSegmentR(d))
            line(cnabSegmentR(account, d, ++record));
        // The total is summed from unrounded values and rounded once, in cnabMoney at the lot
        // trailer.
        total += d.valorDocumento;
    }
    const QString &bank = account.bank;
    const CnabPlace lot{QStringLiteral("-"), QStringLiteral("O lote")};
    // The lot trailer: lot 0001, type 5, then record + 2 records at 18–23 (the details plus this
    // lot's header and trailer). Two titles, one with R, give record 5, so the count is 7; then
    // the title count and the total.
    line(bank + QStringLiteral("00015") + cnabBlanks(9) + cnabNumber(record + 2, 6, lot)
         + cnabNumber(component.documentosCobranca.size(), 6, lot) + cnabMoney(total, 17, lot)
         + cnabZeros(6 + 17 + 6 + 17 + 6 + 17) + cnabBlanks(8) + cnabBlanks(117));
    // The file trailer: lot 9999, type 9, one lot, and written + 1 records at 24–29. In the
    // example above, 8 lines precede it, so it counts 9, which is what cnabDetails expects.
    line(bank + QStringLiteral("99999") + cnabBlanks(9) + QStringLiteral("000001") + cnabNumber(written + 1, 6, lot)
         + cnabZeros(6) + cnabBlanks(205));
}

QStringList remittance(const BankSlipComponent &component, const QDateTime &now, int sequence)
{
    QStringList lines;
    // Lines are collected in the order writeRemittance emits them. An exception passes through and
    // leaves no list.
    writeRemittance(component, now, sequence, [&lines](const QString &line) { lines << line; });
    return lines;
}

QList<BankSlipOccurrence> readReturn(const QStringList &input)
{
    // The whole file is checked before any occurrence is built, so a refused file gives no
    // occurrences at all.
    const QList<CnabDetail> details = cnabDetails(input, QLatin1Char('2'));
    // An occurrence is two lines (T and U): room for all of them at once,
    // so that a return of thousands is not moved as the list grows.
    QList<BankSlipOccurrence> occurrences;
    occurrences.reserve(details.size() / 2);
    for (qsizetype i = 0; i < details.size(); ++i) {
        const CnabLine &l = details[i].line;
        const QString segment = l.at(14, 14);
        if (segment == QLatin1String("T")) {
            // A T must be immediately followed by a U among the detail records; a U that no T
            // precedes is refused at 625.
            if (i + 1 >= details.size() || details[i + 1].line.at(14, 14) != QLatin1String("U"))
                cnabRefuse(l.number, QStringLiteral("o segmento T não é seguido de um segmento U."));
            occurrences << cnabOccurrence(l, details[i + 1].line, details[i].assignor);
            // Skips the U just consumed, so each pair becomes exactly one occurrence.
            ++i;
        } else if (segment == QLatin1String("U")) {
            cnabRefuse(l.number, QStringLiteral("segmento U sem o segmento T antes dele."));
        }
        // Other segments carry nothing the occurrences keep.
    }
    return occurrences;
}

// Declared ahead so readRemittance can call it; static gives it internal linkage within this
// namespace.
static QList<BankSlipDocument> cnabRemittanceDocuments(const QStringList &lines);

QList<BankSlipDocument> readRemittance(const QStringList &lines)
{
    try {
        return cnabRemittanceDocuments(lines);
    } catch (const UserError &e) {
        // The checks are the return's; the file is the other kind.
        QString message = e.message();
        // Only messages that start with the return prefix change. Errors with other wording, such
        // as those from cnabNumber, pass through unchanged.
        message.replace(QStringLiteral("Arquivo de retorno inválido"), QStringLiteral("Arquivo de remessa inválido"));
        throw UserError(message);
    }
}

static QList<BankSlipDocument> cnabRemittanceDocuments(const QStringList &lines)
{
    QList<BankSlipDocument> documents;
    // The same structural checks as a return are used, but with file code 1 expected at position
    // 143.
    for (const CnabDetail &detail : cnabDetails(lines, QLatin1Char('1'))) {
        const CnabLine &l = detail.line;
        const QString segment = l.at(14, 14);
        // Each P starts a new document, and the Q and R segments that follow fill in the latest
        // one.
        if (segment == QLatin1String("P")) {
            BankSlipDocument d;
            d.nossoNumero = l.at(38, 57).trimmed();
            d.numeroDocumento = l.at(63, 77).trimmed();
            d.dataVencimento = cnabDateAt(l, 78);
            d.valorDocumento = cnabMoneyAt(l, 86, 100);
            d.tipoDocumentoCobranca = l.at(107, 108);
            d.aceite = l.at(109, 109);
            d.dataDocumento = cnabDateAt(l, 110);
            d.valorJurosDiaAtraso = cnabMoneyAt(l, 127, 141);
            d.valorDesconto = cnabMoneyAt(l, 151, 165);
            d.valorAbatimento = cnabMoneyAt(l, 181, 195);
            d.numeroControle = l.at(196, 220).trimmed();
            d.diasProtesto = int(cnabCountAt(l, 222, 223));
            documents << d;
            continue;
        }
        // A Q, R or any other segment before the first P is refused. Segments other than P, Q and
        // R that come after a P are ignored.
        if (documents.isEmpty())
            cnabRefuse(l.number, QStringLiteral("segmento %1 antes do segmento P do seu título.").arg(segment));
        BankSlipDocument &d = documents.last();
        if (segment == QLatin1String("Q")) {
            // Leading zeros are trimmed, then padded back to the kind's length, so a CNPJ written
            // as "001234567000189" returns as "01234567000189". Kind 0 leaves both CPF and CNPJ
            // empty.
            const QString document = cnabTrimZeros(l.at(19, 33));
            const QString kind = l.at(18, 18);
            if (kind == QLatin1String("1"))
                d.cpfSacado = document.rightJustified(11, QLatin1Char('0'));
            else if (kind == QLatin1String("2"))
                d.cnpjSacado = document.rightJustified(14, QLatin1Char('0'));
            d.nomeSacado = l.at(34, 73).trimmed();
            d.enderecoSacado = l.at(74, 113).trimmed();
            d.bairroSacado = l.at(114, 128).trimmed();
            d.cepSacado = l.at(129, 136);
            d.cidadeSacado = l.at(137, 151).trimmed();
            d.estadoSacado = l.at(152, 153).trimmed();
            // Only the guarantor's name is read back; its inscription at 154–169 is not.
            d.sacadorAvalista = l.at(170, 209).trimmed();
        } else if (segment == QLatin1String("R")) {
            d.valorMultaAtraso = cnabMoneyAt(l, 75, 89);
            d.instrucaoCobranca1 = l.at(100, 139).trimmed();
            d.instrucaoCobranca2 = l.at(140, 179).trimmed();
        }
    }
    return documents;
}

QString reasonDescription(const QString &occurrence, const QString &reason)
{
    // The standard's tables: rejections for entries and instructions,
    // channels for liquidations, causes for write-offs.
    static const QMap<QString, QString> rejections = {
        {QStringLiteral("01"), QStringLiteral("Código do Banco Inválido")},
        {QStringLiteral("02"), QStringLiteral("Código do Registro Detalhe Inválido")},
        {QStringLiteral("03"), QStringLiteral("Código do Segmento Inválido")},
        {QStringLiteral("04"), QStringLiteral("Código de Movimento Não Permitido para Carteira")},
        {QStringLiteral("05"), QStringLiteral("Código de Movimento Inválido")},
        {QStringLiteral("06"), QStringLiteral("Tipo/Número de Inscrição do Cedente Inválidos")},
        {QStringLiteral("07"), QStringLiteral("Agência/Conta/DV Inválido")},
        {QStringLiteral("08"), QStringLiteral("Nosso Número Inválido")},
        {QStringLiteral("09"), QStringLiteral("Nosso Número Duplicado")},
        {QStringLiteral("10"), QStringLiteral("Carteira Inválida")},
        {QStringLiteral("16"), QStringLiteral("Data de Vencimento Inválida")},
        {QStringLiteral("20"), QStringLiteral("Valor do Título Inválido")},
        {QStringLiteral("21"), QStringLiteral("Espécie do Título Inválida")},
        {QStringLiteral("23"), QStringLiteral("Aceite Inválido")},
        {QStringLiteral("24"), QStringLiteral("Data da Emissão Inválida")},
        {QStringLiteral("45"), QStringLiteral("Nome do Sacado Não Informado")},
        {QStringLiteral("46"), QStringLiteral("Tipo/Número de Inscrição do Sacado Inválidos")},
        {QStringLiteral("47"), QStringLiteral("Endereço do Sacado Não Informado")},
        {QStringLiteral("48"), QStringLiteral("CEP Inválido")},
    };
    static const QMap<QString, QString> liquidations = {
        {QStringLiteral("01"), QStringLiteral("Por Saldo")},
        {QStringLiteral("02"), QStringLiteral("Por Conta")},
        {QStringLiteral("03"), QStringLiteral("Liquidação no Guichê de Caixa em Dinheiro")},
        {QStringLiteral("04"), QStringLiteral("Compensação Eletrônica")},
        {QStringLiteral("05"), QStringLiteral("Compensação Convencional")},
        {QStringLiteral("06"), QStringLiteral("Por Meio Eletrônico")},
        {QStringLiteral("07"), QStringLiteral("Após Feriado Local")},
        {QStringLiteral("08"), QStringLiteral("Em Cartório")},
    };
    static const QMap<QString, QString> writeOffs = {
        {QStringLiteral("09"), QStringLiteral("Comandada Banco")},
        {QStringLiteral("10"), QStringLiteral("Comandada Cliente Arquivo")},
        {QStringLiteral("11"), QStringLiteral("Comandada Cliente On-line")},
        {QStringLiteral("12"), QStringLiteral("Decurso Prazo - Cliente")},
        {QStringLiteral("13"), QStringLiteral("Decurso Prazo - Banco")},
        {QStringLiteral("14"), QStringLiteral("Protestado")},
    };
    static const QMap<QString, const QMap<QString, QString> *> byOccurrence = {
        {QStringLiteral("02"), &rejections}, {QStringLiteral("03"), &rejections}, {QStringLiteral("26"), &rejections},
        {QStringLiteral("30"), &rejections}, {QStringLiteral("06"), &liquidations}, {QStringLiteral("17"), &liquidations},
        {QStringLiteral("09"), &writeOffs},
    };
    // The occurrence code picks the table: 02, 03, 26 and 30 use rejections, 06 and 17 use
    // liquidations, and 09 uses write-offs. Any other occurrence, or a reason missing from its
    // table, gives an empty string, so "06" with "04" gives "Compensação Eletrônica" and "06" with
    // "99" gives "".
    const auto *table = byOccurrence.value(occurrence);
    return table ? table->value(reason) : QString();
}

} // namespace Cnab240
