// The reconciliation of one bank movement: the bank statement's lines
// against the lines the system recorded, held in memory with the rules the
// treasury user applies to them (tick, automatic match, pending filter,
// annulment of cancelling statement lines, the store deposit correction).
//
// Promises:
// - Every action either changes the lines and says which (by position, so
//   the caller writes exactly those rows back by key) or refuses with the
//   user's message and changes nothing.
// - Money is compared and summed as exact decimals: 0.10 + 0.20 equals 0.30
//   and 100 equals 100.00.
// - The class is a copyable value with no database behind it; whoever writes
//   an action's rows keeps a copy from before the action and puts it back
//   when the write fails, so the lines on screen never run ahead of the rows.
#pragma once

#include "common/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class BankReconciliation
{
public:
    // The form whose lines come from the store cash deposits, unless the
    // installation says otherwise.
    static constexpr qint64 DefaultDepositForm = 469520;

    // One line of either side. `annulment` and `annulmentKey` exist only on
    // the statement side: "" open, "X" chosen for annulment, "S" paired with
    // the line whose key `annulmentKey` holds.
    struct Line
    {
        QVariant key;
        qint64 originForm = 0;
        QVariant originRecord;
        QDate date;
        QString history;
        QString document;
        Decimal debit;
        Decimal credit;
        bool selected = false;
        QString annulment;
        QVariant annulmentKey;
    };

    // What a store deposit correction writes into the deposit's own row.
    struct DepositCorrection
    {
        QVariant deposit;      // DEPOSITO_LOJA
        QDate clearingDate;    // DATA_COMPENSACAO
        qint64 documentNumber = 0; // NUMERO_DOCUMENTO
    };

    // An action's result: the refusal to show, or the rows it changed.
    struct Outcome
    {
        QString refusal;
        QList<int> statementChanged;
        QList<int> systemChanged;
        std::optional<DepositCorrection> deposit;

        bool isRefused() const { return !refusal.isEmpty(); }
    };

    // The selected lines' sums of one side; `balance` is credit − debit.
    struct Totals
    {
        Decimal debit;
        Decimal credit;
        Decimal balance;
    };

    BankReconciliation() = default;
    BankReconciliation(QList<Line> statement, QList<Line> system,
                       qint64 depositForm = DefaultDepositForm);

    const QList<Line> &statementLines() const { return mStatement; }
    const QList<Line> &systemLines() const { return mSystem; }

    Outcome toggleStatement(int row);
    Outcome toggleSystem(int row);

    // Each open statement line, in order, is ticked together with the first
    // open system line of equal document, debit and credit; a system line is
    // used once.
    Outcome autoMatch();

    // "Pendentes" shows only the open lines of both sides, "Todos" all.
    void setPendingOnly(bool pendingOnly) { mPendingOnly = pendingOnly; }
    bool isPendingOnly() const { return mPendingOnly; }
    QList<int> visibleStatementRows() const;
    QList<int> visibleSystemRows() const;

    Totals statementTotals() const;
    Totals systemTotals() const;
    // A footer's text: the sum with separators and two decimals.
    static QString footerText(const Decimal &sum);

    // The first press chooses the statement line; the next one pairs it with
    // the chosen line when they cancel each other.
    Outcome annul(int statementRow);

    // The statement line `statementRow` identifies the store deposit of the
    // system line `systemRow`.
    Outcome correctDeposit(int statementRow, int systemRow);

private:
    static Totals totalsOf(const QList<Line> &lines);
    QList<int> visibleRows(const QList<Line> &lines) const;

    QList<Line> mStatement;
    QList<Line> mSystem;
    qint64 mDepositForm = DefaultDepositForm;
    bool mPendingOnly = false;
};
