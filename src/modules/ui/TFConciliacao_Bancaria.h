// The bank reconciliation dialog ("Conciliação Bancária"): one movement's
// statement lines ("Visão Extrato") against the system's ("Visão Sistema"),
// ticked by hand or matched automatically, cancelling statement lines
// paired, a store deposit's identification corrected. A thin window over
// BankReconciliation and its store on the opening form window's connection:
// it commits nothing, its writes belong to that window's transaction.
#pragma once

#include "modules/BankReconciliation.h"

#include <QDialog>

#include <memory>

class BankReconciliationStore;
class Connection;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFConciliacao_Bancaria : public QDialog
{
    Q_OBJECT

public:
    explicit TFConciliacao_Bancaria(QWidget *parent = nullptr);
    ~TFConciliacao_Bancaria() override;

    // Reads the movement's lines on `connection`; throws UserError.
    void openFor(Connection &connection, const QVariant &movement, qint64 depositForm);
    // Lets go of the lines and the connection.
    void closeLists();

    QTableWidget *GridBanco = nullptr;
    QTableWidget *GridSistema = nullptr;
    QLabel *DebitoBanco = nullptr;
    QLabel *CreditoBanco = nullptr;
    QLabel *DebitoSistema = nullptr;
    QLabel *CreditoSistema = nullptr;
    QLineEdit *SaldoBanco = nullptr;
    QLineEdit *SaldoSistema = nullptr;
    QPushButton *AutoConciliacao = nullptr;
    QPushButton *Pendentes = nullptr;
    QPushButton *Todos = nullptr;
    QPushButton *CorrecaoDeposito = nullptr;
    QPushButton *Anulacao = nullptr;
    QPushButton *Retornar = nullptr;

    const BankReconciliation &reconciliation() const { return mLines; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const std::function<BankReconciliation::Outcome(BankReconciliation &)> &action);
    void toggle(QTableWidget *grid, bool moveNext);
    void showLines();
    void fillGrid(QTableWidget *grid, const QList<BankReconciliation::Line> &lines, const QList<int> &rows,
                  bool statementSide);
    void showTotals();
    // The line index of the grid's current row; -1 when none.
    static int currentLine(const QTableWidget *grid);

    std::unique_ptr<BankReconciliationStore> mStore;
    BankReconciliation mLines;
};
