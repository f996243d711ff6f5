// The import of another program's file into one dataset of a form window
// ("Importação de Dados"): the file ("Nome do Arquivo"), its text
// encoding, the field each of its columns fills (matched by name, changed
// here), and the run with its status "Importando Dados...". The reading
// and the run are ForeignImport's.
#pragma once

#include "engine/records/ForeignImport.h"

#include <QDialog>

class Dataset;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFImportacao : public QDialog
{
    Q_OBJECT

public:
    TFImportacao(Dataset &target, QWidget *parent = nullptr);

    // Reads the file named in FileName; a failure is reported.
    void loadFile();
    // The field of each column of the file read, as the page shows it.
    QStringList mapping() const;
    void setMapping(int column, const QString &field);
    // The run; on success the dialog closes, on failure the message is
    // reported and nothing of the file stays.
    void importRows();
    int importedRows() const { return mImported; }

    QLineEdit *FileName = nullptr;
    QComboBox *Encoding = nullptr;
    QTableWidget *Columns = nullptr;
    QLabel *Status = nullptr;
    QPushButton *Importar = nullptr;

private:
    Dataset &mTarget;
    ForeignImport::Table mTable;
    int mImported = 0;
};
