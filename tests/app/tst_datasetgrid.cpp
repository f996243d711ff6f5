// A grid over a dataset asks it only for the cells it paints: the rows a
// block brings stay as the server sent them until a cell of theirs shows.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/dataset/DatasetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace DatasetFixture;

class TestDatasetGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void convertsOnlyPaintedCells()
    {
        TEST_INSTALLATION(inst);
        Connection &c = inst->data();
        createTables(c);
        addClients(c, 300);
        auto ds = clients(c);
        ds->open();
        DatasetModel model(*ds, {QStringLiteral("NOME"), QStringLiteral("VALOR")});

        // Rows of 20 pixels in a small window: a few rows show of the
        // block of 25 read.
        QTableView view;
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(20);
        view.horizontalHeader()->setDefaultSectionSize(80);
        view.setModel(&model);
        view.resize(320, 160);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
        view.viewport()->grab();
        const int visibleRows = (view.viewport()->height() + 19) / 20;
        QVERIFY2(visibleRows < 10, qPrintable(QString::number(visibleRows)));
        QVERIFY(ds->rowCount() >= 25);

        const qint64 firstPage = ds->convertedCells();
        QVERIFY2(firstPage > 0, "a painted grid shows values");
        QVERIFY2(firstPage <= visibleRows * 2, qPrintable(QString::number(firstPage)));

        while (model.rowCount() <= 200 && model.canFetchMore({}))
            model.fetchMore({});
        view.scrollTo(model.index(200, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        view.viewport()->grab();
        const qint64 secondPage = ds->convertedCells() - firstPage;
        QVERIFY2(secondPage > 0, "the new page shows values");
        QVERIFY2(secondPage <= visibleRows * 2, qPrintable(QString::number(secondPage)));
        QCOMPARE(model.data(model.index(200, 0)).toString(), QStringLiteral("Cliente 201"));
    }

    // A date shows from the text the server sent: no local date-time is
    // built for it until someone reads the field's value.
    void showsDatesFromStoredText()
    {
        TEST_INSTALLATION(inst);
        Connection &c = inst->data();
        createTables(c);
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, DATA) VALUES ('A', :D)"),
                  {{QStringLiteral("D"), QDateTime(QDate(2026, 12, 14), QTime(0, 0))}});
        c.execute(QStringLiteral("INSERT INTO CLIENTES (NOME, DATA) VALUES ('B', :D)"),
                  {{QStringLiteral("D"), QDateTime(QDate(2019, 2, 16), QTime(23, 30, 15))}});
        auto ds = clients(c);
        ds->open();
        DatasetModel model(*ds, {QStringLiteral("DATA")});
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("14/12/2026"));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("16/02/2019 23:30:15"));
        QCOMPARE(ds->convertedCells(), 0);

        ds->last();
        QCOMPARE(ds->fieldByName(QStringLiteral("DATA")).asDateTime(), QDateTime(QDate(2019, 2, 16), QTime(23, 30, 15)));
        QCOMPARE(ds->convertedCells(), 1);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("16/02/2019 23:30:15"));
    }
};

QTEST_MAIN(TestDatasetGrid)
#include "tst_datasetgrid.moc"
