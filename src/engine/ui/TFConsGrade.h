// The order grid "Grade de Produtos": a model found by its code, description,
// brand, collection or reference, its colours by its sizes, and the
// quantities typed in the cells turned into the form window's lines.
//
// One instance for the program's run (SharedDialogs); auto-fill prepares it
// with the mode, the target and the family and shows it modally. The work
// is SizeColorGridQuery's and SizeColorGridWriter's: the window only shows
// the grid and hands its cells over.
#pragma once

#include "engine/grids/SizeColorGrid.h"
#include "engine/grids/SizeColorGridWriter.h"

#include <QDialog>
#include <QVariant>

class Connection;
class Dataset;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFConsGrade : public QDialog
{
    Q_OBJECT

public:
    explicit TFConsGrade(QWidget *parent = nullptr);

    // Hand-over from auto-fill.
    SizeColorGridWriter::Mode GridMode = SizeColorGridWriter::Mode::Lines;
    Dataset *GridTarget = nullptr;
    Dataset *GridFamily = nullptr;

    QLineEdit *Edit1 = nullptr;
    QTableWidget *ModelList = nullptr;
    QTableWidget *Grade = nullptr;
    QPushButton *Confirmar = nullptr;

    // The window's connection: the one of the form window it fills.
    void setConnection(Connection *connection) { mConnection = connection; }
    // Cells cleared, headers "C.Cor", "Descr. Cor", "Mult" ("Mult" hidden in
    // mode 2).
    void reset();
    // The model list for `text` ("%" added, blanks as "%"); with `onlyModel`
    // the list is held to that model (bound), until the next search.
    void search(const QString &text, const QVariant &onlyModel = {});
    // The grid of the model on the list's current row, focused.
    void buildGrid();
    // The typed cells written into GridTarget; refused cells write nothing.
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void gridToModel();

    Connection *mConnection = nullptr;
    QVariant mOnlyModel;
    QVariant mModel;
    SizeColorGrid mGrid;
};
