// The window of a sub-detail view: a navigator bar, the view's grid and
// "&Retornar", which closes it. The form window opens it from its grid and
// frees it when the form closes.
#pragma once

#include <QDialog>

class DataGrid;
class QToolBar;

class TFSubDetail : public QDialog
{
    Q_OBJECT

public:
    explicit TFSubDetail(QWidget *parent = nullptr);

    QToolBar *DBAdvNavigator1 = nullptr;
    DataGrid *DBGrid1 = nullptr;
    // The grid of the form window this one is opened from.
    QString ParentGridName;
    // SQL_ENTRADA and SQL_SAIDA of the view.
    QString EntrySql;
    QString ExitSql;
};
