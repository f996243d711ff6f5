/*
 * Places the three price editors above a one-column grid of exactly RowCount rows. setEntries
 * loads the grid, and entries() reads it back after "confirmar" has accepted the dialog.
 */
#include "engine/ui/Tftabela_desconto.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

Tftabela_desconto::Tftabela_desconto(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ftabela_desconto"));
    setWindowTitle(QStringLiteral("tabela de desconto"));
    resize(320, 480);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    ValorBruto = new QLineEdit(this);
    ValorBruto->setObjectName(QStringLiteral("ValorBruto"));
    IPI = new QLineEdit(this);
    IPI->setObjectName(QStringLiteral("IPI"));
    ICMS = new QLineEdit(this);
    ICMS->setObjectName(QStringLiteral("ICMS"));
    form->addRow(QStringLiteral("Valor Bruto de Compra"), ValorBruto);
    form->addRow(QStringLiteral("IPI"), IPI);
    form->addRow(QStringLiteral("ICMS"), ICMS);
    layout->addLayout(form);
    // The grid is sized to RowCount rows once here, and setEntries keeps that count.
    Grade = new QTableWidget(RowCount, 1, this);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->horizontalHeader()->hide();
    Grade->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grade, 1);
    Confirmar = new QPushButton(QStringLiteral("confirmar"), this);
    Confirmar->setObjectName(QStringLiteral("Confirmar"));
    // With autoDefault off, pressing Enter while typing in a cell or an editor does not press
    // "confirmar" and close the dialog.
    Confirmar->setAutoDefault(false);
    layout->addWidget(Confirmar, 0, Qt::AlignRight);
    connect(Confirmar, &QPushButton::clicked, this, [this] {
        // A cell still being typed counts.
        Grade->setCurrentItem(nullptr);
        accept();
    });
}

void Tftabela_desconto::setEntries(const QStringList &entries)
{
    Grade->clearContents();
    // Entries past RowCount are dropped. With fewer entries, say 3, rows 3 to 99 get empty items.
    for (int row = 0; row < RowCount; ++row)
        Grade->setItem(row, 0, new QTableWidgetItem(row < entries.size() ? entries.at(row).trimmed() : QString()));
}

QStringList Tftabela_desconto::entries() const
{
    QStringList rows;
    for (int row = 0; row < RowCount; ++row) {
        const QTableWidgetItem *item = Grade->item(row, 0);
        // A row with no item reads as an empty string, so the list always holds RowCount strings.
        rows << (item ? item->text() : QString());
    }
    return rows;
}
