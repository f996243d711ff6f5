// The export dialog of the query window (and the report runner): the file,
// its kind (delimited text or XLSX), the text's encoding (Windows-1252 by
// default, UTF-8 selectable), the delimiter, the title row, the currency
// symbol of money columns and the texts of yes/no cells.
#pragma once

#include "common/results/QueryExport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

struct ExportChoice
{
    QString path;
    bool spreadsheet = false;
    TextExportOptions text;
};

class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportDialog(QWidget *parent = nullptr);

    ExportChoice choice() const;

    QLineEdit *FileName = nullptr;
    QComboBox *Kind = nullptr;
    QComboBox *Encoding = nullptr;
    QLineEdit *Delimiter = nullptr;
    QCheckBox *TitleRow = nullptr;
    QLineEdit *Currency = nullptr;
    QLineEdit *TrueText = nullptr;
    QLineEdit *FalseText = nullptr;
    QToolButton *Browse = nullptr;
    QLabel *Status = nullptr;

    void accept() override;
};
