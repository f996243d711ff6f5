// Reading a large table from its first row to its last keeps a bounded
// window of rows: the rows left behind are let go and read again by key
// when someone goes back to them, every row is seen once and in order, and
// a row changed or a statement failed on the way leaves the window sound.
// Rows appended and posted one after another are let go once the table
// holds them for good, and kept while a save's journal may yet undo them.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/DatasetModel.h"

#include <QTest>

#include <optional>

using namespace DatasetFixture;

namespace {

// The most rows a read in one direction holds: the rows kept behind the
// current one, twice that before they are let go, and the largest block.
const qint64 kMostRowsHeld = 6001;

// `rows` clients, numbered from 1, in one statement.
void fillClients(Connection &c, int rows)
{
    c.execute(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :ROWS) "
                             "INSERT INTO CLIENTES (NOME, VALOR) SELECT 'Cliente ' || I, I FROM N"),
              {{QStringLiteral("ROWS"), rows}});
}

} // namespace

class TestForwardRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void aMillionRowsReadInABoundedWindow();
    void appendedRowsLetGoOnceTheTableHoldsThem_data();
    void appendedRowsLetGoOnceTheTableHoldsThem();
};

void TestForwardRead::aMillionRowsReadInABoundedWindow()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    fillClients(c, 1000000);
    auto ds = clients(c);
    Field &cliente = ds->fieldByName(QStringLiteral("CLIENTE"));
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    ds->open();
    // A grid on the dataset follows the rows let go.
    DatasetModel model(*ds);

    qint64 expected = 1;
    qint64 mostHeld = 0;
    bool failedOnTheWay = false;
    for (ds->first(); !ds->atEof(); ds->next()) {
        QCOMPARE(cliente.value().toLongLong(), expected);
        mostHeld = qMax(mostHeld, ds->heldRowCount());
        if (expected == 400000) {
            ds->edit();
            nome.setValue(QStringLiteral("Alterado na leitura"));
            ds->post();
        } else if (expected == 700000) {
            // A failed statement on the same connection, with the next
            // block already on its way.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, c.execute(QStringLiteral("UPDATE TABELA_INEXISTENTE SET A = 1")));
            failedOnTheWay = true;
        }
        ++expected;
    }
    QVERIFY(failedOnTheWay);
    QCOMPARE(expected, 1000001);
    QVERIFY2(mostHeld <= kMostRowsHeld, qPrintable(QString::number(mostHeld)));
    QCOMPARE(model.rowCount(), ds->rowCount());
    QCOMPARE(model.data(model.index(ds->currentRow(), 0), Qt::EditRole).toString(), QStringLiteral("1000000"));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = 400000")).toString(),
             QStringLiteral("Alterado na leitura"));

    // Back over the rows let go: read again by key.
    ds->prior();
    QCOMPARE(cliente.value().toLongLong(), 999999);
    ds->first();
    QVERIFY(ds->atBof());
    QCOMPARE(cliente.value().toLongLong(), 1);
    QCOMPARE(nome.value().toString(), QStringLiteral("Cliente 1"));
    QVERIFY(ds->locateKey({400000}));
    QCOMPARE(nome.value().toString(), QStringLiteral("Alterado na leitura"));
    ds->next();
    QCOMPARE(cliente.value().toLongLong(), 400001);

    // Backwards from the end, the same bound.
    ds->last();
    expected = 1000000;
    mostHeld = 0;
    for (int i = 0; i < 20000; ++i, --expected) {
        QCOMPARE(cliente.value().toLongLong(), expected);
        mostHeld = qMax(mostHeld, ds->heldRowCount());
        ds->prior();
    }
    QVERIFY2(mostHeld <= kMostRowsHeld, qPrintable(QString::number(mostHeld)));
    ds->last();
    QCOMPARE(cliente.value().toLongLong(), 1000000);
}

void TestForwardRead::appendedRowsLetGoOnceTheTableHoldsThem_data()
{
    QTest::addColumn<bool>("inSave");
    QTest::newRow("posted as the user types") << false;
    QTest::newRow("posted by a save") << true;
}

void TestForwardRead::appendedRowsLetGoOnceTheTableHoldsThem()
{
    QFETCH(bool, inSave);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    auto ds = clients(c);
    Field &nome = ds->fieldByName(QStringLiteral("NOME"));
    ds->open();
    c.begin();
    std::optional<Savepoint> save;
    if (inSave) {
        ds->startPostJournal();
        save.emplace(c);
    }
    for (int i = 1; i <= 10000; ++i) {
        ds->append();
        nome.setValue(QStringLiteral("Novo %1").arg(i));
        ds->post();
    }
    if (inSave) {
        // A rollback of the save may yet undo them: every one stays.
        QCOMPARE(ds->heldRowCount(), 10000);
        // The save fails after its writes: they are undone, still shown,
        // and made again, every one.
        save.reset();
        ds->journalRolledBack();
        QCOMPARE(count(c, QStringLiteral("CLIENTES")), 0);
        QCOMPARE(ds->rowCount(), 10000);
        ds->startPostJournal();
        ds->repostUndone();
        ds->stopPostJournal();
    } else {
        // Those behind the kept ones, and twice as many at most before.
        QVERIFY2(ds->heldRowCount() <= 4001, qPrintable(QString::number(ds->heldRowCount())));
    }
    c.commit();
    QCOMPARE(count(c, QStringLiteral("CLIENTES")), 10000);
    // The rows let go are read again from the table, each once.
    ds->first();
    QCOMPARE(nome.value().toString(), QStringLiteral("Novo 1"));
    int seen = 1;
    for (ds->next(); !ds->atEof(); ds->next())
        ++seen;
    QCOMPARE(seen, 10000);
    QCOMPARE(nome.value().toString(), QStringLiteral("Novo 10000"));
}

QTEST_GUILESS_MAIN(TestForwardRead)
#include "tst_forwardread.moc"
