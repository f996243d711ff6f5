// The data grid over a dataset: its columns, the current row shared with the
// dataset, the record finder's "..." button, reading rows above a dataset
// opened at its end, refused edits, the search bar, sorting by a title,
// the filter bar, and the views paused during bulk work.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/DatasetModel.h"
#include "engine/ui/DataGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// Each test function runs once for every backend row that TestInstallation adds as global data.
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
    void sortByTitle_data();
    void sortByTitle();
    void sortReadsTheRestAndKeepsTheRow();
    void filterBar_data();
    void filterBar();
    void filterBarKeepsTheDatasetFilter();
    void pausedViewsFollowOnceOnResume();
    void pauseEndedByAFailureResumes();
    void cancelledTypedRowIsNotWritten();
};

namespace {

// The tests below rely on these entries. The code column is the only one that takes no edits, NOME
// is the only one with a "..." button, and OBS is hidden. columns() checks each of these.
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
    // Members are destroyed in reverse order. The grid goes before the dataset it points at, and
    // the dataset goes before the installation that holds its connection.
    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<Dataset> ds;
    DataGrid grid;

    // Builds the tables, adds `rows` clients and opens the clients dataset. In the tests below
    // client n is named "Cliente n" and has a VALOR of n × 10, so row 1 reads "Cliente 2" and
    // "20,00", and row 39 holds "400,00".
    Shown(std::unique_ptr<TestInstallation> installation, int rows, int blockSize = 25)
        : inst(std::move(installation))
    {
        Connection &c = inst->data();
        DatasetFixture::createTables(c);
        DatasetFixture::addClients(c, rows);
        ds = DatasetFixture::clients(c);
        // Set before open(), so the first read already uses it. With 40 rows in blocks of 10, or
        // 200 in blocks of 20, the dataset does not reach its end until something reads on.
        ds->setBlockSize(blockSize);
        ds->open();
    }

    // Binds the dataset with the given columns, then sizes and shows the grid. It returns false if
    // the window is never exposed, and callers turn that into a failure with QVERIFY. Clicks and
    // visual rectangles need the exposed window.
    bool show(int height = 300, const QList<GridColumn> &columns = clientColumns())
    {
        grid.setDataset(ds.get(), columns);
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
    // VALOR is shown with a decimal comma and two places.
    QCOMPARE(model->data(model->index(1, 2)).toString(), QStringLiteral("20,00"));

    // Without columns the grid shows every field by its label.
    DataGrid all;
    // Without a column list the model has one column per dataset field, five here. Each column is
    // titled by its field's label, not by its name.
    all.setDataset(s.ds.get());
    QCOMPARE(all.model()->columnCount(), 5);
    QCOMPARE(all.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome do Cliente"));
    // Unbinding leaves the grid with no model at all, not an empty one.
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
    // The click lands 3 px inside the cell's top-left corner, clear of the "..." button that NOME
    // carries. So it selects the row instead of pressing the button.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(third).topLeft() + QPoint(3, 3));
    QCOMPARE(ds->currentRow(), 2);
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Cliente 3"));

    // The other way round: moving the dataset moves the grid's current index without any click.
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
    // ellipsisRect gives the button's area inside a cell. It is empty for a column without the
    // button, such as VALOR at column 2.
    const QRect button = grid.ellipsisRect(name);
    QVERIFY(!button.isEmpty());
    QVERIFY(grid.visualRect(name).contains(button));
    QVERIFY(grid.ellipsisRect(grid.model()->index(1, 2)).isEmpty());

    // Pressing the button emits ellipsisClicked with the cell's index and also moves the dataset
    // to that row.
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
    // last() before show() opens the dataset at its end. The rows above are not read yet, and the
    // grid's current row is the last row it holds.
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
    // Setting the scroll bar to its top reads the block above. The new rows go in at index 0 and
    // push the old top row down by `added`. The view shifts by the same amount, so rowAt(0) still
    // names that row.
    grid.verticalScrollBar()->setValue(0);
    QVERIFY(grid.model()->rowCount() > before);
    const int added = grid.model()->rowCount() - before;
    QCOMPARE(grid.model()->index(added, 1).data().toString(), topName);
    QCOMPARE(grid.rowAt(0), added);
    // 200 rows in blocks of 20 take about ten reads to reach the start. The 50 tries only bound
    // the loop.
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
    // The grid is bound but never shown, so setData goes through the model alone.
    grid.setDataset(s.ds.get(), clientColumns());
    Dataset *ds = s.ds.get();
    Connection &c = s.inst->data();
    QSignalSpy refused(&grid, &DataGrid::editRefused);
    QAbstractItemModel *model = grid.model();
    // Text that is not a number is refused. setData returns false, editRefused fires once with a
    // non-empty message, and the field keeps its value of 10.
    QVERIFY(!model->setData(model->index(0, 2), QStringLiteral("doze reais")));
    QCOMPARE(refused.count(), 1);
    QVERIFY(!refused.first().first().toString().isEmpty());
    QCOMPARE(ds->fieldByName(QStringLiteral("VALOR")).asDecimal(), *Decimal::parsePlain(u"10"));
    // The decimal comma is accepted, and after post() the table holds 12.50.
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
    // Where the titles sit without the bar, so the check below can see them move down and come
    // back.
    const int titlesTop = grid.horizontalHeader()->geometry().top();
    grid.setSearchBarVisible(true);
    QVERIFY(grid.searchBar()->isVisible());
    // The bar sits above the titles, which move down to make room.
    QVERIFY(grid.horizontalHeader()->geometry().top() >= titlesTop + grid.searchBar()->height());
    // Typing and Return search without regard to case. "cliente 3" lands on row 2.
    QTest::keyClicks(grid.searchBar(), QStringLiteral("cliente 3"));
    QTest::keyClick(grid.searchBar(), Qt::Key_Return);
    QCOMPARE(s.ds->currentRow(), 2); // "Cliente 3"
    // searchNext looks past the current row for the text inside any shown cell. "Cliente 3" is
    // also part of "Cliente 30" and "Cliente 31", which the search reaches by reading on.
    QVERIFY(grid.searchNext(QStringLiteral("CLIENTE 3")));
    QCOMPARE(s.ds->currentRow(), 29); // "Cliente 30", beyond the first block
    QVERIFY(grid.searchNext(QStringLiteral("Cliente 3")));
    QCOMPARE(s.ds->currentRow(), 30);
    // Nothing further down: the row stays.
    QVERIFY(!grid.searchNext(QStringLiteral("Cliente 2")));
    QCOMPARE(s.ds->currentRow(), 30);
    // Values match as the grid formats them. "400,00" is client 40's VALOR, on row 39.
    QVERIFY(grid.searchNext(QStringLiteral("400,00")));
    QCOMPARE(s.ds->currentRow(), 39);
    grid.setSearchBarVisible(false);
    QVERIFY(!grid.isSearchBarVisible());
    QCOMPARE(grid.horizontalHeader()->geometry().top(), titlesTop);
}

namespace {

// Five clients whose orders differ by kind: "Zebra" < "abelha" by code
// point, "100" < "20" as text, "31/12/2023" > "02/01/2024" as text.
void addSortingClients(Connection &c)
{
    struct Row
    {
        const char *name;
        const char *value;
        QDate day;
    };
    // Ábaco has no date. ema and Desconto 50% share 02/01/2024. abelha and ema differ only by 20
    // against 20.5. Each sort and filter below tells these kinds apart.
    const Row rows[] = {{"Zebra", "5", {2024, 3, 1}},
                        {"Érica", "100", {2023, 12, 31}},
                        {"abelha", "20", {2024, 1, 15}},
                        {"Ábaco", "3", {}},
                        {"ema", "20.5", {2024, 1, 2}},
                        {"Desconto 50%", "7", {2024, 1, 2}},
                        {"Desconto 500", "8", {2024, 1, 3}}};
    // Each row goes in with bound parameters. A null QVariant leaves DATA empty for Ábaco, and
    // every other day is stored at 10:30.
    for (const Row &r : rows)
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, VALOR, DATA) VALUES (:N, :V, :D)"),
                  {{QStringLiteral("N"), QString::fromUtf8(r.name)},
                   {QStringLiteral("V"), QVariant::fromValue(*Decimal::parsePlain(QString::fromLatin1(r.value)))},
                   {QStringLiteral("D"), r.day.isValid() ? QVariant(QDateTime(r.day, QTime(10, 30))) : QVariant()}});
}

// The clients' columns with their date.
QList<GridColumn> datedColumns()
{
    // The same entries as clientColumns, except that NOME is 160 wide with its second flag off,
    // and DATA takes the place of OBS with all four shown.
    return {{QStringLiteral("CLIENTE"), QStringLiteral("Código"), 60, true, false, true},
            {QStringLiteral("NOME"), QStringLiteral("Nome"), 160, false, false, true},
            {QStringLiteral("VALOR"), QStringLiteral("Valor"), 80, false, false, true},
            {QStringLiteral("DATA"), QStringLiteral("Data"), 120, false, false, true}};
}

// Reads column 1 of the grid's model row by row. This gives the order the grid shows, which after
// a sort differs from the dataset's order.
QStringList shownNames(const DataGrid &grid)
{
    QStringList names;
    for (int r = 0; r < grid.model()->rowCount(); ++r)
        names << grid.model()->index(r, 1).data().toString();
    return names;
}

// Clicks 5 px inside the section's left edge at half the header's height. sectionViewportPosition
// already allows for horizontal scrolling.
void clickTitle(DataGrid &grid, int column)
{
    QHeaderView *titles = grid.horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(column) + 5, titles->height() / 2));
}

} // namespace

void TestDataGrid::sortByTitle_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    // By code point, É would come after Zebra and every upper-case letter before a lower-case one.
    // Here case and accents are set aside, so abelha follows Ábaco and Érica follows ema.
    QTest::newRow("text, the Brazilian way")
        << 1 << QStringList{"Ábaco", "abelha", "Desconto 50%", "Desconto 500", "ema", "Érica", "Zebra"};
    // Sorted by value, 3 < 5 < 7 < 8 < 20 < 20.5 < 100. Érica's 100 therefore comes last, although
    // "100" would sort first as text.
    QTest::newRow("number by value")
        << 2 << QStringList{"Ábaco", "Zebra", "Desconto 50%", "Desconto 500", "abelha", "ema", "Érica"};
    // The dateless Ábaco comes first, and 31/12/2023 comes before every 2024 day. ema and Desconto
    // 50% share a day and keep their stored order.
    QTest::newRow("date by value, empty first")
        << 3 << QStringList{"Ábaco", "Érica", "ema", "Desconto 50%", "Desconto 500", "abelha", "Zebra"};
}

void TestDataGrid::sortByTitle()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    TEST_INSTALLATION(inst);
    // No fixture clients are added, so only the seven sorting rows exist, and refresh() reads them
    // in.
    Shown s(std::move(inst), 0);
    addSortingClients(s.inst->data());
    s.ds->refresh();
    QVERIFY(s.show(300, datedColumns()));
    DataGrid &grid = s.grid;
    // The order before any sort, which every later check compares against.
    const QStringList stored = shownNames(grid);

    // Without the option a title click changes nothing.
    clickTitle(grid, column);
    QCOMPARE(shownNames(grid), stored);

    grid.setSortByTitle(true);
    clickTitle(grid, column);
    QCOMPARE(shownNames(grid), ascending);
    clickTitle(grid, column);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // Only the top three are compared after the second click. The date case has a tied pair whose
    // relative order need not flip when the sort turns.
    QCOMPARE(shownNames(grid).mid(0, 3), descending.mid(0, 3));
    // The dataset keeps its own order.
    QCOMPARE(s.ds->textAt(0, 1, true), stored.first());

    // Turning the option off brings back the stored order at once.
    grid.setSortByTitle(false);
    QCOMPARE(shownNames(grid), stored);
}

void TestDataGrid::sortReadsTheRestAndKeepsTheRow()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 40, 10);
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    Dataset *ds = s.ds.get();
    // With 40 rows in blocks of 10, the end is not yet read when the sort starts.
    QVERIFY(!ds->reachesEnd());
    ds->moveTo(2); // "Cliente 3"
    grid.setSortByTitle(true);
    // The first click sorts VALOR ascending and the second descending. A sort needs every row, so
    // the dataset reads to its end.
    clickTitle(grid, 2);
    clickTitle(grid, 2); // by value, the largest first
    QVERIFY(ds->reachesEnd());
    QCOMPARE(grid.model()->index(0, 1).data().toString(), QStringLiteral("Cliente 40"));
    QCOMPARE(ds->currentRow(), 2);
    // The dataset stays on Cliente 3. Descending by value, clients 40 down to 4 take shown rows 0
    // to 36, so client 3, with 30, is at row 37.
    QCOMPARE(grid.currentIndex().row(), 37);
    QCOMPARE(grid.currentIndex().data().toString().isEmpty(), false);

    // A click on a shown row moves the dataset to that row, not to the
    // dataset's row of the same number.
    const QModelIndex first = grid.model()->index(0, 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(first).topLeft() + QPoint(3, 3));
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Cliente 40"));
    // Dataset row 0 is Cliente 1, the smallest value, which is shown last at row 39.
    ds->moveTo(0);
    QCOMPARE(grid.currentIndex().row(), 39);
}

void TestDataGrid::filterBar_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // Text matches anywhere in the value, without regard to case, so "BEL" finds only abelha.
    QTest::newRow("text, any case") << 1 << "BEL" << QStringList{"abelha"};
    // A typed % matches only itself. As a wildcard it would also let "Desconto 500" through.
    QTest::newRow("wildcards as typed") << 1 << "50%" << QStringList{"Desconto 50%"};
    // Numbers match exactly, so "20" finds abelha's 20 and not ema's 20.5.
    QTest::newRow("number, exact") << 2 << "20" << QStringList{"abelha"};
    QTest::newRow("number the Brazilian way") << 2 << "20,5" << QStringList{"ema"};
    // Text that is no number shows no rows, and no error is reported.
    QTest::newRow("not a number") << 2 << "vinte" << QStringList{};
    // A date matches any time on that day. Both rows were stored at 10:30.
    QTest::newRow("date, the whole day") << 3 << "02/01/2024" << QStringList{"ema", "Desconto 50%"};
    // The quotes stay part of the searched text, so no name matches.
    QTest::newRow("quotes stay a value") << 1 << "x' OR '1'='1" << QStringList{};
}

void TestDataGrid::filterBar()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 0);
    addSortingClients(s.inst->data());
    s.ds->refresh();
    QVERIFY(s.show(300, datedColumns()));
    DataGrid &grid = s.grid;
    // Where the titles sit without the bar, so the check below can see them return once the bar
    // hides.
    const int titlesTop = grid.horizontalHeader()->geometry().top();
    grid.setFilterBarVisible(true);
    QLineEdit *box = grid.filterBox(column);
    QVERIFY(box && box->isVisible());
    // The boxes sit under the titles, each over its column.
    QVERIFY(box->mapTo(&grid, QPoint(0, 0)).y() >= grid.horizontalHeader()->geometry().bottom());
    // Each box is as wide as the column it sits over.
    QCOMPARE(box->width(), grid.columnWidth(column));
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(shownNames(grid), shown);
    // Hidden, the bar filters no more.
    grid.setFilterBarVisible(false);
    QCOMPARE(grid.model()->rowCount(), 7);
    QCOMPARE(grid.horizontalHeader()->geometry().top(), titlesTop);
}

void TestDataGrid::filterBarKeepsTheDatasetFilter()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 0);
    addSortingClients(s.inst->data());
    // The dataset's own filter keeps Zebra at 5, Ábaco at 3, and the two Desconto rows at 7 and 8.
    s.ds->setFilter(Filter().where(QStringLiteral("VALOR"), Filter::Op::Less, 10));
    QVERIFY(s.show(300, datedColumns()));
    DataGrid &grid = s.grid;
    grid.setFilterBarVisible(true);
    QTest::keyClicks(grid.filterBox(1), QStringLiteral("desconto"));
    QTest::keyClick(grid.filterBox(1), Qt::Key_Return);
    // Of the four rows under 10, only the two Desconto rows contain "desconto".
    QCOMPARE(shownNames(grid), (QStringList{"Desconto 50%", "Desconto 500"}));
    // The bar's condition is kept apart from the dataset's filter text.
    QCOMPARE(s.ds->filterText(), QStringLiteral("VALOR < 10"));
    // A new filter of the dataset keeps the bar's condition.
    s.ds->setFilter(Filter().where(QStringLiteral("VALOR"), Filter::Op::Less, 8));
    // Under 8 only Desconto 50%, at 7, is left, and the bar's "desconto" still applies.
    QCOMPARE(shownNames(grid), (QStringList{"Desconto 50%"}));
    grid.setSortByTitle(true);
    // A sort by title keeps both conditions.
    clickTitle(grid, 1);
    QCOMPARE(shownNames(grid), (QStringList{"Desconto 50%"}));
}

void TestDataGrid::pausedViewsFollowOnceOnResume()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 3);
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    Dataset &ds = *s.ds;
    // These spies count how the model announces the rows added while paused.
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(grid.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    {
        const Dataset::ViewPause outer(ds);
        {
            const Dataset::ViewPause inner(ds);
            for (const char *name : {"Novo 1", "Novo 2", "Novo 3"}) {
                ds.append();
                ds.fieldByName(QStringLiteral("NOME")).setValue(QString::fromLatin1(name));
                ds.post();
            }
        }
        // The inner pause ended inside the outer: the grid still waits.
        QVERIFY(ds.viewsPaused());
        // While paused, the vertical header still counts the three rows it had before.
        QCOMPARE(grid.verticalHeader()->count(), 3);
        // A move during the pause is also held back until the resume.
        ds.moveTo(4);
    }
    QVERIFY(!ds.viewsPaused());
    // Three appends and a move reach the grid as one model reset, with no row inserts and no data
    // changes.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(resets.count(), 1);
    // Three stored rows plus three appended make six. Row 4 is the second new one.
    QCOMPARE(grid.verticalHeader()->count(), 6);
    QCOMPARE(grid.currentIndex().row(), 4);
    QCOMPARE(grid.model()->index(4, 1).data().toString(), QStringLiteral("Novo 2"));
    QCOMPARE(grid.model()->index(5, 1).data().toString(), QStringLiteral("Novo 3"));
    // Followed again row by row.
    ds.moveTo(1);
    QCOMPARE(grid.currentIndex().row(), 1);
}

void TestDataGrid::pauseEndedByAFailureResumes()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 3);
    QVERIFY(s.show());
    DataGrid &grid = s.grid;
    Dataset &ds = *s.ds;
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    // The pause lives inside the try block, so when post() throws, the pause ends during
    // unwinding.
    try {
        const Dataset::ViewPause paused(ds);
        ds.append();
        ds.fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Novo 1"));
        ds.post();
        // NOME is required by the table: the second row is refused.
        ds.append();
        ds.post();
        QFAIL("the row without a name was posted");
    } catch (const UserError &) {
    }
    QVERIFY(!ds.viewsPaused());
    QCOMPARE(resets.count(), 1);
    // The refused row is still being inserted. The grid counts 3 stored rows, Novo 1 and the
    // pending row, 5 in all, with the cursor on the pending row at 4.
    QCOMPARE(ds.state(), DatasetState::Insert);
    QCOMPARE(grid.verticalHeader()->count(), 5);
    QCOMPARE(grid.currentIndex().row(), 4);
    // Cancelling drops the pending row, and the cursor falls back to Novo 1 at row 3.
    ds.cancel();
    QCOMPARE(grid.verticalHeader()->count(), 4);
    QCOMPARE(grid.currentIndex().row(), 3);
    QCOMPARE(grid.model()->index(3, 1).data().toString(), QStringLiteral("Novo 1"));
}

// The grid moves its cursor off a cancelled new row as the row goes; that
// move must not post what the user chose to discard.
void TestDataGrid::cancelledTypedRowIsNotWritten()
{
    TEST_INSTALLATION(inst);
    Shown s(std::move(inst), 3);
    QVERIFY(s.show());
    Dataset &ds = *s.ds;
    ds.moveTo(1);
    // Inserts at the current row, so the grid shows four rows while the new one is typed.
    ds.insert();
    ds.fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Descartado"));
    QCOMPARE(s.grid.verticalHeader()->count(), 4);
    ds.cancel();
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(s.grid.verticalHeader()->count(), 3);
    // Both counts come from the table: no row named Descartado, and only the three clients.
    QCOMPARE(s.inst->data().selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE NOME = 'Descartado'")).toLongLong(),
             0LL);
    QCOMPARE(s.inst->data().selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toLongLong(), 3LL);
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
