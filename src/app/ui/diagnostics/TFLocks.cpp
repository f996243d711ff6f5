/*
 * A two-tab lock monitor: "Locks Atuais" fills a grid from LockMonitor::refresh() into mPairs and
 * shows the selected pair's statements in two memos, and "Histórico de Locks" fills a grid from
 * LockMonitor::history() into mHistory and queries the tables of the chosen row. Every action
 * calls Conectar first, which opens the window's own connection once and builds mMonitor over it,
 * so mMonitor exists only when that connection does. A QTimer owned by the window calls Atualizar
 * on each timeout between Loop and CancelarLoop. Questions to the user go through the replaceable
 * confirm and askText functions.
 */
#include "app/ui/diagnostics/TFLocks.h"

#include "app/diagnostics/LogRowsModel.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "common/db/Connection.h"
#include "common/session/SessionState.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One column per title, whole-row single selection, no editing and no row numbers; the callers add
// the rows.
QTableWidget *makeGrid(const QStringList &titles, QWidget *parent)
{
    auto *grid = new QTableWidget(0, int(titles.size()), parent);
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}

QPlainTextEdit *makeMemo(QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    return memo;
}

// Fills one row column by column from the texts; callers set the grid's row count before calling
// this.
void setRow(QTableWidget *grid, int row, const QStringList &texts)
{
    for (int c = 0; c < texts.size(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(texts.at(c)));
}

} // namespace

TFLocks::TFLocks(SessionState &session, QWidget *parent) : QWidget(parent), mSession(session)
{
    setObjectName(QStringLiteral("FLOCKS"));
    setWindowTitle(QStringLiteral("Bloqueios de Banco de Dados"));
    // Both default to real dialogs parented to this window and can be replaced, since they are
    // public members.
    confirm = [this](const QString &question) { return TFConfirme::ask(question, this) == QMessageBox::Yes; };
    askText = [this](const QString &title, const QString &label) {
        return QInputDialog::getText(this, title, label);
    };
    // A child of the window, so it goes with it; each timeout runs a full Atualizar.
    mTimer = new QTimer(this);
    mTimer->setInterval(kLoopIntervalMs);
    connect(mTimer, &QTimer::timeout, this, &TFLocks::Atualizar);

    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);

    // Shared with the history grid, which adds "Data" in front and "Tempo" after: eight columns,
    // matching the eight fields AtualizarHistorico reads.
    const QStringList pairTitles = {QStringLiteral("SPID"), QStringLiteral("Instrução Bloqueada"),
                                    QStringLiteral("Estação de Trabalho"), QStringLiteral("SPID"),
                                    QStringLiteral("Instrução Bloqueadora"), QStringLiteral("Estação de Trabalho")};

    auto *current = new QWidget(PageControl1);
    auto *currentLayout = new QVBoxLayout(current);
    Grid = makeGrid(pairTitles, current);
    currentLayout->addWidget(Grid, 2);
    auto *statements = new QTabWidget(current);
    MemoBloqueada = makeMemo(statements);
    MemoBloqueadora = makeMemo(statements);
    statements->addTab(MemoBloqueada, QStringLiteral("Instrução Bloqueada"));
    statements->addTab(MemoBloqueadora, QStringLiteral("Instrução Bloqueadora"));
    currentLayout->addWidget(statements, 1);
    Status = new QLabel(current);
    Status->setObjectName(QStringLiteral("Status"));
    currentLayout->addWidget(Status);
    auto *buttons = new QHBoxLayout;
    // Makes a button on the current tab, connects its click to the given member slot and appends
    // it to `buttons`, the row laid out below the status label.
    auto button = [&](const QString &caption, void (TFLocks::*slot)()) {
        auto *b = new QPushButton(caption, current);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    btnConectar = button(QStringLiteral("Conectar"), &TFLocks::Conectar);
    btnAtualizar = button(QStringLiteral("Atualizar"), &TFLocks::Atualizar);
    btnLoop = button(QStringLiteral("Loop"), &TFLocks::Loop);
    btnCancelarLoop = button(QStringLiteral("Cancelar Loop"), &TFLocks::CancelarLoop);
    btnMatar = button(QStringLiteral("Matar Bloqueador"), &TFLocks::MatarBloqueador);
    btnCriarIndice = button(QStringLiteral("Criar Indice"), &TFLocks::CriarIndice);
    btnFinalizar = new QPushButton(QStringLiteral("Finalizar"), current);
    // The timer is stopped first so no refresh fires on a closing window; inside an MDI area the
    // subwindow is closed, otherwise the widget itself.
    connect(btnFinalizar, &QPushButton::clicked, this, [this] {
        CancelarLoop();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
        else
            close();
    });
    buttons->addWidget(btnFinalizar);
    buttons->addStretch(1);
    currentLayout->addLayout(buttons);
    PageControl1->addTab(current, QStringLiteral("Locks Atuais"));
    // The lambda takes only the signal's first argument, the new current row; it is -1 when the
    // grid is emptied, which blanks the memos.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) { showPair(row); });

    auto *history = new QWidget(PageControl1);
    auto *historyLayout = new QVBoxLayout(history);
    HistoryGrid = makeGrid(QStringList{QStringLiteral("Data")} + pairTitles + QStringList{QStringLiteral("Tempo")},
                           history);
    historyLayout->addWidget(HistoryGrid, 2);
    auto *details = new QTabWidget(history);
    HistoryBloqueada = makeMemo(details);
    HistoryBloqueadora = makeMemo(details);
    HistoryTables = makeGrid({QStringLiteral("Tabelas")}, details);
    details->addTab(HistoryBloqueada, QStringLiteral("Instrução Bloqueada"));
    details->addTab(HistoryBloqueadora, QStringLiteral("Instrução Bloqueadora"));
    details->addTab(HistoryTables, QStringLiteral("Tabelas Bloqueadas"));
    historyLayout->addWidget(details, 1);
    btnAtualizarHistorico = new QPushButton(QStringLiteral("Atualizar"), history);
    connect(btnAtualizarHistorico, &QPushButton::clicked, this, &TFLocks::AtualizarHistorico);
    historyLayout->addWidget(btnAtualizarHistorico, 0, Qt::AlignLeft);
    PageControl1->addTab(history, QStringLiteral("Histórico de Locks"));
    connect(HistoryGrid, &QTableWidget::currentCellChanged, this, [this](int row) { showHistoryRow(row); });
}

TFLocks::~TFLocks() = default;

// Returns at once once a connection exists; when LockMonitor::connect gives none, mMonitor stays
// null and the next call tries again.
void TFLocks::Conectar()
{
    if (mConnection)
        return;
    mConnection = LockMonitor::connect(mSession);
    if (mConnection)
        mMonitor = std::make_unique<LockMonitor>(*mConnection);
}

// Everything is cleared before the query, so a failed refresh leaves an empty grid with "ERRO..."
// in the status label.
void TFLocks::Atualizar()
{
    Status->clear();
    Conectar();
    mPairs.clear();
    Grid->setRowCount(0);
    try {
        // No monitor is turned into the same UserError, so it takes the same path as a failing
        // refresh; only UserError is caught here.
        if (!mMonitor)
            throw UserError(QString());
        mPairs = mMonitor->refresh();
    } catch (const UserError &) {
        Status->setText(QStringLiteral("ERRO..."));
    }
    // Sized from mPairs after the try, so a failed refresh gives zero rows.
    Grid->setRowCount(int(mPairs.size()));
    for (int r = 0; r < mPairs.size(); ++r) {
        const LockPair &p = mPairs.at(r);
        setRow(Grid, r,
               {QString::number(p.blockedId), p.blockedQuery, p.blockedStation, QString::number(p.blockingId),
                p.blockingQuery, p.blockingStation});
    }
    // Moving to the first cell makes currentCellChanged show that pair; the direct call covers the
    // empty grid, where row -1 blanks the memos.
    if (!mPairs.isEmpty())
        Grid->setCurrentCell(0, 0);
    showPair(Grid->currentRow());
}

void TFLocks::Loop()
{
    // Refreshes at once, then every kLoopIntervalMs (3000 ms); calling it while the timer runs
    // restarts the interval.
    Atualizar();
    mTimer->start();
}

void TFLocks::CancelarLoop()
{
    mTimer->stop();
}

bool TFLocks::isLooping() const
{
    return mTimer->isActive();
}

void TFLocks::showPair(int row)
{
    // Any row outside mPairs, including -1 from an empty grid, blanks both memos.
    const bool valid = row >= 0 && row < mPairs.size();
    MemoBloqueada->setPlainText(valid ? mPairs.at(row).blockedQuery : QString());
    MemoBloqueadora->setPlainText(valid ? mPairs.at(row).blockingQuery : QString());
}

void TFLocks::MatarBloqueador()
{
    const int row = Grid->currentRow();
    // Without a monitor or a valid current row nothing is asked; the id to kill comes from mPairs,
    // not from the grid's text.
    if (!mMonitor || row < 0 || row >= mPairs.size())
        return;
    const qint64 blocker = mPairs.at(row).blockingId;
    if (!confirm(LockMonitor::killQuestion(blocker)))
        return;
    // Errors from the kill are handed to ErrorReporter::guarded; the grid is then refreshed so it
    // shows the locks that remain.
    ErrorReporter::guarded([&] { mMonitor->killBlocker(blocker); });
    Atualizar();
}

void TFLocks::CriarIndice()
{
    Conectar();
    if (!mMonitor)
        return;
    const QString table = askText(QStringLiteral("Tabela"), QStringLiteral("Nome da Tabela"));
    // A table name of only spaces, or the empty text of a cancelled dialog, stops here; the fields
    // answer is not checked and goes to createIndex as typed.
    if (table.trimmed().isEmpty())
        return;
    const QString fields = askText(QStringLiteral("Campo"), QStringLiteral("Nome dos Campos"));
    ErrorReporter::guarded([&] { mMonitor->createIndex(table, fields); });
}

void TFLocks::AtualizarHistorico()
{
    Conectar();
    HistoryGrid->setRowCount(0);
    // Cleared before the query, so a failing query or a missing monitor leaves an empty history
    // grid.
    mHistory = {};
    ErrorReporter::guarded([&] {
        if (mMonitor)
            mHistory = mMonitor->history();
    });
    HistoryGrid->setRowCount(int(mHistory.rowCount()));
    for (int r = 0; r < mHistory.rowCount(); ++r) {
        QStringList texts;
        // The eight fields in the grid's column order (date, blocked SPID, statement and station,
        // then the blocking ones, then time), each formatted by LogRowsModel::displayText.
        for (const char *column :
             {"DATA_HORA", "SPID_A", "QUERY_A", "ESTACAO_A", "SPID_B", "QUERY_B", "ESTACAO_B", "TEMPO"})
            texts << LogRowsModel::displayText(mHistory.value(r, QString::fromLatin1(column)));
        setRow(HistoryGrid, r, texts);
    }
    if (mHistory.rowCount() > 0)
        HistoryGrid->setCurrentCell(0, 0);
    showHistoryRow(HistoryGrid->currentRow());
}

void TFLocks::showHistoryRow(int row)
{
    // The memos come from the cached mHistory row, but the tables tab needs a new query keyed by
    // the row's DATA_HORA and SPID_A, so without a monitor it stays empty.
    const bool valid = row >= 0 && row < mHistory.rowCount();
    HistoryBloqueada->setPlainText(valid ? mHistory.value(row, QStringLiteral("QUERY_A")).toString() : QString());
    HistoryBloqueadora->setPlainText(valid ? mHistory.value(row, QStringLiteral("QUERY_B")).toString() : QString());
    HistoryTables->setRowCount(0);
    if (!valid || !mMonitor)
        return;
    ErrorReporter::guarded([&] {
        const RowSet tables = mMonitor->historyTables(mHistory.value(row, QStringLiteral("DATA_HORA")).toDateTime(),
                                                      mHistory.value(row, QStringLiteral("SPID_A")).toLongLong());
        HistoryTables->setRowCount(int(tables.rowCount()));
        for (int r = 0; r < tables.rowCount(); ++r)
            setRow(HistoryTables, r, {tables.value(r, 0).toString()});
    });
}
