/*
 * Runs a cube's SQL into a CubeEngine and shows it through a CubeModel in a table view, with four
 * bars that list the engine's idle, column, row and shown measure fields. The toolbar, the bars'
 * drag and drop and double clicks on the grid all change the engine, then call refreshBars() and
 * refreshGrid() to redraw from it; nothing here runs SQL again except SpeedButton7Click(). Before
 * the first run mEngine is null: most actions then return at once, while export and print throw
 * UserError. The user's row fields and widths are read on each run and saved by
 * saveLayoutAndClose(); closing writes the parameters blob once.
 */
#include "runners/ui/TFExecute_Cube.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "runners/CubeLayout.h"
#include "runners/CubeModel.h"
#include "runners/CubeQuery.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kDimensionMime = QStringLiteral("application/x-talvenor-dimensao");

// One of the areas a dimension is dragged between. A drop moves the
// dimension in the engine; the bars are then drawn again from it.
class DimensionArea : public QListWidget
{
public:
    // A list bar for one area: `mArea` is passed to `dropped` with each drop, so one callback
    // serves every bar.
    DimensionArea(const QString &name, CubeEngine::Area area, QWidget *parent)
        : QListWidget(parent), mArea(area)
    {
        setObjectName(name);
        setFlow(QListView::LeftToRight);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
        // Two text lines plus 8 pixels of padding; the measure bar uses the same height so the
        // rows line up.
        setFixedHeight(fontMetrics().height() * 2 + 8);
    }

    // Receives the dropped field, this bar's area and the row dropped on, or -1 for empty space; a
    // drop with no callback or no field is ignored.
    std::function<void(const QString &campo, CubeEngine::Area area, int position)> dropped;

protected:
    QStringList mimeTypes() const override { return {kDimensionMime}; }
    // Only the first selected item is dragged, and its field name (UserRole) is carried rather
    // than its caption, so the engine gets the field it knows.
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        auto *data = new QMimeData;
        if (!items.isEmpty())
            data->setData(kDimensionMime, items.first()->data(Qt::UserRole).toString().toUtf8());
        return data;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(kDimensionMime))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->mimeData()->hasFormat(kDimensionMime))
            event->acceptProposedAction();
    }
    // Without the drag enter and move handlers above accepting the format, this is never reached;
    // items from other sources are refused there.
    void dropEvent(QDropEvent *event) override
    {
        const QString campo = QString::fromUtf8(event->mimeData()->data(kDimensionMime));
        const QModelIndex at = indexAt(event->position().toPoint());
        // The drop is forced to a copy so Qt never removes the item from the source bar itself;
        // every bar is cleared and refilled from the engine.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (dropped && !campo.isEmpty())
            dropped(campo, mArea, at.isValid() ? at.row() : -1);
    }

private:
    CubeEngine::Area mArea;
};

// Millimetres to the printer's device pixels.
int mm(const QPrinter &printer, double millimetres)
{
    // Millimetres times dots per inch over 25.4 mm per inch; at 1200 dpi, 1 mm gives int(47.24) =
    // 47 pixels.
    return int(millimetres * printer.resolution() / 25.4);
}

} // namespace

TFExecute_Cube *TFExecute_Cube::create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                       QWidget *parent)
{
    // Reads the cube's definition through AnalysisDictionary::cube; whatever openWith throws when
    // the code cannot be opened reaches the caller, and no window is built.
    auto [s, def] =
        RunnerSession::openWith(session, RunnerKind::Cube, request.currentObjectCode, &AnalysisDictionary::cube);
    return new TFExecute_Cube(std::move(s), std::move(def), request, shell, parent);
}

TFExecute_Cube::TFExecute_Cube(std::unique_ptr<RunnerSession> session, CubeDef def, const OpenRequest &request,
                               WindowShell *shell, QWidget *parent)
    : RunnerWindow(std::move(session), request, shell, parent), mDef(std::move(def))
{
    showMessage = [this](const QString &text) { QMessageBox::information(this, QStringLiteral("Cubos"), text); };
    openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    buildBar();
    buildPivotTab();

    SairAction = PopupMenu1->addAction(QStringLiteral("Sair"));
    SairAction->setObjectName(QStringLiteral("Sair"));
    SairAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SairAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(SairAction);
    // The shortcut only fires while focus is inside this window, so other open windows can have
    // their own Ctrl+S.
    connect(SairAction, &QAction::triggered, this, [this] { close(); });
}

TFExecute_Cube::~TFExecute_Cube()
{
    // Detaches the model before the window's children are deleted, so the view stops reading it.
    Grid->setModel(nullptr);
}

void TFExecute_Cube::buildBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
    // Each action runs under ErrorReporter::guarded, so a UserError thrown by a button is reported
    // rather than left to the event loop.
    const auto add = [&](const QString &name, const QString &text, const QString &hint, std::function<void()> action) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [action] { ErrorReporter::guarded(action); });
        return a;
    };
    SpeedButton7 = add(QStringLiteral("SpeedButton7"), QStringLiteral("Executar"), QStringLiteral("Executar o Cubo"),
                       [this] { SpeedButton7Click(); });
    PrintButton = add(QStringLiteral("PrintButton"), QStringLiteral("Imprimir"), QStringLiteral("Imprimir o Cubo"),
                      [this] { printWithDialog(); });
    ExcelButton = add(QStringLiteral("ExcelButton"), QStringLiteral("Excel"),
                      QStringLiteral("Exportação dos dados para MS-Excel"), [this] { exportWithDialog(); });
    ExpandButton = add(QStringLiteral("ExpandButton"), QStringLiteral("Expandir"), QStringLiteral("Expandir Todos os Níveis"),
                       [this] { expandAll(); });
    CollapseButton = add(QStringLiteral("CollapseButton"), QStringLiteral("Recolher"),
                         QStringLiteral("Recolher Todos os Níveis"), [this] { collapseAll(); });
    CloseButton = add(QStringLiteral("CloseButton"), QStringLiteral("Fechar"), QStringLiteral("Fechar"),
                      [this] { saveLayoutAndClose(); });
}

void TFExecute_Cube::buildPivotTab()
{
    TabConsulta = new QWidget(PageControl);
    TabConsulta->setObjectName(QStringLiteral("TabConsulta"));
    auto *v = new QVBoxLayout(TabConsulta);
    // A drop only moves the dimension: moveDimension returns at once when no cube has run yet.
    const auto dropped = [this](const QString &campo, CubeEngine::Area area, int position) {
        ErrorReporter::guarded([&] { moveDimension(campo, area, position); });
    };
    const auto row = [&](const QString &caption, QWidget *w) {
        auto *h = new QHBoxLayout;
        auto *label = new QLabel(caption, TabConsulta);
        label->setMinimumWidth(80);
        h->addWidget(label);
        h->addWidget(w, 1);
        v->addLayout(h);
    };
    auto *dims = new DimensionArea(QStringLiteral("DimensionBar"), CubeEngine::Area::None, TabConsulta);
    auto *cols = new DimensionArea(QStringLiteral("ColumnBar"), CubeEngine::Area::Columns, TabConsulta);
    auto *rows = new DimensionArea(QStringLiteral("RowBar"), CubeEngine::Area::Rows, TabConsulta);
    for (DimensionArea *a : {dims, cols, rows})
        a->dropped = dropped;
    DimensionBar = dims;
    ColumnBar = cols;
    RowBar = rows;
    MeasureBar = new QListWidget(TabConsulta);
    MeasureBar->setObjectName(QStringLiteral("MeasureBar"));
    MeasureBar->setFlow(QListView::LeftToRight);
    MeasureBar->setFixedHeight(MeasureBar->fontMetrics().height() * 2 + 8);
    row(QStringLiteral("Dimensões"), DimensionBar);
    row(QStringLiteral("Colunas"), ColumnBar);
    row(QStringLiteral("Medidas"), MeasureBar);
    row(QStringLiteral("Linhas"), RowBar);

    mModel = new CubeModel(this);
    Grid = new QTableView(TabConsulta);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(mModel);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    v->addWidget(Grid, 1);
    // A double click expands or collapses the clicked header when the model reports it toggled;
    // only then is the grid redrawn.
    connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (mModel->toggle(index))
            refreshGrid();
    });
    // The old width is ignored; the new one is stored in the engine for the measure and view of
    // that column.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) { columnResized(column, size); });
    PageControl->addTab(TabConsulta, QStringLiteral("Consulta"));
}

qint64 TFExecute_Cube::userId() const
{
    return session().session().user.userId();
}

void TFExecute_Cube::SpeedButton7Click()
{
    // Binding, fetching and building the engine all happen before mModel or mEngine are touched,
    // so a throw at any of these steps leaves the pivot shown before.
    const QString sql = session().assembleSql(mDef.sql);
    const SqlParams params = bindEditors(sql);
    CubeQuery::Result result = CubeQuery::fetch(session(), mDef, sql, params);
    // A formula that does not parse stops here, before the grid changes.
    auto engine = std::make_unique<CubeEngine>(mDef, std::move(result.base));
    Connection &dictionary = *session().session().dicionario;
    // A row naming a dimension no longer there is skipped; the rows are
    // placed at once, so the base is rolled up once for them.
    engine->setFields(CubeLayout::readRows(dictionary, mDef.cubo, userId()), {});
    // Each stored width set is applied only when its key matches one of the engine's measures,
    // ignoring case, and only slots with a width above zero override the engine's own.
    const QHash<QString, CubeEngine::Widths> widths = CubeLayout::readWidths(dictionary, mDef.cubo, userId());
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        bool known = false;
        for (const CubeEngine::Measure &m : engine->measures())
            known = known || m.campo.compare(it.key(), Qt::CaseInsensitive) == 0;
        if (!known)
            continue;
        for (int slot = 0; slot < CubeEngine::kWidthSlots; ++slot) {
            if (it.value()[slot] > 0)
                engine->setWidth(it.key(), slot, it.value()[slot]);
        }
    }
    // The model lets go of the old engine before the move destroys it, so it never points to a
    // deleted engine.
    mModel->setEngine(nullptr);
    mEngine = std::move(engine);
    mModel->setEngine(mEngine.get());
    PageControl->setCurrentWidget(TabConsulta);
    refreshBars();
    refreshGrid();
    // The messages are shown after the grid is redrawn, joined one per line, and only when a
    // handler is set.
    if (!result.messages.isEmpty() && showMessage)
        showMessage(result.messages.join(u'\n'));
}

void TFExecute_Cube::refreshBars()
{
    // Set while the bars are rebuilt, like refreshGrid does while it sets widths, so changes made
    // here are not taken as the user's.
    mSyncing = true;
    for (QListWidget *bar : {DimensionBar, ColumnBar, RowBar, MeasureBar})
        bar->clear();
    if (mEngine) {
        // A field's caption is the title of the dimension with that name, ignoring case, or the
        // field name itself when the title is empty or no dimension matches.
        const auto caption = [this](const QString &campo) {
            for (const CubeDimensionData &d : mEngine->base().dimensions()) {
                if (d.campo.compare(campo, Qt::CaseInsensitive) == 0)
                    return d.titulo.isEmpty() ? d.campo : d.titulo;
            }
            return campo;
        };
        const auto fill = [&](QListWidget *bar, const QStringList &fields) {
            for (const QString &f : fields) {
                auto *item = new QListWidgetItem(caption(f), bar);
                item->setData(Qt::UserRole, f);
            }
        };
        fill(DimensionBar, mEngine->idleFields());
        fill(ColumnBar, mEngine->fields(CubeEngine::Axis::Columns));
        fill(RowBar, mEngine->fields(CubeEngine::Axis::Rows));
        // shownMeasures() gives indexes into measures(); each item keeps the measure's field as
        // its UserRole data.
        for (int m : mEngine->shownMeasures()) {
            auto *item = new QListWidgetItem(mEngine->measures()[m].titulo, MeasureBar);
            item->setData(Qt::UserRole, mEngine->measures()[m].campo);
        }
    }
    mSyncing = false;
}

void TFExecute_Cube::refreshGrid()
{
    mModel->refresh();
    if (!mEngine)
        return;
    mSyncing = true;
    // Caption columns always get 140 pixels; data column i sits at left + i and gets the stored
    // width of its measure and view.
    const int left = mModel->captionColumns();
    for (int c = 0; c < left; ++c)
        Grid->setColumnWidth(c, 140);
    const QList<CubeEngine::DataColumn> &columns = mEngine->dataColumns();
    for (qsizetype i = 0; i < columns.size(); ++i)
        Grid->setColumnWidth(left + int(i),
                             mEngine->width(mEngine->measures()[columns[i].measure].campo, int(columns[i].view)));
    mSyncing = false;
}

void TFExecute_Cube::columnResized(int column, int size)
{
    // Ignores the resizes refreshGrid causes itself while mSyncing is set, and any resize before a
    // run.
    if (mSyncing || !mEngine)
        return;
    // A caption column maps to a negative index or one out of range and is left as the user sized
    // it.
    const int data = mModel->dataColumn(column);
    if (data < 0 || data >= mEngine->dataColumns().size())
        return;
    const CubeEngine::DataColumn &c = mEngine->dataColumns()[data];
    mEngine->setWidth(mEngine->measures()[c.measure].campo, int(c.view), size);
    // Every column of the same measure and view takes the width.
    refreshGrid();
}

void TFExecute_Cube::moveDimension(const QString &campo, CubeEngine::Area area, int position)
{
    if (!mEngine)
        return;
    mEngine->moveDimension(campo, area, position);
    refreshBars();
    refreshGrid();
}

void TFExecute_Cube::expandAll()
{
    if (!mEngine)
        return;
    mEngine->expandAll();
    refreshGrid();
}

void TFExecute_Cube::collapseAll()
{
    if (!mEngine)
        return;
    mEngine->collapseAll();
    refreshGrid();
}

void TFExecute_Cube::exportSpreadsheet(const QString &path) const
{
    if (!mEngine)
        throw UserError(QStringLiteral("Execute o Cubo Antes de Exportar..."));
    QueryExport::writeXlsx(path, mModel->exportTable());
}

// Writes only files ending in .xlsx, any case: "vendas" becomes "vendas.XLSX", while "vendas.xlsx"
// is kept as typed.
void TFExecute_Cube::exportWithDialog()
{
    // The spreadsheet export shows a dialog of its own: none in web mode.
    if (isWebMode())
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar para Excel"), QString(),
                                                      QStringLiteral("Excel (*.XLSX *.xlsx)"));
    if (path.isEmpty())
        return;
    const QString file = path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".XLSX");
    exportSpreadsheet(file);
    if (openFile)
        openFile(file);
}

void TFExecute_Cube::printWithDialog()
{
    if (isWebMode())
        return;
    // Nothing is printed if the dialog is cancelled.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

void TFExecute_Cube::printTo(QPrinter &printer) const
{
    if (!mEngine)
        throw UserError(QStringLiteral("Execute o Cubo Antes de Imprimir..."));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        throw UserError(QStringLiteral("Não Foi Possível Imprimir o Cubo..."));
    // The printable rectangle is moved to the origin, since the painter already draws inside the
    // margins.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    QFont font = painter.font();
    font.setPointSizeF(8);
    painter.setFont(font);
    const QFontMetrics metrics(painter.font(), &printer);
    // One line is the font's height plus 1 mm of spacing, in printer pixels.
    const int line = metrics.height() + mm(printer, 1);

    const int rows = mModel->rowCount();
    const int columns = mModel->columnCount();
    // The grid's widths, shrunk to the page's width when wider.
    QList<double> widths;
    double total = 0;
    for (int c = 0; c < columns; ++c) {
        widths << std::max(20, Grid->columnWidth(c));
        total += widths.last();
    }
    // Screen widths are scaled by the smaller of the page fit and dpi/96: at 1200 dpi a 9000-pixel
    // page and 1000 pixels of columns give min(9, 12.5) = 9; 500 pixels of columns give 12.5,
    // their screen size.
    const double scale = total > 0 ? std::min(double(area.width()) / total, printer.resolution() / 96.0) : 1.0;
    const int header = mModel->headerRows();
    const int top = area.top() + line * 2;
    const int bottom = area.bottom() - line * 2;
    // Two lines are kept at the top for the title and two at the bottom for the footer, and the
    // header rows repeat on each page; at least one body row fits per page.
    const int perPage = std::max(1, (bottom - top) / line - header);
    const int bodyRows = rows - header;
    // Ceiling division, at least one page: 95 body rows at 40 per page give (95 + 39) / 40 = 3
    // pages.
    const int pages = std::max(1, (bodyRows + perPage - 1) / perPage);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));

    const auto drawRow = [&](int r, int y) {
        double x = area.left();
        for (int c = 0; c < columns; ++c) {
            const double w = widths[c] * scale;
            const QModelIndex index = mModel->index(r, c);
            const QRect cell(int(x) + 2, y, int(w) - 4, line);
            painter.drawText(cell, mModel->data(index, Qt::TextAlignmentRole).toInt(),
                             metrics.elidedText(mModel->data(index).toString(), Qt::ElideRight, cell.width()));
            x += w;
        }
        // A rule under each row, as wide as the scaled columns rather than the page.
        painter.drawLine(area.left(), y + line, int(area.left() + total * scale), y + line);
    };
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer.newPage();
        painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignCenter, windowTitle());
        int y = top;
        for (int r = 0; r < header; ++r, y += line)
            drawRow(r, y);
        for (int i = 0; i < perPage; ++i, y += line) {
            // Body rows continue where the previous page stopped; the last page breaks at the
            // model's end.
            const int r = header + p * perPage + i;
            if (r >= rows)
                break;
            drawRow(r, y);
        }
        const QRect foot(area.left(), area.bottom() - line, area.width(), line);
        // The footer takes the print time (taken once, so every page shows the same stamp), a
        // centred mark, and "Página p de n".
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, stamp);
        painter.drawText(foot, Qt::AlignCenter, QStringLiteral("TALVENOR"));
        painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages));
    }
    painter.end();
}

void TFExecute_Cube::saveLayoutAndClose()
{
    QStringList measures;
    if (mEngine) {
        for (const CubeEngine::Measure &m : mEngine->measures())
            measures << m.campo;
    }
    // With no run, empty rows and widths are saved along with an empty measure list.
    CubeLayout::save(*session().session().dicionario, mDef.cubo, userId(),
                     mEngine ? mEngine->fields(CubeEngine::Axis::Rows) : QStringList(),
                     mEngine ? mEngine->widths() : QHash<QString, CubeEngine::Widths>(), measures);
    // close() also reaches closeEvent, which writes the parameters.
    close();
}

void TFExecute_Cube::closeEvent(QCloseEvent *event)
{
    // The flag lets only one close event write the parameters, even when a later handler refuses
    // the close and it comes again.
    if (!mParamsWritten) {
        mParamsWritten = true;
        try {
            // blob() is given a null engine when no cube has run.
            CubeLayout::writeParams(*session().session().dicionario, mDef.cubo, CubeLayout::blob(mEngine.get()));
        } catch (const UserError &e) {
            // The window still closes; the arrangement is only lost.
            qWarning() << "CUBOS.PARAMS" << mDef.cubo << e.message();
        }
    }
    RunnerWindow::closeEvent(event);
}
