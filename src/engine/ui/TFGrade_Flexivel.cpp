#include "engine/ui/TFGrade_Flexivel.h"

#include "dialogs/ErrorReporter.h"
#include "engine/grids/FlexibleGrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>


TFGrade_Flexivel::TFGrade_Flexivel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FGrade_Flexivel"));
    setWindowTitle(QStringLiteral("Grade Flexível"));
    resize(900, 600);
    auto *layout = new QVBoxLayout(this);
    Descricao = new QPlainTextEdit(this);
    Descricao->setObjectName(QStringLiteral("Descricao"));
    Descricao->setReadOnly(true);
    Descricao->setMaximumHeight(70);
    layout->addWidget(Descricao);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    mPanels = new QWidget(scroll);
    mPanelLayout = new QVBoxLayout(mPanels);
    scroll->setWidget(mPanels);
    layout->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Salvar = new QPushButton(QStringLiteral("Salvar"), this);
    Salvar->setObjectName(QStringLiteral("Salvar"));
    Cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    Cancelar->setObjectName(QStringLiteral("Cancelar"));
    for (QPushButton *b : {Salvar, Cancelar}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Salvar, &QPushButton::clicked, this, [this] {
        ErrorReporter::guarded([this] {
            mGrid->save();
            accept();
        });
    });
    connect(Cancelar, &QPushButton::clicked, this, [this] {
        ErrorReporter::guarded([this] {
            mGrid->cancel();
            reject();
        });
    });
}

void TFGrade_Flexivel::clearPanels(int kept)
{
    // A panel shown again stays shown: hiding and showing it again costs a
    // round of events through each of its widgets.
    for (qsizetype i = kept; i < mPool.size(); ++i)
        mPool.at(i).box->hide();
    Colours.clear();
    Lines.clear();
}

TFGrade_Flexivel::Panel TFGrade_Flexivel::makePanel(int row)
{
    auto *box = new QGroupBox(mPanels);
    auto *panelLayout = new QVBoxLayout(box);
    auto *colour = new QLineEdit(box);
    colour->setObjectName(QStringLiteral("COR_%1").arg(row));
    connect(colour, &QLineEdit::editingFinished, this,
            [this, row, colour] { typed(row, QStringLiteral("COR"), colour->text()); });
    panelLayout->addWidget(colour);
    auto *table = new QTableWidget(6, 15, box);
    table->horizontalHeader()->hide();
    table->setMinimumHeight(6 * 24 + 8);
    for (int line = 0; line < 6; ++line) {
        for (int column = 0; column < 15; ++column) {
            auto *item = new QTableWidgetItem;
            if (!FlexibleGrid::isTyped(FlexibleGrid::lineField(line + 1, column + 1)))
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table->setItem(line, column, item);
        }
    }
    connect(table, &QTableWidget::itemChanged, this, [this, row](QTableWidgetItem *item) {
        typed(row, FlexibleGrid::lineField(item->row() + 1, item->column() + 1), item->text());
    });
    panelLayout->addWidget(table);
    mPanelLayout->addWidget(box);
    return {box, colour, table};
}

void TFGrade_Flexivel::start(FlexibleGrid &grid)
{
    mGrid = &grid;
    mFilling = true;
    Dataset &rows = grid.rows();
    const int colourIndex = grid.colourIndex();
    showDescription(rows.rowCount() > 0 ? rows.textAt(0, grid.descriptionIndex(), false) : QString());
    // A kept panel holding the focus would take it back when shown.
    if (QWidget *focused = focusWidget(); focused && mPanels->isAncestorOf(focused))
        focused->clearFocus();
    // The window is hidden until the caller shows it, so the cells filled
    // below repaint nothing and their layout waits for the showing.
    clearPanels(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (r == mPool.size())
            mPool << makePanel(r);
        const Panel &panel = mPool.at(r);
        panel.colour->setText(rows.textAt(r, colourIndex, false));
        QTableWidget *table = panel.lines;
        // No editor, current cell or selection left from an opening before.
        table->reset();
        QHeaderView *lineHeader = table->verticalHeader();
        QStringList titles;
        for (int line = 0; line < 6; ++line) {
            titles << rows.textAt(r, grid.titleIndex(line + 1), true);
            // resizeSection() asks the style for the smallest size first, even
            // for the size the section has.
            if (lineHeader->sectionSize(line) != lineHeader->defaultSectionSize())
                lineHeader->resizeSection(line, lineHeader->defaultSectionSize());
            for (int column = 0; column < 15; ++column)
                table->item(line, column)->setText(rows.textAt(r, grid.lineIndex(line + 1, column + 1), true));
        }
        table->setVerticalHeaderLabels(titles);
        table->scrollToTop();
        table->horizontalScrollBar()->setValue(0);
        panel.box->show();
        Colours << panel.colour;
        Lines << table;
    }
    mFilling = false;
}

void TFGrade_Flexivel::showDescription(const QString &text)
{
    // Setting a text lays it out again at once, which costs more than
    // filling every panel's cells; the same text left as setPlainText()
    // leaves it (not modified, nothing to undo, no selection, the cursor
    // at the start, scrolled to the top) is kept.
    QTextDocument *document = Descricao->document();
    const QTextCursor cursor = Descricao->textCursor();
    if (document->isModified() || document->isUndoAvailable() || document->isRedoAvailable() || cursor.hasSelection()
        || cursor.position() != 0 || Descricao->toPlainText() != text) {
        Descricao->setPlainText(text);
        return;
    }
    Descricao->verticalScrollBar()->setValue(0);
    Descricao->horizontalScrollBar()->setValue(0);
}

void TFGrade_Flexivel::release()
{
    // The panels stay as they are until the next opening decides which of
    // them it shows.
    clearPanels(int(mPool.size()));
    mGrid = nullptr;
}

// As a data-aware control: typing in another colour posts the one before.
void TFGrade_Flexivel::typed(int row, const QString &field, const QString &text)
{
    if (mFilling || !mGrid)
        return;
    ErrorReporter::guarded([&] {
        Dataset &rows = mGrid->rows();
        if (rows.currentRow() != row) {
            if (rows.isEditing())
                rows.post();
            rows.moveTo(row);
        }
        if (!rows.isEditing())
            rows.edit();
        rows.fieldByName(field).setAsString(text);
    });
}
