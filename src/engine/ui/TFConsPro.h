// "Consulta de Produtos": a product picked for an order or sale line by any
// words of its code, description or brand, with its prices, stock and
// related products beside it. Two shared dialogs, made on first use and
// kept: TFConsPro (the retail counter's, whose list follows the text as
// it is typed) and TFConsProII (the wholesale one, searched on Enter, with
// a price panel for the document's company and customer).
//
// Promises:
// - The caller sets the result members, shows the dialog modally and reads
//   them back; ChosenProduct stays as the caller set it unless the user
//   picked a row (Enter, Tab or a double click in a list).
// - The installation's named texts are read once per session, at its
//   first attach().
// - The program's key translation is paused while either dialog is up.
// - The lists are read-only; nothing the user does here writes data.
#pragma once

#include "common/Decimal.h"
#include "common/db/Cursor.h"
#include "engine/products/ProductSearchQueries.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class SessionState;

class ProductSearchDialog : public QDialog
{
    Q_OBJECT

public:
    // The session whose data the dialog searches; the first call reads the
    // installation's named texts.
    void attach(SessionState &session);

    QLineEdit *EdtBusca = nullptr;
    QTableWidget *GridProdutos = nullptr;
    QTableWidget *GridEstoque = nullptr;
    QTableWidget *GridRelacionados = nullptr;
    QPushButton *BtnFoto = nullptr;
    QPushButton *BtnComplemento = nullptr;

    // Results.
    QVariant ChosenProduct;
    QString ChosenUnit;
    Decimal ChosenPackageQuantity = 1;

    // "Pressione <ESC> para uma nova busca"
    static const QString &newSearchHint();
    // Whether ChosenProduct names a product (neither empty nor 0).
    bool hasChosenProduct() const;
    // No product chosen, no unit, package quantity 1: how a caller starts.
    void resetChoice();

    // The product list's rows, as read.
    const RowSet &products() const { return mProducts; }
    const RowSet &related() const { return mRelated; }
    const RowSet &stock() const { return mStock; }

protected:
    ProductSearchDialog(ProductSearchQueries::Variant variant, const QString &objectName, QWidget *parent);

    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual bool editorKey(int key) = 0;
    virtual void productPicked() = 0;
    virtual void relatedPicked();
    virtual void productChanged();

    // The editor, the product list, `panel` (when given) beside the stock
    // and related lists, and the buttons.
    void layOut(QLayout *panel);
    void runSearch(const QString &typed);
    void closeLists();
    // The related and stock lists of the current product; errors shown.
    void loadDetails();
    void focusProducts();
    QVariant currentValue(const QString &column) const;
    static QVariant rowValue(const RowSet &rows, int row, const QString &column);
    static void fill(QTableWidget *grid, const RowSet &rows, const QStringList &hidden);
    void showMessageOfRow();

    SessionState *mSession = nullptr;
    std::unique_ptr<ProductSearchQueries> mQueries;
    RowSet mProducts;
    RowSet mRelated;
    RowSet mStock;
    bool mFilling = false;
    bool mUpperCase = false;

private:
    void showPicture();
    void showComplement();
    const ProductSearchQueries::Variant mVariant;
};

class TFConsPro : public ProductSearchDialog
{
    Q_OBJECT

public:
    explicit TFConsPro(QWidget *parent = nullptr);

    // Searched at once when the dialog shows; never cleared by it.
    QString ProductSearchText;

protected:
    void showEvent(QShowEvent *event) override;
    bool editorKey(int key) override;
    void productPicked() override;
};

class TFConsProII : public ProductSearchDialog
{
    Q_OBJECT

public:
    explicit TFConsProII(QWidget *parent = nullptr);

    QVariant ProductCompany;
    QVariant ProductCustomer;
    bool ProductConfirmed = false;

    // The ten labels of the price panel's values, by column.
    QLabel *priceLabel(const QString &column) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool editorKey(int key) override;
    void productPicked() override;
    void relatedPicked() override;
    void productChanged() override;

private:
    void loadPanels();
    QList<std::pair<QString, QLabel *>> mPrices;
};
