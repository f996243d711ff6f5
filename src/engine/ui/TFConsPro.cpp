/*
 * Runs the product lookup behind both search dialogs. attach() builds the session's queries,
 * runSearch() reads the product list into GridProdutos, and moving to another row reloads the
 * related and stock lists (in TFConsProII, also the price panel) for that row's product. A pick by
 * key or double click copies the row's product and unit into the result members and accepts. One
 * event filter routes keys: the editor's keys go to each variant's editorKey(). mFilling stops the
 * row change caused by a refill from loading details, and showEvent/done pause the session's key
 * translation while the dialog is visible.
 */
#include "engine/ui/TFConsPro.h"

#include "common/DisplayFormat.h"
#include "common/Errors.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFMensagem.h"
#include "engine/products/ProductPicture.h"
#include "engine/ui/TFComplemento.h"
#include "engine/ui/TFFotos.h"

#include <QColor>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Every list is read-only, selects one whole row at a time, and does not use Tab to step between
// cells.
QTableWidget *productsGrid(const QString &name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    return grid;
}

// Money columns take the two-decimal money mask and the package quantity a whole-number mask.
// Everything else uses DisplayFormat's default. TFConsProII also fills its price labels through
// this function.
QString productsCellText(const QString &column, const QVariant &value)
{
    if (ProductSearchQueries::isMoney(column))
        return DisplayFormat::value(value, QStringLiteral(",0.00"));
    if (column == QLatin1String("QUANTIDADE_EMBALAGEM"))
        return DisplayFormat::value(value, QStringLiteral("0"));
    return DisplayFormat::value(value, QString());
}

// Return, Enter and Tab all count as the confirming key in the lists and in TFConsPro's editor.
bool productsIsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab;
}

} // namespace

// A function-local static, so every caller shares one string built on first use.
const QString &ProductSearchDialog::newSearchHint()
{
    static const QString text = QStringLiteral("Pressione <ESC> para uma nova busca");
    return text;
}

// Builds the shared widgets and their wiring but leaves the layout to the subclass, which calls
// layOut() with or without its own panel. F1, F2 and F3 move focus to the product, stock and
// related lists.
ProductSearchDialog::ProductSearchDialog(ProductSearchQueries::Variant variant, const QString &objectName,
                                         QWidget *parent)
    : QDialog(parent)
    , mVariant(variant)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Consulta de Produtos"));
    EdtBusca = new QLineEdit(this);
    EdtBusca->setObjectName(QStringLiteral("EdtBusca"));
    GridProdutos = productsGrid(QStringLiteral("GridProdutos"), this);
    GridEstoque = productsGrid(QStringLiteral("GridEstoque"), this);
    GridRelacionados = productsGrid(QStringLiteral("GridRelacionados"), this);
    BtnFoto = new QPushButton(QStringLiteral("Foto do Produto"), this);
    BtnComplemento = new QPushButton(QStringLiteral("Informações Complementares"), this);
    for (QPushButton *b : {BtnFoto, BtnComplemento}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    // The stock list gets no filter, so its keys, Escape and Enter included, keep their default
    // handling.
    for (QWidget *w : {static_cast<QWidget *>(EdtBusca), static_cast<QWidget *>(GridProdutos),
                       static_cast<QWidget *>(GridRelacionados)})
        w->installEventFilter(this);

    const struct
    {
        Qt::Key key;
        QWidget *target;
    } shortcuts[] = {{Qt::Key_F1, GridProdutos}, {Qt::Key_F2, GridEstoque}, {Qt::Key_F3, GridRelacionados}};
    for (const auto &s : shortcuts) {
        auto *shortcut = new QShortcut(QKeySequence(s.key), this);
        QWidget *target = s.target;
        connect(shortcut, &QShortcut::activated, target, [target] { target->setFocus(Qt::ShortcutFocusReason); });
    }
    // Only a real move to another row loads details. runSearch sets mFilling, so its jump to row 0
    // loads nothing here, and the callers load details themselves afterwards.
    connect(GridProdutos, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (!mFilling && row != previous && row >= 0)
            productChanged();
    });
    connect(GridProdutos, &QTableWidget::cellDoubleClicked, this, [this] { productPicked(); });
    connect(GridRelacionados, &QTableWidget::cellDoubleClicked, this, [this] { relatedPicked(); });
    // Picture errors, such as no file found, are reported as messages instead of escaping the
    // click.
    connect(BtnFoto, &QPushButton::clicked, this, [this] { ErrorReporter::guarded([this] { showPicture(); }); });
    connect(BtnComplemento, &QPushButton::clicked, this, [this] { showComplement(); });
    // With the upper-case option on, typed text is rewritten in capitals and the cursor is put
    // back. setText() does not emit textEdited, so this does not recurse. This handler is
    // connected before TFConsPro's own, so that search reads the capitalised text from the editor.
    connect(EdtBusca, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!mUpperCase || text == text.toUpper())
            return;
        const int at = EdtBusca->cursorPosition();
        EdtBusca->setText(text.toUpper());
        EdtBusca->setCursorPosition(at);
    });
}

// The product list takes three shares of the height and the lower row two. Within the lower row,
// the optional panel and the stock list take one share each and the related list two.
void ProductSearchDialog::layOut(QLayout *panel)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(EdtBusca);
    layout->addWidget(new QLabel(QStringLiteral("Produtos"), this));
    layout->addWidget(GridProdutos, 3);
    auto *lower = new QHBoxLayout;
    if (panel)
        lower->addLayout(panel, 1);
    const std::pair<const char *, QTableWidget *> lists[] = {{"Estoque", GridEstoque},
                                                             {"Substitutos e Correlatos", GridRelacionados}};
    for (const auto &[caption, grid] : lists) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromUtf8(caption), this));
        box->addWidget(grid);
        lower->addLayout(box, grid == GridEstoque ? 1 : 2);
    }
    layout->addLayout(lower, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnFoto);
    buttons->addWidget(BtnComplemento);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void ProductSearchDialog::resetChoice()
{
    ChosenProduct = 0;
    ChosenUnit.clear();
    ChosenPackageQuantity = 1;
}

void ProductSearchDialog::attach(SessionState &session)
{
    // Read once per session: a later login may reach another installation.
    if (mSession == &session && mQueries)
        return;
    mSession = &session;
    // With a dictionary, load() reads the queries from it. Without one, they are built from the
    // variant and the database dialect alone.
    mQueries = std::make_unique<ProductSearchQueries>(
        session.dicionario ? ProductSearchQueries::load(mVariant, session.dados->dialect(), *session.dicionario)
                           : ProductSearchQueries(mVariant, session.dados->dialect()));
    // Re-read only when the queries are rebuilt, since a repeat attach with the same session
    // returns early.
    mUpperCase = session.options.upperCaseInput();
}

// A null or invalid variant, blank text and the text "0" all mean no product. For example, " 0 "
// trims to "0" and gives false, while "00" gives true.
bool ProductSearchDialog::hasChosenProduct() const
{
    if (ChosenProduct.isNull() || !ChosenProduct.isValid())
        return false;
    const QString text = ChosenProduct.toString().trimmed();
    return !text.isEmpty() && text != QLatin1String("0");
}

// The flag goes up before the base show and down in done(), which both accept and reject go
// through, so it covers the whole time the dialog is up.
void ProductSearchDialog::showEvent(QShowEvent *event)
{
    if (mSession)
        mSession->keyTranslationPaused = true;
    QDialog::showEvent(event);
}

void ProductSearchDialog::done(int result)
{
    if (mSession)
        mSession->keyTranslationPaused = false;
    QDialog::done(result);
}

// Drops the held rows and takes all three grids down to no rows and no columns, so no old header
// stays on screen.
void ProductSearchDialog::closeLists()
{
    mProducts = {};
    mRelated = {};
    mStock = {};
    for (QTableWidget *grid : {GridProdutos, GridEstoque, GridRelacionados}) {
        grid->setRowCount(0);
        grid->setColumnCount(0);
    }
}

// Rebuilds the grid from scratch. A COR column adds a leading "Status" column coloured by
// statusRgb, and columns named in hidden are skipped. Example: with columns PRODUTO, COR, DESCR
// and hidden {COR}, the grid shows Status, then PRODUTO's and DESCR's captions, and each row's
// values land in grid columns 1 and 2.
void ProductSearchDialog::fill(QTableWidget *grid, const RowSet &rows, const QStringList &hidden)
{
    QList<int> shown;
    QStringList captions;
    const bool status = rows.columns().contains(QLatin1String("COR"));
    if (status)
        captions << QStringLiteral("Status");
    for (int c = 0; c < rows.columns().size(); ++c) {
        if (hidden.contains(rows.columns()[c]))
            continue;
        shown << c;
        captions << ProductSearchQueries::caption(rows.columns()[c]);
    }
    grid->clear();
    grid->setColumnCount(int(captions.size()));
    grid->setHorizontalHeaderLabels(captions);
    grid->setRowCount(int(rows.rowCount()));
    const int first = status ? 1 : 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (status) {
            auto *cell = new QTableWidgetItem;
            // A value statusRgb cannot map leaves the status cell uncoloured.
            if (const std::optional<unsigned> rgb = ProductSearchQueries::statusRgb(rows.value(r, QStringLiteral("COR"))))
                cell->setBackground(QColor(QRgb(*rgb)));
            grid->setItem(r, 0, cell);
        }
        for (int i = 0; i < shown.size(); ++i) {
            const QString &column = rows.columns()[shown[i]];
            auto *cell = new QTableWidgetItem(productsCellText(column, rows.value(r, shown[i])));
            if (DisplayFormat::isNumber(rows.value(r, shown[i])))
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, first + i, cell);
        }
    }
    grid->resizeColumnsToContents();
}

void ProductSearchDialog::runSearch(const QString &typed)
{
    if (!mSession || !mQueries)
        return;
    mFilling = true;
    // mFilling is cleared on the error path before rethrowing, so a failed query does not leave
    // later row changes ignored.
    try {
        mProducts = mQueries->search(*mSession->dados, typed);
    } catch (...) {
        mFilling = false;
        throw;
    }
    // COR becomes the status cell and MENSAGEM is shown on Space, so neither appears as a column
    // here.
    fill(GridProdutos, mProducts, {QStringLiteral("COR"), QStringLiteral("MENSAGEM")});
    // Row 0 becomes current while mFilling is still set, so no details load here.
    if (GridProdutos->rowCount() > 0)
        GridProdutos->setCurrentCell(0, 0);
    mFilling = false;
}

// An out-of-range row gives a null QVariant, and so does -1 for no current row. loadDetails and
// loadPanels read that null as no product.
QVariant ProductSearchDialog::rowValue(const RowSet &rows, int row, const QString &column)
{
    if (row < 0 || row >= rows.rowCount())
        return {};
    return rows.value(row, column);
}

QVariant ProductSearchDialog::currentValue(const QString &column) const
{
    return rowValue(mProducts, GridProdutos->currentRow(), column);
}

void ProductSearchDialog::loadDetails()
{
    if (!mSession || !mQueries)
        return;
    const QVariant product = currentValue(QStringLiteral("PRODUTO"));
    // The held rows are cleared first, so with no current product both lists are refilled empty.
    mRelated = {};
    mStock = {};
    if (!product.isNull()) {
        const SqlParams params{{QStringLiteral("PRODUTO"), product}};
        mRelated = mQueries->run(*mSession->dados, ProductSearchQueries::List::Related, params);
        mStock = mQueries->run(*mSession->dados, ProductSearchQueries::List::Stock, params);
    }
    fill(GridRelacionados, mRelated, {});
    fill(GridEstoque, mStock, {QStringLiteral("PRODUTO")});
}

void ProductSearchDialog::productChanged()
{
    ErrorReporter::guarded([this] { loadDetails(); });
}

void ProductSearchDialog::focusProducts()
{
    GridProdutos->setFocus(Qt::OtherFocusReason);
}

// The related row's product and unit become the result, and ChosenPackageQuantity keeps whatever
// value it had.
void ProductSearchDialog::relatedPicked()
{
    const int row = GridRelacionados->currentRow();
    if (row < 0 || row >= mRelated.rowCount())
        return;
    ChosenProduct = mRelated.value(row, QStringLiteral("PRODUTO"));
    ChosenUnit = mRelated.value(row, QStringLiteral("UNIDADE_MEDIDA")).toString();
    accept();
}

// Space on a product row shows that row's MENSAGEM text, but only when the list has that column
// and the text is not blank.
void ProductSearchDialog::showMessageOfRow()
{
    if (!mProducts.columns().contains(QLatin1String("MENSAGEM")))
        return;
    const QString text = currentValue(QStringLiteral("MENSAGEM")).toString();
    if (!text.trimmed().isEmpty())
        SharedDialogs::get<TFMensagem>().showMessage(text);
}

// A relative pictures folder is taken under the installation root; for example, "fotos" with root
// R becomes R/fotos. The image format is decided from the file's content. No file, or one that
// cannot be read, throws UserError, which the button's guarded call reports.
void ProductSearchDialog::showPicture()
{
    const QString code = currentValue(QStringLiteral("PRODUTO")).toString();
    QString folder = mSession ? mSession->settings.productPicturesFolder : QString();
    if (mSession && QDir::isRelativePath(folder))
        folder = QDir(mSession->installRoot).filePath(folder);
    const QString path = ProductPicture::find(folder, code);
    QImage image;
    if (!path.isEmpty()) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        image = reader.read();
    }
    if (image.isNull())
        throw UserError(QStringLiteral("Foto Indisponível..."));
    TFFotos &window = SharedDialogs::get<TFFotos>();
    window.setImage(image);
    window.exec();
}

void ProductSearchDialog::showComplement()
{
    QString text;
    // The complement is a courtesy: a table it lacks shows nothing.
    try {
        if (mSession)
            text = mSession->dados
                       ->selectGuarded(QStringLiteral("SELECT COMPLEMENTO FROM PRODUTOS_COMPLEMENTO WHERE PRODUTO = :PRODUTO"),
                                       {{QStringLiteral("PRODUTO"), currentValue(QStringLiteral("PRODUTO"))}})
                       .firstValue()
                       .toString();
    } catch (const std::exception &) {
    }
    // The complement window opens even with empty text, for example when there is no session or no
    // matching row.
    SharedDialogs::get<TFComplemento>().showMessage(text);
}

// Focus arriving in the editor clears it, except when it comes back from window activation or a
// popup. So Escape, F-keys or a click start a fresh search, while switching windows keeps the
// text.
bool ProductSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == EdtBusca) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EdtBusca->clear();
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Every key in the editor belongs to the variant. A false return lets the editor handle the
    // key.
    if (watched == EdtBusca)
        return editorKey(key);
    // Escape in either list goes back to the editor, which the FocusIn branch then empties.
    if (key == Qt::Key_Escape) {
        EdtBusca->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (watched == GridProdutos) {
        if (productsIsEnter(key)) {
            // Enter or Tab on an empty list is swallowed without a pick.
            if (GridProdutos->currentRow() >= 0)
                productPicked();
            return true;
        }
        if (key == Qt::Key_Space) {
            showMessageOfRow();
            return true;
        }
    } else if (watched == GridRelacionados && productsIsEnter(key)) {
        relatedPicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- TFConsPro ---------------------------------------------------------------

TFConsPro::TFConsPro(QWidget *parent)
    : ProductSearchDialog(ProductSearchQueries::Variant::Retail, QStringLiteral("FConsPro"), parent)
{
    // No side panel, so the stock and related lists share the lower row.
    layOut(nullptr);
    resize(900, 600);
    // The list follows the text as it now stands, whatever key changed it.
    connect(EdtBusca, &QLineEdit::textEdited, this,
            [this](const QString &) { ErrorReporter::guarded([this] { runSearch(EdtBusca->text()); }); });
}

// With no preset text, the dialog opens empty with focus in the editor. With preset text, it
// searches for it, loads the first row's details, puts the hint in the editor and moves focus to
// the product list.
void TFConsPro::showEvent(QShowEvent *event)
{
    ProductSearchDialog::showEvent(event);
    if (ProductSearchText.isEmpty()) {
        closeLists();
        EdtBusca->clear();
        EdtBusca->setFocus(Qt::OtherFocusReason);
        return;
    }
    ErrorReporter::guarded([this] {
        runSearch(ProductSearchText);
        loadDetails();
    });
    // setText() does not emit textEdited, so the hint does not start a search.
    EdtBusca->setText(newSearchHint());
    focusProducts();
}

// Escape closes with no pick. Enter or Tab keeps the list that typing already built, loads the
// current row's details and moves focus to the list.
bool TFConsPro::editorKey(int key)
{
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (productsIsEnter(key)) {
        ErrorReporter::guarded([this] { loadDetails(); });
        EdtBusca->setText(newSearchHint());
        focusProducts();
        return true;
    }
    return false;
}

// Every pick from the product list sets the package quantity back to 1.
void TFConsPro::productPicked()
{
    const int row = GridProdutos->currentRow();
    if (row < 0 || row >= mProducts.rowCount())
        return;
    ChosenProduct = mProducts.value(row, QStringLiteral("PRODUTO"));
    ChosenUnit = mProducts.value(row, QStringLiteral("UNIDADE_MEDIDA")).toString();
    ChosenPackageQuantity = 1;
    accept();
}

// --- TFConsProII -------------------------------------------------------------

TFConsProII::TFConsProII(QWidget *parent)
    : ProductSearchDialog(ProductSearchQueries::Variant::Wholesale, QStringLiteral("FConsProII"), parent)
{
    // Lays out ten caption/value pairs in two columns of five. Entry at goes to grid row (at % 5)
    // * 2 for the caption and the next row for the value, in column at / 5; for example, entry 6
    // sits at rows 2 and 3 of column 1. mPrices keeps this order for loadPanels and priceLabel.
    auto *panel = new QGridLayout;
    const struct
    {
        const char *column;
        const char *caption;
    } prices[] = {{"PRECO_SUGERIDO", "Preço Sugerido"},
                  {"PRECO_FABRICA", "Preço Fábrica"},
                  {"PRECO_MAXIMO", "Preço Máximo"},
                  {"DIAS_PREVISAO_CHEGADA_PRODUTO", "Dias Prev. Chegada"},
                  {"DATA_ULTIMA_VENDA", "Ultima Venda"},
                  {"QUANTIDADE_ULTIMA_VENDA", "Quant. Ultima Venda"},
                  {"VALOR_ULTIMA_VENDA", "Valor Ultima Venda"},
                  {"DATA_PENULTIMA_VENDA", "Penultima Venda"},
                  {"QUANTIDADE_PENULTIMA_VENDA", "Quant. Penultima Venda"},
                  {"VALOR_PENULTIMA_VENDA", "Valor Penultima Venda"}};
    int at = 0;
    for (const auto &p : prices) {
        auto *value = new QLabel(this);
        value->setObjectName(QStringLiteral("Lbl") + QLatin1String(p.column));
        value->setFrameShape(QFrame::StyledPanel);
        panel->addWidget(new QLabel(QString::fromUtf8(p.caption), this), (at % 5) * 2, at / 5);
        panel->addWidget(value, (at % 5) * 2 + 1, at / 5);
        mPrices.append({QLatin1String(p.column), value});
        ++at;
    }
    layOut(panel);
    resize(1000, 640);
}

// A linear search by column name; an unknown column gives nullptr.
QLabel *TFConsProII::priceLabel(const QString &column) const
{
    for (const auto &[name, label] : mPrices) {
        if (name == column)
            return label;
    }
    return nullptr;
}

// Each show starts blank: the lists, the price values and the editor are cleared, whatever the
// last search was.
void TFConsProII::showEvent(QShowEvent *event)
{
    ProductSearchDialog::showEvent(event);
    closeLists();
    for (const auto &entry : mPrices)
        entry.second->clear();
    EdtBusca->clear();
    EdtBusca->setFocus(Qt::OtherFocusReason);
}

// Tab keeps the current list and only refreshes the panels. Enter searches for the typed text and
// then loads the panels for the new current row, which runSearch's mFilling kept from loading. If
// the search fails, it is reported and the panels still load for whatever row is then current.
bool TFConsProII::editorKey(int key)
{
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (key == Qt::Key_Tab) {
        loadPanels();
        EdtBusca->setText(newSearchHint());
        focusProducts();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString typed = EdtBusca->text();
        ErrorReporter::guarded([this, typed] { runSearch(typed); });
        loadPanels();
        focusProducts();
        return true;
    }
    return false;
}

// Row moves refresh the price panel as well. loadPanels catches its own query errors, so no
// ErrorReporter is needed here.
void TFConsProII::productChanged()
{
    loadPanels();
}

// Each panel on its own: one that fails stays empty and the others show.
void TFConsProII::loadPanels()
{
    if (!mSession || !mQueries)
        return;
    const QVariant product = currentValue(QStringLiteral("PRODUTO"));
    // EMPRESA and ENTIDADE come from the caller's ProductCompany and ProductCustomer, and all
    // three queries get the same parameters.
    const SqlParams params{{QStringLiteral("EMPRESA"), ProductCompany},
                           {QStringLiteral("ENTIDADE"), ProductCustomer},
                           {QStringLiteral("PRODUTO"), product}};
    Connection &data = *mSession->dados;
    RowSet panel;
    try {
        if (!product.isNull())
            panel = mQueries->run(data, ProductSearchQueries::List::PricePanel, params);
    } catch (const std::exception &) {
        panel = {};
    }
    for (const auto &[column, label] : mPrices)
        label->setText(productsCellText(column, rowValue(panel, 0, column)));
    try {
        mRelated = product.isNull() ? RowSet() : mQueries->run(data, ProductSearchQueries::List::Related, params);
    } catch (const std::exception &) {
        mRelated = {};
    }
    fill(GridRelacionados, mRelated, {});
    try {
        mStock = product.isNull() ? RowSet() : mQueries->run(data, ProductSearchQueries::List::Stock, params);
    } catch (const std::exception &) {
        mStock = {};
    }
    fill(GridEstoque, mStock, {QStringLiteral("PRODUTO")});
}

// Takes the product from the list's first column rather than PRODUTO by name, and raises
// ProductConfirmed. Nothing in this file sets that flag back to false.
void TFConsProII::productPicked()
{
    const int row = GridProdutos->currentRow();
    if (row < 0 || row >= mProducts.rowCount())
        return;
    ProductConfirmed = true;
    ChosenProduct = mProducts.value(row, 0);
    ChosenUnit = mProducts.value(row, QStringLiteral("UNIDADE_MEDIDA")).toString();
    ChosenPackageQuantity = 1;
    accept();
}

// The current-row check comes before ProductConfirmed is raised, so an empty related list confirms
// nothing. The base still checks the row against mRelated.
void TFConsProII::relatedPicked()
{
    if (GridRelacionados->currentRow() < 0)
        return;
    ProductConfirmed = true;
    ProductSearchDialog::relatedPicked();
}
