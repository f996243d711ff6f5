// The order grid "Grade de Produtos" through Ctrl+X on the real order
// window offscreen: the model found by its description, its colours by its
// sizes, the quantities times "Mult" posted as the order's items, a cell
// that is not a number refused with nothing written; and the flexible
// grid's window: a panel per colour, the read-only lines, "Cancelar" after
// typing in two colours and "Salvar" handing line 6 back.
#include "FlexibleGridProcedures.h"
#include "FormWindowEnv.h"
#include "SampleBusinessTables.h"

#include "common/dictionary/DictionaryRows.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/GridWindows.h"
#include "engine/grids/FlexibleGrid.h"
#include "engine/ui/TFConsGrade.h"
#include "engine/ui/TFGrade_Flexivel.h"
#include "engine/ui/TFExecute.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using DictionaryRows::field;

class TestGridWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerGridWindows(AutoFillRegistry::standard()); }
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void orderGrid();
    void flexibleGrid();
};

namespace {

struct Env : FormWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : FormWindowEnv(std::move(installation))
    {
        Connection &data = *session.dados;
        session.user.load(data.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        data.execute(QStringLiteral(
            "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
            "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        session.dicionario->execute(QStringLiteral(
            "UPDATE VISOES SET AUTO_PREENCHIMENTO = 'CONSULTA_GRADE_I' WHERE FORMULARIO = 'PEDIDOS'"));
        const QString n = QStringLiteral("N");
        const QString a = QStringLiteral("A");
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
                                    field("TAMANHO", "Tamanho", a, 5), field("SITUACAO_PRODUTO", "Situação", n, 1, 0)})});
        data.execute(QStringLiteral("ALTER TABLE PRODUTOS ADD PRE_PRODUTO_EAN NUMERIC(10)"));
        for (const char *sql : {
                 "INSERT INTO MARCAS (MARCA, DESCRICAO) VALUES (1, 'Malhas Sul')",
                 "INSERT INTO COLECOES_PRODUTOS (COLECAO, DESCRICAO) VALUES (1, 'Verão')",
                 "INSERT INTO CORES_PRODUTOS (COR, DESCRICAO) VALUES ('01', 'Verde'), ('02', 'Azul')",
                 "INSERT INTO GRADES_TAMANHOS_NUMERACOES (GRADE_TAMANHO_NUMERACAO, GRADE_TAMANHO, TAMANHO) VALUES "
                 "(1, 5, 'P'), (2, 5, 'M')",
                 "INSERT INTO PRE_PRODUTOS (PRE_PRODUTO, DESCRICAO, REFERENCIA, MARCA, COLECAO, GRADE_TAMANHO) VALUES "
                 "(7, 'Camisa Polo', 'CP-7', 1, 1, 5), (8, 'Bermuda', 'BE-8', 1, 1, 5)",
                 "INSERT INTO PRE_PRODUTOS_EAN (PRE_PRODUTO_EAN, PRE_PRODUTO, COR, TAMANHO, SITUACAO_PRODUTO) VALUES "
                 "(71, 7, '01', 'P', 1), (72, 7, '01', 'M', 1), (73, 7, '02', 'P', 1)",
                 "INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO, PRE_PRODUTO_EAN) VALUES ('VP', 'Polo Verde P', 30, 71), "
                 "('VM', 'Polo Verde M', 30, 72), ('AP', 'Polo Azul P', 30, 73)"})
            data.execute(QString::fromUtf8(sql));
    }
    ~Env() { session.executionLog.flush(); }
};

// Presses Ctrl+X on `focus` and runs `inDialog` once the grid window is up.
void ctrlX(QWidget *focus, std::function<void(TFConsGrade &)> inDialog)
{
    focus->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(focus->window()));
    bool ran = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (SharedDialogs::exists<TFConsGrade>() && SharedDialogs::get<TFConsGrade>().isVisible()) {
            ran = true;
            TFConsGrade &d = SharedDialogs::get<TFConsGrade>();
            inDialog(d);
            d.reject();
        }
    });
    timer.start(0);
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
    QTRY_VERIFY(ran);
}

void type(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->item(row, column)->setText(text);
}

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
    Dataset &items = w->session().model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->SpeedButton1Click();
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    QTest::keyClick(client, Qt::Key_Tab);

    ctrlX(grid, [&](TFConsGrade &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Grade de Produtos"));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // No model on the order: every model is listed, by description.
        QCOMPARE(d.ModelList->rowCount(), 2);
        QCOMPARE(d.ModelList->item(0, 1)->text(), QStringLiteral("Bermuda"));
        // A search by brand and by a blank inside the description.
        d.Edit1->setFocus();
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
        type(g, 1, 4, QStringLiteral("x"));
        d.Confirmar->click();
        QCOMPARE(env.reported, QStringList{QStringLiteral("Valor Inválido na Grade: Verde / M")});
        QCOMPARE(items.rowCount(), 0);

        type(g, 1, 2, QStringLiteral("3"));
        type(g, 1, 4, QStringLiteral("2"));
        d.Confirmar->click();
    });
    QCOMPARE(env.reported, QStringList{QStringLiteral("Valor Inválido na Grade: Verde / M")});
    QCOMPARE(itemsOf(items), QStringList({"AP=2", "VM=6"}));
}

void TestGridWindows::flexibleGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &data = *env.session.dados;
    SampleBusinessTables::add(*env.session.dicionario, data,
                              {DictionaryRows::table("DOCUMENTO_GRADE", "Documento", 431007,
                                                     {field("COR", "Cor", "A", 20),
                                                      field("QUANTIDADE", "Quantidade", "N", 15, 3)})});
    FlexibleGridProcedures::install(data, *env.session.dicionario);
    const auto document = [&data] {
        QStringList out;
        const RowSet rows = data.select(QStringLiteral("SELECT COR, QUANTIDADE FROM DOCUMENTO_GRADE ORDER BY COR"));
        for (const QVariantList &r : rows.rows())
            out << r.at(0).toString() + QLatin1Char('=') + Decimal::fromVariant(r.at(1))->toBrazilian(0, false);
        return out.join(QLatin1Char(' '));
    };

    for (const bool save : {false, true}) {
        FlexibleGrid grid(data, *env.session.dicionario, {200010, 100005, 42, 7});
        grid.open();
        TFGrade_Flexivel &w = SharedDialogs::get<TFGrade_Flexivel>();
        w.start(grid);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Grade Flexível"));
        QCOMPARE(w.Descricao->toPlainText(), QStringLiteral("Camisa Polo"));
        QCOMPARE(w.Lines.size(), 2);
        QCOMPARE(w.Colours.at(1)->text(), QStringLiteral("VERDE"));
        QTableWidget *blue = w.Lines.at(0);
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
        QCOMPARE(kept.value(1, 1).isNull(), !save);
        QCOMPARE(document(), save ? QStringLiteral("AZUL=3 VERDE=4") : QString());
    }
}

QTEST_MAIN(TestGridWindows)
#include "tst_gridwindows.moc"
