/*
 * Runs an auto-fill query on the context's master, shows its rows in a grouped grid, and copies
 * rows into the context's target grid, or into the master when there is no grid. prepare builds
 * the AutoFillQuery, keeps it with its columns and the context, and fills the grid; execute adds
 * the modal loop on top. Every toolbar action with a slot, and the grid's double-click, run inside
 * ErrorReporter::guarded, so an exception from a fill or an open is reported instead of leaving
 * the event loop. hideEvent drops the query, columns and context, so each prepare starts from its
 * own query.
 */
#include "engine/ui/TFAutoPre.h"

#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/results/QueryGrid.h"
#include "common/session/OpenRequest.h"
#include "common/session/WindowShell.h"
#include "dialogs/ErrorReporter.h"
#include "engine/autofill/AutoFillQuery.h"
#include "engine/ui/GroupedGrid.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

TFAutoPre::TFAutoPre(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAutoPre"));
    setWindowTitle(QStringLiteral("Consulta de Auto-Preenchimento"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    v->addWidget(bar);
    // Each action shows its glyph as its text, with the hint as tooltip; a null slot leaves the
    // action unconnected, which is how the expand and collapse buttons get wired straight to the
    // grid below.
    const auto add = [&](const char *name, const QString &glyph, const QString &hint, void (TFAutoPre::*slot)()) {
        QAction *a = bar->addAction(glyph);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        if (slot)
            connect(a, &QAction::triggered, this,
                    [this, slot] { ErrorReporter::guarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    SpeedButton1 = add("SpeedButton1", QStringLiteral("✗"), QStringLiteral("Fechar"), &QDialog::reject);
    SpeedButton2 = add("SpeedButton2", QStringLiteral("⇊"), QStringLiteral("Preencher com Todos os Registros"),
                       &TFAutoPre::fillAll);
    SpeedButton3 = add("SpeedButton3", QStringLiteral("↓"), QStringLiteral("Preencher com os Registros Selecionados"),
                       &TFAutoPre::fillSelected);
    SpeedButton4 = add("SpeedButton4", QStringLiteral("+"), QStringLiteral("Expandir Todos os Grupos"), nullptr);
    SpeedButton5 = add("SpeedButton5", QStringLiteral("−"), QStringLiteral("Recolher Todos os Grupos"), nullptr);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    v->addWidget(ProgressBar1);
    Grid = new GroupedGrid(this);
    Grid->setObjectName(QStringLiteral("cxGrid1"));
    Grid->setFilterActive(false);
    // Extended selection lets fillSelected take several rows at once.
    Grid->Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->addWidget(Grid, 1);
    connect(SpeedButton4, &QAction::triggered, Grid, &GroupedGrid::expandAll);
    connect(SpeedButton5, &QAction::triggered, Grid, &GroupedGrid::collapseAll);
    connect(Grid, &GroupedGrid::rowDoubleClicked, this,
            [this](const QModelIndex &index) { ErrorReporter::guarded([this, index] { openDocuments(index); }); });
    // The dialog is sized before its first showing as well as in each showEvent.
    place();
}

TFAutoPre::~TFAutoPre() = default;

void TFAutoPre::place()
{
    // Falls back to the primary screen before the widget has one, and to 1024x768 with no screen
    // at all; e.g. a 1920x1080 screen gives 1913x990 at (3,34), and the max keeps at least 200x150
    // on a tiny screen.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize size = s ? s->size() : QSize(1024, 768);
    setGeometry(3, 34, std::max(size.width() - 7, 200), std::max(size.height() - 90, 150));
    ProgressBar1->setValue(0);
}

void TFAutoPre::showEvent(QShowEvent *event)
{
    place();
    QDialog::showEvent(event);
}

void TFAutoPre::hideEvent(QHideEvent *event)
{
    // The next call builds its own columns from its own query.
    Grid->showResult(RowSet(), {}, true);
    mColumns.clear();
    mQuery.reset();
    // With the context reset, fillAll and fillSelected have no target until prepare sets one
    // again.
    mContext = {};
    QDialog::hideEvent(event);
}

bool TFAutoPre::prepare(AutoFillContext &context, const QString &code, const QString &caption)
{
    // The context's session, form and master are dereferenced unchecked, so prepare must get a
    // context where they are set.
    auto query = std::make_unique<AutoFillQuery>(*context.session, *context.form, context.prompts);
    query->load(code);
    std::optional<RowSet> rows = query->run(*context.master);
    // On an empty result nothing is kept or shown, and execute skips the modal loop.
    if (!rows)
        return false;
    // The columns come from the definition and the rows actually returned, and are kept so every
    // later showResult in fillAll reuses them.
    mColumns = AutoFillQuery::gridColumns(query->definition().columns, *rows);
    mQuery = std::move(query);
    mContext = context;
    setWindowTitle(caption);
    // Only "fill all" needs a target grid; without one, "fill selected" still works by writing
    // into the master.
    SpeedButton2->setEnabled(mContext.grid != nullptr);
    Grid->showResult(std::move(*rows), mColumns, true);
    show();
    return true;
}

void TFAutoPre::execute(AutoFillContext &context, const QString &code, const QString &caption)
{
    if (!prepare(context, code, caption))
        return;
    // The result of exec is not used; the fills happen inside the loop through the buttons.
    exec();
}

void TFAutoPre::fillAll()
{
    if (!mContext.grid)
        return;
    // `all` is a snapshot and `left` shrinks from the front as each row is filled. Example: with 5
    // rows where the third throws, the first two have been removed, so keepLeft shows rows 3 to 5
    // and the exception goes on to guarded. After a full run `left` is empty and the grid keeps
    // only its columns.
    const RowSet all = Grid->model().result().toRowSet();
    QList<QVariantList> left = all.rows();
    const auto keepLeft = [&] { Grid->showResult(RowSet::ofRows(all.columns(), left), mColumns, false); };
    for (int row = 0; row < all.rowCount(); ++row) {
        try {
            AutoFillQuery::fillRow(*mContext.grid, all, row, false);
        } catch (...) {
            keepLeft();
            throw;
        }
        left.removeFirst();
    }
    keepLeft();
}

void TFAutoPre::fillSelected()
{
    QList<int> rows;
    // Indexes that map to no result row give a negative number and are skipped; the rest keep the
    // order the selection model returns them in.
    for (const QModelIndex &index : Grid->Grid->selectionModel()->selectedRows()) {
        const int row = Grid->model().resultRow(index);
        if (row >= 0)
            rows << row;
    }
    const RowSet result = Grid->model().result().toRowSet();
    // A maximum of at least 1 keeps the bar from turning into Qt's busy indicator, which a 0..0
    // range shows when nothing is selected.
    ProgressBar1->setMaximum(std::max<int>(rows.size(), 1));
    ProgressBar1->setValue(0);
    const auto done = [this] { Grid->Grid->clearSelection(); };
    try {
        if (!mContext.grid) {
            // Without a target grid only the first selected row is used, and the bar is set to
            // full even when nothing was selected.
            if (!rows.isEmpty() && mContext.master)
                AutoFillQuery::fillMaster(*mContext.master, result, rows.first());
            ProgressBar1->setValue(ProgressBar1->maximum());
        } else {
            for (int i = 0; i < rows.size(); ++i) {
                AutoFillQuery::fillRow(*mContext.grid, result, rows[i], true);
                // The bar is all that changes on screen while rows are
                // filled, and it paints itself at once whenever its look
                // changes; painting the whole dialog every tenth row as well
                // drew the same list again and cost the fill a quarter of its
                // time.
                ProgressBar1->setValue(i + 1);
            }
        }
    } catch (...) {
        // The selection is cleared on failure as well as on success, before the exception goes on
        // to the caller.
        done();
        throw;
    }
    done();
}

void TFAutoPre::openDocuments(const QModelIndex &index)
{
    const QueryGrid &model = Grid->model();
    const int row = model.resultRow(index);
    // Only a real result row of a result with a "GED" column, with a shell to open through, opens
    // anything.
    if (row < 0 || model.result().columnIndex(QStringLiteral("GED")) < 0 || !mContext.shell)
        return;
    const auto text = [&](const char *field) { return model.value(index, QString::fromLatin1(field)).toString(); };
    OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFGED"), {}, OpenRequest::Mode::Detached);
    // Parameters 1 to 3 pass the row's source form, its source master table and its GED value as
    // the source master record.
    r.setParamName(1, QStringLiteral("FORMULARIO_ORIGEM"));
    r.setParamValue(1, text("FORMULARIO_ORIGEM"));
    r.setParamName(2, QStringLiteral("TAB_MASTER_ORIGEM"));
    r.setParamValue(2, text("TAB_MASTER_ORIGEM"));
    r.setParamName(3, QStringLiteral("REG_MASTER_ORIGEM"));
    r.setParamValue(3, text("GED"));
    std::unique_ptr<QObject> documents(mContext.shell->open(r));
}
