// The bank files of the billing layout as tables: a remittance compared by
// position with what the standard asks, and hand-made return files read
// into occurrences or refused naming their line; a remittance file refused
// half-way leaving the one before it untouched.

#include "common/Errors.h"
#include "engine/slips/BankFileLayouts.h"
#include "engine/slips/Cnab240.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each slot works without a database. Remittances are built in memory and return files are given
// as lists of lines. Only remittanceFileRefusedHalfWay writes to disk, in a temporary folder.
class TestBankFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remittanceByPosition_data();
    void remittanceByPosition();
    void remittanceRefusesWhatDoesNotFit();
    void remittanceFileRefusedHalfWay();
    void remittanceReadBack();
    void returnOccurrences();
    void malformedReturnsRefused_data();
    void malformedReturnsRefused();
    void layoutsByName();
    void plainTexts_data();
    void plainTexts();
};

namespace {

// The result holds two titles. The second is a copy of the first that changes only its control
// number, amount and nossoNumero and adds a late fine. Both therefore carry document number NF
// 1001, and only the second yields an R segment in the remittance.
BankSlipComponent account(const QString &folder = QStringLiteral("/tmp"))
{
    BankSlipComponent c(folder, folder);
    c.banco = QStringLiteral("341");
    c.codigoAgencia = QStringLiteral("1234");
    c.numeroContaCorrente = QStringLiteral("56789-0");
    c.codigoCedente = QStringLiteral("123456");
    c.nomeCedente = QStringLiteral("Padaria São João Ltda");
    c.cnpjCedente = QStringLiteral("12.345.678/0001-95");
    c.arquivoRemessa.layout = QStringLiteral("CNAB240");
    BankSlipDocument a;
    a.numeroControle = QStringLiteral("42");
    a.numeroDocumento = QStringLiteral("NF 1001");
    a.nomeSacado = QStringLiteral("José Conceição");
    a.cpfSacado = QStringLiteral("123.456.789-09");
    a.enderecoSacado = QStringLiteral("Rua das Flores, 10");
    a.bairroSacado = QStringLiteral("Centro");
    a.cidadeSacado = QStringLiteral("São Paulo");
    a.estadoSacado = QStringLiteral("SP");
    a.cepSacado = QStringLiteral("01001-000");
    a.aceite = QStringLiteral("N");
    a.dataDocumento = QDate(2026, 1, 5);
    a.dataVencimento = QDate(2026, 2, 10);
    a.valorDocumento = *Decimal::parse(u"1234.56");
    a.nossoNumero = QStringLiteral("12345678");
    a.tipoDocumentoCobranca = QStringLiteral("02");
    // Copying `a` keeps every payer field and the document number, so the two titles differ only
    // where the lines below set them.
    BankSlipDocument b = a;
    b.numeroControle = QStringLiteral("43");
    b.valorDocumento = Decimal(500);
    b.valorMultaAtraso = Decimal(10);
    b.nossoNumero = QStringLiteral("12345679");
    c.documentosCobranca << a << b;
    return c;
}

// A line of 240 blanks with `fields` written at their 1-based positions.
QString returnLine(std::initializer_list<std::pair<int, const char *>> fields)
{
    // Starting from 240 blanks makes every position no field names read as blank. Replacing
    // exactly t.size() characters keeps the line at 240, provided each field ends by position 240.
    QString line(240, QLatin1Char(' '));
    for (const auto &[at, text] : fields) {
        const QString t = QString::fromLatin1(text);
        // `at` is 1-based like the layout's positions, hence at - 1: {143, "2"} writes index 142.
        line.replace(at - 1, t.size(), t);
    }
    return line;
}

// A return with one liquidated title in six lines: file header, lot header, a T and a U segment,
// lot trailer and file trailer. The lot trailer counts 4 lines and the file trailer counts 1 lot
// and 6 lines.
QStringList liquidationFile()
{
    // Amounts are in cents. The U segment carries interest 150, paid 123606 and credit 123356, and
    // the T segment carries the fee 250 at position 199, so 1236.06 paid less 2.50 fee gives the
    // 1233.56 credit. Position 214 holds reason codes in pairs, "04" and "03", followed by zeros.
    return {
        returnLine({{1, "341"}, {4, "0000"}, {8, "0"}, {143, "2"}}),
        returnLine({{1, "341"}, {4, "0001"}, {8, "1"}, {34, "123456"}}),
        returnLine({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00001"}, {14, "T"}, {16, "06"}, {18, "01234"},
                    {24, "000000056789"}, {36, "0"}, {38, "12345678"}, {58, "1"}, {59, "NF 1001"}, {106, "42"},
                    {199, "000000000000250"}, {214, "0403000000"}}),
        returnLine({{1, "341"}, {4, "0001"}, {8, "3"}, {9, "00002"}, {14, "U"}, {16, "06"}, {18, "000000000000150"},
                    {33, "000000000000000"}, {48, "000000000000000"}, {63, "000000000000000"},
                    {78, "000000000123606"}, {93, "000000000123356"}, {108, "000000000000000"},
                    {123, "000000000000000"}, {138, "11022026"}, {146, "12022026"}}),
        returnLine({{1, "341"}, {4, "0001"}, {8, "5"}, {18, "000004"}}),
        returnLine({{1, "341"}, {4, "9999"}, {8, "9"}, {18, "000001"}, {24, "000006"}}),
    };
}

} // namespace

// Each row gives a 0-based line index, a 1-based start position and the text expected there. Rows
// are cut at field groups, so a failing row names the part of the layout that moved.
void TestBankFiles::remittanceByPosition_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *name, int line, int from, const char *expected) {
        QTest::newRow(name) << line << from << QString::fromLatin1(expected);
    };
    row("file header bank and type", 0, 1, "34100000");
    // The company name appears uppercase without accents, padded with blanks, as plainText turns
    // it.
    row("file header company", 0, 18, "212345678000195123456              01234 0000000567890 PADARIA SAO JOAO LTDA         ");
    // Code 1 at position 143 marks a remittance. It is followed by the date and time passed in
    // remittanceByPosition and by sequence number 1.
    row("file header remittance, date, time, number, version", 0, 143, "115012026102030000001087");
    row("lot header", 1, 1, "34100011R01  045 2012345678000195");
    row("lot header number and date", 1, 184, "0000000115012026");
    row("P head and account", 2, 1, "3410001300001P 0101234 0000000567890 12345678            11122NF 1001        ");
    row("P due and amount", 2, 78, "10022026000000000123456");
    row("P kind, acceptance, issue, no interest", 2, 107, "02N050120263");
    row("P control number", 2, 196, "42                       ");
    row("P protest, write-off, currency", 2, 221, "3002000090000000000 ");
    // Written as 2 + 1 to show that Q follows the first title's P. Its sequence 00002 counts
    // segments inside the lot.
    row("Q payer", 2 + 1, 9, "00002Q 011000012345678909JOSE CONCEICAO");
    row("Q address", 3, 74, "RUA DAS FLORES, 10                      CENTRO         01001000SAO PAULO      SP");
    row("second title without R", 4, 9, "00003P");
    row("R of the fine", 6, 9, "00005R");
    row("R fine", 6, 66, "111022026000000000001000");
    // The lot counts 7 records: its header, five segments and its trailer. The total 173456 is
    // 1234.56 + 500.00 in cents.
    row("lot trailer counts and total", 7, 1, "34100015         00000700000200000000000173456");
    // One lot and nine records, matching the nine lines asserted in remittanceByPosition.
    row("file trailer counts", 8, 1, "34199999         000001000009000000");
}

void TestBankFiles::remittanceByPosition()
{
    QFETCH(int, line);
    QFETCH(int, from);
    QFETCH(QString, expected);
    // A fixed date, time and sequence 1 make the header bytes predictable. The remittance is
    // rebuilt for each data row.
    const QStringList lines = Cnab240::remittance(account(), QDateTime(QDate(2026, 1, 15), QTime(10, 20, 30)), 1);
    QCOMPARE(lines.size(), 9);
    for (const QString &l : lines)
        QCOMPARE(l.size(), 240);
    QCOMPARE(lines[line].mid(from - 1, expected.size()), expected);
}

void TestBankFiles::remittanceRefusesWhatDoesNotFit()
{
    BankSlipComponent c = account();
    // 10000000000000.00 is 1000000000000000 in cents, sixteen digits against a fifteen-position
    // field. The message names NF 1001 even though the second title is the one changed, because
    // both titles share that document number.
    c.documentosCobranca[1].valorDocumento = *Decimal::parse(u"10000000000000.00");
    try {
        Cnab240::remittance(c, QDateTime::currentDateTime(), 1);
        QFAIL("an amount beyond its field was written");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Título NF 1001: O valor \"1000000000000000\" não cabe em 15 posições do "
                                             "arquivo CNAB 240."));
    }
}

void TestBankFiles::remittanceFileRefusedHalfWay()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    BankSlipComponent c = account(folder.path());
    c.arquivoRemessa.arquivo = QStringLiteral("REMESSA.TXT");
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 20, 30));
    c.gravaArquivoRemessa(now, 1);
    QFile file(QDir(folder.path()).filePath(QStringLiteral("REMESSA.TXT")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // 242 bytes a line: 240 positions plus CR LF.
    QCOMPARE(written.size(), 9 * 242);

    // The second title's segment Q comes after three lines were made.
    c.documentosCobranca[1].cepSacado = QStringLiteral("123456789");
    try {
        // Sequence 2 makes a different file. It is refused part-way, and the next lines check that
        // neither the old bytes nor the folder changed.
        c.gravaArquivoRemessa(now, 2);
        QFAIL("a title with a CEP beyond its field was written");
    } catch (const UserError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Título NF 1001: O CEP \"123456789\" não cabe em 8 posições do arquivo CNAB 240."));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written);
    // Listing hidden files too shows that no partial or side file was left next to REMESSA.TXT.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("REMESSA.TXT")});
}

void TestBankFiles::remittanceReadBack()
{
    const QStringList lines = Cnab240::remittance(account(), QDateTime(QDate(2026, 1, 15), QTime(10, 20, 30)), 1);
    const QList<BankSlipDocument> read = Cnab240::readRemittance(lines);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].numeroControle, QStringLiteral("42"));
    QCOMPARE(read[0].numeroDocumento, QStringLiteral("NF 1001"));
    QCOMPARE(read[0].nossoNumero, QStringLiteral("12345678"));
    QCOMPARE(read[0].dataVencimento, QDate(2026, 2, 10));
    QCOMPARE(read[0].dataDocumento, QDate(2026, 1, 5));
    QCOMPARE(read[0].valorDocumento, *Decimal::parse(u"1234.56"));
    // Reading returns the texts as written: uppercase without accents, with CPF and CEP as digits
    // only, not the original values set in account().
    QCOMPARE(read[0].nomeSacado, QStringLiteral("JOSE CONCEICAO"));
    QCOMPARE(read[0].cpfSacado, QStringLiteral("12345678909"));
    QCOMPARE(read[0].cepSacado, QStringLiteral("01001000"));
    QCOMPARE(read[0].cidadeSacado, QStringLiteral("SAO PAULO"));
    // The first title has no fine, so it reads back as an empty Decimal.
    QCOMPARE(read[0].valorMultaAtraso, Decimal());
    QCOMPARE(read[1].numeroControle, QStringLiteral("43"));
    QCOMPARE(read[1].valorDocumento, Decimal(500));
    QCOMPARE(read[1].valorMultaAtraso, Decimal(10));

    // A remittance is not a return, nor the other way round.
    try {
        Cnab240::readReturn(lines);
        QFAIL("a remittance was read as a return");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Arquivo de retorno inválido, linha 1: não é um arquivo de retorno (código 1 "
                                             "na posição 143)."));
    }
}

void TestBankFiles::returnOccurrences()
{
    const QList<BankSlipOccurrence> list = Cnab240::readReturn(liquidationFile());
    // One T/U pair yields one occurrence.
    QCOMPARE(list.size(), 1);
    const BankSlipOccurrence &o = list[0];
    QCOMPARE(o.banco, QStringLiteral("341"));
    QCOMPARE(o.codigoOcorrencia, QStringLiteral("06"));
    // Agency "01234" reads as 1234. Account "000000056789" with digit "0" at position 36 reads as
    // 56789-0: leading zeros are dropped and the digit is joined with a dash.
    QCOMPARE(o.agencia, QStringLiteral("1234"));
    QCOMPARE(o.contaCorrente, QStringLiteral("56789-0"));
    QCOMPARE(o.codigoCedente, QStringLiteral("123456"));
    QCOMPARE(o.nossoNumero, QStringLiteral("12345678"));
    QCOMPARE(o.numeroControle, QStringLiteral("42"));
    QCOMPARE(o.numeroDocumento, QStringLiteral("NF 1001"));
    QCOMPARE(o.carteira, QStringLiteral("1"));
    QCOMPARE(o.valorJurosPago, *Decimal::parse(u"1.50"));
    QCOMPARE(o.valorPago, *Decimal::parse(u"1236.06"));
    QCOMPARE(o.valorCredito, *Decimal::parse(u"1233.56"));
    QCOMPARE(o.valorTaxaCobranca, *Decimal::parse(u"2.50"));
    QCOMPARE(o.valorDesconto, Decimal());
    QCOMPARE(o.dataOcorrencia, QDate(2026, 2, 11));
    QCOMPARE(o.dataCredito, QDate(2026, 2, 12));
    // "0403000000" at position 214 yields two reasons; the zero pairs after them add none.
    QCOMPARE(o.motivosOcorrencia.size(), 2);
    QCOMPARE(o.motivosOcorrencia[0].codigo, QStringLiteral("04"));
    QCOMPARE(o.motivosOcorrencia[0].descricao, QStringLiteral("Compensação Eletrônica"));
    QCOMPARE(o.motivosOcorrencia[1].codigo, QStringLiteral("03"));
    QCOMPARE(o.motivosOcorrencia[1].descricao, QStringLiteral("Liquidação no Guichê de Caixa em Dinheiro"));

    // Windows line ends and a last line break read the same.
    QStringList crlf;
    // Each line keeps its CR, as splitting a CRLF file on LF would leave it, and the empty string
    // after the last break is added too.
    for (const QString &l : liquidationFile())
        crlf << l + QLatin1Char('\r');
    crlf << QString();
    QCOMPARE(Cnab240::readReturn(crlf).size(), 1);
}

void TestBankFiles::malformedReturnsRefused_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    // Each row damages one line of the otherwise valid liquidation file. The replace indexes are
    // 0-based, one less than the position named in the message.
    QStringList shortLine = liquidationFile();
    shortLine[2].chop(1);
    QTest::newRow("short line") << shortLine
                                << QStringLiteral("Arquivo de retorno inválido, linha 3: tem 239 posições, não 240.");
    QStringList wrongTrailer = liquidationFile();
    // Index 23 is position 24, the file's record count: 7 is written where the file has six lines.
    wrongTrailer[5].replace(23, 6, QStringLiteral("000007"));
    QTest::newRow("file trailer count")
        << wrongTrailer
        << QStringLiteral("Arquivo de retorno inválido, linha 6: o trailer de arquivo conta 7 registros, o arquivo tem 6.");
    QStringList wrongLot = liquidationFile();
    // Position 18 of the lot trailer: 3 is written where the lot has four lines (header, T, U and
    // trailer).
    wrongLot[4].replace(17, 6, QStringLiteral("000003"));
    QTest::newRow("lot trailer count")
        << wrongLot << QStringLiteral("Arquivo de retorno inválido, linha 5: o trailer de lote conta 3 registros, o lote tem 4.");
    QStringList remittance = liquidationFile();
    // Index 142 is position 143, the same code that remittanceReadBack's file is refused on.
    remittance[0].replace(142, 1, QStringLiteral("1"));
    QTest::newRow("a remittance") << remittance
                                  << QStringLiteral("Arquivo de retorno inválido, linha 1: não é um arquivo de retorno "
                                                    "(código 1 na posição 143).");
    QStringList badMoney = liquidationFile();
    // Overwrites the first three digits of the paid amount at position 78, so its 15 positions
    // read "1,2000000123606", which is not all digits.
    badMoney[3].replace(77, 3, QStringLiteral("1,2"));
    QTest::newRow("money not digits") << badMoney
                                      << QStringLiteral("Arquivo de retorno inválido, linha 4: valor \"1,2000000123606\" "
                                                        "nas posições 78 a 92 não é um número.");
}

void TestBankFiles::malformedReturnsRefused()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    try {
        Cnab240::readReturn(lines);
        QFAIL("a malformed file was read");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), message);
    }
}

void TestBankFiles::layoutsByName()
{
    // A lowercase name with a space still resolves to CNAB240.
    QCOMPARE(BankFileLayouts::byName(QStringLiteral("cnab 240")).name, QStringLiteral("CNAB240"));
    try {
        BankFileLayouts::byName(QStringLiteral("CNAB400"));
        QFAIL("an unknown layout was given");
    } catch (const UserError &e) {
        // The refusal lists the known layouts, here only CNAB240.
        QCOMPARE(e.message(), QStringLiteral("Layout de arquivo bancário desconhecido: \"CNAB400\" (conhecidos: CNAB240)."));
    }
}

void TestBankFiles::plainTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    // Results are uppercase, with accented letters reduced to their base letter.
    QTest::newRow("portuguese") << QStringLiteral("Conceição Araújo, Ávila à Êxito ñ ü")
                                << QStringLiteral("CONCEICAO ARAUJO, AVILA A EXITO N U");
    // ß becomes two letters, so the output can be longer than the input.
    QTest::newRow("sharp s widens") << QStringLiteral("Straße") << QStringLiteral("STRASSE");
    // Each character with no base letter, and the tab, becomes one blank: nine characters in, nine
    // out.
    QTest::newRow("no base letter") << QStringLiteral("1ª Æ Ø ×\t") << QStringLiteral("1        ");
    QTest::newRow("y with diaeresis") << QStringLiteral("ÿ") << QStringLiteral("Y");
    // Eleven characters in, ten out. Ł and € become blanks, ó, ź and ő lose their marks, and the
    // combining acute after e is dropped rather than blanked.
    QTest::newRow("beyond latin-1") << QStringLiteral("Łódź e\u0301 ő €") << QStringLiteral(" ODZ E O  ");
}

void TestBankFiles::plainTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(Cnab240::plainText(text), plain);
}

QTEST_GUILESS_MAIN(TestBankFiles)
#include "tst_bankfiles.moc"
