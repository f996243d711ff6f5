/*
 * Lets the user search pre-product models, pick one and spread a purchase over its colours, sizes
 * and active stores, then turn that grid into purchase lines or edit the model's purchase
 * discounts. A search fills ModelList through fillList; choosing a row runs buildGrid, which
 * builds a PurchaseGrid and lays it out in Grade; each typed cell goes through cellEdited into
 * that grid, and the row's summary is then recomputed. mGrid and mModel are shared by every step
 * and emptied by reset, and mFilling marks writes to Grade made by the code so cellEdited ignores
 * them. mActive is true only between showEvent and done, so moving along the list resets the grid
 * only while the window is up.
 */
#include "engine/ui/TFConsGrade_II.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "engine/grids/CascadeDiscount.h"
#include "engine/grids/PurchaseGridWriter.h"
#include "engine/grids/SizeColorGridQuery.h"
#include "engine/ui/ModelSearchKeys.h"
#include "engine/ui/Tftabela_desconto.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shown in the editor after each search, in place of the typed text.
const QString kPurchaseHint = QStringLiteral("Pressione <ESC> para uma nova busca");
// Display patterns for DisplayFormat::number: this one for the list's money columns and discount,
// the next for the grid's unit price and net total.
const QString kPurchaseMoney = QStringLiteral(",0.00");
const QString kPurchaseUnit = QStringLiteral("%10n");

// Cells made here are enabled and selectable but lack Qt::ItemIsEditable, so the user cannot type
// in them; the list, the colour columns and the summary columns use it.
QTableWidgetItem *purchaseFixed(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Returns empty text rather than a number when the value is not numeric, e.g. a null price from
// the database.
QString purchaseMoney(const QVariant &value)
{
    const std::optional<Decimal> number = Decimal::fromVariant(value);
    return number ? DisplayFormat::number(*number, kPurchaseMoney) : QString();
}

}  // namespace

TFConsGrade_II::TFConsGrade_II(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FConsGrade_II"));
    setWindowTitle(QStringLiteral("Grade de Produtos"));
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ModelList = new QTableWidget(this);
    ModelList->setObjectName(QStringLiteral("ModelList"));
    ModelList->setColumnCount(7);
    ModelList->setHorizontalHeaderLabels({QStringLiteral("Pré-Produto"), QStringLiteral("Descrição"),
                                          QStringLiteral("Marca"), QStringLiteral("Preço Fábrica"),
                                          QStringLiteral("Desconto"), QStringLiteral("Com Desconto"),
                                          QStringLiteral("% Desconto")});
    ModelList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ModelList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ModelList->setSelectionMode(QAbstractItemView::SingleSelection);
    ModelList->verticalHeader()->hide();
    Grade = new QTableWidget(this);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->verticalHeader()->hide();
    GerarItens = new QPushButton(QStringLiteral("Gerar Itens"), this);
    GerarItens->setObjectName(QStringLiteral("GerarItens"));
    Desc = new QPushButton(QStringLiteral("Desc."), this);
    Desc->setObjectName(QStringLiteral("Desc"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {Desc, GerarItens}) {
        // Enter belongs to the editor, the list and the grid.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addWidget(Edit1);
    layout->addWidget(ModelList, 1);
    layout->addWidget(Grade, 2);
    layout->addLayout(buttons);

    // Keys on the editor and the list are handed to ModelSearchKeys through eventFilter.
    Edit1->installEventFilter(this);
    ModelList->installEventFilter(this);
    // A double-click on a list row builds its grid; errors from these slots are caught and
    // reported by ErrorReporter::guarded instead of leaving the slot.
    connect(ModelList, &QTableWidget::cellDoubleClicked, this, [this] { ErrorReporter::guarded([this] { buildGrid(); }); });
    connect(ModelList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Before the window is up the list only follows the search.
        if (row != previous && mActive)
            reset();
    });
    // Every change of a grid cell reaches cellEdited, which itself skips the code's own writes.
    connect(Grade, &QTableWidget::cellChanged, this, [this](int row, int column) {
        ErrorReporter::guarded([this, row, column] { cellEdited(row, column); });
    });
    connect(GerarItens, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { generateItems(); }); });
    connect(Desc, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { editDiscounts(); }); });
    // Starts with the placeholder grid so Grade has headers before any model is chosen.
    reset();
}

// Drops the grid and model and shrinks Grade to one blank row with the two colour columns and an
// empty third; mFilling is raised around the rebuild so any cellChanged it causes is ignored.
// Afterwards mGrid has no rows, so cellEdited rejects the placeholder row.
void TFConsGrade_II::reset()
{
    mGrid = PurchaseGrid();
    mModel = QVariant();
    mFilling = true;
    Grade->clear();
    Grade->setRowCount(1);
    Grade->setColumnCount(3);
    Grade->setHorizontalHeaderLabels({QStringLiteral("C.Cor"), QStringLiteral("Descr. Cor"), QString()});
    Grade->setColumnWidth(1, 100);
    mFilling = false;
}

// Replaces the list with every pre-product whose code, description or brand matches pattern,
// case-insensitively, ordered by description; the pattern is kept in mPattern so editDiscounts can
// run the same search again.
void TFConsGrade_II::fillList(const QString &pattern)
{
    mPattern = pattern;
    const RowSet rows = mConnection->select(
        QStringLiteral("SELECT P.PRE_PRODUTO, P.DESCRICAO, M.DESCRICAO AS MARCA, V.PRECO_FABRICA, V.DESCONTO_COMPRA "
                       "FROM PRE_PRODUTOS P JOIN PRE_PRODUTOS_VENDA V ON V.PRE_PRODUTO = P.PRE_PRODUTO "
                       "LEFT JOIN MARCAS M ON M.MARCA = P.MARCA "
                       "WHERE UPPER(CAST(P.PRE_PRODUTO AS VARCHAR(20))) LIKE UPPER(:TEXTO) "
                       "OR UPPER(P.DESCRICAO) LIKE UPPER(:TEXTO) OR UPPER(M.DESCRICAO) LIKE UPPER(:TEXTO) "
                       "ORDER BY P.DESCRICAO"),
        {{QStringLiteral("TEXTO"), pattern}});
    // Blocking signals stops currentCellChanged from resetting the grid while rows are replaced.
    const QSignalBlocker blocker(ModelList);
    // Going to zero rows first discards the previous rows' items before the new count is set.
    ModelList->setRowCount(0);
    ModelList->setRowCount(static_cast<int>(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        // A missing price or percentage becomes a default Decimal instead of failing the row.
        const Decimal factory = Decimal::fromVariant(rows.value(r, 3)).value_or(Decimal());
        const Decimal percent = Decimal::fromVariant(rows.value(r, 4)).value_or(Decimal());
        // The quotient keeps the scales of both factors plus two for the division by 100, capped
        // at Decimal::MaxScale; e.g. price 120.50 (scale 2) and 10 (scale 0) give scale 4,
        // discount 1205.00 / 100 = 12.0500, and 108.45 with discount.
        const int scale = std::min(factory.scale() + percent.scale() + 2, Decimal::MaxScale);
        const Decimal discount = (factory * percent).divided(100, scale);
        auto *code = purchaseFixed(rows.value(r, 0).toString());
        // The raw key is kept on the code cell; currentModel and editDiscounts read it back from
        // here.
        code->setData(Qt::UserRole, rows.value(r, 0));
        ModelList->setItem(r, 0, code);
        ModelList->setItem(r, 1, purchaseFixed(rows.value(r, 1).toString()));
        ModelList->setItem(r, 2, purchaseFixed(rows.value(r, 2).toString()));
        ModelList->setItem(r, 3, purchaseFixed(purchaseMoney(rows.value(r, 3))));
        ModelList->setItem(r, 4, purchaseFixed(DisplayFormat::number(discount, kPurchaseMoney)));
        ModelList->setItem(r, 5, purchaseFixed(DisplayFormat::number(factory - discount, kPurchaseMoney)));
        // The last column shows the stored percentage itself, empty when it is not numeric.
        ModelList->setItem(r, 6, purchaseFixed(purchaseMoney(rows.value(r, 4))));
    }
}

// Runs the query, drops any grid from an earlier model, puts the hint in the editor and moves
// focus to the list with its first row current.
void TFConsGrade_II::search(const QString &text)
{
    fillList(SizeColorGridQuery::searchPattern(text));
    reset();
    Edit1->setText(kPurchaseHint);
    if (ModelList->rowCount() > 0) {
        // Blocked so that making the first row current does not fire the reset slot.
        const QSignalBlocker blocker(ModelList);
        ModelList->setCurrentCell(0, 0);
    }
    ModelList->setFocus();
}

// Returns a null QVariant when the list has no current row or the row has no code cell, which
// buildGrid and editDiscounts treat as nothing to do.
QVariant TFConsGrade_II::currentModel() const
{
    const int row = ModelList->currentRow();
    const QTableWidgetItem *item = row < 0 ? nullptr : ModelList->item(row, 0);
    return item ? item->data(Qt::UserRole) : QVariant();
}

// Columns run colour code, colour description, one per size, one per store, then five summary
// columns; e.g. 3 sizes and 2 stores put sizes in 2 to 4, stores in 5 and 6 and the summary in 7
// to 11, 12 columns in all.
void TFConsGrade_II::buildGrid()
{
    const QVariant model = currentModel();
    if (model.isNull())
        return;
    reset();
    // Set only after reset, which clears it.
    mModel = model;
    mGrid = PurchaseGrid::build(PurchaseGridWriter::sources(*mConnection, model),
                                PurchaseGridWriter::activeStores(*mConnection));
    // Raised while cells are created so the cellChanged signals from setItem and setText are not
    // taken as user input.
    mFilling = true;
    const int sizes = static_cast<int>(mGrid.sizeHeaders().size());
    const int stores = static_cast<int>(mGrid.storeCodes().size());
    Grade->setRowCount(mGrid.rowCount());
    // summaryColumn(5) is one past the last summary column, that is the full column count.
    Grade->setColumnCount(summaryColumn(5));
    QStringList headers{QStringLiteral("C.Cor"), QStringLiteral("Descr. Cor")};
    headers << mGrid.sizeHeaders();
    for (const QString &store : mGrid.storeCodes())
        headers << QStringLiteral("LJ ") + store;
    headers << QStringLiteral("Unid.") << QStringLiteral("Quant") << QStringLiteral("Total")
            << QStringLiteral("Tot. Liq.") << QStringLiteral("Vlr. Unit.");
    Grade->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < 5; ++i)
        Grade->setColumnWidth(summaryColumn(i), i < 3 ? 40 : 70);
    for (int r = 0; r < mGrid.rowCount(); ++r) {
        const PurchaseRow &row = mGrid.row(r);
        Grade->setItem(r, 0, purchaseFixed(row.colour));
        Grade->setItem(r, 1, purchaseFixed(row.description));
        for (int c = 0; c < sizes; ++c) {
            // A size the colour lacks takes nothing.
            auto *cell = new QTableWidgetItem;
            // Such a cell keeps only Qt::ItemIsEnabled, so it can be neither edited nor selected.
            if (row.cells.at(c).ean.isEmpty())
                cell->setFlags(Qt::ItemIsEnabled);
            Grade->setItem(r, 2 + c, cell);
        }
        for (int s = 0; s < stores; ++s)
            Grade->setItem(r, storeColumn(s), new QTableWidgetItem);
        for (int i = 0; i < 5; ++i)
            Grade->setItem(r, summaryColumn(i), purchaseFixed(QString()));
        // The unit price is written once here; showSummary fills the other four summary cells.
        Grade->item(r, summaryColumn(4))->setText(DisplayFormat::number(row.price, kPurchaseUnit));
        showSummary(r);
    }
    mFilling = false;
    Grade->setFocus();
    // The first size cell is made current only when there is a row and a size column to land on.
    if (mGrid.rowCount() > 0 && sizes > 0)
        Grade->setCurrentCell(0, 2);
}

// Saves and restores mFilling instead of clearing it, so when called from buildGrid the flag stays
// up for the rest of the fill, and its own setText calls are never taken as edits.
void TFConsGrade_II::showSummary(int row)
{
    const PurchaseSummary summary = mGrid.summary(row);
    const bool filling = mFilling;
    mFilling = true;
    Grade->item(row, summaryColumn(0))->setText(summary.units.toBrazilian(-1, false));
    Grade->item(row, summaryColumn(1))->setText(summary.packs.toBrazilian(-1, false));
    Grade->item(row, summaryColumn(2))->setText(summary.total.toBrazilian(-1, false));
    Grade->item(row, summaryColumn(3))->setText(DisplayFormat::number(summary.net, kPurchaseUnit));
    mFilling = filling;
}

void TFConsGrade_II::cellEdited(int row, int column)
{
    // Skips the code's own writes, the placeholder row left by reset (mGrid then has no rows), the
    // two colour columns and the summary columns.
    if (mFilling || row >= mGrid.rowCount() || column < 2 || column >= summaryColumn(0))
        return;
    const QString text = Grade->item(row, column)->text();
    // Columns before the first store are sizes: with 3 sizes the first store sits at column 5, so
    // column 4 is size 2 and column 6 is store 1.
    if (column < storeColumn(0))
        mGrid.setSize(row, column - 2, text);
    else
        mGrid.setStore(row, column - storeColumn(0), text);
    // The row's summary is recomputed from the grid after each accepted edit.
    showSummary(row);
}

void TFConsGrade_II::generateItems()
{
    // Does nothing until a target is handed over and a chosen model's grid has rows.
    if (!GridTarget || mModel.isNull() || mGrid.rowCount() == 0)
        return;
    // Leaving the current cell commits the one being typed.
    Grade->setCurrentItem(nullptr);
    // The model's price row is read from the connection again on each click.
    PurchaseGridWriter::writeItems(mGrid, PurchaseGridWriter::priceRow(*mConnection, mModel), *GridTarget);
}

void TFConsGrade_II::editDiscounts()
{
    // Works on the model whose grid is built, or else on the list's current row, so discounts can
    // be edited before a grid exists.
    const QVariant model = mModel.isNull() ? currentModel() : mModel;
    if (model.isNull())
        return;
    const QVariantMap price = PurchaseGridWriter::priceRow(*mConnection, model);
    Tftabela_desconto &table = SharedDialogs::get<Tftabela_desconto>();
    // The shared table is loaded with the cascade parsed from the model's DESCONTOS_COMPRA text.
    table.setEntries(CascadeDiscount::entries(price.value(QStringLiteral("DESCONTOS_COMPRA")).toString()));
    // Numbers are shown with two decimals; a missing or non-numeric column shows empty.
    const auto shown = [&price](const char *column) {
        const std::optional<Decimal> value = Decimal::fromVariant(price.value(QString::fromLatin1(column)));
        return value ? value->toBrazilian(2, false) : QString();
    };
    table.ValorBruto->setText(shown("PRECO_FABRICA"));
    table.IPI->setText(shown("IPI_COMPRA"));
    table.ICMS->setText(shown("ICMS_COMPRA"));
    table.exec();
    // With no price row for the model, nothing is written back.
    if (price.isEmpty())
        return;
    // The table's entries and its three edited values are written for the model through
    // mConnection.
    PurchaseGridWriter::writeDiscounts(*mConnection, model, table.entries(),
                                       {table.ValorBruto->text(), table.IPI->text(), table.ICMS->text()});
    // The list shows the new discount; the grid stays as typed.
    fillList(mPattern);
    // Blocked so that reselecting the model's row does not reset the grid the user has typed.
    const QSignalBlocker blocker(ModelList);
    for (int r = 0; r < ModelList->rowCount(); ++r) {
        // Rows are matched on the raw key stored in each code cell; the first match becomes
        // current.
        if (ModelList->item(r, 0)->data(Qt::UserRole) == model) {
            ModelList->setCurrentCell(r, 0);
            break;
        }
    }
}

bool TFConsGrade_II::eventFilter(QObject *watched, QEvent *event)
{
    // A handled key is consumed; anything else goes on to QDialog.
    if (ModelSearchKeys::handle(*this, watched, event, Edit1, ModelList, [this] { search(Edit1->text()); },
                                [this] { buildGrid(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFConsGrade_II::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set only after the base show, so selection changes made while opening leave the grid alone.
    mActive = true;
}

void TFConsGrade_II::done(int result)
{
    // Cleared first so list changes while closing do not reset the grid.
    mActive = false;
    ModelSearchKeys::close(Edit1, ModelList);
    QDialog::done(result);
}
