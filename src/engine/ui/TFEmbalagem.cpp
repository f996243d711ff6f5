/*
 * Lists the product of a bar code and its packages, read on the session's data, so the user can
 * pick one with Enter or Tab. start() fills the grid from a RowSet kept in mRows. choice() reads
 * the current row back from that same RowSet, which works because grid row r shows mRows row r.
 * start() pauses the session's key translation and done() restores it, so every way the dialog
 * ends gives it back.
 */
#include "engine/ui/TFEmbalagem.h"

#include "common/DisplayFormat.h"
#include "common/session/SessionState.h"
#include "engine/products/ProductSearchQueries.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

// A customised frame with only a title hint gives a title bar with no system buttons.
TFEmbalagem::TFEmbalagem(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FEmbalagem"));
    setWindowTitle(QStringLiteral("Selecione a Embalagem..."));
    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(0, 6, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("Produto"), QStringLiteral("Preço de Venda"),
                                     QStringLiteral("Desconto"), QStringLiteral("Com Desconto"),
                                     QStringLiteral("Unidade"), QStringLiteral("Quant. Emb.")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setTabKeyNavigation(false);
    Grid->verticalHeader()->hide();
    // The filter below turns Enter, Return and Tab on the grid into accepting the dialog.
    Grid->installEventFilter(this);
    layout->addWidget(Grid);
    resize(620, 260);
}

void TFEmbalagem::start(SessionState &session, const QVariant &barcode)
{
    mSession = &session;
    // Kept for choice(), which reads the picked row's values from here rather than from the cells'
    // formatted text.
    mRows = ProductSearchQueries::packages(*session.dados, barcode);
    // Same order as the header labels, so column c of the grid shows columns[c] of the rows.
    static const char *columns[] = {"PRODUTO", "PRECO_VENDA", "DESCONTO", "COM_DESCONTO", "UNIDADE_MEDIDA",
                                    "QUANTIDADE_EMBALAGEM"};
    Grid->setRowCount(int(mRows.rowCount()));
    for (int r = 0; r < mRows.rowCount(); ++r) {
        for (int c = 0; c < 6; ++c) {
            const QString column = QLatin1String(columns[c]);
            const QVariant value = mRows.value(r, column);
            // The quantity uses format "0", money columns use ",0.00" and the rest use the default
            // format; for example, UNIDADE_MEDIDA gets the default.
            const QString format = column == QLatin1String("QUANTIDADE_EMBALAGEM") ? QStringLiteral("0")
                                   : ProductSearchQueries::isMoney(column)        ? QStringLiteral(",0.00")
                                                                                  : QString();
            auto *cell = new QTableWidgetItem(DisplayFormat::value(value, format));
            // Numbers are aligned right, whatever format they were given.
            if (DisplayFormat::isNumber(value))
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid->setItem(r, c, cell);
        }
    }
    // The first row is current, so an immediate Enter picks it; an empty list leaves no current
    // row and choice() gives nothing.
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, 0);
    // Paused until done(), which every accept or reject passes through.
    session.keyTranslationPaused = true;
    Grid->setFocus();
}

std::optional<PackagingChoice> TFEmbalagem::choice() const
{
    const int row = Grid->currentRow();
    // currentRow() is -1 with no current row; the upper bound also guards a grid longer than
    // mRows.
    if (row < 0 || row >= mRows.rowCount())
        return std::nullopt;
    return PackagingChoice{mRows.value(row, QStringLiteral("QUANTIDADE_EMBALAGEM")),
                           mRows.value(row, QStringLiteral("UNIDADE_MEDIDA")),
                           mRows.value(row, QStringLiteral("COM_DESCONTO"))};
}

bool TFEmbalagem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Accepting here consumes the key, so Tab does not move the focus out of the grid and
        // Enter does not reach any default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            accept();
            return true;
        }
    }
    // All other keys and objects go on as usual.
    return QDialog::eventFilter(watched, event);
}

// Without a close button there is no way out but a choice: Esc is not one.
void TFEmbalagem::keyPressEvent(QKeyEvent *event)
{
    // QDialog's own handler would reject on Esc; taking the event here keeps it from getting
    // there.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFEmbalagem::done(int result)
{
    // mSession is null when the dialog ends before any start().
    if (mSession)
        mSession->keyTranslationPaused = false;
    QDialog::done(result);
}
