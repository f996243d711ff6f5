// "Acesso aos Dados da Tabela": a table's rows on the data database in a
// grid that reads them as it scrolls and writes edits to the table,
// centred on the desktop and modal.
#pragma once

#include <QDialog>

#include <memory>

class Connection;
class DataGrid;
class Dataset;

class TFDados : public QDialog
{
    Q_OBJECT

public:
    TFDados(Connection &data, const QString &table, QWidget *parent = nullptr);
    ~TFDados() override;

    Dataset &dataset() const { return *mDataset; }

    DataGrid *DBGrid1 = nullptr;

protected:
    void done(int result) override;

private:
    std::unique_ptr<Dataset> mDataset;
};
