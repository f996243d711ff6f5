// The reconciliation over a window's connection on both backends: one
// movement's lines read in key order with exact amounts, an action's rows
// written by key inside the window's transaction (undone with it, nothing
// committed here), and a deposit correction written whole or not at all.
#include "PerBackend.h"
#include "SampleBusinessTables.h"

#include "common/db/Connection.h"
#include "common/dictionary/DictionaryRows.h"
#include "modules/BankReconciliationStore.h"

#include <QtTest>

namespace {

TableDef reconciliationTable(const QString &name, const QString &key, qint64 numid, bool statementSide)
{
    using DictionaryRows::field;
    const QString number = QStringLiteral("N");
    const QString alpha = QStringLiteral("A");
    FieldDef keyField = field(key, QStringLiteral("Linha"), number, 10, 0);
    keyField.requerido = QStringLiteral("S");
    QList<FieldDef> fields{keyField,
                           field(QStringLiteral("MOVIMENTO_BANCARIO"), QStringLiteral("Movimento"), number, 10, 0),
                           field(QStringLiteral("ORIGEM_REGISTRO"), QStringLiteral("Registro"), number, 10, 0),
                           field(QStringLiteral("DATA"), QStringLiteral("Data"), QStringLiteral("D"), 1),
                           field(QStringLiteral("HISTORICO"), QStringLiteral("Histórico"), alpha, 60),
                           field(QStringLiteral("DOCUMENTO"), QStringLiteral("Número"), alpha, 20),
                           field(QStringLiteral("DEBITO"), QStringLiteral("Débito"), number, 15, 2),
                           field(QStringLiteral("CREDITO"), QStringLiteral("Crédito"), number, 15, 2),
                           field(QStringLiteral("SELECAO"), QStringLiteral("Seleção"), alpha, 1)};
    if (statementSide) {
        fields << field(QStringLiteral("ANULACAO"), QStringLiteral("Anulação"), alpha, 1)
               << field(QStringLiteral("CHAVE_ANULACAO"), QStringLiteral("Chave"), number, 10, 0);
    }
    return DictionaryRows::table(name, name, numid, fields);
}

TableDef depositTable()
{
    using DictionaryRows::field;
    FieldDef key = field(QStringLiteral("DEPOSITO_LOJA"), QStringLiteral("Depósito"), QStringLiteral("N"), 10, 0);
    key.requerido = QStringLiteral("S");
    return DictionaryRows::table(
        QStringLiteral("DEPOSITOS_BANCARIOS_LOJAS_DINH"), QStringLiteral("Depósitos"), 100313,
        {key, field(QStringLiteral("DATA_COMPENSACAO"), QStringLiteral("Compensação"), QStringLiteral("D"), 1),
         field(QStringLiteral("NUMERO_DOCUMENTO"), QStringLiteral("Documento"), QStringLiteral("N"), 15, 0)});
}

struct Env
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        auto dictionary = inst->openDictionary();
        SampleBusinessTables::add(
            *dictionary, inst->data(),
            {reconciliationTable(QStringLiteral("MOVIMENTOS_BANCARIOS_BANCO"),
                                 QStringLiteral("MOVIMENTO_BANCARIO_BANCO"), 100311, true),
             reconciliationTable(QStringLiteral("MOVIMENTOS_BANCARIOS_SISTEMA"),
                                 QStringLiteral("MOVIMENTO_BANCARIO_SISTEMA"), 100312, false),
             depositTable()});
    }
    std::unique_ptr<TestInstallation> inst;
};

// key, movement, form, origin record, document, debit, credit, ticked
void insertLine(Connection &data, const QString &table, const QString &keyColumn, const QVariantList &v)
{
    data.execute(QStringLiteral("INSERT INTO %1 (%2, MOVIMENTO_BANCARIO, FORMULARIO_ORIGEM, ORIGEM_REGISTRO, DATA, "
                                "HISTORICO, DOCUMENTO, DEBITO, CREDITO, SELECAO) "
                                "VALUES (:K, :M, :F, :O, :D, 'Linha', :DOC, :DEB, :CRED, :S)")
                     .arg(table, keyColumn),
                 {{QStringLiteral("K"), v[0]},
                  {QStringLiteral("M"), v[1]},
                  {QStringLiteral("F"), v[2]},
                  {QStringLiteral("O"), v[3]},
                  {QStringLiteral("D"), QDate(2026, 3, 2)},
                  {QStringLiteral("DOC"), v[4]},
                  {QStringLiteral("DEB"), v[5]},
                  {QStringLiteral("CRED"), v[6]},
                  {QStringLiteral("S"), v[7]}});
}

// Movement 1: statement 1 (debit 1234.56), 2 (credit 1234.56), 3 (a
// deposit of 250); system 10 (debit 1234.56), 11 (the deposit, wrongly
// numbered). Movement 2 has one line a side.
void fillMovement(Connection &data)
{
    for (const char *table : {"MOVIMENTOS_BANCARIOS_BANCO", "MOVIMENTOS_BANCARIOS_SISTEMA", "DEPOSITOS_BANCARIOS_LOJAS_DINH"})
        data.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    const QString bank = QStringLiteral("MOVIMENTOS_BANCARIOS_BANCO");
    const QString bankKey = QStringLiteral("MOVIMENTO_BANCARIO_BANCO");
    const QString system = QStringLiteral("MOVIMENTOS_BANCARIOS_SISTEMA");
    const QString systemKey = QStringLiteral("MOVIMENTO_BANCARIO_SISTEMA");
    insertLine(data, bank, bankKey, {3, 1, 0, 0, QStringLiteral("98765"), QStringLiteral("0"), QStringLiteral("250.00"), QStringLiteral("N")});
    insertLine(data, bank, bankKey, {1, 1, 0, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    insertLine(data, bank, bankKey, {2, 1, 0, 0, QStringLiteral("501"), QStringLiteral("0"), QStringLiteral("1234.56"), QStringLiteral("N")});
    insertLine(data, bank, bankKey, {4, 2, 0, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    insertLine(data, system, systemKey, {11, 1, 469520, 77, QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("250"), QStringLiteral("N")});
    insertLine(data, system, systemKey, {10, 1, 5, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    insertLine(data, system, systemKey, {12, 2, 5, 0, QStringLiteral("500"), QStringLiteral("1234.56"), QStringLiteral("0"), QStringLiteral("N")});
    data.execute(QStringLiteral("INSERT INTO DEPOSITOS_BANCARIOS_LOJAS_DINH (DEPOSITO_LOJA, NUMERO_DOCUMENTO) VALUES (77, 1)"));
}

QStringList column(Connection &data, const QString &sql)
{
    QStringList values;
    auto cursor = data.query(sql);
    while (cursor->next())
        values << cursor->value(0).toString();
    return values;
}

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
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    void readsTheMovementsLinesInKeyOrder();
    void actionsBelongToTheWindowsTransaction();
    void depositCorrectionIsWrittenWholeOrNotAtAll();

private:
    PerBackend<Env> mEnvironments;
};

void TestBankReconciliationStore::readsTheMovementsLinesInKeyOrder()
{
    PER_BACKEND(env, mEnvironments);
    Connection &data = env->inst->data();
    fillMovement(data);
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

    data.begin();
    store.apply(reconciliation, [](BankReconciliation &r) { return r.autoMatch(); });
    store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(0); });
    store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(1); });
    QCOMPARE(bankRows(data), (QStringList{"1:S:S:2", "2:N:S:1", "3:N::", "4:N::"}));
    QCOMPARE(systemTicks(data), (QStringList{"S", "N", "N"}));

    // A refused annulment writes nothing.
    store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(2); });
    const auto refused = store.apply(reconciliation, [](BankReconciliation &r) { return r.annul(2); });
    QCOMPARE(refused.refusal, QStringLiteral("Não é Permitido Anular Dois Lançamentos a Crédito"));
    QCOMPARE(bankRows(data), (QStringList{"1:S:S:2", "2:N:S:1", "3:N:X:", "4:N::"}));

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
        data.execute(QStringLiteral("DROP TABLE DEPOSITOS_BANCARIOS_LOJAS_DINH"));
        QVERIFY_THROWS_EXCEPTION(std::exception, store.apply(reconciliation, [](BankReconciliation &r) {
            return r.correctDeposit(2, 1);
        }));
        QVERIFY(!reconciliation.statementLines()[2].selected);
        QVERIFY(!reconciliation.systemLines()[1].selected);
        QCOMPARE(reconciliation.systemLines()[1].document, QStringLiteral("1"));
        QCOMPARE(bankRows(data), (QStringList{"1:N::", "2:N::", "3:N::", "4:N::"}));
        QCOMPARE(systemTicks(data), (QStringList{"N", "N", "N"}));
        data.rollback();
    }

    BankReconciliation reconciliation = store.read(1);
    data.begin();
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

QTEST_GUILESS_MAIN(TestBankReconciliationStore)
#include "tst_bankreconciliationstore.moc"
