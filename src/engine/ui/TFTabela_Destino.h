// "Selecione a Tabela Destino...": the tables of a form window's datasets,
// in order; a double click chooses one and closes with the result 1, any
// other close leaves 2.
#pragma once

#include <QDialog>

class QListWidget;

class TFTabela_Destino : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kChosen = 1;
    static constexpr int kNotChosen = 2;

    explicit TFTabela_Destino(QWidget *parent = nullptr);
    void setTables(const QStringList &tables);
    // The row chosen (0 = the master); -1 before a choice.
    int chosenRow() const;
    void reject() override { done(kNotChosen); }

    QListWidget *ListBox1 = nullptr;
};
