// The dataset against the server: writes keyed on the old key inside the
// caller's transaction, retries after a failed statement, two writers on
// SQLite, master-detail links, lookups with their one-row cache, lazy reading
// of a large table and the item model over it.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"
#include "common/dataset/DatasetModel.h"
#include "common/dataset/Lookup.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

using namespace DatasetFixture;

namespace {

// Two clients, the first with items P0, P1 and P2; the items dataset
// follows the clients'.
std::pair<std::unique_ptr<Dataset>, std::unique_ptr<Dataset>> clientsWithItems(Connection &c)
{
    createTables(c);
    addClients(c, 2);
    for (int i = 0; i < 3; ++i)
        c.execute(QStringLiteral("INSERT INTO ITENS (CLIENTE, PRODUTO) VALUES (1, :P)"),
                  {{QStringLiteral("P"), QStringLiteral("P%1").arg(i)}});
    auto master = clients(c);
    auto detail = items(c);
    detail->setMaster(master.get(), QStringLiteral("CLIENTE"), QStringLiteral("CLIENTE"));
    return {std::move(master), std::move(detail)};
}

} // namespace

class TestDatasetPosting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void writesAreKeyedOnTheOldKey();
    void identityIsReadBackAndRowsVanishedAreReported();
    void failedStatementLeavesTransactionUsable();
    void rolledBackWritesAreRepostedWithTheirKeys();
    void failedWriteAfterManyUndoesItAlone_data();
    void failedWriteAfterManyUndoesItAlone();
    void secondWriterOnSqliteWaitsThenFails();
    void detailFollowsMaster();
    void gatheredDetailRowsStayAsTheMasterMoves_data();
    void gatheredDetailRowsStayAsTheMasterMoves();
    void lookupsKeepOneRow();
    void largeTableIsReadLazily();
    void writtenRowsAreNotReadTwice();
    void modelEditsThroughTheDataset();
};

void TestDatasetPosting::writesAreKeyedOnTheOldKey()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('A', 'Arroz'), ('B', 'Batata')"));
    Dataset ds(c, QStringLiteral("PRODUTOS"));
    ds.addField({QStringLiteral("PRODUTO"), FieldKind::String, 20});
    ds.addField({QStringLiteral("DESCRICAO"), FieldKind::String, 60});
    QStringList statements;
    c.setStatementObserver([&statements](const QString &sql, const SqlParams &) { statements << sql; });
    ds.open();
    ds.edit();
    ds.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("Z"));
    statements.clear();
    ds.post();
    // Only the changed column is written, keyed on the key as it was read.
    QCOMPARE(statements.filter(QRegularExpression(QStringLiteral("^UPDATE "))),
             QStringList(QStringLiteral("UPDATE PRODUTOS SET PRODUTO = :PRODUTO WHERE PRODUTO = :OLD_KEY")));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT DESCRICAO FROM PRODUTOS WHERE PRODUTO = 'Z'")).toString(),
             QStringLiteral("Arroz"));
    QCOMPARE(count(c, QStringLiteral("PRODUTOS")), 2);

    // Deleting while the key is being changed deletes the row as stored.
    ds.edit();
    ds.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("Y"));
    ds.remove();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT PRODUTO FROM PRODUTOS")).toString(), QStringLiteral("B"));
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.fieldByName(QStringLiteral("PRODUTO")).asString(), QStringLiteral("B"));

    // An edit that changed nothing writes nothing.
    statements.clear();
    ds.edit();
    ds.fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Batata"));
    ds.post();
    QVERIFY(statements.filter(QStringLiteral("UPDATE")).isEmpty());
    c.setStatementObserver({});
}

void TestDatasetPosting::identityIsReadBackAndRowsVanishedAreReported()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 2);
    auto ds = clients(c);
    ds->open();
    ds->append();
    ds->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Novo"));
    ds->post();
    QCOMPARE(ds->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 3);
    QCOMPARE(ds->rowCount(), 3);
    // Columns left empty take the table's defaults: none are named.
    QVERIFY(ds->fieldByName(QStringLiteral("VALOR")).isNull());

    // Another session deletes the row under us: the write says so and the
    // record stays in edit with what was typed.
    auto other = inst->openData();
    other->execute(QStringLiteral("DELETE FROM CLIENTES WHERE CLIENTE = 3"));
    ds->edit();
    ds->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Mudado"));
    try {
        ds->post();
        QFAIL("posted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário..."));
    }
    QCOMPARE(ds->state(), DatasetState::Edit);
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Mudado"));
    ds->cancel();
    ds->refreshRecord();
    QCOMPARE(ds->rowCount(), 2);
}

void TestDatasetPosting::failedStatementLeavesTransactionUsable()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    auto ds = clients(c);
    ds->open();
    c.begin();
    ds->append();
    ds->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Primeiro"));
    ds->post();
    // NOME is NOT NULL in the table but not required in the dataset: the
    // server refuses the row.
    ds->append();
    ds->fieldByName(QStringLiteral("VALOR")).setValue(5);
    try {
        ds->post();
        QFAIL("posted");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NotNull);
    }
    QCOMPARE(ds->state(), DatasetState::Insert);
    QVERIFY(c.inTransaction());
    // The transaction still works and still holds the first row.
    QCOMPARE(count(c, QStringLiteral("CLIENTES")), 1);
    ds->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Segundo"));
    ds->post();
    c.commit();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM CLIENTES WHERE VALOR = 5")).toInt(), 1);
    QCOMPARE(count(c, QStringLiteral("CLIENTES")), 2);
    QCOMPARE(ds->rowCount(), 2);
}

void TestDatasetPosting::rolledBackWritesAreRepostedWithTheirKeys()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 2);
    auto master = clients(c);
    auto detail = items(c);
    detail->setMaster(master.get(), QStringLiteral("CLIENTE"), QStringLiteral("CLIENTE"));
    master->open();
    detail->open();

    // A save attempt: a new client with an item, a changed and a deleted
    // client, then a later step fails and the caller rolls back to its
    // savepoint.
    c.begin();
    c.savepoint(QStringLiteral("TENTATIVA"));
    master->startPostJournal();
    detail->startPostJournal();
    master->edit();
    master->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Mudado"));
    master->next();
    master->remove();
    master->append();
    master->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Novo"));
    master->post();
    const qint64 newKey = master->fieldByName(QStringLiteral("CLIENTE")).asInteger();
    detail->append();
    detail->fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("X"));
    detail->post();
    c.rollbackToSavepoint(QStringLiteral("TENTATIVA"));
    master->journalRolledBack();
    detail->journalRolledBack();
    QVERIFY(master->hasUndoneWrites());
    QCOMPARE(count(c, QStringLiteral("ITENS")), 0);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = 1")).toString(),
             QStringLiteral("Cliente 1"));

    // The retry writes them again, keys included, and the transaction commits.
    master->repostUndone();
    detail->repostUndone();
    QVERIFY(!master->hasUndoneWrites());
    master->stopPostJournal();
    detail->stopPostJournal();
    c.commit();
    const RowSet rows = c.select(QStringLiteral("SELECT CLIENTE, NOME FROM CLIENTES ORDER BY CLIENTE"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Mudado"));
    QCOMPARE(rows.value(1, 0).toLongLong(), newKey);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT CLIENTE FROM ITENS WHERE PRODUTO = 'X'")).toLongLong(), newKey);
}

void TestDatasetPosting::failedWriteAfterManyUndoesItAlone_data()
{
    // How many clients, each with an item naming its key, were posted in
    // the transaction before the row that fails.
    QTest::addColumn<int>("before");
    QTest::newRow("none") << 0;
    QTest::newRow("a few") << 3;
    QTest::newRow("hundreds") << 300;
}

void TestDatasetPosting::failedWriteAfterManyUndoesItAlone()
{
    QFETCH(int, before);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 2);
    auto master = clients(c);
    auto detail = items(c);
    master->open();
    detail->open();
    c.begin();
    master->remove();
    master->edit();
    master->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Mudado"));
    master->post();
    for (int i = 0; i < before; ++i) {
        master->append();
        master->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Novo %1").arg(i));
        master->post();
        QCOMPARE(master->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 3 + i);
        detail->append();
        detail->fieldByName(QStringLiteral("CLIENTE")).setValue(3 + i);
        detail->fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P%1").arg(i));
        detail->post();
    }
    // NOME is NOT NULL in the table only: the server refuses the row.
    master->append();
    master->fieldByName(QStringLiteral("VALOR")).setValue(5);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, master->post());
    QCOMPARE(master->state(), DatasetState::Insert);
    QVERIFY(c.inTransaction());
    master->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Depois"));
    master->post();
    c.commit();

    // Everything posted before the failure is there once, with the keys
    // the datasets showed.
    const RowSet stored = c.select(QStringLiteral("SELECT CLIENTE, NOME FROM CLIENTES ORDER BY CLIENTE"));
    QCOMPARE(stored.rowCount(), before + 2);
    QCOMPARE(stored.value(0, 0).toLongLong(), 2);
    QCOMPARE(stored.value(0, 1).toString(), QStringLiteral("Mudado"));
    for (int i = 0; i < before; ++i) {
        QCOMPARE(stored.value(i + 1, 0).toLongLong(), 3 + i);
        QCOMPARE(stored.value(i + 1, 1).toString(), QStringLiteral("Novo %1").arg(i));
    }
    QCOMPARE(stored.value(before + 1, 1).toString(), QStringLiteral("Depois"));
    const RowSet itemRows = c.select(QStringLiteral("SELECT CLIENTE, PRODUTO FROM ITENS ORDER BY ITEM"));
    QCOMPARE(itemRows.rowCount(), before);
    for (int i = 0; i < before; ++i) {
        QCOMPARE(itemRows.value(i, 0).toLongLong(), 3 + i);
        QCOMPARE(itemRows.value(i, 1).toString(), QStringLiteral("P%1").arg(i));
    }
}

void TestDatasetPosting::secondWriterOnSqliteWaitsThenFails()
{
    TEST_INSTALLATION(inst);
    if (inst->backend() != Backend::Sqlite)
        QSKIP("one writer at a time is SQLite's rule");
    Connection &a = inst->data();
    createTables(a);
    ConnectionParams params = a.params();
    params.busyTimeoutMs = 200;
    auto b = Connection::open(params);
    auto windowA = clients(a);
    auto windowB = clients(*b);
    windowA->open();
    windowB->open();
    a.begin();
    windowA->append();
    windowA->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Janela A"));
    windowA->post();

    windowB->append();
    windowB->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Janela B"));
    QElapsedTimer waited;
    waited.start();
    try {
        windowB->post();
        QFAIL("posted while another window holds the write lock");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DbErrorKind::Busy);
        QCOMPARE(e.message(),
                 QStringLiteral("O Banco de Dados Está em Uso por Outra Gravação. Aguarde e Tente Novamente..."));
    }
    QVERIFY(waited.elapsed() >= 150);
    QCOMPARE(windowB->state(), DatasetState::Insert);
    a.commit();
    windowB->post();
    QCOMPARE(count(a, QStringLiteral("CLIENTES")), 2);
}

void TestDatasetPosting::detailFollowsMaster()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    auto [master, detail] = clientsWithItems(c);
    master->open();
    detail->open();
    QCOMPARE(detail->rowCount(), 3);

    master->next();
    QVERIFY(detail->isEmpty());
    detail->append();
    QCOMPARE(detail->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);
    detail->fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("X"));
    // Moving the master posts the detail row first.
    master->prior();
    QCOMPARE(detail->rowCount(), 3);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT CLIENTE FROM ITENS WHERE PRODUTO = 'X'")).toInt(), 2);

    // A new master has no key yet: its details are empty without a query,
    // and follow the key the table generates when it is posted.
    const qint64 before = detail->statementCount();
    master->append();
    QVERIFY(detail->isEmpty());
    QCOMPARE(detail->statementCount(), before);
    master->fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Terceiro"));
    master->post();
    detail->append();
    QCOMPARE(detail->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 3);
    detail->cancel();

    // An empty master (filter "1=2") empties its details.
    master->setFilter(Filter::nothing());
    QVERIFY(master->isEmpty());
    QVERIFY(detail->isEmpty());
    master->setFilter(Filter::equals(QStringLiteral("CLIENTE"), 1));
    QCOMPARE(detail->rowCount(), 3);
}

void TestDatasetPosting::gatheredDetailRowsStayAsTheMasterMoves_data()
{
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("stillWaits");
    // Every item in memory: kept aside while another client is shown.
    QTest::newRow("whole") << 25 << true;
    // Only part of them read: written at once, the lock then held.
    QTest::newRow("partly read") << 2 << false;
}

void TestDatasetPosting::gatheredDetailRowsStayAsTheMasterMoves()
{
    QFETCH(int, blockSize);
    QFETCH(bool, stillWaits);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    auto [master, detail] = clientsWithItems(c);
    detail->setBlockSize(blockSize);
    master->open();
    detail->open();
    // A window's operation: its posts wait for the save.
    c.beginAtFirstWrite();
    c.setFirstWriteHooks([&master = master, &detail = detail] {
        master->makeGatheredWrites();
        detail->makeGatheredWrites();
    }, {});
    master->gatherWrites(true);
    detail->gatherWrites(true);

    detail->last();
    detail->append();
    detail->fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("X"));
    master->next();
    QVERIFY(detail->isEmpty());
    // A server's transaction locks only its rows: there posts are written at once.
    QCOMPARE(c.awaitsFirstWrite(), stillWaits && inst->backend() == Backend::Sqlite);
    master->prior();
    QStringList shown;
    for (detail->first(); !detail->atEof(); detail->next())
        shown << detail->fieldByName(QStringLiteral("PRODUTO")).asString();
    QCOMPARE(shown, QStringList({QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("X")}));

    // The save makes them, once.
    c.lockForWrite();
    c.commit();
    c.setFirstWriteHooks({}, {});
    QCOMPARE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM ITENS WHERE CLIENTE = 1 AND PRODUTO = 'X'")).toInt(), 1);
}

void TestDatasetPosting::lookupsKeepOneRow()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('A', 'Arroz'), ('B', 'Batata')"));
    for (const char *p : {"A", "A", "B", "", "A"})
        c.execute(QStringLiteral("INSERT INTO ITENS (CLIENTE, PRODUTO) VALUES (1, :P)"),
                  {{QStringLiteral("P"), *p ? QVariant(QString::fromLatin1(p)) : QVariant()}});
    auto lookup = std::make_shared<Lookup>(c, QStringLiteral("PRODUTOS"), QStringLiteral("PRODUTO"),
                                           QStringLiteral("DESCRICAO"));
    auto ds = items(c);
    FieldDefinition lk{QStringLiteral("LKITENS_PRODUTO"), FieldKind::Calculated, 60};
    lk.lookup = lookup;
    lk.lookupKeyField = QStringLiteral("PRODUTO");
    ds->addField(lk);
    auto switches = std::make_shared<RuleSwitches>();
    ds->setRuleSwitches(switches);
    int lookupQueries = 0;
    c.setStatementObserver([&lookupQueries](const QString &sql, const SqlParams &) {
        if (sql.startsWith(QLatin1String("SELECT DESCRICAO")))
            ++lookupQueries;
    });
    ds->open();
    Field &description = ds->fieldByName(QStringLiteral("lkitens_produto"));
    QStringList shown;
    for (int row = 0; row < ds->rowCount(); ++row)
        shown << ds->valueAt(row, description.index()).toString();
    QCOMPARE(shown, QStringList({QStringLiteral("Arroz"), QStringLiteral("Arroz"), QStringLiteral("Batata"),
                                 QString(), QStringLiteral("Arroz")}));
    // A, (same A), B, (empty key: no query), A again after B.
    QCOMPARE(lookupQueries, 3);

    // A product the window wrote and has not committed is described.
    c.begin();
    c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('N', 'Novo')"));
    ds->edit();
    ds->fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("N"));
    QCOMPARE(description.asString(), QStringLiteral("Novo"));
    ds->cancel();
    c.rollback();

    // Without lookups (or rules) descriptions stay empty and nothing is read.
    switches->lookups = false;
    lookupQueries = 0;
    ds->refresh();
    QCOMPARE(description.asString(), QString());
    QCOMPARE(lookupQueries, 0);
    c.setStatementObserver({});

    // Identifiers are checked; a restriction is bound.
    QVERIFY_THROWS_EXCEPTION(UserError, Lookup(c, QStringLiteral("PRODUTOS X"), QStringLiteral("PRODUTO"),
                                               QStringLiteral("DESCRICAO")));
    Lookup restricted(c, QStringLiteral("PRODUTOS"), QStringLiteral("PRODUTO"), QStringLiteral("DESCRICAO"),
                      Filter::equals(QStringLiteral("DESCRICAO"), QStringLiteral("Batata")));
    QCOMPARE(restricted.description(QStringLiteral("A")), QString());
    QCOMPARE(restricted.description(QStringLiteral("B")), QStringLiteral("Batata"));
}

void TestDatasetPosting::largeTableIsReadLazily()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    c.begin();
    addClients(c, 1000);
    c.commit();
    auto ds = clients(c);
    ds->open();
    Field &key = ds->fieldByName(QStringLiteral("CLIENTE"));
    QCOMPARE(ds->rowCount(), 25);
    QVERIFY(!ds->reachesEnd());

    qint64 before = ds->statementCount();
    ds->last();
    QCOMPARE(key.asInteger(), 1000);
    QCOMPARE(ds->statementCount(), before + 1);
    QCOMPARE(ds->rowCount(), 25);
    QVERIFY(ds->atEof());
    // Scrolling back from the end reads the rows before, in order.
    for (int i = 0; i < 40; ++i)
        ds->prior();
    QCOMPARE(key.asInteger(), 960);
    QCOMPARE(ds->rowCount(), 50);

    ds->first();
    QCOMPARE(key.asInteger(), 1);
    QVERIFY(ds->atBof());

    QVERIFY(ds->locate(QStringLiteral("NOME"), QStringLiteral("Cliente 500")));
    QCOMPARE(key.asInteger(), 500);
    QVERIFY(ds->rowCount() <= 25);
    ds->next();
    QCOMPARE(key.asInteger(), 501);
    ds->prior();
    ds->prior();
    QCOMPARE(key.asInteger(), 499);
    QVERIFY(!ds->locate(QStringLiteral("NOME"), QStringLiteral("Ninguém")));
    QCOMPARE(key.asInteger(), 499);

    // Another session changes and deletes rows; refresh keeps the position.
    auto other = inst->openData();
    other->execute(QStringLiteral("UPDATE CLIENTES SET NOME = 'Mudado' WHERE CLIENTE = 499"));
    ds->refreshRecord();
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Mudado"));
    other->execute(QStringLiteral("DELETE FROM CLIENTES WHERE CLIENTE = 498"));
    const int rows = ds->rowCount();
    before = ds->statementCount();
    ds->refresh();
    QCOMPARE(ds->statementCount(), before + 1);
    QCOMPARE(key.asInteger(), 499);
    QVERIFY(ds->rowCount() >= rows - 1);
}

void TestDatasetPosting::writtenRowsAreNotReadTwice()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO) VALUES ('B'), ('D'), ('F'), ('H'), ('J'), ('L')"));
    Dataset ds(c, QStringLiteral("PRODUTOS"));
    ds.addField({QStringLiteral("PRODUTO"), FieldKind::String, 20});
    ds.setBlockSize(2);
    ds.open();
    // Rows written at the current place whose keys lie beyond the rows read
    // so far must not come again when reading on.
    ds.insert();
    ds.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("K"));
    ds.post();
    ds.insert();
    ds.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("A"));
    ds.post();
    while (!ds.atEof())
        ds.next();
    QStringList seen;
    for (int row = 0; row < ds.rowCount(); ++row)
        seen << ds.valueAt(row, 0).toString();
    QCOMPARE(seen.size(), 8);
    seen.sort();
    QCOMPARE(seen.join(QString()), QStringLiteral("ABDFHJKL"));
}

void TestDatasetPosting::modelEditsThroughTheDataset()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 60);
    auto ds = clients(c);
    ds->fieldByName(QStringLiteral("NOME")).setOnValidate([](Field &f) {
        if (f.asString().isEmpty())
            throw UserError(QStringLiteral("Informe o Nome..."));
    });
    ds->open();
    DatasetModel model(*ds, {QStringLiteral("CLIENTE"), QStringLiteral("NOME"), QStringLiteral("VALOR")});
    QCOMPARE(model.rowCount(), 25);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 50);
    // From here every change the dataset announces is checked against the
    // model rules (the tester also fetches the rest on its own).
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy refused(&model, &DatasetModel::editRefused);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome do Cliente"));
    QCOMPARE(model.data(model.index(2, 2)).toString(), QStringLiteral("30,00"));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.setColumnReadOnly(2, true);
    QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));

    QVERIFY(model.setData(model.index(3, 1), QStringLiteral("Quarto")));
    QCOMPARE(ds->state(), DatasetState::Edit);
    QCOMPARE(ds->currentRow(), 3);
    QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("Quarto"));

    QVERIFY(!model.setData(model.index(3, 1), QString()));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(1).toString(), QStringLiteral("Informe o Nome..."));
    QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("Quarto"));

    // Editing another row posts this one, as a move does.
    QVERIFY(model.setData(model.index(5, 1), QStringLiteral("Sexto")));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = 4")).toString(),
             QStringLiteral("Quarto"));
    ds->post();
    // The model tester fetches on its own; whatever was read, the last row
    // is the table's last and an appended row shows below it.
    ds->last();
    const int rows = model.rowCount();
    QCOMPARE(model.data(model.index(rows - 1, 0)).toString(), QStringLiteral("60"));
    ds->append();
    QCOMPARE(model.rowCount(), rows + 1);
    ds->cancel();
    QCOMPARE(model.rowCount(), rows);

    // Opened at its end, the model reads the rows above on request.
    ds->close();
    ds->open();
    ds->last();
    QCOMPARE(model.rowCount(), 25);
    QVERIFY(model.canFetchEarlier());
    model.fetchEarlier();
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("11"));
    QCOMPARE(ds->fieldByName(QStringLiteral("CLIENTE")).asInteger(), 60);
    model.fetchEarlier();
    QVERIFY(!model.canFetchEarlier());
    QCOMPARE(model.rowCount(), 60);
}

QTEST_GUILESS_MAIN(TestDatasetPosting)
#include "tst_datasetposting.moc"
