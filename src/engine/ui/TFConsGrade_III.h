// The composition wizard of a technical sheet ("Grade de Produtos"): the
// model (page "F1-Pré-Produto"), the production step of the sheet
// ("F2-Etapa"), the component ("F3-Produto") with the model's colours by its
// sizes typed as decimal quantities, the composition rows generated into the
// form window's grid ("F4-Composição", F6) and the sheet's components summed
// ("F5-Resumo").
//
// One instance for the program's run (SharedDialogs). Auto-fill hands it the
// sheet, the master's model and the focused grid's dataset and columns,
// which page 4 shows only while the wizard is up (bindResult/unbindResult).
// The lists are read-only: no row of a model, step or product is deleted
// here.
#pragma once

#include "engine/form/GridColumn.h"
#include "engine/grids/SizeColorGrid.h"

#include <QDialog>
#include <QVariant>

class DataGrid;
class Dataset;
class FormSession;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class RowSet;

class TFConsGrade_III : public QDialog
{
    Q_OBJECT

public:
    explicit TFConsGrade_III(QWidget *parent = nullptr);

    // Hand-over from auto-fill: the sheet's key (the master's first field).
    QVariant TechnicalSheet;

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *Edit1 = nullptr;  // the model's search
    QTableWidget *ModelList = nullptr;
    QLineEdit *EditEtapa = nullptr;
    QTableWidget *StepList = nullptr;
    QLineEdit *Edit2 = nullptr;  // the component's search
    QTableWidget *ComponentList = nullptr;
    QTableWidget *Grade = nullptr;
    DataGrid *DBGrid1 = nullptr;  // page 4: the form's grid dataset
    QTableWidget *Resumo = nullptr;
    QPushButton *Gerar = nullptr;

    // The form whose connection the lists read and whose grid takes the rows.
    void setForm(FormSession *form) { mForm = form; }
    // Cells cleared, headers "C.Cor", "Descr. Cor", "Padrão".
    void reset();
    void bindResult(Dataset *dataset, const QList<GridColumn> &columns);
    void unbindResult();

    void searchModels(const QString &pattern);
    void chooseModel();
    void filterSteps(const QString &pattern);
    void chooseStep();
    void searchComponents(const QString &pattern);
    void chooseComponent();
    // F6: the typed cells appended to the composition as rows.
    void generate();
    void showSummary();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void fillList(QTableWidget *list, const RowSet &rows);
    void gridToModel();

    FormSession *mForm = nullptr;
    Dataset *mResult = nullptr;
    QVariant mModel;
    QVariant mStep;
    QVariant mComponent;
    SizeColorGrid mGrid;
};
