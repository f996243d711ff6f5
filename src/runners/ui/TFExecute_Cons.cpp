#include "runners/ui/TFExecute_Cons.h"

#include "dialogs/ErrorReporter.h"
#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/ExportDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDrag>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kColumnMime = QStringLiteral("application/x-talvenor-campo");
const QString kDrillDownSlot = QStringLiteral("DRILLDOWN");

// Row colours from the grid's model, and the preview line under the first
// column.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view writes a group row's caption across the row itself.
        if (index.column() == 0 && index.data(QueryGrid::GroupRole).toBool()) {
            QStyleOptionViewItem cell = option;
            initStyleOption(&cell, index);
            cell.text.clear();
            const QWidget *view = option.widget;
            (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
            return;
        }
        const QVariant colour = index.data(QueryGrid::ColourRole);
        if (colour.isValid() && !(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, QColor::fromRgb(colour.toUInt()));
        const QString preview = index.column() == 0 ? index.data(QueryGrid::PreviewRole).toString() : QString();
        if (preview.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem top = option;
        top.rect.setHeight(option.rect.height() / 2);
        QStyledItemDelegate::paint(painter, top, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Link));
        painter->drawText(option.rect.adjusted(4, option.rect.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          preview);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.model() && static_cast<const QueryGrid *>(index.model())->previewOn())
            size.setHeight(size.height() * 2);
        return size;
    }
};

// A group row spans the grid: its caption ("Cliente: A") is not cut at the
// first column's edge but runs over the empty cells to its right, up to the
// first summary the row shows.
class QueryTreeView : public QTreeView
{
public:
    using QTreeView::QTreeView;

    QRect groupCaptionRect(const QModelIndex &row) const
    {
        const QModelIndex first = row.siblingAtColumn(0);
        QRect rect = visualRect(first);
        if (!rect.isValid())
            return {};
        const QHeaderView *h = header();
        int right = viewport()->width();
        for (int visual = h->visualIndex(0) + 1; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            if (!h->isSectionHidden(logical) && !first.siblingAtColumn(logical).data().toString().isEmpty()) {
                right = h->sectionViewportPosition(logical);
                break;
            }
        }
        rect.setRight(std::max(rect.right(), right - 1));
        return rect;
    }

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTreeView::drawRow(painter, option, index);
        if (!index.data(QueryGrid::GroupRole).toBool())
            return;
        const QRect rect = groupCaptionRect(index);
        const bool selected = selectionModel() && selectionModel()->isSelected(index.siblingAtColumn(0));
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        painter->drawText(rect.adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.siblingAtColumn(0).data().toString());
        painter->restore();
    }
};

QTableWidget *strip(QWidget *parent, const QString &name, bool editable)
{
    auto *t = new QTableWidget(1, 0, parent);
    t->setObjectName(name);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setFixedHeight(t->verticalHeader()->defaultSectionSize() + 4);
    if (!editable)
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

} // namespace

const QString &TFExecute_Cons::runFailedMessage()
{
    static const QString text = QStringLiteral("Verifique os Parâmetros Informados e Acione a Consulta Novamente...");
    return text;
}

TFExecute_Cons *TFExecute_Cons::create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                       QWidget *parent)
{
    std::unique_ptr<RunnerSession> s =
        RunnerSession::open(session, RunnerPolicy::of(RunnerKind::Query), request.currentObjectCode);
    std::optional<QueryDef> def = AnalysisDictionary(*session.dicionario).query(s->code());
    if (!def)
        throw UserError(QStringLiteral("%1 Não Encontrado no Dicionário...").arg(s->code()));
    return new TFExecute_Cons(std::move(s), std::move(*def), request, shell, parent);
}

TFExecute_Cons::TFExecute_Cons(std::unique_ptr<RunnerSession> session, QueryDef def, const OpenRequest &request,
                               WindowShell *shell, QWidget *parent)
    : RunnerWindow(std::move(session), request, shell, parent), mDef(std::move(def))
{
    // The text is assembled once: what the window runs for its whole life.
    mSql = this->session().assembleSql(this->session().storedSql());
    openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    buildBar();
    buildResultTab();
    // A drill-down window has no editors of its own to run again with.
    if (mRequest.paramValue(1) == kDrillDownSlot)
        SpeedButton7->setEnabled(false);
}

TFExecute_Cons::~TFExecute_Cons()
{
    Grid->setModel(nullptr);
}

void TFExecute_Cons::buildBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
    const auto add = [&](const QString &name, const QString &text, const QString &hint,
                         std::function<void()> action = {}) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        if (action)
            connect(a, &QAction::triggered, this, [action] { ErrorReporter::guarded(action); });
        return a;
    };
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
                          QStringLiteral("Copiar o conteúdo do CLIPBOARD para o campo selecionado"),
                          [this] { copyToClipboard(); });
    ExportButton = add(QStringLiteral("ExportButton"), QStringLiteral("Exportar"),
                       QStringLiteral("Exportação de Dados para Vários Formatos"), call(&TFExecute_Cons::showExportDialog));
    PrintButton = add(QStringLiteral("PrintButton"), QStringLiteral("Imprimir"), QStringLiteral("Imprimir a Consulta"),
                      call(&TFExecute_Cons::printWithDialog));
    ExpandButton = add(QStringLiteral("ExpandButton"), QStringLiteral("Expandir"), QStringLiteral("Expandir Todos os Grupos"),
                       call(&TFExecute_Cons::expandAll));
    CollapseButton = add(QStringLiteral("CollapseButton"), QStringLiteral("Recolher"),
                         QStringLiteral("Recolher Todos os Grupos"), call(&TFExecute_Cons::collapseAll));
    CloseButton = bar->addAction(QStringLiteral("Fechar"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Fechar a Janela"));
    connect(CloseButton, &QAction::triggered, this, &QWidget::close);

    connect(AutoWidth, &QAction::toggled, this, [this](bool on) {
        Grid->header()->setSectionResizeMode(on ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
    });
    connect(AutoHeight, &QAction::toggled, this, [this](bool on) {
        Grid->setWordWrap(on);
        Grid->setUniformRowHeights(!on);
    });
    // Both take the negation of the filter's current state.
    connect(FilterToggle, &QAction::triggered, this, [this] {
        const bool active = !mGrid->filterActive();
        mGrid->setFilterActive(active);
        FilterBar->setVisible(active);
        refreshFooter();
    });

    QAction *quit = PopupMenu1->addAction(QStringLiteral("Sair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    quit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

void TFExecute_Cons::buildResultTab()
{
    TabConsulta = new QWidget(PageControl);
    TabConsulta->setObjectName(QStringLiteral("TabConsulta"));
    auto *v = new QVBoxLayout(TabConsulta);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    GroupPanel = new QWidget(TabConsulta);
    GroupPanel->setObjectName(QStringLiteral("GroupPanel"));
    GroupPanel->setAcceptDrops(true);
    GroupPanel->installEventFilter(this);
    new QHBoxLayout(GroupPanel);
    v->addWidget(GroupPanel);

    FilterBar = strip(TabConsulta, QStringLiteral("FilterBar"), true);
    v->addWidget(FilterBar);
    connect(FilterBar, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        bool applied = false;
        ErrorReporter::guarded([&] {
            mGrid->setFilterText(item->column(), item->text());
            applied = true;
        });
        if (!applied) {
            // The cell shows the filter in force, not the refused text.
            const QSignalBlocker quiet(FilterBar);
            item->setText(mGrid->filterText(item->column()));
            return;
        }
        refreshFooter();
    });

    mGrid = new QueryGrid(this);
    Grid = new QueryTreeView(TabConsulta);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(mGrid);
    Grid->setItemDelegate(new RowDelegate(Grid));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setUniformRowHeights(true);
    Grid->setAllColumnsShowFocus(true);
    Grid->header()->setSectionsMovable(false);
    Grid->header()->viewport()->installEventFilter(this);
    v->addWidget(Grid, 1);
    connect(Grid, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { ErrorReporter::guarded([this, index] { drillDown(index); }); });
    connect(Grid->header(), &QHeaderView::sectionResized, this, [this] { syncStripWidths(); });

    Footer = strip(TabConsulta, QStringLiteral("Footer"), false);
    v->addWidget(Footer);
    PageControl->addTab(TabConsulta, QStringLiteral("Consulta"));
    refreshGroupPanel();
}

void TFExecute_Cons::runIfUnattended()
{
    if (isUnattended())
        ErrorReporter::guarded([this] { SpeedButton7Click(); });
}

SqlParams TFExecute_Cons::bindParameters()
{
    const QStringList names = ParameterBinding::sqlParameters(mSql);
    const QString slot1 = mRequest.paramValue(1);
    const QString company = session().fixedCompany();
    if (slot1.isEmpty())
        return bindEditors(mSql);
    if (slot1 == kDrillDownSlot) {
        const auto *source = qobject_cast<const TFExecute_Cons *>(mRequest.drillDownSource.data());
        if (!source)
            throw UserError(QStringLiteral("A Consulta de Origem do Drill-Down Foi Fechada..."));
        const SqlParams params = ParameterBinding::fromSource(names, session().parameters(), *source, company);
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

void TFExecute_Cons::SpeedButton7Click()
{
    const SqlParams params = bindParameters();
    RunnerSession::Result result;
    try {
        result = runSql(mSql, params);
    } catch (const UserError &e) {
        throw UserError(runFailedMessage() + QLatin1Char(' ') + e.message());
    }
    if (result.cancelled) {
        close();
        return;
    }
    mLastBound = params;
    mColumnRows = AnalysisDictionary(*session().session().dicionario).queryColumns(session().code());
    mColumnRowsOpen = true;
    const bool firstBuild = !mGrid->columnsBuilt();
    QList<int> widths;
    for (int c = 0; c < mGrid->columnCount(); ++c)
        widths << Grid->header()->sectionSize(c);
    if (firstBuild) {
        mGrid->setResult(std::move(result.rows));
        mGrid->buildColumns(mColumnRows);
    } else {
        mGrid->applyCaptions(mColumnRows);
        mGrid->setResult(std::move(result.rows));
    }
    applyColumns(firstBuild);
    if (!firstBuild) {
        for (int c = 0; c < widths.size() && c < mGrid->columnCount(); ++c)
            Grid->header()->resizeSection(c, widths[c]);
    }
    FilterBar->blockSignals(true);
    for (int c = 0; c < FilterBar->columnCount(); ++c)
        FilterBar->setItem(0, c, new QTableWidgetItem);
    FilterBar->blockSignals(false);
    mGrid->clearFilter();
    refreshFooter();
    refreshGroupPanel();
    PageControl->setCurrentWidget(TabConsulta);
}

void TFExecute_Cons::applyColumns(bool firstBuild)
{
    const int count = mGrid->columnCount();
    FilterBar->setColumnCount(count);
    Footer->setColumnCount(count);
    if (!firstBuild)
        return;
    QHeaderView *header = Grid->header();
    header->setStretchLastSection(false);
    for (int c = 0; c < count; ++c) {
        const QueryGridColumn &column = mGrid->gridColumns()[c];
        if (column.isColour()) {
            header->setMinimumSectionSize(1);
            header->resizeSection(c, 1);
            header->setSectionResizeMode(c, QHeaderView::Fixed);
        } else if (column.width > 0) {
            header->resizeSection(c, column.width);
        }
    }
    syncStripWidths();
}

QRect TFExecute_Cons::groupCaptionRect(const QModelIndex &groupRow) const
{
    return static_cast<const QueryTreeView *>(Grid)->groupCaptionRect(groupRow);
}

void TFExecute_Cons::syncStripWidths()
{
    for (QTableWidget *t : {FilterBar, Footer}) {
        for (int c = 0; c < t->columnCount(); ++c)
            t->setColumnWidth(c, Grid->header()->sectionSize(c));
    }
}

void TFExecute_Cons::refreshFooter()
{
    for (int c = 0; c < Footer->columnCount(); ++c) {
        auto *item = new QTableWidgetItem(mGrid->footerText(c));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Footer->setItem(0, c, item);
    }
}

void TFExecute_Cons::refreshGroupPanel()
{
    QLayout *l = GroupPanel->layout();
    while (QLayoutItem *item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (mGrid->groupFields().isEmpty()) {
        l->addWidget(new QLabel(QStringLiteral("Arraste aqui o cabeçalho de uma coluna para agrupar por ela"), GroupPanel));
        return;
    }
    for (const QString &field : mGrid->groupFields()) {
        const int c = mGrid->columnOf(field);
        auto *button = new QPushButton(mGrid->gridColumns()[c].caption, GroupPanel);
        button->setObjectName(QStringLiteral("Grupo_") + field);
        button->setToolTip(QStringLiteral("Clique para desfazer o agrupamento"));
        connect(button, &QPushButton::clicked, this, [this, field] {
            mGrid->removeGroupField(field);
            refreshGroupPanel();
        });
        l->addWidget(button);
    }
    static_cast<QHBoxLayout *>(l)->addStretch();
}

void TFExecute_Cons::groupBy(const QString &field)
{
    mGrid->addGroupField(field);
    refreshGroupPanel();
}

bool TFExecute_Cons::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GroupPanel) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (e->mimeData()->hasFormat(kColumnMime)) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            if (e->mimeData()->hasFormat(kColumnMime)) {
                groupBy(QString::fromUtf8(e->mimeData()->data(kColumnMime)));
                e->acceptProposedAction();
                return true;
            }
        }
    } else if (Grid && watched == Grid->header()->viewport()) {
        // A header dragged out of the header starts a column drag for the
        // group panel; inside the header it stays a resize.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            const QPoint at = m->position().toPoint();
            if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
                mDragSection = Grid->header()->logicalIndexAt(at);
                mDragStart = at;
            } else if (type == QEvent::MouseMove && mDragSection >= 0 && (m->buttons() & Qt::LeftButton)
                       && !Grid->header()->viewport()->rect().contains(at)
                       && (at - mDragStart).manhattanLength() >= QApplication::startDragDistance()) {
                auto *drag = new QDrag(this);
                auto *data = new QMimeData;
                data->setData(kColumnMime, mGrid->gridColumns()[mDragSection].field.toUtf8());
                drag->setMimeData(data);
                mDragSection = -1;
                drag->exec(Qt::MoveAction);
                return true;
            } else if (type == QEvent::MouseButtonRelease) {
                mDragSection = -1;
            }
        }
    }
    return RunnerWindow::eventFilter(watched, event);
}

void TFExecute_Cons::expandAll()
{
    Grid->expandAll();
}

void TFExecute_Cons::collapseAll()
{
    Grid->collapseAll();
}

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

void TFExecute_Cons::exportSpreadsheetWithDialog()
{
    // No XLS writer is in the stack: the spreadsheet is XLSX.
    if (deliverToBrowser(QStringLiteral("xlsx"), [this](const QString &path) { exportSpreadsheet(path); }))
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar para Excel"), QString(),
                                                      QStringLiteral("Excel (*.XLSX *.xlsx)"));
    if (path.isEmpty())
        return;
    exportSpreadsheet(path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".XLSX"));
}

void TFExecute_Cons::showExportDialog()
{
    // The export and the print below belong to the desktop: in web mode
    // the spreadsheet button is the way out to the browser.
    if (isWebMode())
        return;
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
    const auto escaped = [](const QString &t) { return t.toHtmlEscaped(); };
    QString html = QStringLiteral("<p align=\"center\"><b>%1</b></p><table width=\"100%\" border=\"1\" "
                                  "cellspacing=\"0\" cellpadding=\"2\"><thead><tr>")
                       .arg(escaped(printTitle()));
    const ExportTable table = ExportTable::fromGrid(*mGrid);
    for (const QString &caption : table.captions)
        html += QStringLiteral("<th>%1</th>").arg(escaped(caption));
    html += QStringLiteral("</tr></thead>");
    for (const QVariantList &row : table.rows) {
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < row.size(); ++c)
            html += QStringLiteral("<td>%1</td>").arg(escaped(DisplayFormat::value(row[c], table.formats.value(c))));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");

    QPainter painter;
    if (!painter.begin(&printer))
        throw UserError(QStringLiteral("Não Foi Possível Imprimir a Consulta..."));
    QTextDocument document;
    // Laid out in the printer's own units, so fonts keep their point sizes.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDefaultFont(QFont(font().family(), 8));
    document.setHtml(html);
    const QFont headerFont(font().family(), 9);
    painter.setFont(headerFont);
    const QSizeF page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    const qreal header = QFontMetricsF(headerFont, &printer).height() * 2;
    const qreal body = page.height() - header;
    // Shrunk to the page's width: the table takes the page, not the grid.
    document.setPageSize(QSizeF(page.width(), body));
    // Every page carries the window's caption at the centre of its header.
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0)
            printer.newPage();
        painter.drawText(QRectF(0, 0, page.width(), header), Qt::AlignHCenter | Qt::AlignTop, windowTitle());
        painter.save();
        painter.translate(0, header - i * body);
        document.drawContents(&painter, QRectF(0, i * body, page.width(), body));
        painter.restore();
    }
}

void TFExecute_Cons::printWithDialog()
{
    if (isWebMode())
        return;
    // The preview shows the pages; its print button asks for the printer.
    QPrintPreviewDialog preview(this);
    preview.setObjectName(QStringLiteral("Visualizacao"));
    preview.setWindowTitle(QStringLiteral("Visualização"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *printer) { ErrorReporter::guarded([this, printer] { printTo(*printer); }); });
    preview.exec();
}

std::optional<QVariant> TFExecute_Cons::resultValue(const QString &name) const
{
    const int column = mGrid->result().columnIndex(name.toUpper());
    if (column < 0)
        return std::nullopt;
    return mGrid->value(Grid->currentIndex(), name);
}

void TFExecute_Cons::drillDown(const QModelIndex &index)
{
    if (mGrid->resultRow(index) < 0)
        return;
    Grid->setCurrentIndex(index);
    SessionState &s = session().session();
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

void TFExecute_Cons::closeEvent(QCloseEvent *event)
{
    writeColumnWidths();
    RunnerWindow::closeEvent(event);
}
