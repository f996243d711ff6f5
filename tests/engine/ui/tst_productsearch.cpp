// The product searches on the real order window offscreen, both backends:
// the pattern and the status colours as tables; the retail list following
// the text as typed (at most 100 rows by description, two words, a leading
// blank, accents), its related list with the package row's two discounts,
// a pick appended as a posted item, the field rule's Esc returning
// nothing and its text carried to the next opening; an installation's
// "CONSPRO_01" used by both dialogs; the wholesale dialog's panel and its
// row left being typed; the package chooser handing back the row under
// the cursor; the product picture found without an extension.

#include "FormWindowEnv.h"

#include "common/session/WindowFactory.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/products/ProductSearchQueries.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/ProductWindows.h"
#include "engine/ui/TFConsPro.h"
#include "engine/ui/TFEmbalagem.h"
#include "engine/ui/TFFotos.h"
#include "engine/ui/WindowRuleHost.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

// Each slot runs once per backend row that initTestCase_data adds as global data, so every window
// check here is made on both database backends.
class TestProductSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any row; the product windows are registered with the standard auto-fill
    // registry before any Env opens an order window.
    void initTestCase()
    {
        WindowFactory factory;
        registerProductWindows(factory, AutoFillRegistry::standard());
    }
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Runs after every test function, on each backend row.
    void cleanup();
    void patternAndColours();
    void retailSearch();
    void namedTextAndWholesale();
    void packageChooser();
};

namespace {

// An order-window fixture whose database holds a small product catalogue: five products with sale
// prices, status colours, related and substitute links, one package, one EAN code and stock in two
// places.
struct Env : FormWindowEnv
{
    // The keyword is stored as the PEDIDOS view's auto-fill value. retailSearch passes
    // CONSULTA_PRODUTOS_COMPLETA and then gets TFConsPro from Ctrl+X. namedTextAndWholesale passes
    // CONSULTA_PRODUTOS_COMPLETA_II and then gets TFConsProII. packageChooser passes an empty
    // string.
    explicit Env(std::unique_ptr<TestInstallation> installation, const QString &keyword)
        : FormWindowEnv(std::move(installation))
    {
        Connection &data = *session.dados;
        // The session user comes from row USUARIO = 1 of the data connection, and the next insert
        // gives that same user all four rights, each 'S', on the PEDIDOS form.
        session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        data.execute(QStringLiteral(
            "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
            "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        // The keyword goes to the dictionary connection, not the data one, bound as :K.
        session.dicionario->execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = :K WHERE FORMULARIO = 'PEDIDOS'"),
                                    {{QStringLiteral("K"), keyword}});
        // Worked values the tests read back: C1 sells at 2,50 with a standard discount of 10, so
        // 0,25 off and 2,25 net. Its box of 12 costs 20,00 with standard 5 and maximum 10, giving
        // 19,00 net and 2,00 off. C1's colour 1 and C2's colour 4 are the green and red checked in
        // retailSearch. EAN 789100 points at C1, which has stock 7 at LOJA and 40 at DEPOSITO.
        for (const char *sql : {
                 "ALTER TABLE PRODUTOS ADD UNIDADE_MEDIDA VARCHAR(6)",
                 "ALTER TABLE PRODUTOS ADD MARCA NUMERIC(10)",
                 "ALTER TABLE PRODUTOS ADD NOME_QUIMICO NUMERIC(10)",
                 "ALTER TABLE PRODUTOS ADD FABRICANTE NUMERIC(10)",
                 "CREATE TABLE PRODUTOS_VENDA (PRODUTO VARCHAR(20), PRECO_VENDA NUMERIC(15,2), "
                 "PRECO_MAXIMO NUMERIC(15,2), DESCONTO_PADRAO NUMERIC(15,2), DESCONTO_MAXIMO NUMERIC(15,2))",
                 "CREATE TABLE PRODUTOS_SINALIZACOES (PRODUTO VARCHAR(20), COR NUMERIC(2), MENSAGEM VARCHAR(200))",
                 "CREATE TABLE MARCAS (MARCA NUMERIC(10), DESCRICAO VARCHAR(40))",
                 "CREATE TABLE NOMES_QUIMICOS (NOME_QUIMICO NUMERIC(10), DESCRICAO VARCHAR(60))",
                 "CREATE TABLE ENTIDADES (ENTIDADE NUMERIC(10), NOME VARCHAR(60))",
                 "CREATE TABLE PRODUTOS_CORRELATOS (PRODUTO VARCHAR(20), CORRELATO VARCHAR(20))",
                 "CREATE TABLE PRODUTOS_SUBSTITUTOS (PRODUTO VARCHAR(20), SUBSTITUTO VARCHAR(20))",
                 "CREATE TABLE PRODUTOS_EMBALAGENS (PRODUTO VARCHAR(20), QUANTIDADE_EMBALAGEM NUMERIC(15,3), "
                 "UNIDADE_MEDIDA VARCHAR(6), PRECO_VENDA NUMERIC(15,2), DESCONTO_PADRAO NUMERIC(15,2), "
                 "DESCONTO_MAXIMO NUMERIC(15,2))",
                 "CREATE TABLE PRODUTOS_EAN (EAN VARCHAR(20), PRODUTO VARCHAR(20))",
                 "CREATE TABLE ESTOQUE_ATUAL (PRODUTO VARCHAR(20), CENTRO_ESTOQUE VARCHAR(20), ESTOQUE_SALDO NUMERIC(15,3))",
                 "INSERT INTO MARCAS VALUES (1, 'Acme'), (2, 'Bic Brasil')",
                 "INSERT INTO NOMES_QUIMICOS VALUES (1, 'Grafite')",
                 "INSERT INTO ENTIDADES VALUES (9, 'Fábrica Única')",
                 "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO, UNIDADE_MEDIDA, MARCA, NOME_QUIMICO, FABRICANTE) VALUES "
                 "('C1', 'Caneta Azul', 0, 'UN', 2, NULL, NULL), ('C2', 'Caneta Preta Fina', 0, 'UN', 2, NULL, NULL), "
                 "('L1', 'Lápis Preto', 0, 'UN', 1, 1, 9), ('O1', 'Óculos de Leitura', 0, 'UN', 1, NULL, NULL), "
                 "('P1', 'Papel A4', 0, 'RM', NULL, NULL, NULL)",
                 "INSERT INTO PRODUTOS_VENDA VALUES ('C1', 2.50, 2.50, 10, 20), ('C2', 3.00, 3.00, 0, 0), "
                 "('L1', 1.00, 1.00, 0, 0), ('O1', 40.00, 45.00, 5, 5), ('P1', 25.00, 25.00, 0, 0)",
                 "INSERT INTO PRODUTOS_SINALIZACOES VALUES ('C1', 1, 'Promoção da semana'), ('C2', 4, NULL), "
                 "('L1', 7, NULL)",
                 "INSERT INTO PRODUTOS_CORRELATOS VALUES ('C1', 'C2'), ('C1', 'L1')",
                 "INSERT INTO PRODUTOS_SUBSTITUTOS VALUES ('C1', 'C2')",
                 "INSERT INTO PRODUTOS_EMBALAGENS VALUES ('C1', 12, 'CX', 20.00, 5, 10)",
                 "INSERT INTO PRODUTOS_EAN VALUES ('789100', 'C1')",
                 "INSERT INTO ESTOQUE_ATUAL VALUES ('C1', 'LOJA', 7), ('C1', 'DEPOSITO', 40)"})
            data.execute(QString::fromUtf8(sql));
    }
    // The body runs before FormWindowEnv's destructor, so the log is flushed while the session
    // still exists.
    ~Env() { session.executionLog.flush(); }
};

// Reads column c top to bottom; a cell with no item gives an empty string instead of a null
// dereference, so a partly filled row still compares as a list.
QStringList column(const QTableWidget *grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return out;
}

// Every column is expected to carry a horizontal header item, since its text is read without a
// check.
QStringList captions(const QTableWidget *grid)
{
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->horizontalHeaderItem(c)->text();
    return out;
}

// Runs `open` (which shows the dialog T modally) and `inDialog` once T is
// up; the dialog is closed afterwards when `inDialog` left it open.
template <typename T>
void whileUp(const std::function<void()> &open, const std::function<void(T &)> &inDialog)
{
    // Set on the first tick that finds T shown, so later ticks do nothing, whether the dialog
    // stays up or a nested dialog runs inside inDialog.
    bool ran = false;
    QTimer timer;
    timer.setInterval(10);
    // The timer ticks inside the modal loop that open() enters; until the shared T exists and is
    // visible, each tick returns at once.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ran || !SharedDialogs::exists<T>() || !SharedDialogs::get<T>().isVisible())
            return;
        ran = true;
        T &d = SharedDialogs::get<T>();
        d.activateWindow();
        // Keys sent before activation could reach another window; a failed wait only warns, and
        // the checks in inDialog then show what went wrong.
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("dialog not active");
        inDialog(d);
        // Closing a dialog that inDialog left up ends the modal loop, so open() can return.
        if (d.isVisible())
            d.reject();
    });
    timer.start();
    open();
    // Fails when open() returned without the dialog ever being seen; a failure here returns from
    // this helper only, and the calling test goes on.
    QVERIFY(ran);
}

// Activates the order window, calls SpeedButton1Click, then types client 2 into EDT10_CLIENTE and
// leaves it with Tab; namedTextAndWholesale later reads CLIENTE back as 2 from the master dataset.
void startOrder(TFExecute &w)
{
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.SpeedButton1Click();
    auto *client = qobject_cast<QLineEdit *>(w.control(QStringLiteral("EDT10_CLIENTE")));
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);
}

// Ctrl+X is sent to the focused widget of an active window, as a user would press it there.
void ctrlX(QWidget *focus)
{
    focus->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(focus->window()));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
}

} // namespace

void TestProductSearch::cleanup()
{
    // Resets the error handler to an empty one, so nothing a test installed reaches the next test
    // function.
    ErrorReporter::setHandler({});
    // Each fixture's session makes its dialogs anew, as a program's first use does.
    delete &SharedDialogs::get<TFConsPro>();
    delete &SharedDialogs::get<TFConsProII>();
}

// Pure functions, no window. The typed text becomes a LIKE pattern with a % after each word, plus
// a leading % when the text starts with a blank; an empty text matches everything. Status colours
// 1 to 4 each give an RGB value, while 0, 5 and a null give none.
void TestProductSearch::patternAndColours()
{
    const struct
    {
        const char *typed;
        const char *pattern;
    } patterns[] = {{"AB", "AB%"}, {"AB CD", "AB%CD%"}, {" AB", "%AB%"}, {"", "%"}};
    for (const auto &p : patterns)
        QCOMPARE(ProductSearchQueries::pattern(QString::fromLatin1(p.typed)), QString::fromLatin1(p.pattern));
    const struct
    {
        QVariant cor;
        std::optional<unsigned> rgb;
    } colours[] = {{1, 0x008000u}, {2, 0xFFFF00u}, {3, 0x0000FFu}, {4, 0xFF0000u},
                   {0, std::nullopt}, {5, std::nullopt}, {QVariant(), std::nullopt}};
    // Not a 24-bit RGB value, so two empty optionals compare equal while an empty one never equals
    // a real colour.
    const unsigned none = 0xFF000000u;
    for (const auto &c : colours)
        QCOMPARE(ProductSearchQueries::statusRgb(c.cor).value_or(none), c.rgb.value_or(none));
}

// Drives the retail dialog TFConsPro from the order's item grid, then the field rule's search,
// then checks the 100-row limit directly on the queries.
void TestProductSearch::retailSearch()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst), QStringLiteral("CONSULTA_PRODUTOS_COMPLETA"));
    auto w = env.open();
    startOrder(*w);
    // The order's items: the checks below read PRODUTO and QUANTIDADE from this dataset.
    Dataset &items = w->session().model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));

    whileUp<TFConsPro>([&] { ctrlX(grid); }, [&](TFConsPro &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Consulta de Produtos"));
        // Key translation stays paused while the dialog is up; the check after whileUp shows it
        // restored.
        QVERIFY(env.session.keyTranslationPaused);
        QCOMPARE(d.focusWidget(), d.EdtBusca);
        QCOMPARE(d.GridProdutos->rowCount(), 0);
        // The list follows the text as it stands after each key.
        QTest::keyClicks(d.EdtBusca, QStringLiteral("CANETA P"));
        // "CANETA P" becomes CANETA%P%, which fits "Caneta Preta Fina" but not "Caneta Azul"; two
        // backspaces leave "CANETA", which fits both, C1 first by description.
        QCOMPARE(column(d.GridProdutos, 1), QStringList{QStringLiteral("C2")});
        QTest::keyClick(d.EdtBusca, Qt::Key_Backspace);
        QTest::keyClick(d.EdtBusca, Qt::Key_Backspace);
        QCOMPARE(column(d.GridProdutos, 1), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
        QCOMPARE(captions(d.GridProdutos),
                 (QStringList{"Status", "Produto", "Descrição", "Preço de Venda", "Desconto", "Com Desconto",
                              "% Desconto", "Unidade", "Marca"}));
        // For C1, 10% of 2,50 is 0,25, leaving 2,25; C2 has no discount, so 0,00 and 3,00. Numbers
        // show with a decimal comma.
        QCOMPARE(column(d.GridProdutos, 4), (QStringList{QStringLiteral("0,25"), QStringLiteral("0,00")}));
        QCOMPARE(column(d.GridProdutos, 5), (QStringList{QStringLiteral("2,25"), QStringLiteral("3,00")}));
        // Colour 1 on C1 is green and 4 on C2 is red, the same mapping patternAndColours checks.
        QCOMPARE(d.GridProdutos->item(0, 0)->background().color(), QColor(0x00, 0x80, 0x00));
        QCOMPARE(d.GridProdutos->item(1, 0)->background().color(), QColor(0xFF, 0x00, 0x00));
        // Enter in the editor shows the current product's stock and related.
        QTest::keyClick(d.EdtBusca, Qt::Key_Return);
        QCOMPARE(d.EdtBusca->text(), QStringLiteral("Pressione <ESC> para uma nova busca"));
        QCOMPARE(d.focusWidget(), d.GridProdutos);
        // C1's two stock rows, DEPOSITO before LOJA.
        QCOMPARE(column(d.GridEstoque, 0), (QStringList{QStringLiteral("DEPOSITO"), QStringLiteral("LOJA")}));
        QCOMPARE(captions(d.GridEstoque), (QStringList{QStringLiteral("Local"), QStringLiteral("Estoque")}));
        // Related and substitute once each, then the box of 12: its
        // "Desconto" from the maximum discount, "Com Desconto" the standard.
        QCOMPARE(column(d.GridRelacionados, 0),
                 (QStringList{QStringLiteral("L1"), QStringLiteral("C2"), QStringLiteral("C1")}));
        // The box row: the 10% maximum of 20,00 is 2,00, and 20,00 less the 5% standard is 19,00.
        QCOMPARE(d.GridRelacionados->item(2, 4)->text(), QStringLiteral("2,00"));
        QCOMPARE(d.GridRelacionados->item(2, 5)->text(), QStringLiteral("19,00"));
        // Esc back to a new search, which entering the editor clears.
        QTest::keyClick(d.GridProdutos, Qt::Key_Escape);
        QCOMPARE(d.EdtBusca->text(), QString());
        // Accents and case alike on both backends, words anywhere after a blank.
        QTest::keyClicks(d.EdtBusca, QStringLiteral(" leitura"));
        QCOMPARE(column(d.GridProdutos, 1), QStringList{QStringLiteral("O1")});
        d.EdtBusca->clear();
        // As an input method gives it: accents have no key of their own.
        d.EdtBusca->insert(QStringLiteral("ó"));
        QCOMPARE(column(d.GridProdutos, 1), QStringList{QStringLiteral("O1")});
        // A pick from the related list: that product, quantity 1.
        d.EdtBusca->clear();
        // "CANETA A" leaves only C1; Tab out of the editor loads C1's related list, whose first
        // row is L1.
        QTest::keyClicks(d.EdtBusca, QStringLiteral("CANETA A"));
        QTest::keyClick(d.EdtBusca, Qt::Key_Tab);
        d.GridRelacionados->setFocus();
        d.GridRelacionados->setCurrentCell(0, 0);
        // Return on a related row closes the dialog and appends L1.
        QTest::keyClick(d.GridRelacionados, Qt::Key_Return);
        QVERIFY(!d.isVisible());
    });
    QVERIFY(!env.session.keyTranslationPaused);
    QCOMPARE(env.reported.join(QLatin1Char('|')), QString());
    // A single item row, already posted, with quantity 1.
    QCOMPARE(items.rowCount(), 1);
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(items.fieldByName(QStringLiteral("PRODUTO")).asString(), QStringLiteral("L1"));
    QCOMPARE(items.fieldByName(QStringLiteral("QUANTIDADE")).asDecimal().toString(), QStringLiteral("1"));

    // The field rule's search: Esc gives nothing, Enter the current row,
    // and its text is where the next opening starts.
    WindowRuleHost &host = w->input()->ruleHost();
    // A non-null start value, so the null after Esc proves searchProduct replaced it.
    QVariant product = QStringLiteral("unchanged");
    // Opened with a text, the dialog lists at once and puts focus on the grid rather than the
    // editor.
    whileUp<TFConsPro>([&] { product = host.searchProduct(QStringLiteral("CANETA")); }, [&](TFConsPro &d) {
        QCOMPARE(d.focusWidget(), d.GridProdutos);
        QCOMPARE(column(d.GridProdutos, 1), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
        d.reject();
    });
    QVERIFY(product.isNull());
    whileUp<TFConsPro>([&] { product = host.searchProduct(QStringLiteral("CANETA")); }, [&](TFConsPro &d) {
        // Row 1 is C2 in description order; Tab, like Return, takes the current row.
        d.GridProdutos->setCurrentCell(1, 1);
        QTest::keyClick(d.GridProdutos, Qt::Key_Tab);
    });
    QCOMPARE(product.toString(), QStringLiteral("C2"));
    // Ctrl+X after the field rule's search opens on that same text and list, with the hint that
    // Esc starts a new search; Return takes the current row, C1.
    whileUp<TFConsPro>([&] { ctrlX(grid); }, [&](TFConsPro &d) {
        QCOMPARE(d.EdtBusca->text(), QStringLiteral("Pressione <ESC> para uma nova busca"));
        QCOMPARE(column(d.GridProdutos, 1), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
        QTest::keyClick(d.GridProdutos, Qt::Key_Return);
    });
    // The new item row is the current one, so PRODUTO reads C1 while the first item keeps L1.
    QCOMPARE(items.rowCount(), 2);
    QCOMPARE(items.fieldByName(QStringLiteral("PRODUTO")).asString(), QStringLiteral("C1"));

    // At most 100 rows, by description.
    for (int i = 0; i < 105; ++i)
        env.session.dados->execute(
            QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES (:P, :D, 0)"),
            {{QStringLiteral("P"), QStringLiteral("Z%1").arg(i, 3, 10, QLatin1Char('0'))},
             {QStringLiteral("D"), QStringLiteral("Zipper %1").arg(104 - i, 3, 10, QLatin1Char('0'))}});
    // Each Z product also gets a sale row with price 1 and no standard discount.
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS_VENDA (PRODUTO, PRECO_VENDA, DESCONTO_PADRAO) "
                                              "SELECT PRODUTO, 1, 0 FROM PRODUTOS WHERE PRODUTO LIKE 'Z%'"));
    // Runs the retail query directly on the data connection, without a dialog.
    ProductSearchQueries queries(ProductSearchQueries::Variant::Retail, env.session.dados->dialect());
    const RowSet rows = queries.search(*env.session.dados, QStringLiteral("ZIP"));
    // Codes Z000 to Z104 were given descriptions in reverse, Z000 being "Zipper 104" and Z104
    // "Zipper 000", so description order and code order disagree. The first 100 by description end
    // at "Zipper 099", and the last five are cut.
    QCOMPARE(rows.rowCount(), 100);
    QCOMPARE(rows.value(0, QStringLiteral("DESCRICAO")).toString(), QStringLiteral("Zipper 000"));
    QCOMPARE(rows.value(99, QStringLiteral("DESCRICAO")).toString(), QStringLiteral("Zipper 099"));
}

// Covers both dialogs under a named product list, TFConsProII's price panel from CONSPRO_04, its
// pick left being typed, and the error raised by a named text that fails.
void TestProductSearch::namedTextAndWholesale()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst), QStringLiteral("CONSULTA_PRODUTOS_COMPLETA_II"));
    // The installation's product list: only pencils, for both dialogs.
    env.session.dicionario->execute(QStringLiteral(
        "INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('CONSPRO_01', 'SELECT PRODUTO, DESCRICAO, "
        "UNIDADE_MEDIDA FROM PRODUTOS WHERE DESCRICAO LIKE ''L%'' ORDER BY DESCRICAO')"));
    // Fills the price panel for the current product through :PRODUTO: L1's PRECO_VENDA of 1,00 as
    // PRECO_SUGERIDO, and a fixed 3 as DIAS_PREVISAO_CHEGADA_PRODUTO.
    env.session.dicionario->execute(QStringLiteral(
        "INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES ('CONSPRO_04', 'SELECT PRECO_VENDA AS PRECO_SUGERIDO, "
        "NULL AS PRECO_FABRICA, PRECO_MAXIMO, 3 AS DIAS_PREVISAO_CHEGADA_PRODUTO FROM PRODUTOS_VENDA "
        "WHERE PRODUTO = :PRODUTO')"));
    auto w = env.open();
    startOrder(*w);
    Dataset &items = w->session().model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));

    // The doubled quotes in CONSPRO_01 are quotes inside the SQL literal, so it filters on
    // DESCRICAO LIKE 'L%' and leaves only L1 "Lápis Preto". The typed "X" has no place in that
    // text, so L1 is listed anyway. Column 0 here is PRODUTO, the named text's first column,
    // unlike the retail grid's Status column.
    whileUp<TFConsPro>([&] { (void)w->input()->ruleHost().searchProduct(QStringLiteral("X")); }, [&](TFConsPro &d) {
        QCOMPARE(column(d.GridProdutos, 0), QStringList{QStringLiteral("L1")});
    });
    // The search left the order's client as typed, still 2.
    QCOMPARE(w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);
    whileUp<TFConsProII>([&] { ctrlX(grid); }, [&](TFConsProII &d) {
        // The wholesale dialog carries the order's client, 2.
        QCOMPARE(Decimal::fromVariant(d.ProductCustomer).value_or(Decimal()).toString(), QStringLiteral("2"));
        QCOMPARE(d.focusWidget(), d.EdtBusca);
        QTest::keyClicks(d.EdtBusca, QStringLiteral("qualquer"));
        // Other keys only edit; Enter searches.
        QCOMPARE(d.GridProdutos->rowCount(), 0);
        // Return runs the search; typing alone left the grid empty.
        QTest::keyClick(d.EdtBusca, Qt::Key_Return);
        QCOMPARE(column(d.GridProdutos, 0), QStringList{QStringLiteral("L1")});
        QCOMPARE(d.priceLabel(QStringLiteral("PRECO_SUGERIDO"))->text(), QStringLiteral("1,00"));
        QCOMPARE(d.priceLabel(QStringLiteral("DIAS_PREVISAO_CHEGADA_PRODUTO"))->text(), QStringLiteral("3"));
        QTest::keyClick(d.GridProdutos, Qt::Key_Return);
    });
    QCOMPARE(env.reported.join(QLatin1Char('|')), QString());
    // Unlike the retail pick, which is posted, this item row stays in Insert.
    QCOMPARE(items.state(), DatasetState::Insert);
    QCOMPARE(items.fieldByName(QStringLiteral("PRODUTO")).asString(), QStringLiteral("L1"));

    // A named text that fails names itself.
    env.session.dicionario->execute(QStringLiteral(
        "UPDATE INSTRUCOES_SQL SET INSTRUCOES = 'SELECT * FROM TABELA_QUE_NAO_EXISTE' WHERE SQL = 'CONSPRO_01'"));
    // load reads the named texts from the dictionary at that moment, so it sees the CONSPRO_01
    // just broken.
    const ProductSearchQueries broken = ProductSearchQueries::load(
        ProductSearchQueries::Variant::Wholesale, env.session.dados->dialect(), *env.session.dicionario);
    // The search must throw a UserError whose message starts with the failing text's name.
    try {
        broken.search(*env.session.dados, QStringLiteral("A"));
        QFAIL("the broken text ran");
    } catch (const UserError &e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Erro na instrução CONSPRO_01: ")), qPrintable(e.message()));
    }
}

// Empty keyword: this test opens its dialogs through the rule host and directly, never by Ctrl+X.
void TestProductSearch::packageChooser()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst), QString());
    auto w = env.open();
    WindowRuleHost &host = w->input()->ruleHost();
    std::optional<PackagingChoice> choice;
    // EAN 789100 leads to C1, shown as two rows: the single unit and the box of 12.
    whileUp<TFEmbalagem>([&] { choice = host.choosePackaging(QStringLiteral("789100")); }, [&](TFEmbalagem &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Selecione a Embalagem..."));
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(column(d.Grid, 0), (QStringList{QStringLiteral("C1"), QStringLiteral("C1")}));
        // Column 2 is the maximum discount: 20% of 2,50 is 0,50, and 10% of 20,00 is 2,00. Column
        // 3 is the net after the standard discount: 2,25 and 19,00.
        QCOMPARE(column(d.Grid, 2), (QStringList{QStringLiteral("0,50"), QStringLiteral("2,00")}));
        QCOMPARE(column(d.Grid, 3), (QStringList{QStringLiteral("2,25"), QStringLiteral("19,00")}));
        QCOMPARE(column(d.Grid, 5), (QStringList{QStringLiteral("1"), QStringLiteral("12")}));
        // Esc does not close this dialog, which also has no close button; only picking a row does.
        QTest::keyClick(d.Grid, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        // Down moves to the box row and Tab takes it, handing back quantity 12 and unit CX.
        QTest::keyClick(d.Grid, Qt::Key_Down);
        QTest::keyClick(d.Grid, Qt::Key_Tab);
        QVERIFY(!d.isVisible());
    });
    QVERIFY(choice);
    QCOMPARE(Decimal::fromVariant(choice->quantity), std::optional<Decimal>(12));
    QCOMPARE(choice->unit.toString(), QStringLiteral("CX"));
    QVERIFY(!env.session.keyTranslationPaused);

    // The picture: found by the code without an extension, its format read
    // from its content; a code that names no file is "Foto Indisponível...".
    QTemporaryDir root;
    // The photo folder is looked up under installRoot, here a fresh temporary directory.
    env.session.installRoot = root.path();
    QDir(root.path()).mkpath(QStringLiteral("fotos_produtos"));
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The file is named C1 with no extension, so the PNG format has to be given when saving.
    QVERIFY(picture.save(root.filePath(QStringLiteral("fotos_produtos/C1")), "PNG"));
    TFConsPro &search = SharedDialogs::get<TFConsPro>();
    // The shared dialog is opened directly here, so it is attached to the session by hand first.
    search.attach(env.session);
    // The preset text "C" lists C1 and C2, C1 first by description.
    whileUp<TFConsPro>([&] { search.ProductSearchText = QStringLiteral("C"); search.exec(); }, [&](TFConsPro &d) {
        QCOMPARE(column(d.GridProdutos, 1).first(), QStringLiteral("C1"));
        // A nested whileUp: the photo dialog runs modally inside TFConsPro's loop and is closed by
        // its own helper.
        whileUp<TFFotos>([&] { d.BtnFoto->click(); }, [&](TFFotos &f) {
            QCOMPARE(f.windowTitle(), QStringLiteral("Foto do Produto"));
            QCOMPARE(f.image().size(), QSize(8, 4));
        });
        // Row 1 is C2, which has no file, so the button reports an error instead of opening
        // TFFotos; the outer whileUp then rejects TFConsPro.
        d.GridProdutos->setCurrentCell(1, 1);
        d.BtnFoto->click();
    });
    // Exactly one error is reported over the whole test, from the second button press.
    QCOMPARE(env.reported, QStringList{QStringLiteral("Foto Indisponível...")});
}

QTEST_MAIN(TestProductSearch)
#include "tst_productsearch.moc"
