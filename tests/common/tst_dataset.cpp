// The dataset's state machine: the order of its events and silent aborts
// that leave every state as it was.

#include "DatasetFixture.h"
#include "TestInstallation.h"

#include "common/Errors.h"

#include <QTest>

using namespace DatasetFixture;

namespace {

// Maps each state to its name so the event log and the finalState and state columns compare as
// plain text.
QString stateName(DatasetState s)
{
    switch (s) {
    case DatasetState::Inactive: return QStringLiteral("Inactive");
    case DatasetState::Browse: return QStringLiteral("Browse");
    case DatasetState::Insert: return QStringLiteral("Insert");
    case DatasetState::Edit: return QStringLiteral("Edit");
    case DatasetState::CalcFields: return QStringLiteral("CalcFields");
    }
    // Reached only by a value outside the five listed cases, and its empty name then matches no
    // state column.
    return {};
}

// Every event appends "Name(State)" to the log; `abortIn` throws SilentAbort.
void recordEvents(Dataset &ds, QStringList *log, const QString &abortIn = {})
{
    // Each handler captures log and abortIn by value, so it outlives this call. The log is only a
    // pointer, so the caller's list must outlive every event the dataset fires.
    auto hook = [log, abortIn](const QString &name) {
        // The state is read when the event fires, so a Before event shows the state being left and
        // an After event the state entered, as in "BeforeInsert(Browse) AfterInsert(Insert)".
        return [log, abortIn, name](Dataset &d) {
            *log << name + QLatin1Char('(') + stateName(d.state()) + QLatin1Char(')');
            // The name is logged before the throw, so the aborting event still shows in the log.
            if (name == abortIn)
                throw SilentAbort();
        };
    };
    // Every before and after event is hooked, so an event missing from an expected string means it
    // never fired rather than went unrecorded.
    DatasetEvents &e = ds.events();
    e.beforeInsert = hook(QStringLiteral("BeforeInsert"));
    e.afterInsert = hook(QStringLiteral("AfterInsert"));
    e.beforeEdit = hook(QStringLiteral("BeforeEdit"));
    e.afterEdit = hook(QStringLiteral("AfterEdit"));
    e.beforePost = hook(QStringLiteral("BeforePost"));
    e.afterPost = hook(QStringLiteral("AfterPost"));
    e.beforeCancel = hook(QStringLiteral("BeforeCancel"));
    e.afterCancel = hook(QStringLiteral("AfterCancel"));
    e.beforeDelete = hook(QStringLiteral("BeforeDelete"));
    e.afterDelete = hook(QStringLiteral("AfterDelete"));
}

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs once for each backend row that TestInstallation adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void eventOrder_data();
    void eventOrder();
    void silentAbortLeavesStateAsItWas_data();
    void silentAbortLeavesStateAsItWas();
};

void TestDataset::eventOrder_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("finalState");

    // Steps in a script are separated by ';', and FIELD=value assigns a field. The events column
    // is the log joined with single spaces.
    QTest::newRow("insert") << "insert" << "BeforeInsert(Browse) AfterInsert(Insert)" << "Insert";
    QTest::newRow("insert, post")
        << "insert;NOME=Novo;post"
        << "BeforeInsert(Browse) AfterInsert(Insert) BeforePost(Insert) AfterPost(Browse)" << "Browse";
    QTest::newRow("append, cancel")
        << "append;cancel" << "BeforeInsert(Browse) AfterInsert(Insert) BeforeCancel(Insert) AfterCancel(Browse)"
        << "Browse";
    QTest::newRow("edit, post") << "edit;NOME=Outro;post"
                                << "BeforeEdit(Browse) AfterEdit(Edit) BeforePost(Edit) AfterPost(Browse)" << "Browse";
    // A second edit while already in Edit fires nothing and stays in Edit.
    QTest::newRow("edit twice fires once") << "edit;edit" << "BeforeEdit(Browse) AfterEdit(Edit)" << "Edit";
    // Moving off a changed edit posts it before the move.
    QTest::newRow("changed edit posts on move")
        << "edit;NOME=Outro;next" << "BeforeEdit(Browse) AfterEdit(Edit) BeforePost(Edit) AfterPost(Browse)"
        << "Browse";
    // Moving off an edit with no change cancels instead of posting.
    QTest::newRow("unchanged edit cancels on move")
        << "edit;next" << "BeforeEdit(Browse) AfterEdit(Edit) BeforeCancel(Edit) AfterCancel(Browse)" << "Browse";
    // An append on a changed insert first posts it, then starts the new insert from Browse.
    QTest::newRow("changed insert posts on append")
        << "insert;NOME=A;append"
        << "BeforeInsert(Browse) AfterInsert(Insert) BeforePost(Insert) AfterPost(Browse) BeforeInsert(Browse) "
           "AfterInsert(Insert)"
        << "Insert";
    // Deleting in Browse stays in Browse on both sides of the delete.
    QTest::newRow("delete") << "delete" << "BeforeDelete(Browse) AfterDelete(Browse)" << "Browse";
    QTest::newRow("delete while editing")
        << "edit;NOME=X;delete" << "BeforeEdit(Browse) AfterEdit(Edit) BeforeDelete(Edit) AfterDelete(Browse)"
        << "Browse";
    // While inserting there is no stored row to delete, so delete becomes a cancel and no delete
    // events fire.
    QTest::newRow("delete while inserting cancels")
        << "insert;delete" << "BeforeInsert(Browse) AfterInsert(Insert) BeforeCancel(Insert) AfterCancel(Browse)"
        << "Browse";
    // The empty expected log is what joining an empty list gives, so neither post nor cancel may
    // fire an event in Browse.
    QTest::newRow("post and cancel in browse do nothing") << "post;cancel" << "" << "Browse";
}

void TestDataset::eventOrder()
{
    QFETCH(QString, script);
    QFETCH(QString, events);
    QFETCH(QString, finalState);
    TEST_INSTALLATION(inst);
    createTables(inst->data());
    addClients(inst->data(), 3);
    auto ds = clients(inst->data());
    ds->open();
    QStringList log;
    // Hooks go on after open, so the log holds only what the script triggers.
    recordEvents(*ds, &log);
    run(*ds, script);
    QCOMPARE(log.join(QLatin1Char(' ')), events);
    QCOMPARE(stateName(ds->state()), finalState);
}

void TestDataset::silentAbortLeavesStateAsItWas_data()
{
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("abortIn");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("nome");  // current NOME after the abort
    QTest::addColumn<int>("rowsRead");
    QTest::addColumn<QString>("stored"); // NOME of client 1 in the table

    // The columns are the state, the current NOME, the rows read and the stored NOME of client 1
    // after the abort. Three clients are read, and none may be added or lost.
    QTest::newRow("before insert") << "" << "insert" << "BeforeInsert" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    // Even an abort after the insert began returns to Browse with client 1 current, so no
    // half-made row is left.
    QTest::newRow("after insert") << "" << "insert" << "AfterInsert" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    QTest::newRow("before edit") << "" << "edit" << "BeforeEdit" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    QTest::newRow("after edit") << "" << "edit" << "AfterEdit" << "Browse" << "Cliente 1" << 3 << "Cliente 1";
    // An abort in BeforePost keeps Edit and the unposted "Novo" in the buffer, while the table
    // keeps "Cliente 1".
    QTest::newRow("before post") << "edit;NOME=Novo" << "post" << "BeforePost" << "Edit" << "Novo" << 3
                                 << "Cliente 1";
    QTest::newRow("before post on move")
        << "edit;NOME=Novo" << "next" << "BeforePost" << "Edit" << "Novo" << 3 << "Cliente 1";
    QTest::newRow("before cancel") << "edit;NOME=Novo" << "cancel" << "BeforeCancel" << "Edit" << "Novo" << 3
                                   << "Cliente 1";
    QTest::newRow("before delete") << "" << "delete" << "BeforeDelete" << "Browse" << "Cliente 1" << 3
                                   << "Cliente 1";
    // An insert over a changed edit must first post it. An abort in that post keeps the edit, and
    // no insert starts.
    QTest::newRow("insert aborted keeps the edit")
        << "edit;NOME=Novo" << "insert" << "BeforePost" << "Edit" << "Novo" << 3 << "Cliente 1";
}

void TestDataset::silentAbortLeavesStateAsItWas()
{
    QFETCH(QString, prepare);
    QFETCH(QString, script);
    QFETCH(QString, abortIn);
    QFETCH(QString, state);
    QFETCH(QString, nome);
    QFETCH(int, rowsRead);
    QFETCH(QString, stored);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    createTables(c);
    addClients(c, 3);
    auto ds = clients(c);
    ds->open();
    // prepare runs before the hooks go on, so its events are neither logged nor able to abort.
    run(*ds, prepare);
    QStringList log;
    recordEvents(*ds, &log, abortIn);
    // The SilentAbort must reach the caller, not be swallowed by the dataset.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, run(*ds, script));
    QCOMPARE(stateName(ds->state()), state);
    QCOMPARE(ds->fieldByName(QStringLiteral("NOME")).asString(), nome);
    QCOMPARE(ds->rowCount(), rowsRead);
    // Row 0 stays current even when the aborted step was a move.
    QCOMPARE(ds->currentRow(), 0);
    // The table is read through the connection, past the dataset's buffer.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = 1")).toString(), stored);
    QCOMPARE(count(c, QStringLiteral("CLIENTES")), 3);
}

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
