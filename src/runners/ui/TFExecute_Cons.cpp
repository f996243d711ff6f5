/*
 * Runs one stored query in a window: the SQL is assembled once, its parameters are bound from the
 * page's editors, from the request's slots or from the query window a drill-down came from, and
 * the rows fill a GroupedGrid. Only the first screen is read during the run; a zero-interval timer
 * reads the rest in short slices while the window keeps answering the user. Every action that
 * needs all rows (filter, exports, copy, print, expand, collapse) is disabled during that load or
 * calls finishLoad first. A double-click opens documents, a form or another query for the row.
 * Closing stops any load and saves changed column widths to CONSULTAS_CAMPOS.
 */
#include "runners/ui/TFExecute_Cons.h"

#include "dialogs/ErrorReporter.h"
#include "dialogs/TablePrint.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "common/results/QueryGrid.h"
#include "engine/ui/GroupedGrid.h"
#include "runners/ui/ExportDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPrinter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Marker in slot 1 of the request: the parameters come from the drill-down's source window, not
// from the slots or the editors.
const QString kDrillDownSlot = QStringLiteral("DRILLDOWN");

// A slice of the load: short enough that the window answers the user
// between slices, long enough that the hand-over costs little.
constexpr qint64 kLoadSliceMs = 20;
// Rows read between looks at the clock.
constexpr int kLoadStepRows = 2048;
// The count of rows read is shown this often: a new text every slice
// would lay out and paint the tool bar 50 times a second for no one.
constexpr qint64 kLoadStatusMs = 250;
// However the grid is sized, the first screen is read in one go.
constexpr int kFewestFirstRows = 100;
// Upper bound for the first read, so a very tall grid does not stall the run.
constexpr int kMostFirstRows = 1000;

} // namespace

// Put before the message of every UserError raised by a run or a load, so the user is told to
// check the parameters.
const QString &TFExecute_Cons::runFailedMessage()
{
    static const QString text = QStringLiteral("Verifique os Parâmetros Informados e Acione a Consulta Novamente...");
    return text;
}

// The session is opened for the query kind on the request's object code, and the query's
// definition is read through AnalysisDictionary::query; both move into the window.
TFExecute_Cons *TFExecute_Cons::create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                       QWidget *parent)
{
    auto [s, def] =
        RunnerSession::openWith(session, RunnerKind::Query, request.currentObjectCode, &AnalysisDictionary::query);
    return new TFExecute_Cons(std::move(s), std::move(def), request, shell, parent);
}

TFExecute_Cons::TFExecute_Cons(std::unique_ptr<RunnerSession> session, QueryDef def, const OpenRequest &request,
                               WindowShell *shell, QWidget *parent)
    : RunnerWindow(std::move(session), request, shell, parent), mDef(std::move(def))
{
    // The text is assembled once: what the window runs for its whole life.
    mSql = this->session().assembleSql(this->session().storedSql());
    openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Zero interval: the timeout fires whenever the event loop is idle, so slices of the load
    // alternate with user events. Each slice is guarded, so a read error is reported rather than
    // leaving the Qt slot.
    mLoadTimer = new QTimer(this);
    mLoadTimer->setInterval(0);
    connect(mLoadTimer, &QTimer::timeout, this, [this] { ErrorReporter::guarded([this] { loadSlice(); }); });
    // The bar's toggles refer to Grid, which buildResultTab sets next; they only use it when
    // toggled, after construction.
    buildBar();
    buildResultTab();
    // A drill-down window has no editors of its own to run again with.
    if (mRequest.paramValue(1) == kDrillDownSlot)
        SpeedButton7->setEnabled(false);
}

TFExecute_Cons::~TFExecute_Cons() = default;

void TFExecute_Cons::buildBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    // The cast relies on the base window's layout being a QVBoxLayout; the bar goes above the
    // tabs.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
    // Names an action and sets its hint. A handler, when given, is wrapped in
    // ErrorReporter::guarded. The three toggles get none here and are wired further down.
    const auto add = [&](const QString &name, const QString &text, const QString &hint,
                         std::function<void()> action = {}) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        if (action)
            connect(a, &QAction::triggered, this, [action] { ErrorReporter::guarded(action); });
        return a;
    };
    // Turns a member-function pointer into a nullary callable bound to this window, for `add`.
    const auto call = [this](void (TFExecute_Cons::*slot)()) { return [this, slot] { (this->*slot)(); }; };
    SpeedButton7 = add(QStringLiteral("SpeedButton7"), QStringLiteral("Executar"), QStringLiteral("Executar a Consulta"),
                       call(&TFExecute_Cons::SpeedButton7Click));
    AutoWidth = add(QStringLiteral("AutoWidth"), QStringLiteral("Largura"), QStringLiteral("Largura Automática das Colunas"));
    AutoWidth->setCheckable(true);
    AutoHeight = add(QStringLiteral("AutoHeight"), QStringLiteral("Altura"), QStringLiteral("Altura Automática das Linhas"));
    AutoHeight->setCheckable(true);
    FilterToggle = add(QStringLiteral("FilterToggle"), QStringLiteral("Filtro"), QStringLiteral("Ativar ou Desativar o Filtro"));
    ExcelButton = add(QStringLiteral("ExcelButton"), QStringLiteral("Excel"),
                      QStringLiteral("Exportação dos dados para MS-Excel\r\rAtenção:\rEsta função exporta no máximo 65 mil "
                                     "linhas, para exportações com mais de 65 mil linhas\rutilize a função de exportação ao "
                                     "lado."),
                      call(&TFExecute_Cons::exportSpreadsheetWithDialog));
    ClipboardButton = add(QStringLiteral("ClipboardButton"), QStringLiteral("Copiar"),
                          QStringLiteral("Copiar o conteúdo do CLIPBOARD para o campo selecionado"), [this] {
                              // The load is finished first, so the clipboard receives every row
                              // and not just those read so far.
                              finishLoad();
                              copyToClipboard();
                          });
    ExportButton = add(QStringLiteral("ExportButton"), QStringLiteral("Exportar"),
                       QStringLiteral("Exportação de Dados para Vários Formatos"), call(&TFExecute_Cons::showExportDialog));
    PrintButton = add(QStringLiteral("PrintButton"), QStringLiteral("Imprimir"), QStringLiteral("Imprimir a Consulta"),
                      call(&TFExecute_Cons::printWithDialog));
    ExpandButton = add(QStringLiteral("ExpandButton"), QStringLiteral("Expandir"), QStringLiteral("Expandir Todos os Grupos"),
                       call(&TFExecute_Cons::expandAll));
    CollapseButton = add(QStringLiteral("CollapseButton"), QStringLiteral("Recolher"),
                         QStringLiteral("Recolher Todos os Grupos"), call(&TFExecute_Cons::collapseAll));
    // Built outside `add` and wired straight to close(), so closing always goes through
    // closeEvent.
    CloseButton = bar->addAction(QStringLiteral("Fechar"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Fechar a Janela"));
    connect(CloseButton, &QAction::triggered, this, &QWidget::close);
    LoadLabel = new QLabel(bar);
    LoadLabel->setObjectName(QStringLiteral("LoadLabel"));
    bar->addWidget(LoadLabel);

    // Interactive mode lets the user drag widths, and writeColumnWidths saves those at close.
    connect(AutoWidth, &QAction::toggled, this, [this](bool on) {
        Grid->header()->setSectionResizeMode(on ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
    });
    connect(AutoHeight, &QAction::toggled, this, [this](bool on) {
        // Word wrap needs non-uniform heights to make a row grow to its wrapped text. Unchecking
        // brings back uniform heights.
        Grid->setWordWrap(on);
        Grid->setUniformRowHeights(!on);
    });
    // Both take the negation of the filter's current state.
    connect(FilterToggle, &QAction::triggered, this, [this] { mResult->setFilterActive(!mGrid->filterActive()); });

    // Ctrl+S closes the window. The shortcut applies only while focus is inside this window, and
    // adding the action to the widget makes it work without the menu open.
    QAction *quit = PopupMenu1->addAction(QStringLiteral("Sair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    quit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

// The window keeps raw pointers to the GroupedGrid's parts and to its model (mGrid). All of these
// are owned by mResult.
void TFExecute_Cons::buildResultTab()
{
    TabConsulta = new QWidget(PageControl);
    TabConsulta->setObjectName(QStringLiteral("TabConsulta"));
    auto *v = new QVBoxLayout(TabConsulta);
    v->setContentsMargins(0, 0, 0, 0);
    mResult = new GroupedGrid(TabConsulta);
    v->addWidget(mResult);
    mGrid = &mResult->model();
    Grid = mResult->Grid;
    FilterBar = mResult->FilterBar;
    Footer = mResult->Footer;
    GroupPanel = mResult->GroupPanel;
    // Double-click handling goes through ErrorReporter like the bar's actions, because drillDown
    // can throw.
    connect(mResult, &GroupedGrid::rowDoubleClicked, this,
            [this](const QModelIndex &index) { ErrorReporter::guarded([this, index] { drillDown(index); }); });
    PageControl->addTab(TabConsulta, QStringLiteral("Consulta"));
}

// Fills all kParamSlots slots, and missing entries become empty strings. For example, two names
// fill slots 1 and 2 and clear the rest. mSlotsGiven makes bindParameters use the slots even when
// slot 1 is empty, for the length of this one run.
void TFExecute_Cons::runWithSlots(const QStringList &names, const QStringList &values)
{
    for (int i = 1; i <= OpenRequest::kParamSlots; ++i) {
        mRequest.setParamName(i, names.value(i - 1));
        mRequest.setParamValue(i, values.value(i - 1));
    }
    mSlotsGiven = true;
    ErrorReporter::guarded([this] { SpeedButton7Click(); });
    mSlotsGiven = false;
    raise();
    activateWindow();
}

// Called by the factory after the window is added to the shell, so an unattended run's messages
// have a window.
void TFExecute_Cons::runIfUnattended()
{
    if (isUnattended())
        ErrorReporter::guarded([this] { SpeedButton7Click(); });
}

// Three sources, tried in this order: the editors when slot 1 is empty and no slots were given;
// the source window when slot 1 holds the drill-down marker; otherwise the slots themselves.
SqlParams TFExecute_Cons::bindParameters()
{
    const QStringList names = ParameterBinding::sqlParameters(mSql);
    const QString slot1 = mRequest.paramValue(1);
    const QString company = session().fixedCompany();
    if (slot1.isEmpty() && !mSlotsGiven)
        return bindEditors(mSql);
    if (slot1 == kDrillDownSlot) {
        const auto *source = qobject_cast<const TFExecute_Cons *>(mRequest.drillDownSource.data());
        // Null when the source window is gone or is not a query window.
        if (!source)
            throw UserError(QStringLiteral("A Consulta de Origem do Drill-Down Foi Fechada..."));
        const SqlParams params = ParameterBinding::fromSource(names, session().parameters(), *source, company);
        // Clears the marker so only this run uses it. drillDown sets it again when it reuses this
        // open window.
        mRequest.setParamValue(1, QString());
        return params;
    }
    const SqlParams params = ParameterBinding::fromSlots(names, mRequest, company);
    // Every slot: values left behind would reach the next window.
    for (int i = 1; i <= OpenRequest::kParamSlots; ++i) {
        mRequest.setParamValue(i, QString());
        mRequest.setParamName(i, QString());
    }
    return params;
}

// Each run starts from nothing: any earlier load is cancelled before the parameters are bound.
void TFExecute_Cons::SpeedButton7Click()
{
    // A run replaces the result still loading.
    cancelLoad();
    const SqlParams params = bindParameters();
    // The rows stay where they are stored: the grid, its groups, footers
    // and exports all read the same cells.
    ResultStore rows;
    std::unique_ptr<Cursor> rest;
    const int firstRows = firstScreenRows();
    bool ran = false;
    try {
        // The callback gets each result's cursor and whether it is the last. A non-last result is
        // read whole and then replaced by the next. For the last, only the first screen is read.
        // For example, with firstRows 100 and 250 rows, readMore returns true and the cursor is
        // kept in `rest`.
        ran = runSqlReading(mSql, params, [&](std::unique_ptr<Cursor> &cursor, bool last) {
            rows = ResultStore::open(*cursor);
            // A cursor kept from an earlier statement is dropped as soon as another result
            // arrives.
            rest.reset();
            if (!last) {
                // A later statement may still give the result.
                while (rows.readMore(*cursor, kLoadStepRows)) {
                }
                return;
            }
            if (rows.readMore(*cursor, firstRows))
                rest = std::move(cursor);
        });
    } catch (const UserError &e) {
        // Keeps the driver's message and puts runFailedMessage in front of it.
        throw UserError(runFailedMessage() + QLatin1Char(' ') + e.message());
    }
    // When the run reports false, the window closes instead of showing a result.
    if (!ran) {
        close();
        return;
    }
    mLastBound = params;
    // The column definitions are reread on every run. The flag tells writeColumnWidths there are
    // widths to compare at close.
    mColumnRows = AnalysisDictionary(*session().session().dicionario).queryColumns(session().code());
    mColumnRowsOpen = true;
    if (!rest && rows.rowCount() <= firstRows) {
        // A small result is shown whole at once, and no timer is started.
        mResult->showResult(std::move(rows), mColumnRows, false);
    } else {
        // The first screen is painted now; the rest (or, for a result the
        // driver held whole, its grouping and sums) follows in slices.
        mLoading = rows;
        mLoadCursor = std::move(rest);
        mResult->showFirstRows(std::move(rows), firstRows, mColumnRows, false);
        setLoadingActions(true);
        showLoadStatus();
        mLoadTimer->start();
    }
    PageControl->setCurrentWidget(TabConsulta);
}

int TFExecute_Cons::firstScreenRows() const
{
    // Rows are never lower than the font: this is at least a screenful.
    const int lines = Grid->viewport()->height() / std::max(1, Grid->fontMetrics().height()) + 1;
    return std::clamp(lines, kFewestFirstRows, kMostFirstRows);
}

bool TFExecute_Cons::isLoading() const
{
    return mResult->isLoading();
}

// Reads blocks of kLoadStepRows until the cursor runs out or 20 ms have passed. The clock is
// checked before each block, so a slice can run over by one block. When readMore returns false the
// cursor is dropped and endLoad follows.
void TFExecute_Cons::loadSlice()
{
    QElapsedTimer clock;
    clock.start();
    try {
        while (mLoadCursor && clock.elapsed() < kLoadSliceMs) {
            if (!mLoading.readMore(*mLoadCursor, kLoadStepRows))
                mLoadCursor.reset();
            // The sums' values as the rows come: less is left for the end.
            mGrid->readArrivedRows();
        }
    } catch (const UserError &e) {
        // Part of a result is no result.
        cancelLoad();
        throw UserError(runFailedMessage() + QLatin1Char(' ') + e.message());
    }
    if (mLoadCursor) {
        // The label is refreshed at most every 250 ms, timed from the last showLoadStatus.
        if (mLoadStatusClock.elapsed() >= kLoadStatusMs)
            showLoadStatus();
        return;
    }
    endLoad();
}

// Completes the load synchronously for actions that need every row; it does nothing when no load
// is running. The timer is stopped first, so no slice runs in between.
void TFExecute_Cons::finishLoad()
{
    if (!isLoading())
        return;
    mLoadTimer->stop();
    try {
        while (mLoadCursor && mLoading.readMore(*mLoadCursor, kLoadStepRows)) {
        }
    } catch (const UserError &e) {
        cancelLoad();
        throw UserError(runFailedMessage() + QLatin1Char(' ') + e.message());
    }
    endLoad();
}

// Releases the cursor and the loading handle, shows the full result, re-enables the actions,
// clears the label, then emits loaded().
void TFExecute_Cons::endLoad()
{
    mLoadTimer->stop();
    mLoadCursor.reset();
    mLoading = ResultStore();
    mResult->showAllRows();
    setLoadingActions(false);
    LoadLabel->clear();
    Q_EMIT loaded();
}

// The cursor and handle are reset even with no load running, as happens at each run's start and at
// close. Only a grid that is still loading is emptied; a finished result stays until it is
// replaced.
void TFExecute_Cons::cancelLoad()
{
    mLoadTimer->stop();
    // The statement goes first: no read stays open on the shared
    // connection.
    mLoadCursor.reset();
    mLoading = ResultStore();
    if (!isLoading())
        return;
    mResult->showResult(ResultStore(), mColumnRows, false);
    setLoadingActions(false);
    LoadLabel->clear();
}

void TFExecute_Cons::showLoadStatus()
{
    mLoadStatusClock.start();
    // The count uses Brazilian grouping: for example 12345 is shown as "12.345".
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    LoadLabel->setText(
        QStringLiteral("Carregando os Registros... %1 Lidos (Agrupar, Filtrar e Rolar a Grade Somente ao Fim da Carga)")
            .arg(brazil.toString(mLoading.rowCount())));
}

// Execute, the two size toggles and Close stay enabled during a load.
void TFExecute_Cons::setLoadingActions(bool loading)
{
    // What reads every row waits for them.
    for (QAction *a : {FilterToggle, ExcelButton, ClipboardButton, ExportButton, PrintButton, ExpandButton, CollapseButton})
        a->setEnabled(!loading);
}

QRect TFExecute_Cons::groupCaptionRect(const QModelIndex &groupRow) const
{
    return mResult->groupCaptionRect(groupRow);
}

void TFExecute_Cons::groupBy(const QString &field)
{
    mResult->groupBy(field);
}

void TFExecute_Cons::expandAll()
{
    mResult->expandAll();
}

void TFExecute_Cons::collapseAll()
{
    mResult->collapseAll();
}

// It does not wait for a load itself; its callers run finishLoad first.
void TFExecute_Cons::exportSpreadsheet(const QString &path) const
{
    QueryExport::writeXlsx(path, ExportTable::fromGrid(*mGrid));
}

void TFExecute_Cons::exportText(const QString &path, const TextExportOptions &options) const
{
    QueryExport::writeText(path, ExportTable::fromGrid(*mGrid), options);
}

void TFExecute_Cons::copyToClipboard() const
{
    QGuiApplication::clipboard()->setText(QueryExport::tabSeparated(ExportTable::fromGrid(*mGrid)));
}

// In web mode the shell delivers the file and the dialog is skipped. On the desktop an empty path
// means a cancel. An extension is added unless the path already ends in .xlsx in any case:
// "vendas" becomes "vendas.XLSX", and "a.xlsx" is kept.
void TFExecute_Cons::exportSpreadsheetWithDialog()
{
    finishLoad();
    // No XLS writer is in the stack: the spreadsheet is XLSX.
    if (deliverToBrowser(QStringLiteral("xlsx"), [this](const QString &path) { exportSpreadsheet(path); }))
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar para Excel"), QString(),
                                                      QStringLiteral("Excel (*.XLSX *.xlsx)"));
    if (path.isEmpty())
        return;
    exportSpreadsheet(path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".XLSX"));
}

// The exported file is opened through openFile; if it has been cleared, the file is only written.
void TFExecute_Cons::showExportDialog()
{
    // The export and the print below belong to the desktop: in web mode
    // the spreadsheet button is the way out to the browser.
    if (isWebMode())
        return;
    finishLoad();
    ExportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ExportChoice choice = dialog.choice();
    if (choice.spreadsheet)
        exportSpreadsheet(choice.path);
    else
        exportText(choice.path, choice.text);
    if (openFile)
        openFile(choice.path);
}

// One "titulo=text" entry for each parameter the SQL uses and that has an editor, joined with " /
// ". For example, "Loja=3 / Vendedor=12". With none, the title is "Sem Parâmetros".
QString TFExecute_Cons::printTitle() const
{
    const QStringList names = ParameterBinding::sqlParameters(mSql);
    QStringList parts;
    for (const AnalysisParam &row : session().parameters()) {
        const std::optional<QString> text = editorText(row.parametro);
        if (!names.contains(row.parametro.toUpper()) || !text)
            continue;
        parts << row.titulo + QLatin1Char('=') + *text;
    }
    return parts.isEmpty() ? QStringLiteral("Sem Parâmetros") : parts.join(QStringLiteral(" / "));
}

void TFExecute_Cons::printTo(QPrinter &printer) const
{
    printer.setDocName(QStringLiteral("Emissão do Resultado de Consulta"));
    // Every page carries the window's caption at the centre of its header.
    TablePrint::print(printer, printTitle(), windowTitle(), ExportTable::fromGrid(*mGrid), font().family(),
                      QStringLiteral("Não Foi Possível Imprimir a Consulta..."));
}

void TFExecute_Cons::printWithDialog()
{
    if (isWebMode())
        return;
    finishLoad();
    TablePrint::preview(this, [this](QPrinter &printer) { printTo(printer); });
}

// The name is matched in upper case. A missing column gives nullopt; otherwise the value comes
// from the grid's current row, which drillDown sets before it decides.
std::optional<QVariant> TFExecute_Cons::resultValue(const QString &name) const
{
    const int column = mGrid->result().columnIndex(name.toUpper());
    if (column < 0)
        return std::nullopt;
    return mGrid->value(Grid->currentIndex(), name);
}

void TFExecute_Cons::drillDown(const QModelIndex &index)
{
    // Rows that are not result rows (resultRow < 0) open nothing.
    if (mGrid->resultRow(index) < 0)
        return;
    Grid->setCurrentIndex(index);
    SessionState &s = session().session();
    // The decision uses the query's drill-down setting, whether a GED column exists, and the
    // clicked row's field values.
    const DrillDownAction action = QueryDrillDown::decide(
        mDef.drilldown, mGrid->result().columnIndex(QStringLiteral("GED")) >= 0,
        [&](const QString &field) { return mGrid->value(index, field); }, *s.dicionario, *s.dados, s.user);
    WindowShell *sh = shell();
    if (!sh || action.kind == DrillDownAction::Kind::None)
        return;
    switch (action.kind) {
    case DrillDownAction::Kind::Documents: {
        OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFGED"), {}, OpenRequest::Mode::Detached);
        r.setParamName(1, QStringLiteral("FORMULARIO_ORIGEM"));
        r.setParamValue(1, action.formularioOrigem);
        r.setParamName(2, QStringLiteral("TAB_MASTER_ORIGEM"));
        r.setParamValue(2, action.tabMasterOrigem);
        r.setParamName(3, QStringLiteral("REG_MASTER_ORIGEM"));
        r.setParamValue(3, action.regMasterOrigem.toString());
        std::unique_ptr<QObject> documents(sh->open(r));
        return;
    }
    case DrillDownAction::Kind::OpenForm: {
        const QString name = QStringLiteral("FORM_") + action.formCode.toUpper();
        // A form that is already open is filtered to the record through its filterToRecord, called
        // by name via the meta-object, and brought forward instead of opening a second copy.
        if (QObject *open = sh->FindChildByName(name)) {
            QMetaObject::invokeMethod(open, "filterToRecord", Q_ARG(qint64, action.recordKey));
            sh->ShowChildByName(name);
            return;
        }
        OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), action.formCode);
        if (action.edit)
            r.recordKeyToEdit = action.recordKey;
        else
            r.recordKeyToOpen = action.recordKey;
        sh->open(r);
        return;
    }
    case DrillDownAction::Kind::Query: {
        OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), action.query);
        r.drillDownSource = this;
        r.setParamValue(1, kDrillDownSlot);
        // An open query window of the same name gets the marker and this window as source, runs at
        // once and is shown. A new window gets the same marker in slot 1.
        if (auto *open = qobject_cast<TFExecute_Cons *>(sh->FindChildByName(r.windowName))) {
            open->mRequest.drillDownSource = this;
            open->mRequest.setParamValue(1, kDrillDownSlot);
            open->SpeedButton7Click();
            sh->ShowChildByName(r.windowName);
            return;
        }
        sh->open(r);
        return;
    }
    case DrillDownAction::Kind::None:
        return;
    }
}

// Compares each column's current header width with its stored TAMANHO and updates only the ones
// that changed, keyed by CONSULTA and ORDEM. Columns missing from the grid are skipped. The flag
// makes this happen once per run.
void TFExecute_Cons::writeColumnWidths()
{
    if (!mColumnRowsOpen)
        return;
    Connection &dictionary = *session().session().dicionario;
    for (const QueryColumnDef &row : std::as_const(mColumnRows)) {
        const int c = mGrid->columnOf(row.campo);
        if (c < 0)
            continue;
        const int width = Grid->header()->sectionSize(c);
        if (width == row.tamanho)
            continue;
        // Shared by every user of the query; a failure costs only the width.
        try {
            dictionary.execute(
                QStringLiteral("UPDATE CONSULTAS_CAMPOS SET TAMANHO = :TAMANHO WHERE CONSULTA = :CONSULTA AND ORDEM = :ORDEM"),
                {{QStringLiteral("TAMANHO"), width}, {QStringLiteral("CONSULTA"), session().code()},
                 {QStringLiteral("ORDEM"), row.ordem}});
        } catch (const std::exception &e) {
            qWarning() << "CONSULTAS_CAMPOS" << session().code() << e.what();
        }
    }
    mColumnRowsOpen = false;
}

// The load stops before the widths are written and before the base window closes.
void TFExecute_Cons::closeEvent(QCloseEvent *event)
{
    cancelLoad();
    writeColumnWidths();
    RunnerWindow::closeEvent(event);
}
