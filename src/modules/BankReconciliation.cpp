/*
 * Holds a bank statement's lines and the system's lines side by side, each with a selected flag
 * that marks it reconciled. Toggles, automatic matching, annulment of two statement lines and
 * deposit correction each return an Outcome. The Outcome lists the rows changed on each side or
 * carries a refusal message, and a row out of range changes nothing. visibleRows filters by the
 * pending-only flag, and totalsOf sums the selected lines.
 */
#include "modules/BankReconciliation.h"

#include "common/DisplayFormat.h"

#include <QHash>

#include <utility>

namespace {

// The three values a statement line and a system line must share to be
// matched automatically.
struct ReconciliationMatchKey
{
    // Automatic matching requires the document text, the debit and the credit to be equal; dates
    // and other fields play no part.
    QString document;
    Decimal debit;
    Decimal credit;

    friend bool operator==(const ReconciliationMatchKey &, const ReconciliationMatchKey &) = default;
};

size_t qHash(const ReconciliationMatchKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.document, key.debit, key.credit);
}

ReconciliationMatchKey reconciliationMatchKeyOf(const BankReconciliation::Line &line)
{
    return {line.document, line.debit, line.credit};
}

bool isReconciliationRow(const QList<BankReconciliation::Line> &lines, int row)
{
    // Every operation checks its row here, so a negative or past-the-end row yields an empty
    // Outcome.
    return row >= 0 && row < lines.size();
}

bool toggleReconciliationLine(QList<BankReconciliation::Line> &lines, int row)
{
    if (!isReconciliationRow(lines, row))
        return false;
    lines[row].selected = !lines[row].selected;
    return true;
}

} // namespace

BankReconciliation::BankReconciliation(QList<Line> statement, QList<Line> system, qint64 depositForm)
    : mStatement(std::move(statement)), mSystem(std::move(system)), mDepositForm(depositForm)
{
}

BankReconciliation::Outcome BankReconciliation::toggleStatement(int row)
{
    Outcome outcome;
    if (toggleReconciliationLine(mStatement, row))
        outcome.statementChanged.append(row);
    return outcome;
}

BankReconciliation::Outcome BankReconciliation::toggleSystem(int row)
{
    Outcome outcome;
    if (toggleReconciliationLine(mSystem, row))
        outcome.systemChanged.append(row);
    return outcome;
}

BankReconciliation::Outcome BankReconciliation::autoMatch()
{
    // One pass over each side: the open system lines are queued per key in
    // their order, and each open statement line takes the head of its queue.
    // Thousands of lines a side stay linear instead of one scan per line.
    QHash<ReconciliationMatchKey, QList<int>> openSystem;
    for (int row = 0; row < mSystem.size(); ++row) {
        if (!mSystem[row].selected)
            openSystem[reconciliationMatchKeyOf(mSystem[row])].append(row);
    }
    // For each key, counts how many queued system rows are used already; operator[] starts a count
    // at zero on first access.
    QHash<ReconciliationMatchKey, qsizetype> taken;

    Outcome outcome;
    for (int row = 0; row < mStatement.size(); ++row) {
        Line &line = mStatement[row];
        if (line.selected)
            continue;
        const ReconciliationMatchKey key = reconciliationMatchKeyOf(line);
        const auto queue = openSystem.constFind(key);
        if (queue == openSystem.constEnd())
            continue;
        // Example: open system rows 3 and 7 share a key with three open statement lines. The first
        // line takes row 3, the second takes row 7, and the third finds next equal to 2 and stays
        // open.
        qsizetype &next = taken[key];
        if (next >= queue->size())
            continue;
        const int systemRow = queue->at(next++);
        line.selected = true;
        mSystem[systemRow].selected = true;
        outcome.statementChanged.append(row);
        outcome.systemChanged.append(systemRow);
    }
    return outcome;
}

QList<int> BankReconciliation::visibleRows(const QList<Line> &lines) const
{
    QList<int> rows;
    rows.reserve(lines.size());
    for (int row = 0; row < lines.size(); ++row) {
        // With pending-only off every row shows; with it on, only unselected rows show. Either way
        // the result holds indices into the full list.
        if (!mPendingOnly || !lines[row].selected)
            rows.append(row);
    }
    return rows;
}

QList<int> BankReconciliation::visibleStatementRows() const
{
    return visibleRows(mStatement);
}

QList<int> BankReconciliation::visibleSystemRows() const
{
    return visibleRows(mSystem);
}

BankReconciliation::Totals BankReconciliation::totalsOf(const QList<Line> &lines)
{
    Totals totals;
    for (const Line &line : lines) {
        if (!line.selected)
            continue;
        totals.debit += line.debit;
        totals.credit += line.credit;
    }
    // Only selected lines count, and the balance is credit minus debit: selected debits of 30 and
    // credits of 100 give 70.
    totals.balance = totals.credit - totals.debit;
    return totals;
}

BankReconciliation::Totals BankReconciliation::statementTotals() const
{
    return totalsOf(mStatement);
}

BankReconciliation::Totals BankReconciliation::systemTotals() const
{
    return totalsOf(mSystem);
}

QString BankReconciliation::footerText(const Decimal &sum)
{
    return DisplayFormat::number(sum, QStringLiteral("%n"));
}

BankReconciliation::Outcome BankReconciliation::annul(int statementRow)
{
    Outcome outcome;
    if (!isReconciliationRow(mStatement, statementRow))
        return outcome;

    // The first statement line marked "X" is the one waiting for a partner. When there is none,
    // the current line is marked "X" and waits itself.
    int chosenRow = -1;
    for (int row = 0; row < mStatement.size(); ++row) {
        if (mStatement[row].annulment == QLatin1String("X")) {
            chosenRow = row;
            break;
        }
    }
    Line &current = mStatement[statementRow];
    if (chosenRow < 0) {
        current.annulment = QStringLiteral("X");
        outcome.statementChanged.append(statementRow);
        return outcome;
    }

    const Line &chosen = mStatement[chosenRow];
    if (chosen.debit > 0 && current.debit > 0) {
        outcome.refusal = QStringLiteral("Não é Permitido Anular Dois Lançamentos a Débito");
        return outcome;
    }
    if (chosen.credit > 0 && current.credit > 0) {
        outcome.refusal = QStringLiteral("Não é Permitido Anular Dois Lançamentos a Crédito");
        return outcome;
    }
    // A line of zero debit and zero credit passes both checks above against
    // itself; a line never cancels itself.
    if (current.debit != chosen.credit || current.credit != chosen.debit || chosenRow == statementRow) {
        outcome.refusal =
            QStringLiteral("Só é Possível Anular Lançamentos de Mesmo Valor a Débito e a Crédito");
        return outcome;
    }

    // Example: a chosen line with debit 100 and credit 0 and a current line with debit 0 and
    // credit 100 pass. Both become "S", each annulmentKey holds the other's key, and the chosen
    // line's "X" is gone.
    mStatement[chosenRow].annulment = QStringLiteral("S");
    mStatement[chosenRow].annulmentKey = current.key;
    current.annulment = QStringLiteral("S");
    current.annulmentKey = mStatement[chosenRow].key;
    outcome.statementChanged = {chosenRow, statementRow};
    return outcome;
}

BankReconciliation::Outcome BankReconciliation::correctDeposit(int statementRow, int systemRow)
{
    Outcome outcome;
    if (!isReconciliationRow(mStatement, statementRow) || !isReconciliationRow(mSystem, systemRow))
        return outcome;
    Line &bank = mStatement[statementRow];
    Line &system = mSystem[systemRow];

    // A deposit is recognised only by its origin form being equal to the depositForm given to the
    // constructor.
    if (system.originForm != mDepositForm) {
        outcome.refusal = QStringLiteral("O Registro Selecionado Não é Depósito...");
        return outcome;
    }
    if (bank.credit != system.credit) {
        outcome.refusal = QStringLiteral("Valor Não Confere...");
        return outcome;
    }
    // Credits must be exactly equal, and the two debits must not sum to more than zero.
    if (bank.debit + system.debit > 0) {
        outcome.refusal = QStringLiteral("Valor a Débito Informado, Não Pode ser Um Deposito...");
        return outcome;
    }
    // The deposit's row takes the document as a whole number; a document that
    // is none is refused here, before either line changes.
    const std::optional<Decimal> document = Decimal::parse(bank.document);
    std::optional<qint64> documentNumber;
    if (document) {
        try {
            // A fractional document is rounded to a whole number, not refused. A conversion that
            // throws is treated like a non-numeric document.
            documentNumber = document->rounded(0).toInt64();
        } catch (const std::exception &) {
            documentNumber.reset();
        }
    }
    if (!documentNumber) {
        outcome.refusal = QStringLiteral("Número do Documento Não é Numérico...");
        return outcome;
    }

    // The system line takes the bank's date and document text, and both lines become selected. The
    // deposit's origin record, date and document number are returned in outcome.deposit.
    system.date = bank.date;
    system.document = bank.document;
    system.selected = true;
    bank.selected = true;
    outcome.systemChanged.append(systemRow);
    outcome.statementChanged.append(statementRow);
    outcome.deposit = DepositCorrection{system.originRecord, bank.date, *documentNumber};
    return outcome;
}
