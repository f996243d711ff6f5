/*
 * Fills a list with table names and closes with kChosen on a double click; the caller then reads
 * chosenRow() for the table picked.
 */
#include "engine/ui/TFTabela_Destino.h"

#include <QListWidget>
#include <QVBoxLayout>

TFTabela_Destino::TFTabela_Destino(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FTabela_Destino"));
    setWindowTitle(QStringLiteral("Selecione a Tabela Destino..."));
    resize(360, 300);
    auto *layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { done(kChosen); });
}

void TFTabela_Destino::setTables(const QStringList &tables)
{
    ListBox1->clear();
    ListBox1->addItems(tables);
    // No row is current after filling, so chosenRow() stays -1 until the user picks a row.
    ListBox1->setCurrentRow(-1);
}

int TFTabela_Destino::chosenRow() const
{
    return ListBox1->currentRow();
}
