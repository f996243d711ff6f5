/*
 * Lists tables in a read-only, two-column grid whose rows come from a function. That function is
 * called again at construction and at each show. Each show resets TableChosen to 2, and only a
 * double click sets it to 1 and accepts, so a caller that sees any value other than 1 knows no row
 * was chosen. chosenTable reads column 0 of the current row.
 */
#include "designer/ui/TFSelecao_Tabela.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TFSelecao_Tabela::TFSelecao_Tabela(std::function<QList<QStringList>()> rows, QWidget *parent)
    : QDialog(parent), mRows(std::move(rows))
{
    setObjectName(QStringLiteral("FSelecao_Tabela"));
    setWindowTitle(QStringLiteral("Selecione a Tabela Desejada..."));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColumnCount(2);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Tabela"), QStringLiteral("Descrição")});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->verticalHeader()->setVisible(false);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] {
        TableChosen = 1;
        accept();
    });
    reload();
}

void TFSelecao_Tabela::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reset on every show, so a choice made in an earlier opening never carries over.
    TableChosen = 2;
    reload();
}

void TFSelecao_Tabela::reload()
{
    // Without a function the grid is emptied. A row shorter than two cells gets empty text for the
    // missing cell through value().
    const QList<QStringList> rows = mRows ? mRows() : QList<QStringList>();
    Grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < Grid->rowCount(); ++r) {
        for (int c = 0; c < 2; ++c)
            Grid->setItem(r, c, new QTableWidgetItem(rows.at(r).value(c)));
    }
    // The first row is made current, so chosenTable has a row whenever the list is not empty.
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, 0);
}

QString TFSelecao_Tabela::chosenTable() const
{
    const QTableWidgetItem *item = Grid->item(Grid->currentRow(), 0);
    return item ? item->text() : QString();
}
