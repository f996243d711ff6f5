// The purchase distribution grid ("Grade de Produtos"): a model found by its
// code, description or brand with its purchase price and discount, its
// colours by its sizes (pieces of one pack) and its active stores (packs per
// store), each row's "Unid.", "Quant", "Total" and "Tot. Liq." recomputed as
// the user types, "Gerar Itens" turning the cells into the form window's
// purchase lines and "Desc." editing the model's cascade of discounts.
//
// One instance for the program's run (SharedDialogs); auto-fill resets it,
// hands it the target and shows it modally. The figures are PurchaseGrid's,
// the reads and writes PurchaseGridWriter's, on the form window's
// connection, so what "Desc." writes commits or rolls back with the
// document.
#pragma once

#include "engine/grids/PurchaseGrid.h"

#include <QDialog>
#include <QVariant>

class Connection;
class Dataset;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFConsGrade_II : public QDialog
{
    Q_OBJECT

public:
    explicit TFConsGrade_II(QWidget *parent = nullptr);

    // Hand-over from auto-fill.
    Dataset *GridTarget = nullptr;

    QLineEdit *Edit1 = nullptr;
    QTableWidget *ModelList = nullptr;
    QTableWidget *Grade = nullptr;
    QPushButton *GerarItens = nullptr;
    QPushButton *Desc = nullptr;

    void setConnection(Connection *connection) { mConnection = connection; }
    // 2 rows, 3 columns, the colour's two fixed columns.
    void reset();
    // The model list for `text` (blanks as "%", "%" added); the editor then
    // says how to search again.
    void search(const QString &text);
    // The grid of the model on the list's current row, focused.
    void buildGrid();
    // "Gerar Itens": the purchase lines appended to GridTarget.
    void generateItems();
    // "Desc.": the model's discount table shown, then written back.
    void editDiscounts();

    // Columns of the grid after the sizes.
    int storeColumn(int store) const { return 2 + static_cast<int>(mGrid.sizeHeaders().size()) + store; }
    int summaryColumn(int index) const { return storeColumn(static_cast<int>(mGrid.storeCodes().size())) + index; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QVariant currentModel() const;
    void fillList(const QString &pattern);
    void cellEdited(int row, int column);
    void showSummary(int row);

    Connection *mConnection = nullptr;
    QString mPattern;
    QVariant mModel;
    PurchaseGrid mGrid;
    bool mActive = false;
    bool mFilling = false;
};
