/*
 * Shows a bank statement and the system's entries side by side, each grid with debit and credit
 * footers and a read-only balance, and lets the user mark lines, auto-match, correct a deposit or
 * annul a statement line. openFor builds a BankReconciliationStore over the connection and reads
 * the lines into mLines. Every change goes through apply, which runs a BankReconciliation action
 * through the store, redraws both grids with showLines, puts the current rows back and reports a
 * refusal as a UserError. Each cell keeps its line's index in the full list, so a row can be
 * traced back to its line even while "Pendentes" hides rows.
 */
#include "modules/ui/TFConciliacao_Bancaria.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "dialogs/ErrorReporter.h"
#include "modules/BankReconciliationStore.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column order shared by the header list in reconciliationGrid and the texts in fillGrid;
// ColAnulacao exists only on the statement grid, which has 7 columns against the system grid's 6.
enum ReconciliationColumn { ColData, ColHistorico, ColNumero, ColDebito, ColCredito, ColSelecao, ColAnulacao };

// Builds a read-only grid where a click selects one whole row; the statement grid gets an extra
// "Anulação" column that stays hidden.
QTableWidget *reconciliationGrid(const QString &name, bool statementSide, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    QStringList headers{QStringLiteral("Data"), QStringLiteral("Histórico"), QStringLiteral("Número"),
                        QStringLiteral("Débito"), QStringLiteral("Crédito"), QString()};
    if (statementSide)
        headers << QStringLiteral("Anulação");
    grid->setColumnCount(int(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    if (statementSide)
        grid->setColumnHidden(ColAnulacao, true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(ColHistorico, QHeaderView::Stretch);
    return grid;
}

QString reconciliationMoney(const Decimal &value)
{
    return DisplayFormat::number(value, QStringLiteral("%m"));
}

} // namespace

TFConciliacao_Bancaria::TFConciliacao_Bancaria(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FConciliacao_Bancaria"));
    setWindowTitle(QStringLiteral("Conciliação Bancária"));
    setModal(true);
    resize(1000, 600);
    auto *layout = new QVBoxLayout(this);
    auto *sides = new QHBoxLayout;
    layout->addLayout(sides, 1);

    // Builds one side's group box; the pointer parameters are references, so the grid, footer
    // labels and balance box are written straight into the dialog's members.
    const auto side = [&](const QString &title, const QString &grid, bool statementSide, QTableWidget *&gridOut,
                          QLabel *&debit, QLabel *&credit, QLineEdit *&balance, const QString &balanceName) {
        auto *box = new QGroupBox(title, this);
        auto *v = new QVBoxLayout(box);
        gridOut = reconciliationGrid(grid, statementSide, box);
        // Routes the grid's key presses through eventFilter, where Space toggles the current line.
        gridOut->installEventFilter(this);
        connect(gridOut, &QTableWidget::cellDoubleClicked, this,
                [this, g = gridOut] { ErrorReporter::guarded([&] { toggle(g, false); }); });
        v->addWidget(gridOut, 1);
        auto *footer = new QHBoxLayout;
        footer->addStretch();
        debit = new QLabel(box);
        debit->setObjectName(grid + QStringLiteral("_Debito"));
        credit = new QLabel(box);
        credit->setObjectName(grid + QStringLiteral("_Credito"));
        footer->addWidget(new QLabel(QStringLiteral("Débito:"), box));
        footer->addWidget(debit);
        footer->addWidget(new QLabel(QStringLiteral("Crédito:"), box));
        footer->addWidget(credit);
        v->addLayout(footer);
        auto *saldo = new QHBoxLayout;
        saldo->addWidget(new QLabel(QStringLiteral("Saldo:"), box));
        balance = new QLineEdit(box);
        balance->setObjectName(balanceName);
        balance->setReadOnly(true);
        balance->setAlignment(Qt::AlignRight);
        saldo->addWidget(balance);
        v->addLayout(saldo);
        sides->addWidget(box);
    };
    side(QStringLiteral("Visão Extrato"), QStringLiteral("GridBanco"), true, GridBanco, DebitoBanco, CreditoBanco,
         SaldoBanco, QStringLiteral("SaldoBanco"));
    side(QStringLiteral("Visão Sistema"), QStringLiteral("GridSistema"), false, GridSistema, DebitoSistema,
         CreditoSistema, SaldoSistema, QStringLiteral("SaldoSistema"));

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Keeps Enter in the dialog from pressing one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    AutoConciliacao = button(QStringLiteral("AutoConciliacao"), QStringLiteral("Auto-Conciliação"));
    Pendentes = button(QStringLiteral("Pendentes"), QStringLiteral("Pendentes"));
    Todos = button(QStringLiteral("Todos"), QStringLiteral("Todos"));
    CorrecaoDeposito =
        button(QStringLiteral("CorrecaoDeposito"), QStringLiteral("Correção da Indetificação de Depósito"));
    Anulacao = button(QStringLiteral("Anulacao"), QStringLiteral("Anulação"));
    buttons->addStretch();
    Retornar = button(QStringLiteral("Retornar"), QStringLiteral("Retornar"));
    layout->addLayout(buttons);

    connect(AutoConciliacao, &QPushButton::clicked, this,
            [this] { apply([](BankReconciliation &r) { return r.autoMatch(); }); });
    connect(Pendentes, &QPushButton::clicked, this, [this] {
        mLines.setPendingOnly(true);
        showLines();
    });
    connect(Todos, &QPushButton::clicked, this, [this] {
        mLines.setPendingOnly(false);
        showLines();
    });
    // The correction needs a current row on both grids and silently does nothing otherwise; the
    // values passed are line indexes, not grid rows.
    connect(CorrecaoDeposito, &QPushButton::clicked, this, [this] {
        const int statement = currentLine(GridBanco);
        const int system = currentLine(GridSistema);
        if (statement < 0 || system < 0)
            return;
        apply([statement, system](BankReconciliation &r) { return r.correctDeposit(statement, system); });
    });
    connect(Anulacao, &QPushButton::clicked, this, [this] {
        const int statement = currentLine(GridBanco);
        if (statement < 0)
            return;
        apply([statement](BankReconciliation &r) { return r.annul(statement); });
    });
    connect(Retornar, &QPushButton::clicked, this, &QDialog::accept);
}

TFConciliacao_Bancaria::~TFConciliacao_Bancaria() = default;

// Replaces any earlier store and reads the lines for this movement and deposit form.
void TFConciliacao_Bancaria::openFor(Connection &connection, const QVariant &movement, qint64 depositForm)
{
    mStore = std::make_unique<BankReconciliationStore>(connection);
    mLines = mStore->read(movement, depositForm);
    showLines();
}

// Drops the store, so apply does nothing until the next openFor.
void TFConciliacao_Bancaria::closeLists()
{
    mStore.reset();
    mLines = BankReconciliation();
    GridBanco->setRowCount(0);
    GridSistema->setRowCount(0);
}

// On an empty grid currentRow is -1, item returns null and the result is -1; otherwise the line
// index stored in the date cell.
int TFConciliacao_Bancaria::currentLine(const QTableWidget *grid)
{
    const QTableWidgetItem *item = grid->item(grid->currentRow(), ColData);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Does nothing before openFor or after closeLists, since both leave no store.
void TFConciliacao_Bancaria::apply(const std::function<BankReconciliation::Outcome(BankReconciliation &)> &action)
{
    ErrorReporter::guarded([&] {
        if (!mStore)
            return;
        // The rows are read before the call because showLines rebuilds every item.
        const int statementRow = GridBanco->currentRow();
        const int systemRow = GridSistema->currentRow();
        BankReconciliation::Outcome outcome;
        try {
            outcome = mStore->apply(mLines, action);
        } catch (...) {
            // The grids are redrawn from mLines before the error is passed on, so they show
            // whatever state the failed call left.
            showLines();
            throw;
        }
        showLines();
        // Clamps to the new row count: row 5 in a grid now 3 rows long lands on row 2, and an
        // empty grid gets -1, which leaves no current cell.
        GridBanco->setCurrentCell(std::min(statementRow, GridBanco->rowCount() - 1), ColData);
        GridSistema->setCurrentCell(std::min(systemRow, GridSistema->rowCount() - 1), ColData);
        // The refusal is thrown only after the redraw, so the grids already show the new state
        // when the message appears.
        if (outcome.isRefused())
            throw UserError(outcome.refusal);
    });
}

// Toggles the current line on whichever side `grid` is; moveNext is set only by the Space key.
void TFConciliacao_Bancaria::toggle(QTableWidget *grid, bool moveNext)
{
    const int line = currentLine(grid);
    if (line < 0)
        return;
    // The row is saved before apply rebuilds the grid; apply reports its own errors, so the move
    // below also happens after a refusal.
    const int row = grid->currentRow();
    if (grid == GridBanco)
        apply([line](BankReconciliation &r) { return r.toggleStatement(line); });
    else
        apply([line](BankReconciliation &r) { return r.toggleSystem(line); });
    // Checked against the rebuilt grid: from row 2 of 4 the cursor goes to row 3, and on the last
    // row it stays put.
    if (moveNext && row + 1 < grid->rowCount())
        grid->setCurrentCell(row + 1, ColData);
}

bool TFConciliacao_Bancaria::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
        && (watched == GridBanco || watched == GridSistema)) {
        // The key is consumed, so the table's own Space handling never runs.
        toggle(static_cast<QTableWidget *>(watched), true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// `rows` lists indexes into `lines`, one per visible row; texts.value returns an empty string for
// a missing index, so the system grid's 6 columns never show the annulment text.
void TFConciliacao_Bancaria::fillGrid(QTableWidget *grid, const QList<BankReconciliation::Line> &lines,
                                      const QList<int> &rows, bool statementSide)
{
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const BankReconciliation::Line &line = lines.at(rows[r]);
        const QStringList texts{line.date.toString(QStringLiteral("dd/MM/yyyy")),
                                line.history,
                                line.document,
                                BankReconciliation::footerText(line.debit),
                                BankReconciliation::footerText(line.credit),
                                QString(),
                                line.annulment};
        QColor colour;
        // Only statement lines are coloured, by annulment value "S" or "X"; any other value keeps
        // the default background.
        if (statementSide && line.annulment == QLatin1String("S"))
            colour = Qt::red;
        else if (statementSide && line.annulment == QLatin1String("X"))
            colour = Qt::yellow;
        for (int c = 0; c < grid->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(texts.value(c));
            if (c == ColDebito || c == ColCredito)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == ColSelecao) {
                // Without ItemIsUserCheckable a click cannot flip the box; the mark changes only
                // through toggle.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setCheckState(line.selected ? Qt::Checked : Qt::Unchecked);
            }
            if (colour.isValid())
                item->setBackground(colour);
            // Every cell carries the line index, and currentLine reads it from the date column.
            item->setData(Qt::UserRole, rows[r]);
            grid->setItem(r, c, item);
        }
    }
}

// Both grids and all footers are redrawn from mLines after every change or filter switch.
void TFConciliacao_Bancaria::showLines()
{
    fillGrid(GridBanco, mLines.statementLines(), mLines.visibleStatementRows(), true);
    fillGrid(GridSistema, mLines.systemLines(), mLines.visibleSystemRows(), false);
    showTotals();
}

// Footers use footerText, while the balances use the "%m" money format.
void TFConciliacao_Bancaria::showTotals()
{
    const BankReconciliation::Totals statement = mLines.statementTotals();
    const BankReconciliation::Totals system = mLines.systemTotals();
    DebitoBanco->setText(BankReconciliation::footerText(statement.debit));
    CreditoBanco->setText(BankReconciliation::footerText(statement.credit));
    DebitoSistema->setText(BankReconciliation::footerText(system.debit));
    CreditoSistema->setText(BankReconciliation::footerText(system.credit));
    SaldoBanco->setText(reconciliationMoney(statement.balance));
    SaldoSistema->setText(reconciliationMoney(system.balance));
}
