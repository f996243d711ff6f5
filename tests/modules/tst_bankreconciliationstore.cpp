// The reconciliation over a window's connection on both backends: one
// movement's lines read in key order with exact amounts, an action's rows
// written by key inside the window's transaction (undone with it, nothing
// committed here), and a deposit correction written whole or not at all.
#include "PerBackend.h"
#include "ReconciliationFixture.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/dictionary/DictionaryRows.h"
#include "modules/BankReconciliationStore.h"

#include <QtTest>

using namespace ReconciliationFixture;

namespace {

// One environment per backend, kept across the tests: the tables are made once here, and each test
// refills them through fillMovement.
struct Env
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        createTables(*inst->openDictionary(), inst->data());
    }
    std::unique_ptr<TestInstallation> inst;
};

// Returns the first column of every row as text, in the query's order.
QStringList column(Connection &data, const QString &sql)
{
    QStringList values;
    auto cursor = data.query(sql);
    while (cursor->next())
        values << cursor->value(0).toString();
    return values;
}

// Shows each bank line as key:ticked:annulment:partner key, with nulls shown empty, so "3:N::" is
// an unticked line never annulled. The partner key is cast to text so both backends give the same
// string.
QStringList bankRows(Connection &data)
{
    return column(data, QStringLiteral("SELECT MOVIMENTO_BANCARIO_BANCO || ':' || SELECAO || ':' || "
                                       "COALESCE(ANULACAO, '') || ':' || COALESCE(CAST(CHAVE_ANULACAO AS VARCHAR(10)), '') "
                                       "FROM MOVIMENTOS_BANCARIOS_BANCO ORDER BY MOVIMENTO_BANCARIO_BANCO"));
}

QStringList systemTicks(Connection &data)
{
    return column(data, QStringLiteral("SELECT SELECAO FROM MOVIMENTOS_BANCARIOS_SISTEMA "
                                       "ORDER BY MOVIMENTO_BANCARIO_SISTEMA"));
}

} // namespace

class TestBankReconciliationStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs every test once per backend row.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    void readsTheMovementsLinesInKeyOrder();
    void actionsBelongToTheWindowsTransaction();
    void depositCorrectionIsWrittenWholeOrNotAtAll();
    void twoUsersOnOneMovement();

private:
    PerBackend<Env> mEnvironments;
};

void TestBankReconciliationStore::readsTheMovementsLinesInKeyOrder()
{
    PER_BACKEND(env, mEnvironments);
    Connection &data = env->inst->data();
    fillMovement(data);
    // read(1) returns movement 1 only, with statement keys sorted 1, 2, 3 although key 3 was
    // inserted first. Amounts compare as exact decimals.
    const BankReconciliation reconciliation = BankReconciliationStore(data).read(1);
    const auto &bank = reconciliation.statementLines();
    QCOMPARE(bank.size(), 3);
    QCOMPARE(bank[0].key.toLongLong(), 1);
    QCOMPARE(bank[2].key.toLongLong(), 3);
    QCOMPARE(bank[0].debit, *Decimal::parsePlain(u"1234.56"));
    QCOMPARE(bank[1].credit, *Decimal::parsePlain(u"1234.56"));
    QCOMPARE(bank[0].document, QStringLiteral("500"));
    QCOMPARE(bank[0].date, QDate(2026, 3, 2));
    const auto &system = reconciliation.systemLines();
    QCOMPARE(system.size(), 2);
    QCOMPARE(system[0].key.toLongLong(), 10);
    QCOMPARE(system[1].originForm, 469520);
    QCOMPARE(system[1].originRecord.toLongLong(), 77);
}

void TestBankReconciliationStore::actionsBelongToTheWindowsTransaction()
{
    PER_BACKEND(env, mEnvironments);
    Connection &data = env->inst->data();
    fillMovement(data);
    BankReconciliationStore store(data);
    BankReconciliation reconciliation = store.read(1);

    // Everything the store writes after begin belongs to this transaction, and nothing in this
    // test commits.
    data.begin();
    store.apply(reconciliation, [](BankReconciliation &r) { return r.autoMatch(); });
    store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(0); });
    store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(1); });
    // The match ticked statement 1 with system 10. Annulling rows 0 and 1 then paired keys 1 and
    // 2, even though key 1 was already ticked.
    QCOMPARE(bankRows(data), (QStringList{"1:S:S:2", "2:N:S:1", "3:N::", "4:N::"}));
    QCOMPARE(systemTicks(data), (QStringList{"S", "N", "N"}));

    // A refused annulment writes nothing.
    store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(2); });
    // The first annul(2) marked key 3 X. Pressing the same credit line again is refused as two
    // credits, and the row keeps its X.
    const auto refused = store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(2); });
    QCOMPARE(refused.refusal, QStringLiteral("Não é Permitido Anular Dois Lançamentos a Crédito"));
    QCOMPARE(bankRows(data), (QStringList{"1:S:S:2", "2:N:S:1", "3:N:X:", "4:N::"}));

    // Rolling back removes the ticks and annulments, so they were written only inside the
    // transaction.
    data.rollback();
    QCOMPARE(bankRows(data), (QStringList{"1:N::", "2:N::", "3:N::", "4:N::"}));
    QCOMPARE(systemTicks(data), (QStringList{"N", "N", "N"}));
}

void TestBankReconciliationStore::depositCorrectionIsWrittenWholeOrNotAtAll()
{
    PER_BACKEND(env, mEnvironments);
    Connection &data = env->inst->data();
    fillMovement(data);
    BankReconciliationStore store(data);

    {
        BankReconciliation reconciliation = store.read(1);
        data.begin();
        // Dropping the deposit table inside the transaction makes the correction's deposit write
        // fail after its checks pass.
        data.execute(QStringLiteral("DROP TABLE DEPOSITOS_BANCARIOS_LOJAS_DINH"));
        QVERIFY_THROWS_EXCEPTION(std::exception, store.apply(reconciliation, [](BankReconciliation &r) {
            return r.correctDeposit(2, 1);
        }));
        // After the throw, the in-memory lines are as read and no tick reached the line tables.
        QVERIFY(!reconciliation.statementLines()[2].selected);
        QVERIFY(!reconciliation.systemLines()[1].selected);
        QCOMPARE(reconciliation.systemLines()[1].document, QStringLiteral("1"));
        QCOMPARE(bankRows(data), (QStringList{"1:N::", "2:N::", "3:N::", "4:N::"}));
        QCOMPARE(systemTicks(data), (QStringList{"N", "N", "N"}));
        // The later select from the deposit table needs this rollback to undo the drop.
        data.rollback();
    }

    BankReconciliation reconciliation = store.read(1);
    data.begin();
    // Statement row 2 is key 3 (credit 250.00, document 98765) and system row 1 is key 11 (credit
    // 250, record 77), so the correction passes every check.
    const auto outcome =
        store.apply(reconciliation, [](BankReconciliation &r) { return r.correctDeposit(2, 1); });
    QVERIFY(!outcome.isRefused());
    data.commit();
    QCOMPARE(bankRows(data), (QStringList{"1:N::", "2:N::", "3:S::", "4:N::"}));
    QCOMPARE(systemTicks(data), (QStringList{"N", "S", "N"}));
    const RowSet deposit = data.select(
        QStringLiteral("SELECT DATA_COMPENSACAO, NUMERO_DOCUMENTO FROM DEPOSITOS_BANCARIOS_LOJAS_DINH"));
    QCOMPARE(deposit.value(0, 0).toDate(), QDate(2026, 3, 2));
    QCOMPARE(deposit.value(0, 1).toLongLong(), 98765);
    const RowSet system = data.select(QStringLiteral(
        "SELECT DOCUMENTO FROM MOVIMENTOS_BANCARIOS_SISTEMA WHERE MOVIMENTO_BANCARIO_SISTEMA = 11"));
    QCOMPARE(system.value(0, 0).toString(), QStringLiteral("98765"));
}

void TestBankReconciliationStore::twoUsersOnOneMovement()
{
    PER_BACKEND(env, mEnvironments);
    Connection &first = env->inst->data();
    fillMovement(first);
    // A second connection stands for another user, and each store reads its own copy of movement
    // 1.
    std::unique_ptr<Connection> second = env->inst->openData();
    BankReconciliationStore mine(first);
    BankReconciliationStore theirs(*second);
    BankReconciliation myLines = mine.read(1);
    BankReconciliation theirLines = theirs.read(1);

    // My tick on key 1 and my annulment choice on key 2 are written before the other user acts.
    mine.apply(myLines, [](BankReconciliation &r) { return r.toggleStatement(0); });
    mine.apply(myLines, [](BankReconciliation &r) { return r.annul(1); });
    // The other user's view is stale for both lines: neither tick nor
    // annulment of theirs overwrites what was written.
    for (const auto &action : {BankReconciliationStore::Action([](BankReconciliation &r) { return r.toggleStatement(0); }),
                               BankReconciliationStore::Action([](BankReconciliation &r) { return r.annul(1); })}) {
        try {
            theirs.apply(theirLines, action);
            QFAIL("a stale line was written over");
        } catch (const UserError &e) {
            // Each action from the stale copy throws the store's changed-by-another-user message
            // instead of writing.
            QCOMPARE(e.message(), BankReconciliationStore::kChangedByAnotherUser);
        }
    }
    // The refused actions also leave the other user's in-memory copy as it was.
    QVERIFY(!theirLines.statementLines()[0].selected);
    QCOMPARE(theirLines.statementLines()[1].annulment, QString());
    QCOMPARE(bankRows(first), (QStringList{"1:S::", "2:N:X:", "3:N::", "4:N::"}));

    // Read again, their change goes through.
    theirLines = theirs.read(1);
    // The fresh copy sees key 1 ticked, so their toggle unticks it.
    theirs.apply(theirLines, [](BankReconciliation &r) { return r.toggleStatement(0); });
    QCOMPARE(bankRows(first), (QStringList{"1:N::", "2:N:X:", "3:N::", "4:N::"}));
}

QTEST_GUILESS_MAIN(TestBankReconciliationStore)
#include "tst_bankreconciliationstore.moc"
