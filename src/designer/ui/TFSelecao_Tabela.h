// The choice of a table of the dictionary ("Selecione a Tabela Desejada..."):
// TABELA and DESCRICAO by TABELA, read again each time it is shown. A double
// click chooses the row (TableChosen 1) and closes; anything else leaves
// TableChosen at 2.
#pragma once

#include <QDialog>

#include <functional>

class QTableWidget;

class TFSelecao_Tabela : public QDialog
{
    Q_OBJECT

public:
    // `rows` gives TABELA, DESCRICAO of every table.
    TFSelecao_Tabela(std::function<QList<QStringList>()> rows, QWidget *parent = nullptr);

    QTableWidget *Grid = nullptr;
    int TableChosen = 2;

    // The table of the current row; empty when none.
    QString chosenTable() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();

    std::function<QList<QStringList>()> mRows;
};
