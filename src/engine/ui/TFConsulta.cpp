/*
 * Runs a record finder dialog: a filterable list of a table's rows read through RecordFinder, an
 * optional selection list for multi-select, and a tab where the user ticks the columns to list and
 * saves that choice. start() prepares the finder, the checklist and the opening tab. buildList()
 * makes one filter editor per listed column, and reloadList() hands the finder's filtered
 * rowsAfter/rowsBefore to FinderRowsModel, which reads kBlock rows at a time as the grid scrolls.
 * Enter, or a single-select double click, puts the current row's first value in
 * mFinder.selectedKey, which PickRecord() returns after exec().
 */
#include "engine/ui/TFConsulta.h"

#include "dialogs/ErrorReporter.h"
#include "common/Decimal.h"
#include "common/session/SessionState.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {

// Rows per read. A read returning fewer marks that end of the run as reached; for example, a first
// read of 150 rows holds the whole list, so both ends are marked.
constexpr int kBlock = 200;

} // namespace

// A run of the list's rows, read a block at a time by key: on after the
// last row as the grid scrolls down, on before the first when it scrolls
// up past a run that starts further down (after a jump to the end).
class FinderRowsModel final : public QAbstractTableModel
{
public:
    // The block after (before) a row of the run; the first (last) block
    // when there is none.
    using Fetch = std::function<RowSet(const QVariantList *bound, int count)>;

    FinderRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

    // Replaces the columns and fetchers and reads a first block at once. An empty after-fetcher
    // gives an empty list with both ends marked, which is how reloadList shows nothing.
    void reset(const QList<FinderColumn> &columns, Fetch after, Fetch before = {})
    {
        mColumns = columns;
        mAfter = std::move(after);
        mBefore = std::move(before);
        toStart();
    }

    // A new run from the first row, or from the last one.
    void toStart() { restart(mAfter ? mAfter(nullptr, kBlock) : RowSet(), false); }
    // Without a before-fetcher, as in the selection list, a jump to the end does nothing.
    void toEnd()
    {
        if (mBefore)
            restart(mBefore(nullptr, kBlock), true);
    }

    // An out-of-range row gives an empty list instead of failing.
    QVariantList row(int r) const { return mRows.value(r); }
    bool reachesStart() const { return mAtStart; }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : static_cast<int>(mRows.size()); }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(mColumns.size());
    }
    // Only display text is served, and each column formats its own cell through cellText.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return mColumns.at(index.column()).cellText(mRows.at(index.row()).value(index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section >= mColumns.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return mColumns.at(section).title;
        if (role == Qt::TextAlignmentRole)
            return Qt::AlignCenter;
        return {};
    }
    // The view asks this as the grid nears its last row. It stays false after a short block, and
    // after a jump to the end, whose run already finishes at the list's last row.
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && !mAtEnd; }
    // The last held row is the bound for the next block. For example, with 200 rows held, a full
    // block of 200 keeps the end open, and a later block of 37 marks it, leaving 237 rows. With no
    // rows held there is no bound, so nothing is read.
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid() || mAtEnd || mRows.isEmpty())
            return;
        const RowSet more = mAfter(&mRows.last(), kBlock);
        mAtEnd = more.rowCount() < kBlock;
        if (more.isEmpty())
            return;
        beginInsertRows({}, static_cast<int>(mRows.size()), static_cast<int>(mRows.size() + more.rowCount() - 1));
        mRows.append(more.rows());
        endInsertRows();
    }
    // The block before the run; how many rows came.
    int fetchBefore()
    {
        // Nothing is read when the run already starts at the first row, holds no rows or has no
        // before-fetcher. New rows go in front, so every held row's index shifts by the returned
        // count, which readBefore uses to keep the view still.
        if (mAtStart || mRows.isEmpty() || !mBefore)
            return 0;
        const RowSet more = mBefore(&mRows.first(), kBlock);
        mAtStart = more.rowCount() < kBlock;
        if (more.isEmpty())
            return 0;
        const int added = static_cast<int>(more.rowCount());
        beginInsertRows({}, 0, added - 1);
        mRows = more.rows() + mRows;
        endInsertRows();
        return added;
    }

private:
    // A run read from the start is known to begin at the first row, and one read from the end to
    // finish at the last. A short block is the whole list, so both ends are marked; a full 200-row
    // block from the end leaves only the start open, for fetchBefore.
    void restart(const RowSet &rows, bool fromEnd)
    {
        beginResetModel();
        mRows = rows.rows();
        const bool whole = rows.rowCount() < kBlock;
        mAtStart = !fromEnd || whole;
        mAtEnd = fromEnd || whole;
        endResetModel();
    }

    QList<FinderColumn> mColumns;
    Fetch mAfter;
    Fetch mBefore;
    QList<QVariantList> mRows;
    bool mAtStart = true;
    bool mAtEnd = true;
};

// The options take the session's data and dictionary connections, the user's id, and whether the
// user's REGISTRO_USUARIO text equals "S".
TFConsulta::TFConsulta(SessionState &session, QWidget *parent)
    : TFConsulta(RecordFinder::Options{session.dados.get(), session.dicionario.get(), session.user.userId(),
                                       session.user.text(QStringLiteral("REGISTRO_USUARIO")) == QLatin1String("S")},
                 parent)
{
    // Where the module windows go, less the frame.
    if (session.childWidth > 7 && session.childHeight > 8)
        setGeometry(141, 35, session.childWidth - 7, session.childHeight - 8);
}

TFConsulta::TFConsulta(RecordFinder::Options options, QWidget *parent) : QDialog(parent), mFinder(options)
{
    setObjectName(QStringLiteral("FConsulta"));
    setWindowTitle(QStringLiteral("Consulta"));
    build();
}

TFConsulta::~TFConsulta() = default;

// Builds two tabs. The query tab holds the filter bar, the list grid and the selection panel; the
// configuration tab holds the column checklist and Save. Both grids route their keys through this
// dialog's event filter.
void TFConsulta::build()
{
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    TabConsulta = new QWidget(PageControl);
    TabConsulta->setObjectName(QStringLiteral("TabConsulta"));
    auto *query = new QVBoxLayout(TabConsulta);
    mFilterPanel = new QWidget(TabConsulta);
    mFilterPanel->setObjectName(QStringLiteral("FilterBar"));
    new QHBoxLayout(mFilterPanel);
    mFilterPanel->layout()->setContentsMargins(0, 0, 0, 0);
    query->addWidget(mFilterPanel);
    DBGrid1 = new QTableView(TabConsulta);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList = new FinderRowsModel(this);
    DBGrid1->setModel(mList);
    DBGrid1->installEventFilter(this);
    // Scrolled to the top of a run that starts further down: the rows
    // before it.
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A model reset inside jumpTo can put the bar at its top; mJumping keeps that from reading
        // rows before the new run.
        if (!mJumping && value == DBGrid1->verticalScrollBar()->minimum() && !mList->reachesStart())
            ErrorReporter::guarded([this] { readBefore(); });
    });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { ErrorReporter::guarded([this] { listDoubleClicked(); }); });
    query->addWidget(DBGrid1, 3);

    mSelectionPanel = new QWidget(TabConsulta);
    auto *selection = new QVBoxLayout(mSelectionPanel);
    selection->setContentsMargins(0, 0, 0, 0);
    DBGrid2 = new QTableView(mSelectionPanel);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mSelection = new FinderRowsModel(this);
    DBGrid2->setModel(mSelection);
    DBGrid2->installEventFilter(this);
    selection->addWidget(DBGrid2);
    auto *buttons = new QHBoxLayout;
    btnSelecionarTodos = new QPushButton(QStringLiteral("Selecionar Todos"), mSelectionPanel);
    btnSelecionarTodos->setObjectName(QStringLiteral("btnSelecionarTodos"));
    btnLimparSelecao = new QPushButton(QStringLiteral("Limpar Seleção"), mSelectionPanel);
    btnLimparSelecao->setObjectName(QStringLiteral("btnLimparSelecao"));
    buttons->addWidget(btnSelecionarTodos);
    buttons->addWidget(btnLimparSelecao);
    buttons->addStretch();
    selection->addLayout(buttons);
    query->addWidget(mSelectionPanel, 2);
    // Errors of filling or clearing the selection are not the user's.
    connect(btnSelecionarTodos, &QPushButton::clicked, this, [this] {
        try {
            mFinder.selectAll();
        } catch (const UserError &) {
        }
        // The selection list is reloaded even when the finder refused, so it shows the finder's
        // current state.
        reloadSelection();
    });
    connect(btnLimparSelecao, &QPushButton::clicked, this, [this] {
        try {
            mFinder.clearSelection();
        } catch (const UserError &) {
        }
        reloadSelection();
    });
    PageControl->addTab(TabConsulta, QStringLiteral("Consulta"));

    TabConfiguracao = new QWidget(PageControl);
    TabConfiguracao->setObjectName(QStringLiteral("TabConfiguracao"));
    auto *config = new QVBoxLayout(TabConfiguracao);
    CheckListBox1 = new QListWidget(TabConfiguracao);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    config->addWidget(CheckListBox1);
    btnSalvar = new QPushButton(QStringLiteral("Salvar"), TabConfiguracao);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    config->addWidget(btnSalvar, 0, Qt::AlignRight);
    connect(btnSalvar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { save(); }); });
    PageControl->addTab(TabConfiguracao, QStringLiteral("Configuração"));
}

// Multi-select shows the selection panel. The checklist gets one checkable line per finder line,
// ticked as the finder says. Without a stored choice, the dialog opens on the configuration tab
// and the list stays empty until a choice is saved.
void TFConsulta::start(const QString &table, const LookupCondition &condition, bool multiSelect)
{
    mFinder.start(table, condition, multiSelect);
    mSelectionPanel->setVisible(multiSelect);
    CheckListBox1->clear();
    const QStringList lines = mFinder.checkListLines();
    for (int i = 0; i < lines.size(); ++i) {
        auto *item = new QListWidgetItem(lines[i], CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(mFinder.isTicked(i) ? Qt::Checked : Qt::Unchecked);
    }
    PageControl->setCurrentWidget(mFinder.hasStoredChoice() ? TabConsulta : TabConfiguracao);
    buildList();
}

// The filter editors are deleted and rebuilt, one per listed column, and each reloads the list as
// its text changes. Widths are set after reloadList so the model's columns exist. Each column gets
// at least 6 pixels per title character; a 10-letter title, for example, gets at least 60.
void TFConsulta::buildList()
{
    qDeleteAll(FilterBar);
    FilterBar.clear();
    const QList<FinderColumn> columns = mFinder.hasStoredChoice() ? mFinder.listColumns() : QList<FinderColumn>();
    for (int i = 0; i < columns.size(); ++i) {
        auto *edit = new QLineEdit(mFilterPanel);
        edit->setObjectName(QStringLiteral("Filtro%1").arg(i));
        edit->setPlaceholderText(columns[i].title);
        mFilterPanel->layout()->addWidget(edit);
        connect(edit, &QLineEdit::textChanged, this, [this] { ErrorReporter::guarded([this] { reloadList(); }); });
        FilterBar << edit;
    }
    reloadList();
    for (int i = 0; i < columns.size(); ++i) {
        const QString &title = columns[i].title;
        DBGrid1->setColumnWidth(i, qMax(columns[i].width, 6 * static_cast<int>(title.size())));
    }
    reloadSelection();
}

void TFConsulta::reloadList()
{
    // Only non-empty editors become terms, keyed by column index; text in editors 0 and 2, for
    // example, gives terms for 0 and 2. Each change restarts the run from the first row.
    QMap<int, QString> terms;
    for (int i = 0; i < FilterBar.size(); ++i) {
        if (!FilterBar[i]->text().isEmpty())
            terms.insert(i, FilterBar[i]->text());
    }
    mFinder.setFilter(terms);
    if (!mFinder.hasStoredChoice()) {
        mList->reset({}, {});
        return;
    }
    mList->reset(
        mFinder.listColumns(), [this](const QVariantList *after, int count) { return mFinder.rowsAfter(after, count); },
        [this](const QVariantList *before, int count) { return mFinder.rowsBefore(before, count); });
}

// The selection list reads forward only, so it has no jump to the end and reads nothing above its
// top.
void TFConsulta::reloadSelection()
{
    if (!mFinder.isMultiSelect() || !mFinder.hasStoredChoice()) {
        mSelection->reset({}, {});
        return;
    }
    mSelection->reset(mFinder.listColumns(),
                      [this](const QVariantList *after, int count) { return mFinder.selection(after, count); });
}

// The key is the current row's first value as text. With no current row nothing is picked and the
// dialog stays open.
void TFConsulta::pickCurrent()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    mFinder.selectedKey = mList->row(current.row()).value(0).toString();
    accept();
}

// In multi-select, a double click adds the row to the selection and keeps the dialog open. In
// single-select it picks as Enter does.
void TFConsulta::listDoubleClicked()
{
    if (!mFinder.isMultiSelect()) {
        pickCurrent();
        return;
    }
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    mFinder.addToSelection(mList->row(current.row()));
    reloadSelection();
}

// Ticks are copied to the finder in checklist order before saveChoice, then the dialog closes as
// accepted, with selectedKey as the finder left it.
void TFConsulta::save()
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        mFinder.setTicked(i, CheckListBox1->item(i)->checkState() == Qt::Checked);
    mFinder.saveChoice();
    accept();
}

void TFConsulta::jumpTo(bool end)
{
    // A new run read from that end: the rows between are never read.
    const QScopedValueRollback<bool> jumping(mJumping, true);
    if (end)
        mList->toEnd();
    else
        mList->toStart();
    // An empty run leaves the current index as it was.
    const int row = end ? mList->rowCount({}) - 1 : 0;
    if (row < 0)
        return;
    DBGrid1->setCurrentIndex(mList->index(row, 0));
    DBGrid1->scrollTo(mList->index(row, 0));
}

void TFConsulta::readBefore()
{
    // The current index is read before the fetch because the prepended rows shift it. For example,
    // at row 0 with 200 rows added, the current row becomes 200 and the bar value rises by 200, so
    // the same record stays in view.
    const QModelIndex current = DBGrid1->currentIndex();
    const int added = mList->fetchBefore();
    if (added == 0)
        return;
    // The rows in view stay where they were; the new ones lie above.
    const int column = current.isValid() ? current.column() : 0;
    DBGrid1->setCurrentIndex(mList->index((current.isValid() ? current.row() : 0) + added, column));
    DBGrid1->verticalScrollBar()->setValue(DBGrid1->verticalScrollBar()->value() + added);
}

void TFConsulta::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Typing starts a filter on the first column after the key.
    if (FilterBar.size() >= 2 && PageControl->currentWidget() == TabConsulta)
        FilterBar[1]->setFocus();
}

bool TFConsulta::eventFilter(QObject *watched, QEvent *event)
{
    // Delete is swallowed in both grids. Ctrl+End and Ctrl+Home read a new run from that end
    // instead of scrolling through every row.
    if ((watched == DBGrid1 || watched == DBGrid2) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pickCurrent();
            return true;
        }
        if (key->key() == Qt::Key_Delete)
            return true;
        if (watched == DBGrid1 && (key->modifiers() & Qt::ControlModifier)
            && (key->key() == Qt::Key_End || key->key() == Qt::Key_Home)) {
            ErrorReporter::guarded([this, key] { jumpTo(key->key() == Qt::Key_End); });
            return true;
        }
        // Up or PageUp on the top row reads the rows before the run. The key is not consumed, so
        // the grid then moves from the shifted current row into the rows just read.
        if (watched == DBGrid1 && (key->key() == Qt::Key_Up || key->key() == Qt::Key_PageUp)
            && DBGrid1->currentIndex().row() <= 0)
            ErrorReporter::guarded([this] { readBefore(); });
    }
    return QDialog::eventFilter(watched, event);
}

// multiSelect is the text "S" for multi-select; any other text means single. The result is the
// finder's selectedKey after the modal run, however the dialog closed.
QString TFConsulta::PickRecord(const QString &table, const LookupCondition &condition, const QString &multiSelect)
{
    start(table, condition, multiSelect == QLatin1String("S"));
    exec();
    return mFinder.selectedKey;
}

// Each call makes a fresh dialog on the stack, so nothing carries over from one lookup to the
// next.
QString TFConsulta::pick(SessionState &session, const QString &table, const LookupCondition &condition,
                         bool multiSelect, QWidget *parent)
{
    TFConsulta finder(session, parent);
    return finder.PickRecord(table, condition, multiSelect ? QStringLiteral("S") : QStringLiteral("N"));
}
