// Auto-fill on the real order window offscreen: Ctrl+X on the items grid
// opens the shared "Auto-Preenchimento" dialog on the view's query, whose
// chosen rows become posted items (same-named columns only) while lookups
// and the change log pause; fill all empties the list; a field editor's
// keyword writes the master; built-in keywords without their window, a
// missing query and no pending operation.

#include "CtrlX.h"
#include "FormWindowEnv.h"

#include "common/results/QueryGrid.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "engine/autofill/AutoFillQuery.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/GroupedGrid.h"
#include "engine/ui/TFAutoPre.h"
#include "engine/ui/TFExecute.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

// Drives auto-fill on the order window opened offscreen, with a sample user allowed to insert,
// edit, delete and browse orders. Env writes three products, the view's auto-fill keyword and a
// saved query ITENS_SUGERIDOS with its columns. The tests press Ctrl+X on the items grid or the
// client editor and work the shared TFAutoPre dialog inside the callback. They then read the
// datasets and the errors FormWindowEnv collects. rightsRewrite checks
// AutoFillQuery::rightsRewrite alone, and cleanup drops the error handler after every test.
class TestAutoFill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // The handler captures an Env the test has already destroyed, so it is reset before the next
    // test.
    void cleanup() { ErrorReporter::setHandler({}); }
    void rightsRewrite();
    void fillSelectedAndAll();
    void refusedKeywords();
};

namespace {

struct Env : FormWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation, const QString &keyword)
        : FormWindowEnv(std::move(installation))
    {
        // The session acts as user 1, and the rights row lets that user insert orders, which
        // startOrder needs.
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        session.dados->execute(QStringLiteral(
            "INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, NAVEGACAO) "
            "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        // Prices 2.5, 1.25 and 4 total 7.75, the footer the dialog is expected to show.
        for (const char *values : {"'P1', 'Caneta', 2.5", "'P2', 'Lápis', 1.25", "'P3', 'Borracha', 4"})
            session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES (%1)")
                                       .arg(QString::fromUtf8(values)));
        Connection &dic = *session.dicionario;
        // The keyword may be empty, as refusedKeywords passes; that test then writes its own
        // keyword per case.
        dic.execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = :K WHERE FORMULARIO = 'PEDIDOS'"),
                    {{QStringLiteral("K"), keyword}});
        // DESCRICAO has no field in the items: it is shown, never copied.
        dic.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO, SQL) VALUES ('ITENS_SUGERIDOS', "
                                   "'Itens', 'SELECT PRODUTO, DESCRICAO, PRECO\nFROM PRODUTOS\nORDER BY PRODUTO')"));
        const char *columns[][4] = {{"1", "PRODUTO", "Produto", ""},
                                    {"2", "DESCRICAO", "Descrição", ""},
                                    {"3", "PRECO", "Preço", ",0.00"}};
        for (const auto &c : columns)
            dic.execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO, TITULO, FORMATACAO, "
                                       "TAMANHO) VALUES ('ITENS_SUGERIDOS', :O, :C, :T, :F, 80)"),
                        {{QStringLiteral("O"), QString::fromLatin1(c[0]).toInt()},
                         {QStringLiteral("C"), QString::fromLatin1(c[1])},
                         {QStringLiteral("T"), QString::fromUtf8(c[2])},
                         {QStringLiteral("F"), QString::fromLatin1(c[3])}});
    }
    ~Env() { session.executionLog.flush(); }
};

// Starts a new order for client 2, as a user types it.
void startOrder(TFExecute &w)
{
    w.SpeedButton1Click();
    auto *client = qobject_cast<QLineEdit *>(w.control(QStringLiteral("EDT10_CLIENTE")));
    client->setFocus();
    QTest::keyClicks(client, QStringLiteral("2"));
    // Tab moves focus out of the editor after the client number is typed.
    QTest::keyClick(client, Qt::Key_Tab);
}

void selectRows(TFAutoPre &d, const QList<int> &rows)
{
    // Whole rows are added to any selection already made in the dialog's tree view.
    QTreeView *view = d.Grid->Grid;
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Walks every row with moveTo, so the cursor is left on the last item.
QStringList itemsOf(Dataset &items)
{
    QStringList out;
    for (int r = 0; r < items.rowCount(); ++r) {
        items.moveTo(r);
        out << items.fieldByName(QStringLiteral("PRODUTO")).asString() + QLatin1Char(' ')
                   + items.fieldByName(QStringLiteral("PRECO")).asDecimal().toString() + QLatin1Char(' ')
                   + items.fieldByName(QStringLiteral("QUANTIDADE")).asDecimal().toString();
    }
    return out;
}

} // namespace

void TestAutoFill::rightsRewrite()
{
    // Three lines, so the checks can see that only the FROM line changes.
    const QString sql = QStringLiteral("SELECT FORMULARIO, DESCRICAO\nFROM FORMULARIOS\nORDER BY 1");
    const struct
    {
        const char *code;
        const char *line2;
    } cases[] = {{"USUARIOS_FORMULARIOS", "FROM DIC.FORMULARIOS FORMULARIOS"},
                 {"USUARIOS_CONSULTAS", "FROM DIC.CONSULTAS CONSULTAS"},
                 {"USUARIOS_RELATORIOS", "FROM DIC.RELATORIOS RELATORIOS"},
                 {"USUARIOS_CUBOS", "FROM DIC.CUBOS CUBOS"},
                 {"OUTRA", "FROM FORMULARIOS"}};
    // Each rights code stands for one dictionary table: its FROM line is qualified with the given
    // schema and keeps the table name as alias, while an unknown code leaves the SQL as it was.
    for (const auto &c : cases) {
        const QStringList lines =
            AutoFillQuery::rightsRewrite(QString::fromLatin1(c.code), sql, QStringLiteral("DIC")).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], QString::fromLatin1(c.line2));
        QCOMPARE(lines[2], QStringLiteral("ORDER BY 1"));
    }
    // A schema that is not a single name is refused with a UserError instead of being put into the
    // SQL.
    QVERIFY_THROWS_EXCEPTION(UserError, AutoFillQuery::rightsRewrite(QStringLiteral("USUARIOS_CUBOS"), sql,
                                                                     QStringLiteral("DIC; DROP")));
}

void TestAutoFill::fillSelectedAndAll()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst), QStringLiteral("ITENS_SUGERIDOS"));
    auto w = env.openActive();
    FormSession &form = w->session();
    Dataset &items = form.model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    QCOMPARE(grid->whatsThis(), QStringLiteral("ITENS_SUGERIDOS"));

    // No operation pending: Ctrl+X does nothing.
    pressCtrlX<TFAutoPre>(grid);
    QVERIFY(!SharedDialogs::exists<TFAutoPre>() || !SharedDialogs::get<TFAutoPre>().isVisible());
    QCOMPARE(items.rowCount(), 0);

    startOrder(*w);
    bool lookupsDuringFill = true;
    // The callback runs while the dialog is open, so the lookups switch is sampled in the middle
    // of the fill.
    pressCtrlX<TFAutoPre>(grid, [&](TFAutoPre &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Auto-Preenchimento"));
        QCOMPARE(d.Grid->model().rowCount(), 3);
        QCOMPARE(d.Grid->Footer->item(0, 2)->text(), QStringLiteral("7,75"));
        QVERIFY(d.SpeedButton2->isEnabled());
        lookupsDuringFill = form.switches().lookups;
        selectRows(d, {0, 2});
        // SpeedButton3 fills the selected rows and clears the selection.
        d.SpeedButton3->trigger();
        QVERIFY(d.Grid->Grid->selectionModel()->selectedRows().isEmpty());
    });
    QCOMPARE(env.reported, QStringList());
    QVERIFY(!lookupsDuringFill);
    QVERIFY(form.switches().lookups);
    // Only PRODUTO and PRECO have same-named item fields, so DESCRICAO is dropped and QUANTIDADE
    // comes out as 1; P1's price keeps two places, "2.50", while P3's prints "4".
    QCOMPARE(itemsOf(items), (QStringList{QStringLiteral("P1 2.50 1"), QStringLiteral("P3 4 1")}));
    QCOMPARE(items.state(), DatasetState::Browse);

    // Fill all empties the list; Ctrl+X again reads the query anew.
    int leftAfterFill = -1;
    pressCtrlX<TFAutoPre>(grid, [&](TFAutoPre &d) {
        // SpeedButton2 fills every row left in the list and removes them: two earlier items plus
        // three make five.
        d.SpeedButton2->trigger();
        leftAfterFill = d.Grid->model().rowCount();
    });
    QCOMPARE(leftAfterFill, 0);
    QCOMPARE(items.rowCount(), 5);
    int rowsAgain = -1;
    // Reopening runs the query again, so all three products come back.
    pressCtrlX<TFAutoPre>(grid, [&](TFAutoPre &d) { rowsAgain = d.Grid->model().rowCount(); });
    QCOMPARE(rowsAgain, 3);
    QCOMPARE(env.reported, QStringList());

    // A field editor's keyword: the first column of the row into the
    // master's field of that name; no target, so no fill all.
    env.session.dicionario->execute(QStringLiteral(
        "UPDATE CONSULTAS SET SQL = 'SELECT CLIENTE, NOME FROM CLIENTES ORDER BY CLIENTE' WHERE CONSULTA = 'ITENS_SUGERIDOS'"));
    env.session.dicionario->execute(QStringLiteral(
        "UPDATE CONSULTAS_CAMPOS SET CAMPO = 'CLIENTE', FORMATACAO = '' WHERE CONSULTA = 'ITENS_SUGERIDOS' AND ORDEM = 1"));
    env.session.dicionario->execute(QStringLiteral(
        "UPDATE CONSULTAS_CAMPOS SET CAMPO = 'NOME' WHERE CONSULTA = 'ITENS_SUGERIDOS' AND ORDEM = 2"));
    env.session.dicionario->execute(
        QStringLiteral("DELETE FROM CONSULTAS_CAMPOS WHERE CONSULTA = 'ITENS_SUGERIDOS' AND ORDEM = 3"));
    QWidget *client = w->control(QStringLiteral("EDT10_CLIENTE"));
    QCOMPARE(client->whatsThis(), QStringLiteral("ITENS_SUGERIDOS"));
    // The client editor carries the same keyword, so Ctrl+X there opens the dialog for the master.
    pressCtrlX<TFAutoPre>(client, [&](TFAutoPre &d) {
        QVERIFY(!d.SpeedButton2->isEnabled());
        selectRows(d, {0});
        d.SpeedButton3->trigger();
    });
    QCOMPARE(env.reported, QStringList());
    // The sample's first client.
    QCOMPARE(form.model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 1);
}

void TestAutoFill::refusedKeywords()
{
    // Two keywords stand for built-in windows and report WindowFactory's missing-window message; a
    // keyword with no query reports it as not found.
    const struct
    {
        const char *keyword;
        QString message;
    } cases[] = {
        {"OTICA", WindowFactory::missingMessage(QStringLiteral("TFOtica"))},
        {"CONSULTA_CONCILIACAO", WindowFactory::missingMessage(QStringLiteral("TFConciliacao_Bancaria"))},
        {"SEM_CONSULTA", QStringLiteral("Consulta de Auto-Preenchimento Não Encontrada: SEM_CONSULTA")},
    };
    TEST_INSTALLATION(inst);
    Env env(std::move(inst), QString());
    for (const auto &c : cases) {
        env.session.dicionario->execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = :K WHERE FORMULARIO = 'PEDIDOS'"),
                                        {{QStringLiteral("K"), QString::fromLatin1(c.keyword)}});
        // A window is opened for each case so it reads the keyword just written.
        auto w = env.openActive();
        startOrder(*w);
        // Cleared after opening, so only what Ctrl+X reports is compared.
        env.reported.clear();
        pressCtrlX<TFAutoPre>(w->grid(QStringLiteral("DBGrid20")));
        QCOMPARE(env.reported, QStringList{c.message});
        // A refused keyword leaves the lookups switch on.
        QVERIFY(w->session().switches().lookups);
    }
}

QTEST_MAIN(TestAutoFill)
#include "tst_autofill.moc"
