// The data grid over a dataset: its columns, the current row shared with the
// dataset, the record finder's "..." button, reading rows above a dataset
// opened at its end, and refused edits.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/dataset/DatasetModel.h"
#include "engine/ui/DataGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class TestDataGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void columns();
    void currentRowFollowsBothWays();
    void ellipsisButton();
    void rowsAboveAreReadWhenScrollingUp();
    void refusedEdit();
    void searchBar();
};

namespace {

QList<GridColumn> clientColumns()
{
    return {{QStringLiteral("CLIENTE"), QStringLiteral("Código"), 60, true, false, true},
            {QStringLiteral("NOME"), QStringLiteral("Nome"), 200, false, true, true},
            {QStringLiteral("VALOR"), QStringLiteral("Valor"), 80, false, false, true},
            {QStringLiteral("OBS"), QStringLiteral("Observação"), 120, false, false, false}};
}

// A clients table of `rows` rows on the test's backend, opened in a dataset
// and shown in a grid.
struct Shown
{
    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<Dataset> ds;
    DataGrid grid;

    Shown(std::unique_ptr<TestInstallation> installation, int rows, int blockSize = 25)
        : inst(std::move(installation))
    {
        Connection &c = inst->data();
        DatasetFixture::createTables(c);
        DatasetFixture::addClients(c, rows);
        ds = DatasetFixture::clients(c);
        ds->setBlockSize(blockSize);
        ds->open();
    }

    bool show(int height = 300)
    {
        grid.setDataset(ds.get(), clientColumns());
        grid.resize(600, height);
        grid.show();
        return QTest::qWaitForWindowExposed(&grid);
    }
};

} // namespace

void TestDataGrid::columns()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 3);
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    const QAbstractItemModel *model = grid.model();
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Observação"));
    QCOMPARE(grid.columnWidth(1), 200);
    QVERIFY(grid.isColumnHidden(3));
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("Cliente 2"));
    QCOMPARE(model->data(model->index(1, 2)).toString(), QStringLiteral("20,00"));

    // Without columns the grid shows every field by its label.
    DataGrid all;
    all.setDataset(s.ds.get());
    QCOMPARE(all.model()->columnCount(), 5);
    QCOMPARE(all.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome do Cliente"));
    all.setDataset(nullptr);
    QCOMPARE(all.model(), nullptr);
}

void TestDataGrid::currentRowFollowsBothWays()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 8);
    QVERIFY(s.show(400));
    DataGrid &grid = s.grid;
    Dataset *ds = s.ds.get();

    const QModelIndex third = grid.model()->index(2, 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(third).topLeft() + QPoint(3, 3));
    QCOMPARE(ds->currentRow(), 2);
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Cliente 3"));

    ds->moveTo(5);
    QCOMPARE(grid.currentIndex().row(), 5);
    ds->first();
    QCOMPARE(grid.currentIndex().row(), 0);
}

void TestDataGrid::ellipsisButton()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 3);
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    Dataset *ds = s.ds.get();
    QSignalSpy clicked(&grid, &DataGrid::ellipsisClicked);

    const QModelIndex name = grid.model()->index(1, 1);
    const QRect button = grid.ellipsisRect(name);
    QVERIFY(!button.isEmpty());
    QVERIFY(grid.visualRect(name).contains(button));
    QVERIFY(grid.ellipsisRect(grid.model()->index(1, 2)).isEmpty());

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, button.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().value<QModelIndex>(), name);
    QCOMPARE(ds->currentRow(), 1);
    // The rest of the cell is a plain click.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(name).topLeft() + QPoint(3, 3));
    QCOMPARE(clicked.count(), 1);
}

void TestDataGrid::rowsAboveAreReadWhenScrollingUp()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 200, 20);
    s.ds->last();
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    Dataset *ds = s.ds.get();
    QVERIFY(!ds->reachesStart());
    const int before = grid.model()->rowCount();
    QVERIFY(before < 200);
    QCOMPARE(grid.currentIndex().row(), before - 1);

    // Scrolling to the top reads the block above, and what the user saw
    // at the top stays at the top.
    const QString topName = grid.model()->index(0, 1).data().toString();
    grid.verticalScrollBar()->setValue(0);
    QVERIFY(grid.model()->rowCount() > before);
    const int added = grid.model()->rowCount() - before;
    QCOMPARE(grid.model()->index(added, 1).data().toString(), topName);
    QCOMPARE(grid.rowAt(0), added);
    for (int i = 0; i < 50 && !ds->reachesStart(); ++i)
        grid.verticalScrollBar()->setValue(0);
    QVERIFY(ds->reachesStart());
    QCOMPARE(grid.model()->rowCount(), 200);
    QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("Cliente 1"));
}

void TestDataGrid::refusedEdit()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 2);
    DataGrid &grid = s.grid;
    grid.setDataset(s.ds.get(), clientColumns());
    Dataset *ds = s.ds.get();
    Connection &c = s.inst->data();
    QSignalSpy refused(&grid, &DataGrid::editRefused);
    QAbstractItemModel *model = grid.model();
    QVERIFY(!model->setData(model->index(0, 2), QStringLiteral("doze reais")));
    QCOMPARE(refused.count(), 1);
    QVERIFY(!refused.first().first().toString().isEmpty());
    QCOMPARE(ds->fieldByName(QStringLiteral("VALOR")).asDecimal(), *Decimal::parsePlain(u"10"));
    QVERIFY(model->setData(model->index(0, 2), QStringLiteral("12,50")));
    ds->post();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT VALOR FROM CLIENTES WHERE NOME = 'Cliente 1'")).value<Decimal>(),
             *Decimal::parsePlain(u"12.50"));
}



void TestDataGrid::searchBar()
{
    TEST_INSTALLATION(inst);
    // More rows than the first block: the search reads on as it goes.
    Shown s(std::move(inst), 40, 10);
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    const int titlesTop = grid.horizontalHeader()->geometry().top();
    grid.setSearchBarVisible(true);
    QVERIFY(grid.searchBar()->isVisible());
    // The bar sits above the titles, which move down to make room.
    QVERIFY(grid.horizontalHeader()->geometry().top() >= titlesTop + grid.searchBar()->height());
    QTest::keyClicks(grid.searchBar(), QStringLiteral("cliente 3"));
    QTest::keyClick(grid.searchBar(), Qt::Key_Return);
    QCOMPARE(s.ds->currentRow(), 2); // "Cliente 3"
    QVERIFY(grid.searchNext(QStringLiteral("CLIENTE 3")));
    QCOMPARE(s.ds->currentRow(), 29); // "Cliente 30", beyond the first block
    QVERIFY(grid.searchNext(QStringLiteral("Cliente 3")));
    QCOMPARE(s.ds->currentRow(), 30);
    // Nothing further down: the row stays.
    QVERIFY(!grid.searchNext(QStringLiteral("Cliente 2")));
    QCOMPARE(s.ds->currentRow(), 30);
    QVERIFY(grid.searchNext(QStringLiteral("400,00")));
    QCOMPARE(s.ds->currentRow(), 39);
    grid.setSearchBarVisible(false);
    QVERIFY(!grid.isSearchBarVisible());
    QCOMPARE(grid.horizontalHeader()->geometry().top(), titlesTop);
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
