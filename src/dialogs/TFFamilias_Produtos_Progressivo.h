// A progressive discount for a product family: validity dates and a grid of
// quantity -> discount rows kept in memory, edited through a navigator.
// DiscountConfirmed tells whether the user confirmed; the caller reads
// rows(). Discounts outside 0..100 are refused when a row is posted and at
// confirmation.
#pragma once

#include "common/Decimal.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QAction;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolBar;

class TFFamilias_Produtos_Progressivo : public QDialog
{
    Q_OBJECT

public:
    explicit TFFamilias_Produtos_Progressivo(QWidget *parent = nullptr);

    struct DiscountRow
    {
        Decimal quantidade;
        Decimal desconto;
    };

    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QDateEdit *DateEdit1 = nullptr;
    QDateEdit *DateEdit2 = nullptr;
    QTableView *DBGrid1 = nullptr;
    QStandardItemModel *Table = nullptr;
    QToolBar *DBNavigator1 = nullptr;
    QAction *actInsert = nullptr;
    QAction *actDelete = nullptr;
    QAction *actEdit = nullptr;
    QAction *actPost = nullptr;
    QAction *actCancel = nullptr;
    QPushButton *btnConfirmar = nullptr;
    QPushButton *btnCancelar = nullptr;
    bool DiscountConfirmed = false;

    void clearRows();
    void appendRow(const Decimal &quantidade, const Decimal &desconto);
    // Throws UserError on a cell that is not a number or a discount outside 0..100.
    QList<DiscountRow> rows() const;

    void insertRow();
    void deleteRow();
    void editRow();
    // Throws UserError when the row being edited is not valid.
    void postRow();
    void cancelRow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    DiscountRow rowAt(int row) const;
    void commitEditor();

    int mEditingRow = -1;
    bool mInserted = false;
    QStringList mSnapshot;
};
