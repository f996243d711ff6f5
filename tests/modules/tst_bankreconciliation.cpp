// The reconciliation rules as tables: automatic matching, annulment, the
// deposit correction's checks in order, footers and balances after ticks,
// and the pending filter. Lines are written "document:debit:credit:ticked"
// (the ticked flag S or N), one side's lines split by '|'.
#include "modules/BankReconciliation.h"

#include <QtTest>

namespace {

// Every amount text in the tables must parse, since the parse result is dereferenced without a
// check.
Decimal amount(const QString &text)
{
    return *Decimal::parsePlain(text);
}

QList<BankReconciliation::Line> linesOf(const QString &text)
{
    QList<BankReconciliation::Line> lines;
    // Without this, splitting an empty text would yield one empty item, and parts.at(1) would have
    // nothing to read.
    if (text.isEmpty())
        return lines;
    const QStringList items = text.split(QLatin1Char('|'));
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char(':'));
        BankReconciliation::Line line;
        line.key = lines.size() + 1;
        line.document = parts.at(0);
        line.debit = amount(parts.at(1));
        line.credit = amount(parts.at(2));
        line.selected = parts.value(3) == QLatin1String("S");
        lines.append(line);
    }
    return lines;
}

// One letter per line, in list order: "SN" means the first line is ticked and the second is not.
QString tickedOf(const QList<BankReconciliation::Line> &lines)
{
    QString flags;
    for (const auto &line : lines)
        flags += line.selected ? QLatin1Char('S') : QLatin1Char('N');
    return flags;
}

// "S:2|X:|:" : each line's annulment and the key it points at.
QString annulmentsOf(const QList<BankReconciliation::Line> &lines)
{
    QStringList items;
    for (const auto &line : lines)
        items.append(line.annulment + QLatin1Char(':') + line.annulmentKey.toString());
    return items.join(QLatin1Char('|'));
}

} // namespace

class TestBankReconciliation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void autoMatch_data();
    void autoMatch();
    void pendingAfterAutoMatch();
    void annul_data();
    void annul();
    void depositCorrection_data();
    void depositCorrection();
    void footersAndBalances_data();
    void footersAndBalances();
};

// systemChanged lists the system row indexes the match ticked. The statement's changed rows are
// checked only by count, one per match.
void TestBankReconciliation::autoMatch_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("statementTicked");
    QTest::addColumn<QString>("systemTicked");
    QTest::addColumn<QList<int>>("systemChanged");

    // 100 and 100.00 are equal, but the one statement line uses only the first system line,
    // leaving the second unticked.
    QTest::newRow("two equal system lines, one ticked")
        << "10:0:100:N" << "10:0:100:N|10:0:100.00:N" << "S" << "SN" << QList<int>{0};
    QTest::newRow("a ticked statement line is not matched again")
        << "10:0:100:S" << "10:0:100:N" << "S" << "N" << QList<int>{};
    QTest::newRow("a ticked system line is not used")
        << "10:0:100:N" << "10:0:100:S" << "N" << "S" << QList<int>{};
    QTest::newRow("none: document, debit or credit differs")
        << "10:0:100:N|11:5:0:N|12:0:7:N" << "10:0:99.99:N|12:5:0:N|13:0:7:N" << "NNN" << "NNN"
        << QList<int>{};
    // System row 0 has document 8 and matches nothing. Statement rows 0 and 1 take system rows 1
    // and 2 in order, and statement row 2 finds none left, giving SSN and NSS.
    QTest::newRow("each system line used once, in order")
        << "7:0:50:N|7:0:50:N|7:0:50:N" << "8:0:50:N|7:0:50:N|7:0:50:N" << "SSN" << "NSS"
        << QList<int>{1, 2};
    QTest::newRow("exact decimals: 0.30 equals 0.3")
        << "5:0.30:0:N" << "5:0.3:0:N" << "S" << "S" << QList<int>{0};
    QTest::newRow("no lines") << "" << "" << "" << "" << QList<int>{};
}

void TestBankReconciliation::autoMatch()
{
    QFETCH(QString, statement);
    QFETCH(QString, system);
    QFETCH(QString, statementTicked);
    QFETCH(QString, systemTicked);
    QFETCH(QList<int>, systemChanged);

    BankReconciliation reconciliation(linesOf(statement), linesOf(system));
    const auto outcome = reconciliation.autoMatch();
    // None of these rows makes the match refuse, not even those with lines ticked beforehand.
    QVERIFY(!outcome.isRefused());
    QCOMPARE(tickedOf(reconciliation.statementLines()), statementTicked);
    QCOMPARE(tickedOf(reconciliation.systemLines()), systemTicked);
    QCOMPARE(outcome.systemChanged, systemChanged);
    QCOMPARE(outcome.statementChanged.size(), systemChanged.size());
}

// After the match, document 1 pairs with system row 2 and document 3 with system row 0. Only
// statement row 1 (document 2) and system row 1 (document 9) stay pending, and the visible lists
// hold indexes into the full lists.
void TestBankReconciliation::pendingAfterAutoMatch()
{
    BankReconciliation reconciliation(linesOf("1:0:10:N|2:0:20:N|3:0:30:N"),
                                      linesOf("3:0:30:N|9:0:90:N|1:0:10:N"));
    reconciliation.autoMatch();

    reconciliation.setPendingOnly(true);
    QCOMPARE(reconciliation.visibleStatementRows(), (QList<int>{1}));
    QCOMPARE(reconciliation.visibleSystemRows(), (QList<int>{1}));

    // A line ticked while only the pending ones show leaves the view.
    reconciliation.toggleSystem(1);
    QCOMPARE(reconciliation.visibleSystemRows(), QList<int>{});

    // Without the filter every row shows again, ticked or not, in list order.
    reconciliation.setPendingOnly(false);
    QCOMPARE(reconciliation.visibleStatementRows(), (QList<int>{0, 1, 2}));
    QCOMPARE(reconciliation.visibleSystemRows(), (QList<int>{0, 1, 2}));
}

// presses are the statement rows passed to annul in turn. refusal is the last press's message, and
// annulments is the state after all presses.
void TestBankReconciliation::annul_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("annulments");

    const QString twoDebits = QStringLiteral("Não é Permitido Anular Dois Lançamentos a Débito");
    const QString twoCredits = QStringLiteral("Não é Permitido Anular Dois Lançamentos a Crédito");
    const QString sameValue =
        QStringLiteral("Só é Possível Anular Lançamentos de Mesmo Valor a Débito e a Crédito");

    // A single press marks the chosen line X with no partner key and leaves the other line alone.
    QTest::newRow("one press chooses the line")
        << "1:100:0|2:0:100" << QList<int>{1} << "" << ":|X:";
    // Two presses on a debit and a credit of equal value annul both, each line pointing at the
    // other's key.
    QTest::newRow("a debit of 100 against a credit of 100")
        << "1:100:0|2:0:100.00" << QList<int>{0, 1} << "" << "S:2|S:1";
    // Choosing credit row 0 first and then debit row 2 still pairs keys 1 and 3, and row 1 between
    // them stays untouched.
    QTest::newRow("a credit chosen first, then the debit")
        << "1:0:45.10|2:9:9|3:45.1:0" << QList<int>{0, 2} << "" << "S:3|:|S:1";
    // A refused second press keeps the first line's X and leaves the second line unmarked.
    QTest::newRow("against a credit of 90") << "1:100:0|2:0:90" << QList<int>{0, 1} << sameValue
                                            << "X:|:";
    QTest::newRow("two debits") << "1:100:0|2:100:0" << QList<int>{0, 1} << twoDebits << "X:|:";
    QTest::newRow("two credits") << "1:0:100|2:0:100" << QList<int>{0, 1} << twoCredits << "X:|:";
    // Pressing one line twice counts as two lines of its kind. A line with neither debit nor
    // credit falls through to the same-value message.
    QTest::newRow("a debit line twice") << "1:100:0" << QList<int>{0, 0} << twoDebits << "X:";
    QTest::newRow("a credit line twice") << "1:0:100" << QList<int>{0, 0} << twoCredits << "X:";
    QTest::newRow("a zero line twice") << "1:0:0" << QList<int>{0, 0} << sameValue << "X:";
    // After a pair is done, the next press starts a new pending choice instead of pairing with
    // either line.
    QTest::newRow("after a pair, a new choice")
        << "1:100:0|2:0:100|3:0:5" << QList<int>{0, 1, 2} << "" << "S:2|S:1|X:";
}

void TestBankReconciliation::annul()
{
    QFETCH(QString, statement);
    QFETCH(QList<int>, presses);
    QFETCH(QString, refusal);
    QFETCH(QString, annulments);

    BankReconciliation reconciliation(linesOf(statement), {});
    BankReconciliation::Outcome last;
    // before keeps the state just ahead of the last press, so a refusal can be shown to have left
    // the annulments exactly as they were.
    BankReconciliation before;
    for (int row : presses) {
        before = reconciliation;
        last = reconciliation.annul(row);
    }
    QCOMPARE(last.refusal, refusal);
    QCOMPARE(annulmentsOf(reconciliation.statementLines()), annulments);
    if (last.isRefused()) {
        QVERIFY(last.statementChanged.isEmpty());
        QCOMPARE(annulmentsOf(before.statementLines()), annulments);
    }
}

void TestBankReconciliation::depositCorrection_data()
{
    QTest::addColumn<qint64>("depositForm");
    QTest::addColumn<QString>("bank");       // document:debit:credit
    QTest::addColumn<qint64>("systemForm");
    QTest::addColumn<QString>("system");     // document:debit:credit
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<qint64>("documentNumber");

    // Most rows give this form both to the reconciliation, as its deposit form, and to the system
    // line, as its origin form.
    const qint64 deposits = 469520;
    // The form check comes first: these values would also fail the value check, yet the refusal is
    // the form's.
    QTest::newRow("not a deposit, whatever the values")
        << deposits << "77:3:100" << qint64(469521) << "1:0:90"
        << "O Registro Selecionado Não é Depósito..." << qint64(0);
    // Credits 100 and 90 differ, and the value check comes before the system line's debit is
    // looked at.
    QTest::newRow("credits differ, debit also set")
        << deposits << "77:3:100" << deposits << "1:0:90" << "Valor Não Confere..." << qint64(0);
    // The credits agree as decimals, 100 against 100.00, so the refusal comes from the system
    // line's debit of 0.01.
    QTest::newRow("a debit on the system line")
        << deposits << "77:0:100" << deposits << "1:0.01:100.00"
        << "Valor a Débito Informado, Não Pode ser Um Deposito..." << qint64(0);
    // Form and values pass, but the bank line's document 77A cannot become a deposit number.
    QTest::newRow("a document that is no number")
        << deposits << "77A:0:100" << deposits << "1:0:100" << "Número do Documento Não é Numérico..."
        << qint64(0);
    QTest::newRow("corrected") << deposits << "123456:0:250.00" << deposits << "1:0:250" << ""
                               << qint64(123456);
    // The document 1234.5 lies halfway and rounds to its even neighbour, 1234.
    QTest::newRow("a document with decimals, rounded half to even")
        << deposits << "1234.5:0:10" << deposits << "1:0:10" << "" << qint64(1234);
    // Any form works when the reconciliation is built with it and the system line carries it.
    QTest::newRow("the installation's own deposit form")
        << qint64(20240611) << "88:0:10" << qint64(20240611) << "1:0:10" << "" << qint64(88);
    // With another deposit form passed in, 469520 on the system line is refused: only the form
    // given to the constructor is compared.
    QTest::newRow("the usual form is no deposit form elsewhere")
        << qint64(20240611) << "88:0:10" << deposits << "1:0:10"
        << "O Registro Selecionado Não é Depósito..." << qint64(0);
}

void TestBankReconciliation::depositCorrection()
{
    QFETCH(qint64, depositForm);
    QFETCH(QString, bank);
    QFETCH(qint64, systemForm);
    QFETCH(QString, system);
    QFETCH(QString, refusal);
    QFETCH(qint64, documentNumber);

    // The bank line's date becomes both the deposit's clearing date and the system line's new
    // date, so it differs from the system line's own date.
    auto statementLines = linesOf(bank);
    statementLines[0].date = QDate(2026, 3, 9);
    // A dummy first system line puts the tested line at index 1, showing that correctDeposit uses
    // the indexes it is given and ticks nothing else.
    auto systemLines = linesOf(QStringLiteral("0:0:0|") + system);
    systemLines[1].originForm = systemForm;
    // The origin record is what the outcome names as the deposit to update.
    systemLines[1].originRecord = 4711;
    systemLines[1].date = QDate(2026, 3, 2);

    BankReconciliation reconciliation(statementLines, systemLines, depositForm);
    const auto outcome = reconciliation.correctDeposit(0, 1);
    QCOMPARE(outcome.refusal, refusal);

    const auto &bankLine = reconciliation.statementLines().at(0);
    const auto &systemLine = reconciliation.systemLines().at(1);
    // A refusal changes nothing: no deposit, no changed rows, no ticks, and the system line keeps
    // its date and document.
    if (!refusal.isEmpty()) {
        QVERIFY(!outcome.deposit);
        QVERIFY(outcome.statementChanged.isEmpty() && outcome.systemChanged.isEmpty());
        QCOMPARE(tickedOf(reconciliation.statementLines()), QStringLiteral("N"));
        QCOMPARE(tickedOf(reconciliation.systemLines()), QStringLiteral("NN"));
        QCOMPARE(systemLine.date, QDate(2026, 3, 2));
        QCOMPARE(systemLine.document, QStringLiteral("1"));
        return;
    }
    // On success both lines are ticked and the system line takes the bank line's date and
    // document. The deposit's number is that document as a whole number.
    QVERIFY(outcome.deposit);
    QCOMPARE(outcome.deposit->deposit, QVariant(4711));
    QCOMPARE(outcome.deposit->clearingDate, QDate(2026, 3, 9));
    QCOMPARE(outcome.deposit->documentNumber, documentNumber);
    QCOMPARE(outcome.statementChanged, QList<int>{0});
    QCOMPARE(outcome.systemChanged, QList<int>{1});
    QVERIFY(bankLine.selected && systemLine.selected);
    QVERIFY(!reconciliation.systemLines().at(0).selected);
    QCOMPARE(systemLine.date, QDate(2026, 3, 9));
    QCOMPARE(systemLine.document, bankLine.document);
}

void TestBankReconciliation::footersAndBalances_data()
{
    // Footers sum only ticked lines, and balance is ticked credit minus ticked debit. As read,
    // only the 0.01 debit is ticked, so 0 - 0.01 = -0.01.
    QTest::addColumn<QList<int>>("toggles");
    QTest::addColumn<QString>("debitFooter");
    QTest::addColumn<QString>("creditFooter");
    QTest::addColumn<QString>("balance");

    // Lines: a debit of 1234.56, credits of 1000.10 and 0.20, a ticked debit
    // of 0.01.
    QTest::newRow("as read") << QList<int>{} << "0,01" << "0,00" << "-0.01";
    // Ticked debits are 1234.56 + 0.01 = 1234.57 and credits are 1000.10 + 0.20 = 1000.30, so the
    // balance is 1000.30 - 1234.57 = -234.27. Footers use '.' for thousands and ',' for decimals.
    QTest::newRow("all ticked") << QList<int>{0, 1, 2} << "1.234,57" << "1.000,30" << "-234.27";
    // Row 0 is ticked and then unticked, and row 3, ticked as read, gets unticked. That leaves
    // credits of 1000.30 and no debit.
    QTest::newRow("ticked and unticked") << QList<int>{0, 1, 2, 0, 3} << "0,00" << "1.000,30"
                                         << "1000.30";
    // Toggling row 1 twice returns to the lines as read.
    QTest::newRow("a tick undone") << QList<int>{1, 1} << "0,01" << "0,00" << "-0.01";
}

void TestBankReconciliation::footersAndBalances()
{
    QFETCH(QList<int>, toggles);
    QFETCH(QString, debitFooter);
    QFETCH(QString, creditFooter);
    QFETCH(QString, balance);

    // The same lines stand on both sides, so one expected row checks both sides' totals.
    const QString lines = QStringLiteral("1:1234.56:0|2:0:1000.10|3:0:0.20|4:0.01:0:S");
    BankReconciliation reconciliation(linesOf(lines), linesOf(lines));
    // Each toggle hits the same row on both sides.
    for (int row : toggles) {
        reconciliation.toggleStatement(row);
        reconciliation.toggleSystem(row);
    }
    for (const auto &totals : {reconciliation.statementTotals(), reconciliation.systemTotals()}) {
        QCOMPARE(BankReconciliation::footerText(totals.debit), debitFooter);
        QCOMPARE(BankReconciliation::footerText(totals.credit), creditFooter);
        QCOMPARE(totals.balance, amount(balance));
    }
}

QTEST_GUILESS_MAIN(TestBankReconciliation)
#include "tst_bankreconciliation.moc"
