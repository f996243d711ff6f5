/*
 * Shows, for one record, the integrations of its master table in a list and, for the chosen one,
 * the rows posted into that integration's target table, and lets those rows be edited, added and
 * removed. Showing the window runs activate, which builds a new IntegrationViewer from the four
 * members the opener set and fills the list. The list's current row drives showIntegration, which
 * fills one IntegrationRowsModel: the Horizontal tab shows it directly and the Vertical tab shows
 * it through a transposing proxy. Edits, inserts and deletes go through the viewer, keyed by the
 * value in the target's key column, and then read the rows again; hiding the window empties both
 * models.
 */
#include "engine/ui/TFIntegracoes.h"

#include "common/Errors.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/IntegrationRowsModel.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QMetaObject>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTransposeProxyModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A grid header whose sections are plain text (field titles, row numbers).
// Qt measures every section's text again whenever the rows change (up to
// 200 a header, each shaped anew with a bold font made for it), which was
// most of a row change of the list; the size a text needs is the same
// every time, so it is measured once per text and kept until the font or
// the style changes.
class IntegrationHeader final : public QHeaderView
{
public:
    IntegrationHeader(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent) {}

protected:
    // Sizes are cached by the section's text, not its index, so every section that shows the same
    // title or number shares one measurement. Without a model the base class measures as usual.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const auto known = mSizes.constFind(text);
        if (known != mSizes.constEnd())
            return *known;
        // On a miss the base class measures once and the result is kept. For example, rows
        // numbered 1 to 200 cost 200 measurements the first time and none on later row changes.
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // Titles and row numbers are few; a bound all the same.
        if (mSizes.size() > 4096)
            mSizes.clear();
        // When more than 4096 texts are held, the whole cache is dropped before this one is added,
        // rather than trimmed.
        mSizes.insert(text, size);
        return size;
    }

    void changeEvent(QEvent *event) override
    {
        // Measured sizes depend on the font and the style, so they are forgotten before the base
        // class handles the change; any later measurement then uses the new ones.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            mSizes.clear();
        QHeaderView::changeEvent(event);
    }

private:
    // Mutable because it is filled from the const sectionSizeFromContents.
    mutable QHash<QString, QSize> mSizes;
};

// Both headers of a grid of posted rows.
// Both headers of a grid of posted rows, set up as a table view's own.
void useIntegrationHeaders(QTableView *grid)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        // The grid is the parent, and the header replaces the view's default one in the same
        // orientation.
        auto *header = new IntegrationHeader(orientation, grid);
        // Clickable and highlighted sections are set here so the replacement behaves as the table
        // view's default header does.
        header->setSectionsClickable(true);
        header->setHighlightSections(true);
        if (orientation == Qt::Horizontal)
            grid->setHorizontalHeader(header);
        else
            grid->setVerticalHeader(header);
    }
}

} // namespace

TFIntegracoes &TFIntegracoes::instance(SessionState &session)
{
    // The QPointer turns null if the window is destroyed, so the next call makes a new one. While
    // a window exists, later calls return it and do not use their session argument.
    static QPointer<TFIntegracoes> window;
    if (!window)
        window = new TFIntegracoes(session);
    return *window;
}

TFIntegracoes::TFIntegracoes(SessionState &session) : mSession(session)
{
    setObjectName(QStringLiteral("FIntegracoes"));
    setWindowTitle(QStringLiteral("Integrações"));
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);

    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    DBNavigator1 = new QToolBar(left);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    leftLayout->addWidget(DBNavigator1);
    DBGrid1 = new QTableView(left);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    leftLayout->addWidget(DBGrid1);
    // Column 0 holds DESCRICAO and column 1 the trimmed TABELA, which currentTarget and
    // showIntegration read by row.
    mList = new QStandardItemModel(this);
    DBGrid1->setModel(mList);
    // Clamps the requested row into the list. With 5 rows, '<' on row 0 asks for -1 and lands on
    // 0, and '>' on row 4 asks for 5 and stays on 4; with no current row (-1), '>' goes to 0. An
    // empty list is left alone.
    const auto move = [this](int to) {
        if (mList->rowCount() == 0)
            return;
        const int row = std::clamp(to, 0, mList->rowCount() - 1);
        DBGrid1->setCurrentIndex(mList->index(row, 0));
    };
    DBNavigator1->addAction(QStringLiteral("|<"), this, [move] { move(0); });
    DBNavigator1->addAction(QStringLiteral("<"), this, [this, move] { move(DBGrid1->currentIndex().row() - 1); });
    DBNavigator1->addAction(QStringLiteral(">"), this, [this, move] { move(DBGrid1->currentIndex().row() + 1); });
    DBNavigator1->addAction(QStringLiteral(">|"), this, [this, move] { move(mList->rowCount() - 1); });
    // Every change of the current row, whether by click, navigator or activate, reads the right
    // side again.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showIntegration(current.row()); });

    PageControl1 = new QTabWidget(split);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    mPosted = new IntegrationRowsModel(this);
    // The rows model hands each cell edit to cellEdited, which writes it through the viewer.
    mPosted->edited = [this](int row, int column, const QString &text) { cellEdited(row, column, text); };
    // The proxy swaps rows and columns, so in the Vertical tab each posted row is a column and
    // each field a line; this is why deletePosted reads the column there.
    mVertical = new QTransposeProxyModel(this);
    mVertical->setSourceModel(mPosted);
    VerticalGrid = new QTableView(PageControl1);
    VerticalGrid->setObjectName(QStringLiteral("cxDBVerticalGrid1"));
    useIntegrationHeaders(VerticalGrid);
    VerticalGrid->setModel(mVertical);
    HorizontalGrid = new QTableView(PageControl1);
    HorizontalGrid->setObjectName(QStringLiteral("cxGrid1"));
    useIntegrationHeaders(HorizontalGrid);
    HorizontalGrid->setModel(mPosted);
    PageControl1->addTab(VerticalGrid, QStringLiteral("Vertical"));
    PageControl1->addTab(HorizontalGrid, QStringLiteral("Horizontal"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    resize(900, 520);
}

void TFIntegracoes::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base class runs first; then the list is read anew on each showing from the members the
    // opener set, with any failure handled by ErrorReporter::guarded rather than leaving the event
    // handler.
    ErrorReporter::guarded([this] { activate(); });
}

void TFIntegracoes::hideEvent(QHideEvent *event)
{
    // Deactivated: the list and the posted rows are let go.
    mList->clear();
    // mViewer is kept until the next activate replaces it.
    mPosted->clear();
    QDialog::hideEvent(event);
}

void TFIntegracoes::activate()
{
    // A new viewer is made each time, so the four public members must be set before show; the
    // previous viewer is released here.
    mViewer = std::make_unique<IntegrationViewer>(
        mSession, IntegrationViewer::Origin{IntegrationTable, IntegrationFormNumId, IntegrationTableNumId, IntegrationRecordKey});
    const RowSet rows = mViewer->integrations();
    mList->clear();
    // The labels are set after clear, which drops them.
    mList->setHorizontalHeaderLabels({QStringLiteral("DESCRICAO"), QStringLiteral("TABELA")});
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        auto *description = new QStandardItem(rows.value(i, QStringLiteral("DESCRICAO")).toString());
        auto *target = new QStandardItem(rows.value(i, QStringLiteral("TABELA")).toString().trimmed());
        mList->appendRow({description, target});
    }
    // Only the description shows.
    DBGrid1->setColumnHidden(1, true);
    // Moving to row 0 after the clear changes the current row and so fires showIntegration(0). An
    // empty list instead gets showIntegration(-1), which only empties the right side.
    if (mList->rowCount() > 0)
        DBGrid1->setCurrentIndex(mList->index(0, 0));
    else
        showIntegration(-1);
}

QString TFIntegracoes::currentTarget() const
{
    const int row = DBGrid1->currentIndex().row();
    // Empty when no integration is current; insertPosted and deletePosted then do nothing.
    return row < 0 ? QString() : mList->item(row, 1)->text();
}

void TFIntegracoes::showIntegration(int row)
{
    // Cleared before any check, so a bad row or a missing viewer leaves an empty right side and no
    // key field.
    mPosted->clear();
    mKeyField.clear();
    if (!mViewer || row < 0 || row >= mList->rowCount())
        return;
    const QString target = mList->item(row, 1)->text();
    ErrorReporter::guarded([&] {
        const QList<QPair<QString, QString>> titles = mViewer->titles(target);
        RowSet rows = mViewer->postedRows(target);
        // A target with no columns shows nothing and keeps mKeyField empty.
        if (!rows.hasColumns())
            return;
        // One line per title, in the order read; a title whose column the
        // target lacks keeps its line, empty.
        QStringList columns;
        QStringList labels;
        for (const auto &title : titles) {
            columns << title.first.toUpper();
            labels << title.second;
        }
        mPosted->show(columns, labels, std::move(rows));
        // The key field is read only when titles exist; otherwise keyColumn finds no column, and
        // edits and deletes are refused with kRestricted.
        if (!titles.isEmpty())
            mKeyField = mViewer->keyField(target);
    });
}

int TFIntegracoes::keyColumn() const
{
    // A linear search by exact field name; it gives -1 when the key field is not among the shown
    // columns.
    for (int c = 0; c < mPosted->columnCount(); ++c) {
        if (mPosted->field(c) == mKeyField)
            return c;
    }
    return -1;
}

void TFIntegracoes::cellEdited(int row, int column, const QString &text)
{
    // The rows are read again afterwards in a queued call, so the model is rebuilt only after its
    // own edit call has returned, not while that call is still on the stack.
    const QString target = currentTarget();
    const int key = keyColumn();
    ErrorReporter::guarded([&] {
        // Without a key column the row cannot be identified, so the edit is refused with the
        // viewer's kRestricted message.
        if (key < 0)
            throw UserError(IntegrationViewer::kRestricted);
        // The row is found by its stored key value, and only the edited field is sent.
        mViewer->updateRow(target, mPosted->storedValue(row, key), {{mPosted->field(column), text}});
    });
    // Read again once the edit's signal is over, whatever it did: a refused
    // change shows the row as it stands.
    QMetaObject::invokeMethod(
        this, [this] { showIntegration(DBGrid1->currentIndex().row()); }, Qt::QueuedConnection);
}

void TFIntegracoes::insertPosted()
{
    const QString target = currentTarget();
    if (target.isEmpty())
        return;
    ErrorReporter::guarded([&] {
        // An empty row is inserted with no values; the list row stays the same, so the reread
        // shows the new row among the others.
        mViewer->insertRow(target, {});
        showIntegration(DBGrid1->currentIndex().row());
    });
}

void TFIntegracoes::deletePosted()
{
    const QString target = currentTarget();
    const int key = keyColumn();
    // In the Vertical tab posted rows are columns, so the grid's current column is the posted row;
    // in the Horizontal tab it is the grid's row.
    QTableView *grid = PageControl1->currentWidget() == VerticalGrid ? VerticalGrid : HorizontalGrid;
    const int row = grid == VerticalGrid ? grid->currentIndex().column() : grid->currentIndex().row();
    // With no target, no current cell (-1), or a row past the model's end, nothing is deleted.
    if (target.isEmpty() || row < 0 || row >= mPosted->rowCount())
        return;
    ErrorReporter::guarded([&] {
        if (key < 0)
            throw UserError(IntegrationViewer::kRestricted);
        mViewer->deleteRow(target, mPosted->storedValue(row, key));
        showIntegration(DBGrid1->currentIndex().row());
    });
}

void TFIntegracoes::keyPressEvent(QKeyEvent *event)
{
    // Insert adds a row with any modifiers. Delete removes one only with Control alone, so plain
    // Delete and Ctrl+Shift+Delete pass to QDialog along with every other key.
    if (event->key() == Qt::Key_Insert) {
        insertPosted();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        deletePosted();
        return;
    }
    QDialog::keyPressEvent(event);
}
