// "tabela de desconto": a model's cascade of purchase discounts, one
// percentage a row, with its gross purchase price, IPI and ICMS, as the
// purchase grid's "Desc." shows them. "confirmar" closes it; the purchase
// grid then reads the rows and the three editors as typed.
//
// One instance for the program's run (SharedDialogs).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

class Tftabela_desconto : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RowCount = 100;

    explicit Tftabela_desconto(QWidget *parent = nullptr);

    QTableWidget *Grade = nullptr;
    QLineEdit *ValorBruto = nullptr;  // "Valor Bruto de Compra"
    QLineEdit *IPI = nullptr;
    QLineEdit *ICMS = nullptr;
    QPushButton *Confirmar = nullptr;

    // Every row cleared, then `entries` from the first row on (an empty
    // entry leaves its row empty).
    void setEntries(const QStringList &entries);
    // The rows top to bottom, as typed.
    QStringList entries() const;
};
