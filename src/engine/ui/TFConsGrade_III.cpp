/*
 * Builds a technical sheet's composition over five tabs: the user picks a pre-product model, then
 * one of the sheet's production steps, then a component product, types quantities per colour and
 * size, and generates composition rows into a bound dataset. Control moves forward through
 * searchModels, chooseModel, filterSteps, chooseStep, searchComponents and chooseComponent, each
 * storing its key (mModel, mStep, mComponent) and opening the next tab; generate copies Grade into
 * mGrid and hands everything to SizeColorGridWriter. bindResult must supply the dataset first, and
 * the sheet is taken from TechnicalSheet. The F5 tab sums the sheet's whole composition per
 * component from the database.
 */
#include "engine/ui/TFConsGrade_III.h"

#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"
#include "dialogs/ErrorReporter.h"
#include "engine/events/FormEvents.h"
#include "engine/form/FormSession.h"
#include "engine/grids/SizeColorGridQuery.h"
#include "engine/grids/SizeColorGridWriter.h"
#include "engine/ui/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

// Index of the first size column in Grade; the column before it is Padrão, a per-row default, and
// columns 0 and 1 hold the colour.
constexpr int kCompositionFirstSize = 3;

const QString kCompositionSearchHint = QStringLiteral(
    "Informe o conteúdo que deseja filtrar e pressione a tecla <ENTER>\n"
    "Para definir uma chave de filtro para qualquer parte da descrição do produto inicie a chave com espaço");

// Tooltip for a result list, naming what Enter or a double-click confirms.
QString compositionListHint(const QString &what)
{
    return QStringLiteral("Pressione <ENTER> ou clique duas vezes com o mouse para confirmar ") + what
           + QStringLiteral("\nPressione <ESC> para retornar ao filtro de produtos");
}

QTableWidgetItem *compositionFixed(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Each list is read-only with single whole-row selection; its column count comes from the headers,
// and fillList reads that many columns from each query row, so a select's column order must match
// its headers.
QTableWidget *compositionList(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *list = new QTableWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHorizontalHeaderLabels(headers);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->hide();
    return list;
}

// Reads the key stored in the first cell of the current row; null when no row is current, which
// each choose method treats as nothing chosen.
QVariant compositionKey(const QTableWidget *list)
{
    const int row = list->currentRow();
    const QTableWidgetItem *item = row < 0 ? nullptr : list->item(row, 0);
    return item ? item->data(Qt::UserRole) : QVariant();
}

// The backends keep a sum at different scales: shown without trailing zeros.
QString compositionQuantity(const Decimal &value)
{
    QString text = value.toBrazilian(-1, false);
    // Zeros are trimmed only after a decimal comma, so 100 stays whole while 12,500 becomes 12,5
    // and 3,000 becomes 3.
    if (text.contains(QLatin1Char(','))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

// Both the main Return key and the keypad Enter count.
bool compositionEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TFConsGrade_III::TFConsGrade_III(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FConsGrade_III"));
    setWindowTitle(QStringLiteral("Grade de Produtos"));
    resize(900, 600);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    // Each tab's index is its F-key number minus one; the shortcuts and the currentChanged slot
    // below rely on that order.
    auto *page1 = new QWidget(PageControl1);
    auto *l1 = new QVBoxLayout(page1);
    Edit1 = new QLineEdit(page1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ModelList = compositionList(page1, QStringLiteral("ModelList"),
                                {QStringLiteral("Pré-Produto"), QStringLiteral("Descrição"), QStringLiteral("Referência"),
                                 QStringLiteral("Marca"), QStringLiteral("Coleção")});
    l1->addWidget(Edit1);
    l1->addWidget(ModelList, 1);
    PageControl1->addTab(page1, QStringLiteral("F1-Pré-Produto"));

    auto *page2 = new QWidget(PageControl1);
    auto *l2 = new QVBoxLayout(page2);
    EditEtapa = new QLineEdit(page2);
    EditEtapa->setObjectName(QStringLiteral("EditEtapa"));
    StepList = compositionList(page2, QStringLiteral("StepList"), {QStringLiteral("Etapa"), QStringLiteral("Descrição")});
    l2->addWidget(EditEtapa);
    l2->addWidget(StepList, 1);
    PageControl1->addTab(page2, QStringLiteral("F2-Etapa"));

    auto *page3 = new QWidget(PageControl1);
    auto *l3 = new QVBoxLayout(page3);
    Edit2 = new QLineEdit(page3);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    ComponentList = compositionList(page3, QStringLiteral("ComponentList"),
                                    {QStringLiteral("Produto"), QStringLiteral("Descrição"), QStringLiteral("Referência"),
                                     QStringLiteral("Marca")});
    Grade = new QTableWidget(page3);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->verticalHeader()->hide();
    l3->addWidget(Edit2);
    l3->addWidget(ComponentList, 1);
    l3->addWidget(Grade, 1);
    PageControl1->addTab(page3, QStringLiteral("F3-Produto"));

    auto *page4 = new QWidget(PageControl1);
    auto *l4 = new QVBoxLayout(page4);
    DBGrid1 = new DataGrid(page4);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    l4->addWidget(DBGrid1);
    PageControl1->addTab(page4, QStringLiteral("F4-Composição"));

    auto *page5 = new QWidget(PageControl1);
    auto *l5 = new QVBoxLayout(page5);
    Resumo = compositionList(page5, QStringLiteral("Resumo"),
                             {QStringLiteral("Componente"), QStringLiteral("Descrição"), QStringLiteral("Quantidade")});
    l5->addWidget(Resumo);
    PageControl1->addTab(page5, QStringLiteral("F5-Resumo"));

    Gerar = new QPushButton(QStringLiteral("F6-Gerar Composição"), this);
    Gerar->setObjectName(QStringLiteral("Gerar"));
    // Not auto-default, so Enter stays with the editors and lists.
    Gerar->setAutoDefault(false);
    layout->addWidget(Gerar, 0, Qt::AlignRight);

    Edit1->setToolTip(kCompositionSearchHint);
    Edit2->setToolTip(kCompositionSearchHint);
    ModelList->setToolTip(compositionListHint(QStringLiteral("o pré-produto selecionado")));
    ComponentList->setToolTip(compositionListHint(QStringLiteral("o produto selecionado")));
    Grade->setToolTip(QStringLiteral("Pressione <ESC> para retornar a grade de seleção de produtos\n"
                                     "Clique duas vezes com o mouse na coluna padrão para replicar o valor para as "
                                     "demais colunas"));

    // All key and focus handling for these seven widgets goes through eventFilter.
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(ModelList),
                       static_cast<QWidget *>(EditEtapa), static_cast<QWidget *>(StepList),
                       static_cast<QWidget *>(Edit2), static_cast<QWidget *>(ComponentList),
                       static_cast<QWidget *>(Grade)})
        w->installEventFilter(this);
    for (int page = 0; page < 5; ++page) {
        // Qt::Key_F1 to Qt::Key_F5 are consecutive key codes, so pages 0 to 4 map to F1 to F5.
        auto *key = new QShortcut(QKeySequence(Qt::Key_F1 + page), this);
        connect(key, &QShortcut::activated, this, [this, page] { PageControl1->setCurrentIndex(page); });
    }
    auto *f6 = new QShortcut(QKeySequence(Qt::Key_F6), this);
    // F6 clicks the button, so the key and the mouse run the same guarded generate.
    connect(f6, &QShortcut::activated, Gerar, &QPushButton::click);
    connect(Gerar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { generate(); }); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        // The summary is read again each time its tab opens, so it reflects the latest generated
        // rows.
        if (page == 4)
            ErrorReporter::guarded([this] { showSummary(); });
    });
    connect(ModelList, &QTableWidget::cellDoubleClicked, this, [this] { ErrorReporter::guarded([this] { chooseModel(); }); });
    connect(StepList, &QTableWidget::cellDoubleClicked, this, [this] { ErrorReporter::guarded([this] { chooseStep(); }); });
    connect(ComponentList, &QTableWidget::cellDoubleClicked, this,
            [this] { ErrorReporter::guarded([this] { chooseComponent(); }); });
    connect(Grade, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // Ignores the placeholder row left by reset and the two colour columns.
        if (row >= mGrid.rowCount() || column < kCompositionFirstSize - 1)
            return;
        // The cell's value along its row: from "Padrão", every size.
        const QString value = Grade->item(row, column) ? Grade->item(row, column)->text() : QString();
        // Copies to every column to its right, so from a size column only the later sizes are
        // filled; chooseComponent creates an item in each of these cells.
        for (int c = column + 1; c < Grade->columnCount(); ++c)
            Grade->item(row, c)->setText(value);
    });
    // Starts with the placeholder grid.
    reset();
}

// Empties mGrid and shows one blank row with the colour columns, Padrão and an empty size column;
// with mGrid empty, the double-click slot and generate treat the grid as absent.
void TFConsGrade_III::reset()
{
    mGrid = SizeColorGrid();
    Grade->clear();
    Grade->setRowCount(1);
    Grade->setColumnCount(4);
    Grade->setHorizontalHeaderLabels({QStringLiteral("C.Cor"), QStringLiteral("Descr. Cor"), QStringLiteral("Padrão"), QString()});
    Grade->setColumnWidth(0, 50);
    Grade->setColumnWidth(1, 200);
    Grade->setColumnWidth(2, 40);
}

void TFConsGrade_III::bindResult(Dataset *dataset, const QList<GridColumn> &columns)
{
    // Kept so generate writes into it and refreshes it; DBGrid1 shows it on the F4 tab.
    mResult = dataset;
    DBGrid1->setDataset(dataset, columns);
}

void TFConsGrade_III::unbindResult()
{
    // The view is detached before the pointer is cleared, after which generate does nothing.
    DBGrid1->setDataset(nullptr);
    mResult = nullptr;
}

void TFConsGrade_III::fillList(QTableWidget *list, const RowSet &rows)
{
    // Signals are blocked while the list is rebuilt and its first row selected.
    const QSignalBlocker blocker(list);
    list->setRowCount(0);
    list->setRowCount(static_cast<int>(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < list->columnCount(); ++c) {
            QTableWidgetItem *item = compositionFixed(rows.value(r, c).toString());
            // Only the first column carries the raw key, read back by compositionKey.
            if (c == 0)
                item->setData(Qt::UserRole, rows.value(r, 0));
            list->setItem(r, c, item);
        }
    }
    // The first row is made current so Enter picks it at once.
    if (list->rowCount() > 0)
        list->setCurrentCell(0, 0);
}

void TFConsGrade_III::searchModels(const QString &pattern)
{
    // Focus moves to the list so Enter and Escape act on it next.
    fillList(ModelList, SizeColorGridQuery::models(mForm->connection(), pattern));
    ModelList->setFocus();
}

void TFConsGrade_III::chooseModel()
{
    const QVariant model = compositionKey(ModelList);
    if (model.isNull())
        return;
    // Choosing a model opens F2 with all of the sheet's steps; EditEtapa is cleared here because
    // eventFilter clears only Edit1 and Edit2 on focus.
    mModel = model;
    PageControl1->setCurrentIndex(1);
    EditEtapa->clear();
    // %% matches any description, so every step linked to the sheet is listed.
    filterSteps(QStringLiteral("%%"));
    EditEtapa->setFocus();
}

void TFConsGrade_III::filterSteps(const QString &pattern)
{
    // Only steps linked to TechnicalSheet through FICHAS_TECNICAS_ETAPAS are listed, filtered and
    // ordered by description.
    fillList(StepList, mForm->connection().select(
                           QStringLiteral("SELECT E.ETAPA_PRODUCAO, E.DESCRICAO FROM ETAPAS_PRODUCOES E "
                                          "JOIN FICHAS_TECNICAS_ETAPAS F ON F.ETAPA_PRODUCAO = E.ETAPA_PRODUCAO "
                                          "WHERE F.FICHA_TECNICA = :FICHA_TECNICA AND UPPER(E.DESCRICAO) LIKE UPPER(:TEXTO) "
                                          "ORDER BY E.DESCRICAO"),
                           {{QStringLiteral("FICHA_TECNICA"), TechnicalSheet}, {QStringLiteral("TEXTO"), pattern}}));
}

void TFConsGrade_III::chooseStep()
{
    const QVariant step = compositionKey(StepList);
    if (step.isNull())
        return;
    mStep = step;
    // The component list keeps its earlier rows until the user searches again from Edit2.
    PageControl1->setCurrentIndex(2);
    Edit2->clear();
    Edit2->setFocus();
}

void TFConsGrade_III::searchComponents(const QString &pattern)
{
    // Matches code, description, brand or reference, case-insensitively, ordered by description.
    fillList(ComponentList,
             mForm->connection().select(
                 QStringLiteral("SELECT P.PRODUTO, P.DESCRICAO, P.REFERENCIA, M.DESCRICAO AS MARCA FROM PRODUTOS P "
                                "LEFT JOIN MARCAS M ON M.MARCA = P.MARCA "
                                "WHERE UPPER(P.PRODUTO) LIKE UPPER(:TEXTO) OR UPPER(P.DESCRICAO) LIKE UPPER(:TEXTO) "
                                "OR UPPER(M.DESCRICAO) LIKE UPPER(:TEXTO) OR UPPER(P.REFERENCIA) LIKE UPPER(:TEXTO) "
                                "ORDER BY P.DESCRICAO"),
                 {{QStringLiteral("TEXTO"), pattern}}));
    ComponentList->setFocus();
}

void TFConsGrade_III::chooseComponent()
{
    const QVariant component = compositionKey(ComponentList);
    // A model is needed as well, since the grid's colours and sizes are loaded for mModel, not for
    // the component.
    if (component.isNull() || mModel.isNull())
        return;
    mComponent = component;
    // reset drops the previous component's typed values before the new layout is built.
    reset();
    mGrid = SizeColorGridQuery::load(mForm->connection(), mModel, SizeColorGrid::Cells::Decimal);
    Grade->setRowCount(mGrid.rowCount());
    // Columns are colour code, description, Padrão, then one per size; e.g. 4 sizes give 7 columns
    // with the sizes in 3 to 6.
    Grade->setColumnCount(kCompositionFirstSize + mGrid.columnCount());
    QStringList headers{QStringLiteral("C.Cor"), QStringLiteral("Descr. Cor"), QStringLiteral("Padrão")};
    headers << mGrid.sizes();
    Grade->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < mGrid.rowCount(); ++r) {
        Grade->setItem(r, 0, compositionFixed(mGrid.colours().at(r).code));
        Grade->setItem(r, 1, compositionFixed(mGrid.colours().at(r).description));
        // Padrão and every size column get empty editable items; gridToModel and the double-click
        // slot rely on them existing.
        for (int c = kCompositionFirstSize - 1; c < Grade->columnCount(); ++c)
            Grade->setItem(r, c, new QTableWidgetItem);
    }
    Grade->setFocus();
    if (mGrid.rowCount() > 0)
        Grade->setCurrentCell(0, kCompositionFirstSize - 1);
}

// Copies each row's Padrão into the grid's row text and each size column into its cell text; Grade
// must still have the layout chooseComponent built.
void TFConsGrade_III::gridToModel()
{
    for (int r = 0; r < mGrid.rowCount(); ++r) {
        mGrid.setRowText(r, Grade->item(r, kCompositionFirstSize - 1)->text());
        for (int c = 0; c < mGrid.columnCount(); ++c)
            mGrid.setText(r, c, Grade->item(r, kCompositionFirstSize + c)->text());
    }
}

void TFConsGrade_III::generate()
{
    // Nothing is written without a bound dataset, a loaded grid and a chosen component.
    if (!mResult || mGrid.isEmpty() || mComponent.isNull())
        return;
    // Leaving the current cell commits any editor in progress before the texts are read.
    Grade->setCurrentItem(nullptr);
    gridToModel();
    // The F4 tab is shown so the written rows can be seen.
    PageControl1->setCurrentIndex(3);
    // The grid follows the rows only once they are all in.
    DBGrid1->setUpdatesEnabled(false);
    try {
        SizeColorGridWriter::writeComposition(mGrid, mComponent, mStep, *mResult);
    } catch (...) {
        DBGrid1->setUpdatesEnabled(true);
        throw;
    }
    DBGrid1->setUpdatesEnabled(true);
    // Refreshed once, after all rows are written.
    mResult->refresh();
    DBGrid1->setFocus();
}

void TFConsGrade_III::showSummary()
{
    Connection &connection = mForm->connection();
    // Rows the window posted may still wait for its save: read them made,
    // then undone.
    std::optional<Savepoint> own;
    // The savepoint is opened only while the form holds gathered posts; otherwise the read runs
    // without one.
    if (mForm->events().holdsGatheredPosts())
        own.emplace(connection, true);
    // Grouped per component over the whole sheet, not only the current step; MIN just supplies one
    // description per group.
    const RowSet rows = connection.select(
        QStringLiteral("SELECT C.COMPONENTE, MIN(P.DESCRICAO) AS DESCRICAO, SUM(C.QUANTIDADE) AS QUANTIDADE "
                       "FROM FICHAS_TECNICAS_COMPOSICOES C LEFT JOIN PRODUTOS P ON P.PRODUTO = C.COMPONENTE "
                       "WHERE C.FICHA_TECNICA = :FICHA_TECNICA GROUP BY C.COMPONENTE ORDER BY C.COMPONENTE"),
        {{QStringLiteral("FICHA_TECNICA"), TechnicalSheet}});
    // Rows from the previous read are discarded before the new count is set.
    Resumo->setRowCount(0);
    Resumo->setRowCount(static_cast<int>(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        const std::optional<Decimal> sum = Decimal::fromVariant(rows.value(r, 2));
        Resumo->setItem(r, 0, compositionFixed(rows.value(r, 0).toString()));
        Resumo->setItem(r, 1, compositionFixed(rows.value(r, 1).toString()));
        // A sum that is not numeric shows empty.
        Resumo->setItem(r, 2, compositionFixed(sum ? compositionQuantity(*sum) : QString()));
    }
}

bool TFConsGrade_III::eventFilter(QObject *watched, QEvent *event)
{
    // Focusing either search editor clears it, so each search starts from blank text.
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::FocusIn) {
        static_cast<QLineEdit *>(watched)->clear();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Runs the action through ErrorReporter::guarded and reports the key as handled even when
        // the action failed.
        const auto guarded = [](const std::function<void()> &action) {
            ErrorReporter::guarded(action);
            return true;
        };
        // Enter or Tab in Edit1 searches, with the text passed through searchPattern first.
        if (watched == Edit1 && (compositionEnter(key) || key == Qt::Key_Tab))
            return guarded([this] { searchModels(SizeColorGridQuery::searchPattern(Edit1->text())); });
        // Escape in either search editor closes the dialog as rejected.
        if ((watched == Edit1 || watched == Edit2) && key == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (watched == ModelList && compositionEnter(key))
            return guarded([this] { chooseModel(); });
        // Escape in a list returns to its search editor, which its focus-in then clears.
        if (watched == ModelList && key == Qt::Key_Escape) {
            Edit1->setFocus();
            return true;
        }
        if (watched == EditEtapa && compositionEnter(key))
            return guarded([this] { filterSteps(SizeColorGridQuery::searchPattern(EditEtapa->text())); });
        if (watched == StepList && compositionEnter(key))
            return guarded([this] { chooseStep(); });
        if (watched == Edit2 && (compositionEnter(key) || key == Qt::Key_Tab))
            return guarded([this] { searchComponents(SizeColorGridQuery::searchPattern(Edit2->text())); });
        if (watched == ComponentList && compositionEnter(key))
            return guarded([this] { chooseComponent(); });
        if (watched == ComponentList && key == Qt::Key_Escape) {
            Edit2->setFocus();
            return true;
        }
        // Escape in the grid goes back to the component list and keeps the typed values.
        if (watched == Grade && key == Qt::Key_Escape) {
            ComponentList->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFConsGrade_III::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing starts on the F1 tab.
    PageControl1->setCurrentIndex(0);
    // The master's model, as given, searched at once.
    if (!Edit1->text().isEmpty())
        ErrorReporter::guarded([this] { searchModels(Edit1->text()); });
    else
        Edit1->setFocus();
}

void TFConsGrade_III::done(int result)
{
    // Clears the two search editors, the model and component lists and the grid; StepList, Resumo,
    // the chosen keys and the bound dataset are left as they are.
    Edit1->clear();
    Edit2->clear();
    for (QTableWidget *list : {ModelList, ComponentList}) {
        const QSignalBlocker blocker(list);
        list->setRowCount(0);
    }
    reset();
    QDialog::done(result);
}
