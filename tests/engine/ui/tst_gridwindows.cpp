// The order grid "Grade de Produtos" through Ctrl+X on the real order
// window offscreen: the model found by its description, its colours by its
// sizes, the quantities times "Mult" posted as the order's items, a cell
// that is not a number refused with nothing written; and the flexible
// grid's window: a panel per colour, the read-only lines, "Cancelar" after
// typing in two colours and "Salvar" handing line 6 back.
#include "../../runners/XlsxReader.h"
#include "CtrlX.h"
#include "FlexibleGridProcedures.h"
#include "FormWindowEnv.h"
#include "SampleBusiness.h"
#include "SampleBusinessTables.h"
#include "ShownFormWindow.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/GridWindows.h"
#include "engine/grids/FlexibleGrid.h"
#include "engine/ui/TFConsGrade.h"
#include "engine/ui/TFConsGrade_II.h"
#include "engine/ui/TFConsGrade_III.h"
#include "engine/ui/Tftabela_desconto.h"
#include "engine/ui/TFGrade_Avancada.h"
#include "engine/ui/TFGrade_Flexivel.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using DictionaryRows::field;

// Registers the grid windows in the standard autofill registry once, then for each backend row
// builds an Env that grants user 1 every right on PEDIDOS, sets its views' autofill keyword and
// seeds brands, colours, sizes, models and the products tied to each colour-and-size row. Each
// test chooses a keyword (CONSULTA_GRADE_I to V or GRADE_FLEXIVEL) and opens either the order or
// the technical sheet window. It then presses Ctrl+X or Ctrl+Return on a detail grid and drives
// the dialog that opens from inside a callback, because the dialog runs while the triggering call
// is still blocked. Afterwards it checks the detail dataset, the reported errors and, once saved,
// the database. The dialogs come from SharedDialogs and outlive each opening, so tests also check
// that a closed dialog keeps no binding to the form's grid.
class TestGridWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any test opens a window whose view names one of the grid windows'
    // keywords.
    void initTestCase() { registerGridWindows(AutoFillRegistry::standard()); }
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Drops the error handler, which points into the Env of the test that has just finished.
    void cleanup() { ErrorReporter::setHandler({}); }
    void orderGrid();
    void purchaseGrid();
    void composition();
    void familyModes();
    void flexibleGrid();
    void flexibleGridOpenedAgain();
    void advancedGrid();
};

namespace {

struct Env : FormWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : FormWindowEnv(std::move(installation))
    {
        Connection &data = *session.dados;
        // User 1 receives all four rights on PEDIDOS, so new orders, edits and saves are all
        // allowed.
        session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        data.execute(QStringLiteral(
            "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
            "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        // Every PEDIDOS view defaults to CONSULTA_GRADE_I; keyword() replaces it for tests that
        // need another grid.
        session.dicionario->execute(QStringLiteral(
            "UPDATE VISOES SET AUTO_PREENCHIMENTO = 'CONSULTA_GRADE_I' WHERE FORMULARIO = 'PEDIDOS'"));
        const QString n = QStringLiteral("N");
        const QString a = QStringLiteral("A");
        // These are the business tables the grid dialogs read, registered under the numbers 431001
        // to 431010.
        SampleBusinessTables::add(
            *session.dicionario, data,
            {DictionaryRows::table("MARCAS", "Marcas", 431001, {field("MARCA", "Marca", n, 10, 0), field("DESCRICAO", "Descrição", a, 40)}),
             DictionaryRows::table("COLECOES_PRODUTOS", "Coleções", 431002,
                                   {field("COLECAO", "Coleção", n, 10, 0), field("DESCRICAO", "Descrição", a, 40)}),
             DictionaryRows::table("CORES_PRODUTOS", "Cores", 431003,
                                   {field("COR", "Cor", a, 10), field("DESCRICAO", "Descrição", a, 40)}),
             DictionaryRows::table("GRADES_TAMANHOS_NUMERACOES", "Numerações", 431004,
                                   {field("GRADE_TAMANHO_NUMERACAO", "Numeração", n, 10, 0),
                                    field("GRADE_TAMANHO", "Grade", n, 10, 0), field("TAMANHO", "Tamanho", a, 5)}),
             DictionaryRows::table("PRE_PRODUTOS", "Pré-Produtos", 431005,
                                   {field("PRE_PRODUTO", "Pré-Produto", n, 10, 0), field("DESCRICAO", "Descrição", a, 60),
                                    field("REFERENCIA", "Referência", a, 20), field("MARCA", "Marca", n, 10, 0),
                                    field("COLECAO", "Coleção", n, 10, 0), field("GRADE_TAMANHO", "Grade", n, 10, 0)}),
             DictionaryRows::table("PRE_PRODUTOS_EAN", "Cores e Tamanhos", 431006,
                                   {field("PRE_PRODUTO_EAN", "Código", n, 10, 0),
                                    field("PRE_PRODUTO", "Pré-Produto", n, 10, 0), field("COR", "Cor", a, 10),
                                    field("TAMANHO", "Tamanho", a, 5), field("SITUACAO_PRODUTO", "Situação", n, 1, 0),
                                    field("EAN", "EAN", a, 20)}),
             DictionaryRows::table("PRODUTOS_EAN", "Códigos de Barras", 431008,
                                   {field("EAN", "EAN", a, 20), field("PRODUTO", "Produto", a, 20)}),
             DictionaryRows::table("PRE_PRODUTOS_VENDA", "Preços de Compra", 431009,
                                   {field("PRE_PRODUTO", "Pré-Produto", n, 10, 0),
                                    field("PRECO_FABRICA", "Preço", n, 15, 2), field("DESCONTO_COMPRA", "Desconto", n, 15, 4),
                                    field("DESCONTOS_COMPRA", "Descontos", a, 200), field("IPI_COMPRA", "IPI", n, 15, 2),
                                    field("ICMS_COMPRA", "ICMS", n, 15, 2)}),
             DictionaryRows::table("CENTROS_ESTOQUE", "Lojas", 431010,
                                   {field("OBJETO_CONTROLE", "Loja", n, 10, 0), field("ATIVO", "Ativo", a, 1)})});
        // Ties each product to its colour-and-size row; for example VP points to 71, which is
        // model 7, colour 01 (Verde), size P.
        data.execute(QStringLiteral("ALTER TABLE PRODUTOS ADD PRE_PRODUTO_EAN NUMERIC(10)"));
        // Seeded: model 7 has Verde P, M and G and Azul P, model 8 has no colour rows, only model
        // 7 has a purchase price, and stores 1 and 2 are active while store 3 is not.
        for (const char *sql : {
                 "INSERT INTO MARCAS (MARCA, DESCRICAO) VALUES (1, 'Malhas Sul')",
                 "INSERT INTO COLECOES_PRODUTOS (COLECAO, DESCRICAO) VALUES (1, 'Verão')",
                 "INSERT INTO CORES_PRODUTOS (COR, DESCRICAO) VALUES ('01', 'Verde'), ('02', 'Azul')",
                 "INSERT INTO GRADES_TAMANHOS_NUMERACOES (GRADE_TAMANHO_NUMERACAO, GRADE_TAMANHO, TAMANHO) VALUES "
                 "(1, 5, 'P'), (2, 5, 'M')",
                 "INSERT INTO PRE_PRODUTOS (PRE_PRODUTO, DESCRICAO, REFERENCIA, MARCA, COLECAO, GRADE_TAMANHO) VALUES "
                 "(7, 'Camisa Polo', 'CP-7', 1, 1, 5), (8, 'Bermuda', 'BE-8', 1, 1, 5)",
                 // G has no numbering: the order grid leaves it out, the purchase grid does not.
                 "INSERT INTO PRE_PRODUTOS_EAN (PRE_PRODUTO_EAN, PRE_PRODUTO, COR, TAMANHO, SITUACAO_PRODUTO, EAN) VALUES "
                 "(71, 7, '01', 'P', 1, '7893'), (72, 7, '01', 'M', 1, '7892'), (73, 7, '02', 'P', 1, '7894'), "
                 "(74, 7, '01', 'G', 1, '7891')",
                 "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO, PRE_PRODUTO_EAN) VALUES ('VP', 'Polo Verde P', 30, 71), "
                 "('VM', 'Polo Verde M', 30, 72), ('AP', 'Polo Azul P', 30, 73), ('VG', 'Polo Verde G', 30, 74)",
                 "INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('7891', 'VG'), ('7892', 'VM'), ('7893', 'VP'), "
                 "('7894', 'AP')",
                 "INSERT INTO PRE_PRODUTOS_VENDA (PRE_PRODUTO, PRECO_FABRICA, DESCONTO_COMPRA, DESCONTOS_COMPRA, "
                 "IPI_COMPRA, ICMS_COMPRA) VALUES (7, 40, 10, '10;', 5, 18)",
                 "INSERT INTO CENTROS_ESTOQUE (OBJETO_CONTROLE, ATIVO) VALUES (2, 'S'), (1, 'S'), (3, 'N')"})
            data.execute(QString::fromUtf8(sql));
    }
    // Writes any pending execution-log entries before the session is torn down.
    ~Env() { session.executionLog.flush(); }

    // Sets the autofill keyword on every PEDIDOS view; purchaseGrid calls it before startOrder
    // opens the window.
    void keyword(const QString &keyword)
    {
        session.dicionario->execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = :K WHERE FORMULARIO = 'PEDIDOS'"),
                                    {{QStringLiteral("K"), keyword}});
    }

    // The technical sheets "FICHAS_T": the sheet (its model), its families
    // (view 20) and its composition (view 30); sheet 1 of model 7 with the
    // steps "Corte" and "Costura", and a thread to compose with.
    void addSheets()
    {
        Connection &data = *session.dados;
        const QString n = QStringLiteral("N");
        const QString a = QStringLiteral("A");
        // Used as the type of ITEM in both detail tables; the test inserts into those tables give
        // no ITEM value.
        const QString identity = QStringLiteral("+");
        TableDef sheets = DictionaryRows::table("FICHAS_TECNICAS", "Fichas Técnicas", 431020,
                                                {field("FICHA_TECNICA", "Ficha", n, 10, 0),
                                                 field("PRE_PRODUTO", "Pré-Produto", n, 10, 0),
                                                 field("DESCRICAO", "Descrição", a, 40)});
        // The master's details 10 and 20 name the families table and the composition table.
        sheets.details = {{10, QStringLiteral("FICHAS_TECNICAS_FAMILIAS")}, {20, QStringLiteral("FICHAS_TECNICAS_COMPOSICOES")}};
        const TableDef families = DictionaryRows::table(
            "FICHAS_TECNICAS_FAMILIAS", "Famílias", 431021,
            {field("ITEM", "Item", identity, 10), field("FICHA_TECNICA", "Ficha", n, 10, 0),
             field("PRE_PRODUTO", "Pré-Produto", n, 10, 0), field("QUANTIDADE", "Quantidade", n, 15, 3),
             field("TABELA", "Tabela", a, 10)});
        const TableDef lines = DictionaryRows::table(
            "FICHAS_TECNICAS_COMPOSICOES", "Composição", 431022,
            {field("ITEM", "Item", identity, 10), field("FICHA_TECNICA", "Ficha", n, 10, 0),
             field("PRODUTO", "Produto", a, 20), field("COMPONENTE", "Componente", a, 20),
             field("ETAPA_PRODUCAO", "Etapa", n, 10, 0), field("QUANTIDADE", "Quantidade", n, 15, 3),
             field("TABELA", "Tabela", a, 10)});
        SampleBusinessTables::add(
            *session.dicionario, data,
            {families, lines, sheets,
             DictionaryRows::table("ETAPAS_PRODUCOES", "Etapas", 431023,
                                   {field("ETAPA_PRODUCAO", "Etapa", n, 10, 0), field("DESCRICAO", "Descrição", a, 40)}),
             DictionaryRows::table("FICHAS_TECNICAS_ETAPAS", "Etapas da Ficha", 431024,
                                   {field("ETAPA_PRODUCAO", "Etapa", n, 10, 0), field("FICHA_TECNICA", "Ficha", n, 10, 0)})});
        FormDef form;
        form.formulario = QStringLiteral("FICHAS_T");
        form.descricao = QStringLiteral("Fichas Técnicas");
        form.numid = 431030;
        // The views' ORDEM values 10, 20 and 30 are the numbers that sheetKeyword selects and that
        // appear in the DBGrid20 and DBGrid30 names.
        form.views << SampleBusiness::view(10, 2, sheets, QStringLiteral("Ficha"))
                   << SampleBusiness::view(20, 1, families, QStringLiteral("Famílias"))
                   << SampleBusiness::view(30, 1, lines, QStringLiteral("Composição"));
        DictionaryRows::writeForm(*session.dicionario, form);
        // FORMULARIO_ORIGEM 431030 and TAB_MASTER_ORIGEM 431020 are the numbers of this form and
        // of the sheets table, which flexibleGrid later expects on GRADE_FLEXIVEL. Sheet 1 lists
        // steps 2 and 1 but not step 3, Acabamento.
        for (const char *sql : {
                 "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
                 "VALUES (1, 'FICHAS_T', 'S', 'S', 'S', 'S')",
                 "INSERT INTO FICHAS_TECNICAS (FICHA_TECNICA, PRE_PRODUTO, DESCRICAO, FORMULARIO_ORIGEM, "
                 "TAB_MASTER_ORIGEM) VALUES (1, 7, 'Polo', 431030, 431020)",
                 "INSERT INTO ETAPAS_PRODUCOES (ETAPA_PRODUCAO, DESCRICAO) VALUES (1, 'Corte'), (2, 'Costura'), "
                 "(3, 'Acabamento')",
                 "INSERT INTO FICHAS_TECNICAS_ETAPAS (FICHA_TECNICA, ETAPA_PRODUCAO) VALUES (1, 2), (1, 1)",
                 "ALTER TABLE PRODUTOS ADD MARCA NUMERIC(10)", "ALTER TABLE PRODUTOS ADD REFERENCIA VARCHAR(20)",
                 "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO, MARCA) VALUES ('LN', 'Linha Branca', 2, 1)"})
            data.execute(QString::fromUtf8(sql));
    }

    // Sets the keyword on a single FICHAS_T view chosen by ORDEM: 20 for the families and 30 for
    // the composition.
    void sheetKeyword(int view, const QString &keyword)
    {
        session.dicionario->execute(
            QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = :K WHERE FORMULARIO = 'FICHAS_T' AND ORDEM = :O"),
            {{QStringLiteral("K"), keyword}, {QStringLiteral("O"), view}});
    }

    // Sheet 1 on the window, in edit.
    std::unique_ptr<TFExecute> editSheet()
    {
        OpenRequest o;
        o.currentObjectCode = QStringLiteral("FICHAS_T");
        o.recordKeyToEdit = 1;
        // shownInEdit returns the window for sheet 1 already shown and in edit, ready for Ctrl+X
        // on its grids.
        return shownInEdit(std::unique_ptr<TFExecute>(TFExecute::create(session, o)));
    }

    // A new order for client 2 on the window, as a user starts it.
    std::unique_ptr<TFExecute> startOrder()
    {
        auto w = open();
        w->activateWindow();
        // Activation can fail offscreen; here it only warns, whereas orderGrid requires it.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        // Incluir starts the order; typing 2 and then Tab fills the client the way a user does, so
        // any client lookup runs before the grid dialog opens.
        w->SpeedButton1Click();
        auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
        client->setFocus();
        QTest::keyClicks(client, QStringLiteral("2"));
        QTest::keyClick(client, Qt::Key_Tab);
        return w;
    }
};

// Runs `inDialog` once the shared dialog `Dialog`, opened from the one
// being driven, is up.
template <typename Dialog>
void whenShown(QTimer &timer, std::function<void(Dialog &)> inDialog)
{
    // Polls every 10 ms. The click that opens the dialog returns only after the dialog has closed,
    // as the checks right after d.Desc->click() show, so the timer fires inside the dialog's own
    // loop.
    timer.setInterval(10);
    // Captures the timer by reference, so the timer must outlive the dialog. It stops before
    // running inDialog, so the callback runs only once.
    QObject::connect(&timer, &QTimer::timeout, [&timer, inDialog] {
        if (SharedDialogs::exists<Dialog>() && SharedDialogs::get<Dialog>().isVisible()) {
            timer.stop();
            inDialog(SharedDialogs::get<Dialog>());
        }
    });
    timer.start();
}

// Sets the cell's text directly with no editor; the dialog must already have created an item at
// that cell, because QTableWidget::item returns null otherwise.
void type(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->item(row, column)->setText(text);
}

// Moves the dataset's cursor over every row, which leaves it on the last row, and lists
// PRODUTO=QUANTIDADE with the quantity in Brazilian format with no decimals. For example, product
// AP with quantity 2 gives "AP=2". The list is sorted so that insertion order does not matter.
QStringList itemsOf(Dataset &items)
{
    QStringList out;
    for (int r = 0; r < items.rowCount(); ++r) {
        items.moveTo(r);
        out << items.fieldByName(QStringLiteral("PRODUTO")).asString() + QLatin1Char('=')
                   + items.fieldByName(QStringLiteral("QUANTIDADE")).asDecimal().toBrazilian(0, false);
    }
    out.sort();
    return out;
}

}  // namespace

void TestGridWindows::orderGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    // The items detail that DBGrid20 shows and that Confirmar fills.
    Dataset &items = w->session().model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    w->activateWindow();
    // Unlike startOrder, this test requires an active window, since keyboard input below goes to
    // focused widgets.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->SpeedButton1Click();
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);

    pressCtrlX<TFConsGrade>(grid, [&](TFConsGrade &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Grade de Produtos"));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // No model on the order: every model is listed, by description.
        QCOMPARE(d.ModelList->rowCount(), 2);
        QCOMPARE(d.ModelList->item(0, 1)->text(), QStringLiteral("Bermuda"));
        // A search by brand and by a blank inside the description.
        d.Edit1->setFocus();
        // "polo ve" finds neither Camisa Polo nor Bermuda, while "cam polo" below finds only
        // Camisa Polo, reference CP-7.
        QTest::keyClicks(d.Edit1, QStringLiteral("polo ve"));
        QCOMPARE(d.Edit1->text(), QStringLiteral("polo ve"));
        QTest::keyClick(d.Edit1, Qt::Key_Return);
        QCOMPARE(d.ModelList->rowCount(), 0);
        // Entering the editor again clears the last search.
        d.Edit1->setFocus();
        QCOMPARE(d.Edit1->text(), QString());
        QTest::keyClicks(d.Edit1, QStringLiteral("cam polo"));
        QTest::keyClick(d.Edit1, Qt::Key_Return);
        QCOMPARE(d.ModelList->rowCount(), 1);
        QCOMPARE(d.ModelList->item(0, 2)->text(), QStringLiteral("CP-7"));
        // Return on the model builds its grid: Azul and Verde as rows, and after "Mult" a column
        // for P and one for M; size G has no numbering, so it gets no column.
        QTest::keyClick(d.ModelList, Qt::Key_Return);

        QTableWidget *g = d.Grade;
        QCOMPARE(g->columnCount(), 5);
        QCOMPARE(g->horizontalHeaderItem(2)->text(), QStringLiteral("Mult"));
        QCOMPARE(g->horizontalHeaderItem(3)->text(), QStringLiteral("P"));
        QCOMPARE(g->horizontalHeaderItem(4)->text(), QStringLiteral("M"));
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("Azul"));
        QCOMPARE(g->item(1, 2)->text(), QStringLiteral("1"));
        QCOMPARE(g->columnWidth(1), 200);

        // A cell that is not a number: refused, nothing written.
        type(g, 0, 3, QStringLiteral("2"));
        // The "x" in Verde/M makes Confirmar refuse the whole grid, with a message naming the
        // colour and the size; the valid 2 in Azul/P is not written either.
        type(g, 1, 4, QStringLiteral("x"));
        d.Confirmar->click();
        QCOMPARE(env.reported, QStringList{QStringLiteral("Valor Inválido na Grade: Verde / M")});
        QCOMPARE(items.rowCount(), 0);

        // Verde's Mult of 3 times 2 in M gives VM=6, and Azul/P's 2 with its Mult of 1 gives AP=2.
        type(g, 1, 2, QStringLiteral("3"));
        type(g, 1, 4, QStringLiteral("2"));
        d.Confirmar->click();
    });
    // The earlier refusal stays the only report; the second Confirmar adds none.
    QCOMPARE(env.reported, QStringList{QStringLiteral("Valor Inválido na Grade: Verde / M")});
    QCOMPARE(itemsOf(items), QStringList({"AP=2", "VM=6"}));
}

void TestGridWindows::purchaseGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.keyword(QStringLiteral("CONSULTA_GRADE_II"));
    auto w = env.startOrder();
    Dataset &items = w->session().model().dataSet(1);
    // Reads model 7's discount, cascade, factory price and IPI as one line; as seeded, this is
    // "10,00 10; 40,00 5,00".
    const auto discountOf = [](Connection &c) {
        const RowSet rows = c.select(QStringLiteral("SELECT DESCONTO_COMPRA, DESCONTOS_COMPRA, PRECO_FABRICA, "
                                                    "IPI_COMPRA FROM PRE_PRODUTOS_VENDA WHERE PRE_PRODUTO = 7"));
        return Decimal::fromVariant(rows.value(0, 0))->toBrazilian(2, false) + QLatin1Char(' ') + rows.value(0, 1).toString()
               + QLatin1Char(' ') + Decimal::fromVariant(rows.value(0, 2))->toBrazilian(2, false) + QLatin1Char(' ')
               + Decimal::fromVariant(rows.value(0, 3))->toBrazilian(2, false);
    };

    pressCtrlX<TFConsGrade_II>(w->grid(QStringLiteral("DBGrid20")), [&](TFConsGrade_II &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Grade de Produtos"));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Before a model is chosen, the grid has three columns.
        QCOMPARE(d.Grade->columnCount(), 3);
        d.Edit1->setFocus();
        QTest::keyClicks(d.Edit1, QStringLiteral("malhas"));
        QTest::keyClick(d.Edit1, Qt::Key_Return);
        // "malhas" matches the brand Malhas Sul; after the search, the editor shows a hint about
        // ESC instead of the typed text.
        QCOMPARE(d.Edit1->text(), QStringLiteral("Pressione <ESC> para uma nova busca"));
        // Only models with a purchase price are listed, with their discount.
        QCOMPARE(d.ModelList->rowCount(), 1);
        QStringList listed;
        for (int c = 0; c < d.ModelList->columnCount(); ++c)
            listed << d.ModelList->item(0, c)->text();
        // Model 7's row shows price 40,00, discount 4,00 (10% of 40), net price 36,00 and the
        // stored 10,00. Model 8 has no purchase price, so it is not listed.
        QCOMPARE(listed, QStringList({"7", "Camisa Polo", "Malhas Sul", "40,00", "4,00", "36,00", "10,00"}));
        QTest::keyClick(d.ModelList, Qt::Key_Return);

        QTableWidget *g = d.Grade;
        QStringList headers;
        for (int c = 0; c < g->columnCount(); ++c)
            headers << g->horizontalHeaderItem(c)->text();
        // Sizes in each colour's order, the widest colour naming them; the active stores.
        QCOMPARE(headers, QStringList({"C.Cor", "Descr. Cor", "G", "M", "P", "LJ 1", "LJ 2", "Unid.", "Quant", "Total",
                                       "Tot. Liq.", "Vlr. Unit."}));
        QCOMPARE(g->item(1, 1)->text(), QStringLiteral("Verde"));
        QCOMPARE(g->columnWidth(9), 40);
        QCOMPARE(g->columnWidth(11), 70);
        // "%10n": ten wide, as the unit price always showed.
        QCOMPARE(g->item(1, 11)->text(), QStringLiteral("     36,00"));
        // Azul has one size, in the first column.
        QVERIFY(!(g->item(0, 3)->flags() & Qt::ItemIsEditable));

        // Verde's sizes G 2, M 3 and P 1 give Unid. 6, while Quant stays 0 until stores 1 and 2
        // take 1 and 2.
        type(g, 1, 2, QStringLiteral("2"));
        type(g, 1, 3, QStringLiteral("3"));
        type(g, 1, 4, QStringLiteral("1"));
        QCOMPARE(g->item(1, 8)->text(), QStringLiteral("0"));
        type(g, 1, 5, QStringLiteral("1"));
        type(g, 1, 6, QStringLiteral("2"));
        QStringList summary;
        for (int c = 7; c < 12; ++c)
            summary << g->item(1, c)->text();
        // Unid. 6, Quant 3 (1 + 2), Total 18 = 6 × 3, Tot. Liq. 648,00 = 18 × 36,00, and Vlr.
        // Unit. 36,00.
        QCOMPARE(summary, QStringList({"6", "3", "18", "    648,00", "     36,00"}));
        // Items are generated per store: size G gives VG=2 for store 1 and VG=4 for store 2, and
        // likewise for VM and VP, six items in all.
        d.GerarItens->click();
        QCOMPARE(env.reported, QStringList());

        // "Desc.": the stored cascade shown, a second discount and a new
        // gross price typed; the list shows the new discount, the grid stays.
        QTimer table;
        QStringList shown;
        // Records what the discount table shows (the stored step 10, an empty second row, gross
        // 40,00, IPI 5,00, ICMS 18,00), then types 5 in row 2 and a gross price of 42,50.
        whenShown<Tftabela_desconto>(table, [&](Tftabela_desconto &t) {
            shown << t.windowTitle() << t.Grade->item(0, 0)->text() << t.Grade->item(1, 0)->text() << t.ValorBruto->text()
                  << t.IPI->text() << t.ICMS->text();
            t.Grade->item(2, 0)->setText(QStringLiteral("5"));
            t.ValorBruto->setText(QStringLiteral("42,50"));
            t.Confirmar->click();
        });
        d.Desc->click();
        QCOMPARE(shown, QStringList({"tabela de desconto", "10", "", "40,00", "5,00", "18,00"}));
        QCOMPARE(env.reported, QStringList());
        // A cascade of 10% then 5% gives 1 − 0.90 × 0.95 = 0.145, shown as 14,50; the model stays
        // selected.
        QCOMPARE(d.ModelList->item(0, 6)->text(), QStringLiteral("14,50"));
        QCOMPARE(d.ModelList->currentRow(), 0);
        // Verde's Unid. is still 6, so the new discount did not rebuild the grid.
        QCOMPARE(g->item(1, 7)->text(), QStringLiteral("6"));
    });
    QCOMPARE(itemsOf(items), QStringList({"VG=2", "VG=4", "VM=3", "VM=6", "VP=1", "VP=2"}));
    // The model's discount is written with the order: seen on the window's
    // connection, kept from everyone else until the order is saved.
    QCOMPARE(discountOf(w->session().connection()), QStringLiteral("14,50 10;5; 42,50 5,00"));
    QCOMPARE(discountOf(*env.session.dados), QStringLiteral("10,00 10; 40,00 5,00"));
    // SpeedButton3 saves the order: the discount is then visible on the session's connection, and
    // the six items are stored.
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(discountOf(*env.session.dados), QStringLiteral("14,50 10;5; 42,50 5,00"));
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")).toInt(), 6);
}

void TestGridWindows::composition()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addSheets();
    // With CONSULTA_GRADE_III on view 30, Ctrl+X on the composition grid opens TFConsGrade_III.
    env.sheetKeyword(30, QStringLiteral("CONSULTA_GRADE_III"));
    auto w = env.editSheet();
    QCOMPARE(env.reported, QStringList());
    DataGrid *grid = w->grid(QStringLiteral("DBGrid30"));
    QVERIFY(grid);
    Dataset &lines = *grid->dataset();
    // Stays −1 if the callback never runs, so the compare after the dialog fails in that case.
    int shownColumns = -1;
    QStringList summary;
    pressCtrlX<TFConsGrade_III>(grid, [&](TFConsGrade_III &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Grade de Produtos"));
        QStringList pages;
        for (int p = 0; p < d.PageControl1->count(); ++p)
            pages << d.PageControl1->tabText(p);
        QCOMPARE(pages, QStringList({"F1-Pré-Produto", "F2-Etapa", "F3-Produto", "F4-Composição", "F5-Resumo"}));
        QCOMPARE(d.Gerar->text(), QStringLiteral("F6-Gerar Composição"));
        QCOMPARE(d.Edit2->toolTip(), QStringLiteral("Informe o conteúdo que deseja filtrar e pressione a tecla <ENTER>\n"
                                                    "Para definir uma chave de filtro para qualquer parte da descrição do "
                                                    "produto inicie a chave com espaço"));
        QCOMPARE(d.ComponentList->toolTip(),
                 QStringLiteral("Pressione <ENTER> ou clique duas vezes com o mouse para confirmar o produto selecionado\n"
                                "Pressione <ESC> para retornar ao filtro de produtos"));
        // The sheet's model, searched as it is: "7" finds only model 7.
        QCOMPARE(d.PageControl1->currentIndex(), 0);
        QCOMPARE(d.Edit1->text(), QStringLiteral("7"));
        QCOMPARE(d.ModelList->rowCount(), 1);
        QCOMPARE(d.ModelList->item(0, 4)->text(), QStringLiteral("Verão"));
        // Page 4 shows the form's grid with its columns.
        QCOMPARE(d.DBGrid1->dataset(), &lines);
        shownColumns = static_cast<int>(d.DBGrid1->columns().size());
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));

        // Choosing the model moves to the steps page, which lists only sheet 1's two steps, Corte
        // and Costura, and not Acabamento.
        QTest::keyClick(d.ModelList, Qt::Key_Return);
        QCOMPARE(d.PageControl1->currentIndex(), 1);
        QCOMPARE(d.StepList->rowCount(), 2);
        QCOMPARE(d.StepList->item(0, 1)->text(), QStringLiteral("Corte"));
        // "cos" narrows the list to Costura, step 2, which is why every line written below has
        // ETAPA_PRODUCAO 2.
        QTest::keyClicks(d.EditEtapa, QStringLiteral("cos"));
        QTest::keyClick(d.EditEtapa, Qt::Key_Return);
        QCOMPARE(d.StepList->rowCount(), 1);
        QTest::keyClick(d.StepList, Qt::Key_Return);
        QCOMPARE(d.PageControl1->currentIndex(), 2);
        // The leading blank searches anywhere in the description, as Edit2's tooltip says, and
        // finds Linha Branca (LN).
        QTest::keyClicks(d.Edit2, QStringLiteral(" branca"));
        QTest::keyClick(d.Edit2, Qt::Key_Return);
        QCOMPARE(d.ComponentList->rowCount(), 1);
        QTest::keyClick(d.ComponentList, Qt::Key_Return);

        QTableWidget *g = d.Grade;
        QCOMPARE(g->horizontalHeaderItem(2)->text(), QStringLiteral("Padrão"));
        QCOMPARE(g->columnWidth(2), 40);
        QCOMPARE(g->columnCount(), 5);
        // "Padrão" of Verde double-clicked: every size takes it.
        type(g, 1, 2, QStringLiteral("0,5"));
        const QRect padrao = g->visualItemRect(g->item(1, 2));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, padrao.center());
        // The click selects the cell first; the double-click then copies Verde's 0,5 into each of
        // its size columns.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, padrao.center());
        QCOMPARE(g->item(1, 3)->text(), QStringLiteral("0,5"));
        QCOMPARE(g->item(1, 4)->text(), QStringLiteral("0,5"));
        // Azul/P takes 1,25; F6 generates one line per size, giving AP 1,250, VP 0,500 and VM
        // 0,500.
        type(g, 0, 3, QStringLiteral("1,25"));
        QTest::keyClick(&d, Qt::Key_F6);
        QCOMPARE(env.reported, QStringList());
        QCOMPARE(d.PageControl1->currentIndex(), 3);
        // F5 shows the summary, one row per component; LN totals 1,25 + 0,5 + 0,5 = 2,25.
        QTest::keyClick(&d, Qt::Key_F5);
        for (int r = 0; r < d.Resumo->rowCount(); ++r)
            for (int c = 0; c < 3; ++c)
                summary << d.Resumo->item(r, c)->text();
    });
    QCOMPARE(env.reported, QStringList());
    // The form's grid has the same column count the dialog showed, so lending it to the dialog
    // changed none of its columns.
    QCOMPARE(shownColumns, static_cast<int>(grid->columns().size()));
    QCOMPARE(summary, QStringList({"LN", "Linha Branca", "2,25"}));
    // Unbound once closed: the wizard keeps no column of the form's grid.
    TFConsGrade_III &d = SharedDialogs::get<TFConsGrade_III>();
    QVERIFY(!d.DBGrid1->dataset());
    QVERIFY(d.DBGrid1->columns().isEmpty());
    QStringList written;
    for (int r = 0; r < lines.rowCount(); ++r) {
        lines.moveTo(r);
        written << lines.fieldByName(QStringLiteral("PRODUTO")).asString() + QLatin1Char(' ')
                       + lines.fieldByName(QStringLiteral("COMPONENTE")).asString() + QLatin1Char(' ')
                       + lines.fieldByName(QStringLiteral("ETAPA_PRODUCAO")).asString() + QLatin1Char(' ')
                       + lines.fieldByName(QStringLiteral("QUANTIDADE")).asDecimal().toBrazilian(3, false);
    }
    written.sort();
    QCOMPARE(written, QStringList({"AP LN 2 1,250", "VM LN 2 0,500", "VP LN 2 0,500"}));
}

void TestGridWindows::familyModes()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addSheets();
    // A family with TABELA VAREJO and QUANTIDADE 0 but no model, and one existing line for VP with
    // quantity 4.
    env.session.dados->execute(QStringLiteral(
        "INSERT INTO FICHAS_TECNICAS_FAMILIAS (FICHA_TECNICA, QUANTIDADE, TABELA) VALUES (1, 0, 'VAREJO')"));
    env.session.dados->execute(QStringLiteral(
        "INSERT INTO FICHAS_TECNICAS_COMPOSICOES (FICHA_TECNICA, PRODUTO, QUANTIDADE) VALUES (1, 'VP', 4)"));
    // With CONSULTA_GRADE_IV, the grid is held to the family's model.
    env.sheetKeyword(30, QStringLiteral("CONSULTA_GRADE_IV"));
    auto w = env.editSheet();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid30"));
    Dataset &family = *w->grid(QStringLiteral("DBGrid20"))->dataset();
    Dataset &lines = *grid->dataset();
    QCOMPARE(family.rowCount(), 1);

    // A family without a model: the grid does not open.
    pressCtrlX<TFConsGrade>(grid);
    // Either the dialog was never created or it stayed hidden, and nothing is reported.
    QVERIFY(!SharedDialogs::exists<TFConsGrade>() || !SharedDialogs::get<TFConsGrade>().isVisible());
    QCOMPARE(env.reported, QStringList());
    // Once the family has model 7, the next Ctrl+X can open the grid.
    family.edit();
    family.fieldByName(QStringLiteral("PRE_PRODUTO")).setValue(7);
    family.post();

    pressCtrlX<TFConsGrade>(grid, [&](TFConsGrade &d) {
        // Held to the family's model, built at once, "Mult" hidden; the
        // line already there shows its quantity.
        QCOMPARE(d.ModelList->rowCount(), 1);
        QVERIFY(d.Grade->isColumnHidden(2));
        QCOMPARE(d.Grade->item(1, 3)->text(), QStringLiteral("4"));
        type(d.Grade, 1, 3, QStringLiteral("7"));
        type(d.Grade, 0, 3, QStringLiteral("1"));
        // Verde/P's 7 replaces the existing 4 and Azul/P adds 1; the family's QUANTIDADE becomes 1
        // + 7 = 8.
        d.Confirmar->click();
    });
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(itemsOf(lines), QStringList({"AP=1", "VP=7"}));
    QCOMPARE(family.fieldByName(QStringLiteral("QUANTIDADE")).asDecimal(), Decimal(8));

    // Mode 3: the family's plain fields go into the new line, its total is
    // the sum of every line.
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    env.sheetKeyword(30, QStringLiteral("CONSULTA_GRADE_V"));
    // The old window is destroyed before a new one opens the same sheet with CONSULTA_GRADE_V.
    w.reset();
    w = env.editSheet();
    grid = w->grid(QStringLiteral("DBGrid30"));
    pressCtrlX<TFConsGrade>(grid, [&](TFConsGrade &d) {
        QVERIFY(!d.Grade->isColumnHidden(2));
        // A Mult of 2 times 1 in M gives VM=2; AP and VP stay, and the family total becomes 1 + 7
        // + 2 = 10.
        type(d.Grade, 1, 2, QStringLiteral("2"));
        type(d.Grade, 1, 4, QStringLiteral("1"));
        d.Confirmar->click();
    });
    QCOMPARE(env.reported, QStringList());
    Dataset &lines3 = *grid->dataset();
    QCOMPARE(itemsOf(lines3), QStringList({"AP=1", "VM=2", "VP=7"}));
    QVERIFY(lines3.locate(QStringLiteral("PRODUTO"), QStringLiteral("VM")));
    // The new line took TABELA VAREJO from the family.
    QCOMPARE(lines3.fieldByName(QStringLiteral("TABELA")).asString(), QStringLiteral("VAREJO"));
    QCOMPARE(w->grid(QStringLiteral("DBGrid20"))->dataset()->fieldByName(QStringLiteral("QUANTIDADE")).asDecimal(),
             Decimal(10));
}

void TestGridWindows::flexibleGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &data = *env.session.dados;
    // DOCUMENTO_GRADE receives what the flexible grid hands back: one colour and its quantity per
    // row.
    SampleBusinessTables::add(*env.session.dicionario, data,
                              {DictionaryRows::table("DOCUMENTO_GRADE", "Documento", 431007,
                                                     {field("COR", "Cor", "A", 20),
                                                      field("QUANTIDADE", "Quantidade", "N", 15, 3)})});
    FlexibleGridProcedures::install(data, *env.session.dicionario);
    // Reads the document back as "COLOUR=qty" pairs ordered by colour, for example "AZUL=3
    // VERDE=4", or an empty string when nothing came back.
    const auto document = [&data] {
        QStringList out;
        const RowSet rows = data.select(QStringLiteral("SELECT COR, QUANTIDADE FROM DOCUMENTO_GRADE ORDER BY COR"));
        for (const QVariantList &r : rows.rows())
            out << r.at(0).toString() + QLatin1Char('=') + Decimal::fromVariant(r.at(1))->toBrazilian(0, false);
        return out.join(QLatin1Char(' '));
    };

    // Cancels in the first round and saves in the second, with the same typing in both, so the two
    // results differ only by the button pressed.
    for (const bool save : {false, true}) {
        FlexibleGrid grid(data, *env.session.dicionario, {200010, 100005, 42, 7});
        grid.open();
        // The same shared dialog serves both rounds: start binds it to this round's grid, and
        // release unbinds it after the dialog hides.
        TFGrade_Flexivel &w = SharedDialogs::get<TFGrade_Flexivel>();
        w.start(grid);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Grade Flexível"));
        QCOMPARE(w.Descricao->toPlainText(), QStringLiteral("Camisa Polo"));
        QCOMPARE(w.Lines.size(), 2);
        QCOMPARE(w.Colours.at(1)->text(), QStringLiteral("VERDE"));
        QTableWidget *blue = w.Lines.at(0);
        // Row 5 is the "Pedido" line and the only one typed into; rows 0 and 1 are read-only, and
        // in row 5 column 13 is editable while column 14 is not.
        QCOMPARE(blue->verticalHeaderItem(5)->text(), QStringLiteral("Pedido"));
        QCOMPARE(blue->item(0, 1)->text(), QStringLiteral("M"));
        QVERIFY(!(blue->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(blue->item(1, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(blue->item(5, 13)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(blue->item(5, 14)->flags() & Qt::ItemIsEditable));

        blue->item(5, 0)->setText(QStringLiteral("3"));
        w.Lines.at(1)->item(5, 1)->setText(QStringLiteral("4"));
        (save ? w.Salvar : w.Cancelar)->click();
        QVERIFY(!w.isVisible());
        w.release();
        QCOMPARE(env.reported, QStringList());
        // Cancelled: the first colour was posted when the second was typed,
        // and nothing went back to the document.
        const RowSet kept = data.select(QStringLiteral("SELECT LINHA_06_01, LINHA_06_02 FROM GRADE_FLEXIVEL ORDER BY COR"));
        QCOMPARE(*Decimal::fromVariant(kept.value(0, 0)), Decimal(3));
        // Verde's LINHA_06_02 was never posted by its own typing, so it stays null after Cancelar
        // and is written after Salvar.
        QCOMPARE(kept.value(1, 1).isNull(), !save);
        QCOMPARE(document(), save ? QStringLiteral("AZUL=3 VERDE=4") : QString());
    }

    // Through Ctrl+X on a sheet's family: the sheet's origin and key and the
    // family's model, on the window's own connection.
    env.addSheets();
    // With GRADE_FLEXIVEL on view 20, Ctrl+X on the families grid opens the flexible grid.
    env.sheetKeyword(20, QStringLiteral("GRADE_FLEXIVEL"));
    // Empties the document so that only this opening's handback is counted.
    data.execute(QStringLiteral("DELETE FROM DOCUMENTO_GRADE"));
    data.execute(QStringLiteral(
        "INSERT INTO FICHAS_TECNICAS_FAMILIAS (FICHA_TECNICA, PRE_PRODUTO, QUANTIDADE) VALUES (1, 7, 0)"));
    auto sheet = env.editSheet();
    DataGrid *families = sheet->grid(QStringLiteral("DBGrid20"));
    pressCtrlX<TFGrade_Flexivel>(families, [&](TFGrade_Flexivel &w) {
        QCOMPARE(w.Lines.size(), 2);
        w.Lines.at(0)->item(5, 1)->setText(QStringLiteral("5"));
        w.Salvar->click();
    });
    QCOMPARE(env.reported, QStringList());
    Connection &own = sheet->session().connection();
    // One GRADE_FLEXIVEL row per colour, two in all, carries the sheet's form and table numbers,
    // sheet key 1 and model 7.
    QCOMPARE(own.selectValue(QStringLiteral("SELECT COUNT(*) FROM GRADE_FLEXIVEL WHERE FORMULARIO_ORIGEM = 431030 AND "
                                            "TAB_MASTER_ORIGEM = 431020 AND REG_MASTER_ORIGEM = 1 AND PRE_PRODUTO = 7"))
                 .toInt(),
             2);
    const RowSet back = own.select(QStringLiteral("SELECT COR, QUANTIDADE FROM DOCUMENTO_GRADE ORDER BY COR"));
    QCOMPARE(back.rowCount(), 2);
    // Azul sorts first and holds the 5 typed in the first colour's table.
    QCOMPARE(*Decimal::fromVariant(back.value(0, 1)), Decimal(5));
}

// The window is kept between openings: the same line again shows its
// description afresh, and another line shows only its own colours and
// cells, with nothing of the opening before (typed cell, current cell and
// selection, the second colour's panel), and typing still reaches its rows.
void TestGridWindows::flexibleGridOpenedAgain()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &data = *env.session.dados;
    Connection &dictionary = *env.session.dicionario;
    SampleBusinessTables::add(dictionary, data,
                              {DictionaryRows::table("DOCUMENTO_GRADE", "Documento", 431007,
                                                     {field("COR", "Cor", "A", 20),
                                                      field("QUANTIDADE", "Quantidade", "N", 15, 3)})});
    FlexibleGridProcedures::install(data, dictionary);
    // A single dialog instance is obtained once and reused for all three openings below.
    TFGrade_Flexivel &w = SharedDialogs::get<TFGrade_Flexivel>();
    {
        FlexibleGrid grid(data, dictionary, {200010, 100005, 42, 7});
        grid.open();
        w.start(grid);
        w.show();
        QCOMPARE(w.Lines.size(), 2);
        QTableWidget *blue = w.Lines.at(0);
        // Leaves behind a current cell, a typed 3 and a selected description, none of which the
        // later openings may show.
        blue->setCurrentCell(5, 0);
        blue->item(5, 0)->setText(QStringLiteral("3"));
        w.Descricao->selectAll();
        w.Cancelar->click();
        w.release();
    }
    // The same line again: its description shown as a fresh editor shows
    // it, the selection made before gone.
    {
        FlexibleGrid grid(data, dictionary, {200010, 100005, 42, 7});
        grid.open();
        w.start(grid);
        w.show();
        QCOMPARE(w.Descricao->toPlainText(), QStringLiteral("Camisa Polo"));
        QVERIFY(!w.Descricao->textCursor().hasSelection());
        QCOMPARE(w.Descricao->textCursor().position(), 0);
        // There is no undo history either, so the description was set afresh rather than edited.
        QVERIFY(!w.Descricao->document()->isUndoAvailable());
        w.Cancelar->click();
        w.release();
    }

    // Replaces GERAR_GRADE_FLEXIVEL with one insert: colour PRETO, row titles "Números" and
    // "Pedido", cell 01_01 set to "38" and 02_01 to 4, and the four parameters going into the
    // origin and model columns.
    FlexibleGridProcedures::installProcedure(
        data, dictionary, QStringLiteral("GERAR_GRADE_FLEXIVEL"),
        {QStringLiteral("INSERT INTO GRADE_FLEXIVEL (FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, "
                        "PRE_PRODUTO, DESCRICAO, COR, TITULO_01, TITULO_06, LINHA_01_01, LINHA_02_01) VALUES "
                        "(:P1, :P2, :P3, :P4, 'Bermuda', 'PRETO', 'Números', 'Pedido', '38', 4)")});
    // A different record and model than before, so the dialog has to drop the two colours from the
    // earlier openings.
    FlexibleGrid grid(data, dictionary, {200010, 100005, 43, 8});
    grid.open();
    w.start(grid);
    w.show();
    QCOMPARE(w.Descricao->toPlainText(), QStringLiteral("Bermuda"));
    QCOMPARE(w.Lines.size(), 1);
    QCOMPARE(w.Colours.size(), 1);
    QCOMPARE(w.Colours.at(0)->text(), QStringLiteral("PRETO"));
    QTableWidget *black = w.Lines.at(0);
    const struct
    {
        int line, column;
        const char *text;
    } cells[] = {{0, 0, "38"}, {0, 1, ""}, {1, 0, "4"}, {5, 0, ""}, {5, 14, ""}};
    for (const auto &c : cells)
        QCOMPARE(black->item(c.line, c.column)->text(), QString::fromUtf8(c.text));
    QCOMPARE(black->verticalHeaderItem(0)->text(), QStringLiteral("Números"));
    QCOMPARE(black->verticalHeaderItem(5)->text(), QStringLiteral("Pedido"));
    QVERIFY(!black->currentItem());
    QVERIFY(black->selectedItems().isEmpty());
    QVERIFY(!(black->item(1, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(black->item(5, 0)->flags() & Qt::ItemIsEditable);
    // Only PRETO's table is visible; tables from the two-colour openings may still exist as
    // children, but hidden.
    int shown = 0;
    for (const QTableWidget *t : w.findChildren<QTableWidget *>())
        shown += t->isVisible() ? 1 : 0;
    QCOMPARE(shown, 1);

    // Salvar hands back PRETO=2 as the document's only row.
    black->item(5, 0)->setText(QStringLiteral("2"));
    w.Salvar->click();
    w.release();
    QCOMPARE(env.reported, QStringList());
    const RowSet back = data.select(QStringLiteral("SELECT COR, QUANTIDADE FROM DOCUMENTO_GRADE"));
    QCOMPARE(back.rowCount(), 1);
    QCOMPARE(back.value(0, 0).toString(), QStringLiteral("PRETO"));
    QCOMPARE(*Decimal::fromVariant(back.value(0, 1)), Decimal(2));
}

void TestGridWindows::advancedGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.installRoot = env.inst->root();
    // Order 1 gets three items, each priced 30, which the column update below overwrites.
    env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES "
                                              "(1, 'VP', 1, 30), (1, 'VM', 2, 30), (1, 'AP', 3, 30)"));
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("PEDIDOS");
    o.recordKeyToEdit = 1;
    std::unique_ptr<TFExecute> w(TFExecute::create(env.session, o));
    w->resize(900, 700);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->SpeedButton8Click();
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    Dataset &items = *grid->dataset();
    QCOMPARE(items.rowCount(), 3);
    QStringList opened;
    QString printed;
    // The dialog callback fills these; they are checked after the dialog has closed.
    std::unique_ptr<XlsxReader> sheet;
    QTemporaryDir dir;
    QTimer timer;
    whenShown<TFGrade_Avancada>(timer, [&](TFGrade_Avancada &d) {
        opened << d.windowTitle();
        // Each column is listed as its title plus "*" when read-only, to compare with the form
        // grid's visible columns.
        for (const GridColumn &c : d.cxGrid1->columns())
            opened << c.title + (c.readOnly ? QStringLiteral("*") : QString());
        QCOMPARE(d.cxGrid1->dataset(), &items);
        QStringList navigator;
        for (QAction *a : d.Navigator->actions())
            navigator << a->objectName();
        QCOMPARE(navigator, QStringList({"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel",
                                         "Refresh", "Bookmark", "GotoBookmark"}));
        QCOMPARE(d.AtualizaColuna->toolTip(), QStringLiteral("Impressão"));
        QCOMPARE(d.Exportacao->toolTip(), QStringLiteral("Exportação dos dados para MS-Excel"));

        // The column update: "Preço" chosen from the list, a value typed.
        d.AtualizaColuna->trigger();
        QVERIFY(d.ListBox1->isVisible());
        const QList<QListWidgetItem *> price = d.ListBox1->findItems(QStringLiteral("Preço"), Qt::MatchExactly);
        QCOMPARE(price.size(), 1);
        d.ListBox1->setCurrentItem(price.first());
        // The value prompt is modal and blocks keyClick, so a second timer finds it as the active
        // modal widget and answers 12,5.
        QTimer answer;
        QString asked;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!prompt)
                return;
            answer.stop();
            asked = prompt->windowTitle() + QLatin1Char('|') + prompt->labelText();
            prompt->setTextValue(QStringLiteral("12,5"));
            prompt->accept();
        });
        answer.start();
        QTest::keyClick(d.ListBox1, Qt::Key_Return);
        QCOMPARE(asked, QStringLiteral("Parâmetro|Atualização Linear da Coluna Selecionada"));
        QVERIFY(!d.ListBox1->isVisible());

        // Prints to a PDF in the temporary directory and reads the text back with the pdftotext
        // tool, which must be found by name when the process starts.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = dir.filePath(QStringLiteral("grade.pdf"));
        printer.setOutputFileName(pdf);
        d.printTo(printer);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        printed = QString::fromUtf8(pdftotext.readAllStandardOutput());

        QString exported;
        // Replacing openFile lets the test capture the path of the exported workbook.
        d.openFile = [&exported](const QString &path) { exported = path; };
        d.Exportacao->trigger();
        QVERIFY(exported.endsWith(QStringLiteral("/consulta.xlsx")));
        sheet = std::make_unique<XlsxReader>(exported);
        d.Fechar->trigger();
    });
    grid->setFocus();
    // Ctrl+Return on the items grid opens TFGrade_Avancada; the QTRY checks then wait for the
    // callback to run and for the dialog to close.
    QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(!opened.isEmpty());
    QTRY_VERIFY(!SharedDialogs::get<TFGrade_Avancada>().isVisible());
    QCOMPARE(env.reported, QStringList());
    // The dialog's title is the window's title followed by " - 1", order 1 being the record in
    // edit.
    QCOMPARE(opened.first(), w->windowTitle() + QStringLiteral(" - 1"));
    QStringList titles;
    for (const GridColumn &c : grid->columns())
        if (c.visible)
            titles << c.title + (c.readOnly ? QStringLiteral("*") : QString());
    QCOMPARE(opened.mid(1), titles);
    // Every row has the price typed, through the form's dataset.
    QStringList prices;
    for (int r = 0; r < items.rowCount(); ++r) {
        items.moveTo(r);
        prices << items.fieldByName(QStringLiteral("PRECO")).asDecimal().toBrazilian(2, false);
    }
    // The typed 12,5 reached every row through the form's dataset and shows as 12,50 with two
    // decimals.
    QCOMPARE(prices, QStringList({"12,50", "12,50", "12,50"}));
    QVERIFY2(printed.contains(w->windowTitle() + QStringLiteral(" - 1")), qPrintable(printed));
    // Numbers as the grid shows them: the price has no display format.
    QVERIFY2(printed.contains(QRegularExpression(QStringLiteral("VM +2 +12,5\\n"))), qPrintable(printed));
    QVERIFY(sheet && sheet->ok());
    // Cell A1 of the export holds the first visible column's title, without the read-only mark.
    QCOMPARE(sheet->text(QStringLiteral("A1")), titles.value(0).remove(QLatin1Char('*')));
    // Unbound once closed: no column of the form's grid stays.
    QVERIFY(!SharedDialogs::get<TFGrade_Avancada>().cxGrid1->dataset());
    QVERIFY(SharedDialogs::get<TFGrade_Avancada>().cxGrid1->columns().isEmpty());
    // Saving writes the updated prices, so all three stored items now have PRECO 12.5.
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PRECO = 12.5")).toInt(), 3);
}

QTEST_MAIN(TestGridWindows)
#include "tst_gridwindows.moc"
