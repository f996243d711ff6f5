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
#include <QTableWidget>

#include <array>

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

void TFGrade_Flexivel::clearPanels()
{
    for (QLineEdit *e : Colours)
        delete e->parentWidget();
    Colours.clear();
    Lines.clear();
}

void TFGrade_Flexivel::start(FlexibleGrid &grid)
{
    mGrid = &grid;
    clearPanels();
    mFilling = true;
    Dataset &rows = grid.rows();
    // The same cells in every panel: their fields and whether they are typed
    // are looked up once, not per colour.
    struct Cell
    {
        int index;
        bool typed;
    };
    std::array<int, 6> titleIndex{};
    std::array<std::array<Cell, 15>, 6> cells{};
    for (int line = 1; line <= 6; ++line) {
        titleIndex[size_t(line - 1)] = rows.fieldByName(FlexibleGrid::titleField(line)).index();
        for (int column = 1; column <= 15; ++column) {
            const QString field = FlexibleGrid::lineField(line, column);
            cells[size_t(line - 1)][size_t(column - 1)] = {rows.fieldByName(field).index(), FlexibleGrid::isTyped(field)};
        }
    }
    const int colourIndex = rows.fieldByName(QStringLiteral("COR")).index();
    Descricao->setPlainText(rows.rowCount() > 0 ? rows.textAt(0, rows.fieldByName(QStringLiteral("DESCRICAO")).index(), false)
                                                : QString());
    // Laid out once, when every panel is there.
    mPanels->setUpdatesEnabled(false);
    for (int r = 0; r < rows.rowCount(); ++r) {
        auto *panel = new QGroupBox(mPanels);
        auto *panelLayout = new QVBoxLayout(panel);
        auto *colour = new QLineEdit(rows.textAt(r, colourIndex, false), panel);
        colour->setObjectName(QStringLiteral("COR_%1").arg(r));
        connect(colour, &QLineEdit::editingFinished, this,
                [this, r, colour] { typed(r, QStringLiteral("COR"), colour->text()); });
        panelLayout->addWidget(colour);
        auto *table = new QTableWidget(6, 15, panel);
        table->horizontalHeader()->hide();
        table->setMinimumHeight(6 * 24 + 8);
        QStringList titles;
        for (int line = 0; line < 6; ++line) {
            titles << rows.textAt(r, titleIndex[size_t(line)], true);
            for (int column = 0; column < 15; ++column) {
                const Cell &cell = cells[size_t(line)][size_t(column)];
                auto *item = new QTableWidgetItem(rows.textAt(r, cell.index, true));
                if (!cell.typed)
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                table->setItem(line, column, item);
            }
        }
        table->setVerticalHeaderLabels(titles);
        connect(table, &QTableWidget::itemChanged, this, [this, r](QTableWidgetItem *item) {
            typed(r, FlexibleGrid::lineField(item->row() + 1, item->column() + 1), item->text());
        });
        panelLayout->addWidget(table);
        mPanelLayout->addWidget(panel);
        Colours << colour;
        Lines << table;
    }
    mPanels->setUpdatesEnabled(true);
    mFilling = false;
}

void TFGrade_Flexivel::release()
{
    clearPanels();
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
