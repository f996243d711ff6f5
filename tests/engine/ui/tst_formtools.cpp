// The order window's grid menu and the tools around it, through the real
// window opened by its registration: the grid menu switching the focused
// grid's sorting and filter bar with their check marks; special filters
// with an "OU" group on the items grid, cleared without losing the items'
// link to their order, and refused on a column the items lack; the full
// toolbar in a window narrower than it, its cut-off buttons reachable from
// the "»" menu; the component tree; and transport files: exported, read
// back with SQLite's own API, imported as new records (one master with
// three items, two masters each with its own items), a bad row in the
// middle leaving nothing, and a file that is not one refused; the import
// from other sources into the items of an order being edited: a
// Windows-1252 text with money and a renamed column, then an XML file
// whose second record does not fit, which leaves nothing; an Excel
// workbook written by libxlsxwriter with a column left without a title,
// after a damaged one refused; the master table's snapshot files:
// the database right, every row written, appended back with the server
// numbering the rows or, with identity insert on, keeping the file's keys
// (all or nothing, the next number after them), and the files refused. In
// web mode the transport file goes to the browser.
//
// The order window opens on no record, so each test locates an order
// first, as a user would.

#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/Decimal.h"
#include "common/LibXlsxWriter.h"
#include "common/dataset/Dataset.h"
#include "common/session/SessionState.h"
#include "common/transfer/TableSnapshot.h"
#include "dialogs/ErrorReporter.h"
#include "engine/form/SpecialFilter.h"
#include "engine/records/DataTransport.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/OverflowBar.h"
#include "engine/ui/TFComponentes.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/TFFiltros.h"
#include "engine/ui/TFImportacao.h"
#include "engine/ui/TFTabela_Destino.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QStringEncoder>
#include <QTableWidget>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>
#include <zip.h>

class TestFormTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void gridMenu();
    void specialFilters();
    void toolbarOverflow();
    void componentTree();
    void transportFiles();
    void importFromOtherSources();
    void importFromWorkbook();
    void snapshotFiles();
};

namespace {

struct Env : SampleSession
{
    QStringList reported;
    ChildWindowShell shell;

    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), shell(session, [](WindowFactory &f) { registerEngineWindows(f); })
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        session.options.setEdit(1, QStringLiteral("ADMIN"));
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                              "ALTERACAO, EXCLUSAO, NAVEGACAO, CONSULTA) "
                                              "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S')"));
    }

    TFExecute *open(int width = 900)
    {
        auto *w = qobject_cast<TFExecute *>(shell.open(OpenRequest::forObject(QStringLiteral("TFExecute"),
                                                                              QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
        if (w) {
            w->resize(width, 700);
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w))
                qWarning("window not active");
        }
        return w;
    }

    // Items of `order`: product, quantity.
    void addItems(int order, const QList<std::pair<QString, int>> &items)
    {
        for (const auto &[product, quantity] : items) {
            session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES (:P, :P, 1)"),
                                   {{QStringLiteral("P"), product}});
            session.dados->execute(
                QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (:O, :P, :Q, 3)"),
                {{QStringLiteral("O"), order}, {QStringLiteral("P"), product}, {QStringLiteral("Q"), quantity}});
        }
    }

    // Order 1 with item P1 shown, products P7 and P8 ready to import.
    TFExecute *openForImport()
    {
        addItems(1, {{QStringLiteral("P1"), 1}});
        for (const char *p : {"P7", "P8"})
            session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES (:P, :P, 1)"),
                                   {{QStringLiteral("P"), QString::fromLatin1(p)}});
        TFExecute *w = open();
        if (w)
            locate(w, QStringLiteral("1"));
        return w;
    }

    static void locate(TFExecute *w, const QString &typed)
    {
        // Back from a dialog, the window is active again before the user types.
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->Edit1->setFocus();
        QTest::keyClicks(w->Edit1, typed);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
    }

    static DataGrid *itemsGrid(TFExecute *w)
    {
        for (DataGrid *g : w->findChildren<DataGrid *>())
            if (g->dataset() && g->dataset()->table().toUpper() == QLatin1String("PEDIDOS_ITENS"))
                return g;
        return nullptr;
    }

    static QStringList products(const DataGrid *grid)
    {
        const Dataset &ds = *grid->dataset();
        const int column = ds.fieldByName(QStringLiteral("PRODUTO")).index();
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.textAt(r, column, false);
        out.sort();
        return out;
    }

    static QAction *action(TFExecute *w, const char *name)
    {
        return w->findChild<QAction *>(QString::fromLatin1(name));
    }
};

} // namespace

void TestFormTools::gridMenu()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addItems(1, {{QStringLiteral("P1"), 1}});
    TFExecute *w = env.open();
    QVERIFY(w);
    Env::locate(w, QStringLiteral("1"));
    DataGrid *grid = Env::itemsGrid(w);
    QVERIFY(grid);

    // Without a grid in focus the entries do nothing.
    w->Edit1->setFocus();
    Env::action(w, "Ordenao1")->trigger();
    Env::action(w, "Filtro1")->trigger();
    QVERIFY(!grid->sortsByTitle());
    QVERIFY(!grid->isFilterBarVisible());

    grid->setFocus();
    QVERIFY(grid->hasFocus());
    QTimer::singleShot(0, w->PopupMenu3, [w] { w->PopupMenu3->close(); });
    w->PopupMenu3->exec(grid->mapToGlobal(QPoint(5, 5)));
    QVERIFY(!Env::action(w, "Ordenao1")->isChecked());
    Env::action(w, "Ordenao1")->trigger();
    QVERIFY(grid->sortsByTitle());
    grid->setFocus();
    Env::action(w, "Filtro1")->trigger();
    QVERIFY(grid->isFilterBarVisible());
    grid->setFocus();
    QTimer::singleShot(0, w->PopupMenu3, [w] { w->PopupMenu3->close(); });
    w->PopupMenu3->exec(grid->mapToGlobal(QPoint(5, 5)));
    QVERIFY(Env::action(w, "Ordenao1")->isChecked());
    QVERIFY(Env::action(w, "Filtro1")->isChecked());
    QVERIFY(!Env::action(w, "Localizador1")->isChecked());
    QVERIFY(env.reported.isEmpty());
}

void TestFormTools::specialFilters()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addItems(1, {{QStringLiteral("P1"), 1}, {QStringLiteral("P2"), 5}, {QStringLiteral("P3"), 2}, {QStringLiteral("P4"), 7}});
    env.addItems(2, {{QStringLiteral("P5"), 9}});
    TFExecute *w = env.open();
    QVERIFY(w);
    Env::locate(w, QStringLiteral("1"));
    DataGrid *grid = Env::itemsGrid(w);
    QVERIFY(grid);
    const QString orderFilter = grid->dataset()->filterText();

    // (PRODUTO = P1 OU QUANTIDADE > 6) E (QUANTIDADE < 9): P1 and P4.
    const auto build = [w](const QList<SpecialFilter::Condition> &first, const QList<SpecialFilter::Condition> &second) {
        TFFiltros *dialog = w->Filtros();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Filtros Especiais"));
        // It opens cleared.
        QCOMPARE(dialog->Conditions->rowCount(), 0);
        for (const SpecialFilter::Condition &c : first)
            dialog->addCondition(1, c.field, c.op, c.value);
        for (const SpecialFilter::Condition &c : second)
            dialog->addCondition(2, c.field, c.op, c.value);
        dialog->setJoins(SpecialFilter::Join::Or, SpecialFilter::Join::And);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("Confirmar")), Qt::LeftButton);
    };
    grid->setFocus();
    QTimer::singleShot(0, w, [&] {
        build({{QStringLiteral("PRODUTO"), SpecialFilter::Operator::Equal, QStringLiteral("P1")},
               {QStringLiteral("QUANTIDADE"), SpecialFilter::Operator::Greater, QStringLiteral("6")}},
              {{QStringLiteral("QUANTIDADE"), SpecialFilter::Operator::Less, QStringLiteral("9")}});
    });
    Env::action(w, "FiltrosEspeciais1")->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(Env::products(grid), (QStringList{"P1", "P4"}));
    QCOMPARE(grid->dataset()->filterText(), orderFilter);

    // A column the items lack: named, and the filter stays as it was.
    grid->setFocus();
    QTimer::singleShot(0, w, [&] {
        build({{QStringLiteral("DESCONTO_X"), SpecialFilter::Operator::Equal, QStringLiteral("1")}}, {});
    });
    Env::action(w, "FiltrosEspeciais1")->trigger();
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(env.reported.first().contains(QStringLiteral("DESCONTO_X")), qPrintable(env.reported.first()));
    QCOMPARE(Env::products(grid), (QStringList{"P1", "P4"}));

    // A cancel leaves it too.
    grid->setFocus();
    QTimer::singleShot(0, w, [w] { w->Filtros()->reject(); });
    Env::action(w, "FiltrosEspeciais1")->trigger();
    QCOMPARE(Env::products(grid), (QStringList{"P1", "P4"}));

    // Cleared, the items of the order are back, and only they.
    grid->setFocus();
    Env::action(w, "LimparFiltrosEspeciais1")->trigger();
    QCOMPARE(Env::products(grid), (QStringList{"P1", "P2", "P3", "P4"}));
    QCOMPARE(grid->dataset()->filterText(), orderFilter);
    Env::locate(w, QStringLiteral("2"));
    QCOMPARE(Env::products(grid), QStringList{"P5"});
}

void TestFormTools::toolbarOverflow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *w = env.open(1400);
    QVERIFY(w);
    auto *holder = qobject_cast<OverflowBar *>(w->Panel3->parentWidget());
    QVERIFY(holder);
    QVERIFY(holder->width() <= w->width());
    QToolButton *more = holder->overflowButton();
    // Every shown button of the full toolbar is either on screen, whole,
    // or in the "»" menu.
    const QList<QWidget *> cut = holder->cutOffButtons();
    for (QToolButton *b : w->Panel3->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (b->isHidden())
            continue;
        const QRect onHolder(b->mapTo(holder, QPoint(0, 0)), b->size());
        const bool whole = onHolder.right() < (more->isVisible() ? more->x() : holder->width());
        QVERIFY2(whole != cut.contains(b), qPrintable(b->objectName()));
    }
    // The hidden synchronisation button is offered nowhere.
    QVERIFY(!cut.contains(w->toolButton(QStringLiteral("SpeedButton31"))));

    // Narrower still, the tools menu button is cut off: its menu entry
    // opens the tools menu as the button does.
    w->resize(700, 700);
    QTRY_VERIFY(holder->cutOffButtons().contains(w->toolButton(QStringLiteral("SpeedButton12"))));
    QVERIFY(more->isVisible());
    QMenu *menu = more->menu();
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    more->showMenu();
    QAction *tools = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("SpeedButton12"))
            tools = a;
    QVERIFY(tools);
    QCOMPARE(tools->text(), QStringLiteral("Ferramentas"));
    tools->trigger();
    QTRY_VERIFY(w->PopupMenu1->isVisible());
    w->PopupMenu1->close();

    // Wide enough, nothing is cut off and the button goes.
    w->resize(2400, 700);
    QTRY_VERIFY(!more->isVisible());
    QVERIFY(holder->cutOffButtons().isEmpty());
}

void TestFormTools::componentTree()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = 'S'"));
    env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    TFExecute *w = env.open();
    QVERIFY(w);
    Env::action(w, "ComponenteseObjetos1")->trigger();
    QCOMPARE(env.reported, QStringList());
    TFComponentes *tree = w->Componentes();
    QVERIFY(tree && tree->isVisible());
    QCOMPARE(tree->windowTitle(), QStringLiteral("Objetos e Componentes do Formulário"));
    QTreeWidget *view = tree->TreeView1;
    QCOMPARE(view->topLevelItemCount(), 2);
    QCOMPARE(view->topLevelItem(0)->text(0), QStringLiteral("PEDIDOS"));
    QCOMPARE(view->topLevelItem(1)->text(0), QStringLiteral("DATABASE"));

    QStringList all;
    QTreeWidgetItem *gridNode = nullptr;
    DataGrid *grid = Env::itemsGrid(w);
    QVERIFY(grid);
    const QString gridText = grid->objectName() + QStringLiteral(" : DataGrid");
    for (QTreeWidgetItemIterator it(view->topLevelItem(0)); *it; ++it) {
        all << (*it)->text(0);
        if ((*it)->text(0) == gridText)
            gridNode = *it;
    }
    QVERIFY(all.contains(QStringLiteral("SpeedButton12 : QToolButton")));
    QVERIFY(!all.filter(QStringLiteral("dxfDesigner1")).size());
    QVERIFY2(gridNode, qPrintable(gridText));
    QCOMPARE(gridNode->childCount(), grid->columns().size());
    QCOMPARE(gridNode->child(0)->text(0), grid->objectName() + QStringLiteral(".Columns[0] : DataGrid"));

    // Datasets under DATABASE, the last first, each with its fields.
    QTreeWidgetItem *database = view->topLevelItem(1);
    const FormModel &model = w->session().model();
    QCOMPARE(database->childCount(), model.dataSetCount());
    QCOMPARE(database->child(0)->text(0), model.dataSet(model.dataSetCount() - 1).name());
    QCOMPARE(database->child(database->childCount() - 1)->childCount(), model.dataSet(0).fieldCount());

    // Without the right: "Acesso Restrito...".
    env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = 'N'"));
    env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    Env::action(w, "ComponenteseObjetos1")->trigger();
    QCOMPARE(env.reported, QStringList{QStringLiteral("Acesso Restrito...")});
}

namespace {

// A number read from the database, whatever type the backend gives it.
double numberOf(const QVariant &value)
{
    const std::optional<Decimal> number = Decimal::fromVariant(value);
    return number ? number->toDouble() : -1;
}

// Runs `sql` on a transport file through SQLite's own API; the rows of a
// SELECT come back as "a|b" lines.
QStringList onFile(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QStringList out;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    while (tail && *tail) {
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
            out << QString::fromUtf8(sqlite3_errmsg(db));
            break;
        }
        if (!stmt)
            break;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                cells << (sqlite3_column_type(stmt, c) == SQLITE_NULL
                              ? QStringLiteral("NULL")
                              : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            out << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// Order 1's items as "product quantity price", by product.
QStringList firstOrderItems(Connection &data)
{
    const RowSet rows = data.select(QStringLiteral("SELECT PRODUTO, QUANTIDADE, PRECO FROM PEDIDOS_ITENS "
                                                   "WHERE PEDIDO = 1 ORDER BY PRODUTO"));
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QStringLiteral("%1 %2 %3")
                   .arg(rows.value(r, 0).toString())
                   .arg(numberOf(rows.value(r, 1)))
                   .arg(numberOf(rows.value(r, 2)));
    return out;
}

} // namespace

void TestFormTools::transportFiles()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addItems(1, {{QStringLiteral("P1"), 1}, {QStringLiteral("P2"), 2}, {QStringLiteral("P3"), 3}});
    env.addItems(2, {{QStringLiteral("P4"), 4}});
    TFExecute *w = env.open();
    QVERIFY(w);
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("UM.TDB"));
    const QString two = dir.filePath(QStringLiteral("DOIS.TDB"));
    QString chosen;
    QStringList asked;
    w->chooseDataFile = [&](bool save, const QString &filter, const QString &suggested) {
        asked << QStringLiteral("%1|%2|%3").arg(save ? "salvar" : "abrir", filter, suggested);
        return chosen;
    };
    Connection &data = *env.session.dados;
    const auto count = [&data](const QString &sql) { return qint64(numberOf(data.selectValue(sql))); };
    const auto productsOf = [&data](qint64 order) {
        const RowSet rows = data.select(QStringLiteral("SELECT PRODUTO, QUANTIDADE FROM PEDIDOS_ITENS WHERE PEDIDO = :O "
                                                       "ORDER BY PRODUTO"),
                                        {{QStringLiteral("O"), order}});
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString() + QLatin1Char('x') + QString::number(numberOf(rows.value(r, 1)));
        return out;
    };

    Env::locate(w, QStringLiteral("1"));
    chosen = one;
    Env::action(w, "ExportarContedo1")->trigger();
    Env::locate(w, QStringLiteral("2"));
    chosen = two;
    Env::action(w, "ExportarContedo1")->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked.first(), QStringLiteral("salvar|Transporte de Dados (*.TDB)|PEDIDOS.TDB"));
    QCOMPARE(onFile(one, QStringLiteral("SELECT FORMATO, VERSAO FROM TALVENOR_TRANSPORTE")),
             QStringList{QStringLiteral("TRANSPORTE DE DADOS|1")});
    QCOMPARE(onFile(one, QStringLiteral("SELECT PEDIDO, CLIENTE, TOTAL FROM PEDIDOS")), QStringList{QStringLiteral("1|1|10")});
    QCOMPARE(onFile(one, QStringLiteral("SELECT PEDIDO, PRODUTO, QUANTIDADE FROM PEDIDOS_ITENS ORDER BY PRODUTO")),
             (QStringList{"1|P1|1", "1|P2|2", "1|P3|3"}));

    // One master with three items: a new order under a new key, inserting
    // until the user saves.
    const qint64 orders = count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"));
    chosen = one;
    Env::action(w, "ImportarContedo1")->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    QVERIFY(w->session().operationPending());
    // The grids were paused during the import and show its rows after it,
    // on the last row imported.
    DataGrid *itemsGrid = Env::itemsGrid(w);
    QVERIFY(itemsGrid);
    Dataset &itemRows = *itemsGrid->dataset();
    QVERIFY(!itemRows.viewsPaused());
    QVERIFY(!w->session().model().masterDataSet().viewsPaused());
    QCOMPARE(itemsGrid->verticalHeader()->count(), 3);
    QCOMPARE(itemRows.currentRow(), 2);
    QCOMPARE(itemsGrid->currentIndex().row(), 2);
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), orders + 1);
    const qint64 first = count(QStringLiteral("SELECT MAX(PEDIDO) FROM PEDIDOS"));
    QVERIFY(first > 2);
    QCOMPARE(productsOf(first), (QStringList{"P1x1", "P2x2", "P3x3"}));

    // Two masters in one file: each keeps its own items.
    const QString both = dir.filePath(QStringLiteral("AMBOS.TDB"));
    QVERIFY(QFile::copy(one, both));
    QCOMPARE(onFile(both, QStringLiteral("ATTACH '%1' AS B; INSERT INTO PEDIDOS SELECT * FROM B.PEDIDOS; "
                                         "INSERT INTO PEDIDOS_ITENS SELECT * FROM B.PEDIDOS_ITENS")
                              .arg(two)),
             QStringList());
    chosen = both;
    Env::action(w, "ImportarContedo1")->trigger();
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), orders + 3);
    QCOMPARE(productsOf(first + 1), (QStringList{"P1x1", "P2x2", "P3x3"}));
    QCOMPARE(productsOf(first + 2), QStringList{"P4x4"});

    // A bad value in the second order's item: nothing of the file stays.
    const QString bad = dir.filePath(QStringLiteral("RUIM.TDB"));
    QVERIFY(QFile::copy(both, bad));
    QCOMPARE(onFile(bad, QStringLiteral("UPDATE PEDIDOS_ITENS SET QUANTIDADE = 'muito' WHERE PRODUTO = 'P4'")), QStringList());
    const qint64 items = count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS"));
    chosen = bad;
    Env::action(w, "ImportarContedo1")->trigger();
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(env.reported.first().contains(QStringLiteral("PEDIDOS_ITENS")) &&
                 env.reported.first().contains(QStringLiteral("QUANTIDADE")),
             qPrintable(env.reported.first()));
    QVERIFY(!w->session().operationPending());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), orders + 3);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), items);
    // The failure left no grid paused: they show what their datasets hold
    // and follow them again.
    QVERIFY(!itemRows.viewsPaused());
    QVERIFY(!w->session().model().masterDataSet().viewsPaused());
    QCOMPARE(itemsGrid->verticalHeader()->count(), itemRows.rowCount());
    Env::locate(w, QStringLiteral("1"));
    QCOMPARE(itemsGrid->verticalHeader()->count(), 3);
    QCOMPARE(itemsGrid->currentIndex().row(), itemRows.currentRow());

    // Not a transport file: refused before anything starts.
    env.reported.clear();
    const QString text = dir.filePath(QStringLiteral("TEXTO.TDB"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PEDIDO;CLIENTE\n1;1\n");
    f.close();
    chosen = text;
    Env::action(w, "ImportarContedo1")->trigger();
    QCOMPARE(env.reported, QStringList{DataTransport::kNotOurs});
    QVERIFY(!w->session().operationPending());

    // In web mode the export goes to the browser under the name typed there.
    env.reported.clear();
    asked.clear();
    env.shell.webMode = true;
    env.shell.typedName = QStringLiteral("PEDIDO2.TDB");
    Env::locate(w, QStringLiteral("2"));
    Env::action(w, "ExportarContedo1")->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked, QStringList());
    const QString browser = dir.filePath(QStringLiteral("NAVEGADOR.TDB"));
    {
        QFile got(browser);
        QVERIFY(got.open(QIODevice::WriteOnly));
        got.write(env.shell.downloads.value(QStringLiteral("PEDIDO2.TDB")));
    }
    QCOMPARE(onFile(browser, QStringLiteral("SELECT PEDIDO, CLIENTE, TOTAL FROM PEDIDOS")), QStringList{QStringLiteral("2|2|20")});
    QCOMPARE(onFile(browser, QStringLiteral("SELECT PEDIDO, PRODUTO, QUANTIDADE FROM PEDIDOS_ITENS")),
             QStringList{QStringLiteral("2|P4|4")});
}

namespace {

// Chooses `row` in the table chooser, then in the import dialog reads
// `path`, applies `mapping` (column, field) and imports; `columns` gets
// what the dialog read.
struct ImportDriver
{
    QTimer timer;
    QStringList columns;
    ImportDriver(int row, const QString &path, const QList<std::pair<int, QString>> &mapping)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, row, path, mapping] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *chooser = qobject_cast<TFTabela_Destino *>(modal)) {
                QListWidgetItem *item = chooser->ListBox1->item(row);
                QTest::mouseDClick(chooser->ListBox1->viewport(), Qt::LeftButton, {},
                                   chooser->ListBox1->visualItemRect(item).center());
            } else if (auto *dialog = qobject_cast<TFImportacao *>(modal)) {
                dialog->FileName->setText(path);
                dialog->loadFile();
                for (int c = 0; c < dialog->Columns->rowCount(); ++c)
                    columns << dialog->Columns->item(c, 0)->text();
                for (const auto &[column, field] : mapping)
                    dialog->setMapping(column, field);
                QTest::mouseClick(dialog->Importar, Qt::LeftButton);
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
        timer.start();
    }
};

} // namespace

void TestFormTools::importFromOtherSources()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *w = env.openForImport();
    QVERIFY(w);
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("itens.csv"));
    {
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder windows("windows-1252");
        f.write(windows(QStringLiteral("PRODUTO;QUANTIDADE;Preço\r\nP7;2;R$ 1.234,56\r\nP8;3,5;10\r\n")));
    }

    // Outside an operation nothing could be written: it says so.
    {
        ImportDriver driver(1, text, {});
        Env::action(w, "ImportarDadosdoExcel1")->trigger();
    }
    QCOMPARE(env.reported, QStringList{TFExecute::kImportNeedsOperation});
    QCOMPARE(w->TabelaDestino()->windowTitle(), QStringLiteral("Selecione a Tabela Destino..."));
    QCOMPARE(w->TabelaDestino()->ListBox1->count(), w->session().model().dataSetCount());

    env.reported.clear();
    w->SpeedButton8Click();
    QVERIFY(w->session().operationPending());
    {
        ImportDriver driver(1, text, {{2, QStringLiteral("PRECO")}});
        Env::action(w, "ImportarDadosdoExcel1")->trigger();
        QCOMPARE(driver.columns, (QStringList{"PRODUTO", "QUANTIDADE", "Preço"}));
    }
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(Env::products(Env::itemsGrid(w)), (QStringList{"P1", "P7", "P8"}));
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(firstOrderItems(*env.session.dados), (QStringList{"P1 1 3", "P7 2 1234.56", "P8 3.5 10"}));

    // XML whose second record does not fit: nothing of it stays.
    const QString xml = dir.filePath(QStringLiteral("itens.xml"));
    {
        QFile f(xml);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><RECORDS><RECORD><PRODUTO>P7</PRODUTO><QUANTIDADE>1</QUANTIDADE></RECORD>"
                "<RECORD><PRODUTO>P8</PRODUTO><QUANTIDADE>muito</QUANTIDADE></RECORD></RECORDS>");
    }
    w->SpeedButton8Click();
    {
        ImportDriver driver(1, xml, {});
        Env::action(w, "ImportarDadosdoExcel1")->trigger();
        QCOMPARE(driver.columns, (QStringList{"PRODUTO", "QUANTIDADE"}));
    }
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(env.reported.first().startsWith(QStringLiteral("Linha 2, Campo QUANTIDADE")), qPrintable(env.reported.first()));
    QCOMPARE(Env::products(Env::itemsGrid(w)), (QStringList{"P1", "P7", "P8"}));
    env.reported.clear();
    w->SpeedButton3Click();
    QCOMPARE(firstOrderItems(*env.session.dados), (QStringList{"P1 1 3", "P7 2 1234.56", "P8 3.5 10"}));
}

namespace {

// A zip holding `entries` (name, content), written with libzip.
bool writeZip(const QString &path, const QList<std::pair<const char *, QByteArray>> &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto &[name, content] : entries) {
        zip_source_t *source = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        if (!source || zip_file_add(z, name, source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

} // namespace

void TestFormTools::importFromWorkbook()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *w = env.openForImport();
    QVERIFY(w);
    QTemporaryDir dir;
    // A column without a title between the product and the quantity.
    const QString workbook = dir.filePath(QStringLiteral("itens.xlsx"));
    {
        const LibXlsxWriter &x = libXlsxWriter();
        lxw_workbook *book = x.workbook_new(QFile::encodeName(workbook).constData());
        lxw_worksheet *sheet = x.workbook_add_worksheet(book, nullptr);
        x.worksheet_write_string(sheet, 0, 0, "PRODUTO", nullptr);
        x.worksheet_write_string(sheet, 0, 2, "QUANTIDADE", nullptr);
        x.worksheet_write_string(sheet, 0, 3, "PRECO", nullptr);
        x.worksheet_write_string(sheet, 1, 0, "P7", nullptr);
        x.worksheet_write_number(sheet, 1, 2, 2, nullptr);
        x.worksheet_write_number(sheet, 1, 3, 1234.56, nullptr);
        x.worksheet_write_string(sheet, 2, 0, "P8", nullptr);
        x.worksheet_write_number(sheet, 2, 2, 3.5, nullptr);
        x.worksheet_write_number(sheet, 2, 3, 10, nullptr);
        QCOMPARE(x.workbook_close(book), LXW_NO_ERROR);
    }
    // A workbook whose sheet is cut off in the middle of a cell.
    const QString damaged = dir.filePath(QStringLiteral("danificada.xlsx"));
    QVERIFY(writeZip(damaged,
                     {{"xl/workbook.xml",
                       "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                      {"xl/_rels/workbook.xml.rels",
                       "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                      {"xl/worksheets/sheet1.xml",
                       "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>PRODUTO</t></is></c></row>"
                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P7</t></is></row></sheetData></worksheet>"}}));

    w->SpeedButton8Click();
    QVERIFY(w->session().operationPending());
    {
        ImportDriver driver(1, damaged, {});
        Env::action(w, "ImportarDadosdoExcel1")->trigger();
        QCOMPARE(driver.columns, QStringList());
    }
    QCOMPARE(env.reported, QStringList{QStringLiteral("Não Foi Possível Ler os Dados do Arquivo Informado...")});
    QCOMPARE(Env::products(Env::itemsGrid(w)), QStringList{"P1"});

    env.reported.clear();
    {
        ImportDriver driver(1, workbook, {});
        Env::action(w, "ImportarDadosdoExcel1")->trigger();
        QCOMPARE(driver.columns, (QStringList{"PRODUTO", "", "QUANTIDADE", "PRECO"}));
    }
    QCOMPARE(env.reported, QStringList());
    w->SpeedButton3Click();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(firstOrderItems(*env.session.dados), (QStringList{"P1 1 3", "P7 2 1234.56", "P8 3.5 10"}));
}

void TestFormTools::snapshotFiles()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &data = *env.session.dados;
    const auto rights = [&env](const char *databaseRight) {
        env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET BANCO_DADOS = :B"),
                                   {{QStringLiteral("B"), QString::fromLatin1(databaseRight)}});
        env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    };
    const auto orders = [&data] {
        const RowSet rows = data.select(QStringLiteral("SELECT PEDIDO, CLIENTE, TOTAL FROM PEDIDOS ORDER BY PEDIDO"));
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << QStringLiteral("%1|%2|%3")
                       .arg(numberOf(rows.value(r, 0)))
                       .arg(numberOf(rows.value(r, 1)))
                       .arg(numberOf(rows.value(r, 2)));
        return out;
    };
    rights("N");
    TFExecute *w = env.open();
    QVERIFY(w);
    QTemporaryDir dir;
    QString chosen = dir.filePath(QStringLiteral("PEDIDOS.XML"));
    QStringList asked;
    w->chooseDataFile = [&](bool save, const QString &filter, const QString &suggested) {
        asked << QStringLiteral("%1|%2|%3").arg(save ? "salvar" : "abrir", filter, suggested);
        return chosen;
    };

    // Both entries need the database right.
    Env::action(w, "ExportarparaXML1")->trigger();
    Env::action(w, "ImportarXML1")->trigger();
    QCOMPARE(env.reported, (QStringList{"Acesso Restrito...", "Acesso Restrito..."}));
    QCOMPARE(asked, QStringList());

    // Every row of the master table, whatever the window shows.
    env.reported.clear();
    rights("S");
    Env::locate(w, QStringLiteral("1"));
    Env::action(w, "ExportarparaXML1")->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked, QStringList{QStringLiteral("salvar|XML (*.XML)|PEDIDOS.XML")});
    {
        const TableSnapshotFile file = TableSnapshotFile::load(chosen);
        QCOMPARE(file.table(), QStringLiteral("PEDIDOS"));
        QCOMPARE(file.rowCount(), 2);
        const int order = file.columnIndex(QStringLiteral("PEDIDO"));
        const int client = file.columnIndex(QStringLiteral("CLIENTE"));
        QCOMPARE(numberOf(file.rows()[0][order]), 1.0);
        QCOMPARE(numberOf(file.rows()[1][order]), 2.0);
        QCOMPARE(numberOf(file.rows()[1][client]), 2.0);
    }

    // Identity insert off: the server numbers the rows.
    QVERIFY(!w->IdentityInsertOn);
    Env::action(w, "ImportarXML1")->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(asked.last(), QStringLiteral("abrir|XML (*.XML)|PEDIDOS.XML"));
    QCOMPARE(orders(), (QStringList{"1|1|10", "2|2|20", "3|1|10", "4|2|20"}));

    // Identity insert on: the keys are written; the file's first row
    // collides with order 1, and nothing of the file stays.
    Env::action(w, "Ligar1")->trigger();
    QVERIFY(w->IdentityInsertOn);
    Env::action(w, "ImportarXML1")->trigger();
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(env.reported.first().startsWith(QStringLiteral("Falha na Importação da Tabela PEDIDOS, Linha 1: ")),
             qPrintable(env.reported.first()));
    QCOMPARE(orders().size(), 4);

    // Keys above what the server handed out: the next order numbered by
    // the server comes after them.
    env.reported.clear();
    chosen = dir.filePath(QStringLiteral("ALTOS.XML"));
    {
        TableSnapshotFile high(QStringLiteral("PEDIDOS"),
                               {{QStringLiteral("PEDIDO"), RowCodec::Kind::Integer, QStringLiteral("INTEGER")},
                                {QStringLiteral("CLIENTE"), RowCodec::Kind::Integer, QStringLiteral("INTEGER")},
                                {QStringLiteral("TOTAL"), RowCodec::Kind::Decimal, QStringLiteral("NUMERIC(15,2)")}},
                               {QStringLiteral("PEDIDO")});
        high.appendRow({40, 2, QVariant::fromValue(Decimal::parse(QStringLiteral("7.5")).value())});
        high.appendRow({41, 1, QVariant::fromValue(Decimal::parse(QStringLiteral("8")).value())});
        high.save(chosen);
    }
    Env::action(w, "ImportarXML1")->trigger();
    QCOMPARE(env.reported, QStringList());
    data.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (1, 9)"));
    QCOMPARE(orders(), (QStringList{"1|1|10", "2|2|20", "3|1|10", "4|2|20", "40|2|7.5", "41|1|8", "42|1|9"}));

    // Another table's file, a cut file and a pending operation: a message,
    // nothing written.
    chosen = dir.filePath(QStringLiteral("CLIENTES.XML"));
    TableSnapshot::saveTableSnapshot(data, QStringLiteral("CLIENTES"), chosen);
    Env::action(w, "ImportarXML1")->trigger();
    const QString cut = dir.filePath(QStringLiteral("CORTADO.XML"));
    {
        QFile whole(dir.filePath(QStringLiteral("PEDIDOS.XML")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile part(cut);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(whole.readAll().chopped(40));
    }
    chosen = cut;
    Env::action(w, "ImportarXML1")->trigger();
    w->SpeedButton8Click();
    QVERIFY(w->session().operationPending());
    chosen = dir.filePath(QStringLiteral("PEDIDOS.XML"));
    Env::action(w, "ImportarXML1")->trigger();
    QCOMPARE(env.reported.size(), 3);
    QVERIFY2(env.reported[0].contains(QStringLiteral("CLIENTES")) && env.reported[0].contains(QStringLiteral("PEDIDOS")),
             qPrintable(env.reported[0]));
    QVERIFY2(env.reported[1].contains(QStringLiteral("CORTADO.XML")), qPrintable(env.reported[1]));
    QCOMPARE(env.reported[2], QStringLiteral("Não é Permitido Mudar de Registro com Operação Pendente..."));
    QCOMPARE(orders().size(), 7);
}

QTEST_MAIN(TestFormTools)
#include "tst_formtools.moc"
