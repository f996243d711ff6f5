/*
 * A modal dialog that shows a RowSet in a ResultGrid, with four navigator buttons above the grid
 * that move its current cell to the first, previous, next or last row.
 */
#include "designer/ui/TFResultado.h"

#include "designer/ui/ResultGrid.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

TFResultado::TFResultado(const RowSet &rows, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FResultado"));
    setWindowTitle(QStringLiteral("Resultado..."));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *navigator = new QHBoxLayout;
    Grid = new ResultGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->showRows(rows);
    const struct
    {
        const char *text;
        const char *tip;
        int step;
    } moves[] = {{"|<", "Primeiro", -2}, {"<", "Anterior", -1}, {">", "Próximo", 1}, {">|", "Último", 2}};
    for (const auto &m : moves) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf8(m.text));
        button->setToolTip(QString::fromUtf8(m.tip));
        const int step = m.step;
        connect(button, &QToolButton::clicked, this, [this, step] {
            const int last = Grid->rowCount() - 1;
            if (last < 0)
                return;
            // Relative moves are clamped. With 5 rows and no current row (-1), ">" gives qBound(0,
            // 0, 4) = 0, and "<" on row 0 stays at 0.
            const int row = step == -2 ? 0 : step == 2 ? last : qBound(0, Grid->currentRow() + step, last);
            // The current column is kept, or column 0 when there is none.
            Grid->setCurrentCell(row, qMax(0, Grid->currentColumn()));
        });
        navigator->addWidget(button);
    }
    navigator->addStretch();
    layout->addLayout(navigator);
    layout->addWidget(Grid);
    resize(640, 400);
}
