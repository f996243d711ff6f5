/*
 * Lists the models that match the typed text, shows the chosen model's colours by sizes as an
 * editable grid, and hands the typed cells to SizeColorGridWriter. search fills ModelList;
 * buildGrid loads mGrid for the current row and mirrors it into Grade; confirm copies Grade back
 * into mGrid and writes it to GridTarget. reset empties mGrid, mModel and Grade. It runs on
 * construction, after each search and whenever the current model row changes, so Grade never shows
 * a model other than the current row's. Keys on the editor and the list go through
 * ModelSearchKeys.
 */
#include "engine/ui/TFConsGrade.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/db/Cursor.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFAguarde.h"
#include "engine/grids/SizeColorGridQuery.h"
#include "engine/ui/ModelSearchKeys.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Grade columns 0 to 2 are colour code, description and "Mult"; size c sits in column 3 + c, so
// with sizes P, M, G size M is column 4.
constexpr int kConsGradeFirstSize = 3;

QTableWidgetItem *consGradeFixed(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Without ItemIsEditable, code and description cannot be typed over, while the "Mult" and size
    // cells keep the default flags and stay editable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

TFConsGrade::TFConsGrade(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FConsGrade"));
    setWindowTitle(QStringLiteral("Grade de Produtos"));
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ModelList = new QTableWidget(this);
    ModelList->setObjectName(QStringLiteral("ModelList"));
    ModelList->setColumnCount(4);
    ModelList->setHorizontalHeaderLabels(
        {QStringLiteral("Pré-Produto"), QStringLiteral("Descrição"), QStringLiteral("Referência"), QStringLiteral("Marca")});
    ModelList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ModelList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ModelList->setSelectionMode(QAbstractItemView::SingleSelection);
    ModelList->verticalHeader()->hide();
    Grade = new QTableWidget(this);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->verticalHeader()->hide();
    Confirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    Confirmar->setObjectName(QStringLiteral("Confirmar"));
    // Enter belongs to the editor, the list and the grid, never to the button.
    Confirmar->setAutoDefault(false);
    layout->addWidget(Edit1);
    layout->addWidget(ModelList, 1);
    layout->addWidget(Grade, 2);
    layout->addWidget(Confirmar, 0, Qt::AlignRight);

    Edit1->installEventFilter(this);
    ModelList->installEventFilter(this);
    connect(ModelList, &QTableWidget::cellDoubleClicked, this, [this] { ErrorReporter::guarded([this] { buildGrid(); }); });
    // Moving to another model empties the grid, with whatever was typed.
    connect(ModelList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // A move to another column of the same row keeps the typed grid.
        if (row != previous)
            reset();
    });
    connect(Confirmar, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { confirm(); }); });
    reset();
}

void TFConsGrade::reset()
{
    mGrid = SizeColorGrid();
    mModel = QVariant();
    Grade->clear();
    // An empty grid shows one blank row under the four headers until a model is built.
    Grade->setRowCount(1);
    Grade->setColumnCount(4);
    Grade->setHorizontalHeaderLabels({QStringLiteral("C.Cor"), QStringLiteral("Descr. Cor"), QStringLiteral("Mult"), QString()});
    Grade->setColumnWidth(0, 50);
    Grade->setColumnWidth(1, 200);
    // "Mult" is hidden only in Family mode, and again in buildGrid's header set, since
    // setColumnHidden keeps its column index.
    Grade->setColumnHidden(2, GridMode == SizeColorGridWriter::Mode::Family);
}

void TFConsGrade::search(const QString &text, const QVariant &onlyModel)
{
    mOnlyModel = onlyModel;
    const RowSet rows = SizeColorGridQuery::models(*mConnection, SizeColorGridQuery::searchPattern(text), onlyModel);
    // Blocking signals keeps the refill from firing currentCellChanged, and with it reset, for
    // each row; reset runs once afterwards instead.
    const QSignalBlocker blocker(ModelList);
    ModelList->setRowCount(0);
    ModelList->setRowCount(static_cast<int>(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(rows.value(r, c).toString());
            if (c == 0)
                item->setData(Qt::UserRole, rows.value(r, c));
            ModelList->setItem(r, c, item);
        }
    }
    reset();
    if (ModelList->rowCount() > 0)
        ModelList->setCurrentCell(0, 0);
    ModelList->setFocus();
}

void TFConsGrade::buildGrid()
{
    const int row = ModelList->currentRow();
    if (row < 0 || !ModelList->item(row, 0))
        return;
    reset();
    mModel = ModelList->item(row, 0)->data(Qt::UserRole);
    mGrid = SizeColorGridQuery::load(*mConnection, mModel, SizeColorGrid::Cells::Whole);
    // In Family mode with a target, the loaded grid goes through showTargetQuantities before Grade
    // is filled, so Grade shows what that call leaves in mGrid.
    if (GridMode == SizeColorGridWriter::Mode::Family && GridTarget)
        SizeColorGridWriter::showTargetQuantities(mGrid, *GridTarget);
    Grade->setRowCount(mGrid.rowCount());
    Grade->setColumnCount(kConsGradeFirstSize + mGrid.columnCount());
    QStringList headers{QStringLiteral("C.Cor"), QStringLiteral("Descr. Cor"), QStringLiteral("Mult")};
    headers << mGrid.sizes();
    Grade->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < mGrid.rowCount(); ++r) {
        Grade->setItem(r, 0, consGradeFixed(mGrid.colours().at(r).code));
        Grade->setItem(r, 1, consGradeFixed(mGrid.colours().at(r).description));
        Grade->setItem(r, 2, new QTableWidgetItem(mGrid.rowText(r)));
        for (int c = 0; c < mGrid.columnCount(); ++c)
            Grade->setItem(r, kConsGradeFirstSize + c, new QTableWidgetItem(mGrid.text(r, c)));
    }
    Grade->setFocus();
    // The current cell is put on the first size column, so typing starts at a quantity; with no
    // sizes the grid gets no current cell.
    if (Grade->rowCount() > 0 && Grade->columnCount() > kConsGradeFirstSize)
        Grade->setCurrentCell(0, kConsGradeFirstSize);
}

void TFConsGrade::gridToModel()
{
    // Reads back "Mult" and every size cell by the same column layout buildGrid used; a cell with
    // no item reads as empty text.
    for (int r = 0; r < mGrid.rowCount(); ++r) {
        const QTableWidgetItem *mult = Grade->item(r, 2);
        mGrid.setRowText(r, mult ? mult->text() : QString());
        for (int c = 0; c < mGrid.columnCount(); ++c) {
            const QTableWidgetItem *cell = Grade->item(r, kConsGradeFirstSize + c);
            mGrid.setText(r, c, cell ? cell->text() : QString());
        }
    }
}

void TFConsGrade::confirm()
{
    // Nothing is written without a target or before a model's grid is built, and no message is
    // shown.
    if (!GridTarget || mGrid.isEmpty())
        return;
    // Leaving the current cell commits the one being typed.
    Grade->setCurrentItem(nullptr);
    gridToModel();
    // The wait window is a stack object, so it goes away when confirm returns or the writer
    // throws.
    TFAguarde wait(this);
    wait.show();
    wait.setProgress(QString());
    SizeColorGridWriter::confirm(mGrid, GridMode, *GridTarget, GridFamily);
}

bool TFConsGrade::eventFilter(QObject *watched, QEvent *event)
{
    // Both callbacks are handed to ModelSearchKeys, which decides which key on the editor or the
    // list runs the search and which builds the grid; a handled key stops here.
    if (ModelSearchKeys::handle(*this, watched, event, Edit1, ModelList, [this] { search(Edit1->text()); },
                                [this] { buildGrid(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFConsGrade::done(int result)
{
    // done runs for accept and reject alike, so ModelSearchKeys::close is applied to the editor
    // and the list however the dialog ends.
    ModelSearchKeys::close(Edit1, ModelList);
    QDialog::done(result);
}
