// The integration engine: the column table, the batch it assembles, the
// postings a saved order makes through the default INTEGRACAO, and store
// stock through the outbox: written with the save, sent after its commit,
// exactly once per store whatever the stores did meanwhile. The viewer,
// when an integration names the outbox, shows its rows as they stand and
// changes none of them.

#include "RecordsFixture.h"
#include "SampleIntegrations.h"

#include "common/dictionary/IntegrationTables.h"
#include "common/outbox/OutboxDrainer.h"
#include "engine/form/ExecutionLogSink.h"
#include "engine/integration/DefaultProcedures.h"
#include "engine/integration/IntegrationEngine.h"
#include "engine/integration/IntegrationViewer.h"
#include "engine/integration/StoreStockSender.h"

#include <QTest>

#include <thread>

class TestIntegration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnLists_data();
    void columnLists();
    void groupsByStore_data();
    void groupsByStore();
    void storeAddresses_data();
    void storeAddresses();

    // Qt runs every test once per row of initTestCase_data, so each test below runs for each
    // backend that addBackendRows supplies.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void batchAssembly_data();
    void batchAssembly();
    void saveWithoutIntegrationsRunsNothing();
    void savePostsAndStoresGetTheirMovementsAfterTheCommit();
    void failedOrUndoneSavesLeaveNothing();
    void unreachableStoreGetsTheNewestSetOnceRepaired();
    void correctedStoreRowAppliesFromTheNextPass();
    void movedItemAndDeletedRecordEmptyTheStores();
    void refusingStoreFailsWholeOthersGetTheirs();
    void outboxRowsAreWrittenInsideTransactionsAndSentOnce();
    void drainerSendsWhatACommitWrote();
    void viewerShowsTheOutboxAsItStandsAndChangesNone_data();
    void viewerShowsTheOutboxAsItStandsAndChangesNone();
    void debugShowsEachIntegrationBeforeTheBatch();
};

namespace {

// Store stock rows are written under this kind, and drain registers the store sender under the
// same name; the two must match for any row to go.
const QString kStockKind = QStringLiteral("ESTOQUE_LOJA");

// Base classes are built in declaration order. So RecordsEnv, with its session and installation,
// is ready before SampleIntegrations is built from them.
struct Env : RecordsEnv, SampleIntegrations
{
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : RecordsEnv(std::move(installation)), SampleIntegrations(session, inst->backend())
    {
    }

    // Opens the orders window and wires the save's integration step to runIntegrations with no
    // debug presenter. The lambda holds a reference to the window returned by open.
    Window &orders()
    {
        Window &w = open(QStringLiteral("PEDIDOS"));
        w.save->services().runIntegrations = [&w] { w.ops->runIntegrations(nullptr, nullptr); };
        return w;
    }

    // Saves a new order of client 1 with (product, quantity) lines.
    QString saveOrder(Window &w, const QList<QPair<QString, int>> &lines)
    {
        // Each line is priced at 10, and the key of the saved order is returned for the queries on
        // REG_MASTER_ORIGEM.
        w.ops->insert();
        w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
        for (const auto &line : lines) {
            w.items().append();
            w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(line.first);
            w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(line.second);
            w.items().fieldByName(QStringLiteral("PRECO")).setValue(10);
        }
        w.save->run();
        return w.ops->savedKey();
    }

    // Each call builds a new delivery with owner "teste" and a new store sender, then runs one
    // pass on the data connection. `only` is passed through to that pass.
    QList<OutboxDelivery::Attempt> drain(const QStringList &only = {})
    {
        OutboxDelivery delivery(QStringLiteral("teste"));
        delivery.registerSender(kStockKind, std::make_shared<StoreStockSender>(5, &session.executionLog));
        return delivery.pass(*session.dados, only);
    }

    // The statement log's store steps of the window `w`, oldest first, as
    // "step|start of the text|closing message|function kind".
    QStringList storeSteps(Window &w)
    {
        // The log is flushed first so that rows still buffered are in the table before it is read.
        session.executionLog.flush();
        const RowSet rows = session.dados->select(
            QStringLiteral("SELECT LOCAL, SQL, MENSAGEM, FUNCAO, TIPO FROM QMZ_LOG_DADOS.EXECUCOES_SQL "
                           "WHERE CHAVE = :K AND LOCAL LIKE :L ORDER BY REGISTRO"),
            {{QStringLiteral("K"), w.form->executionKey().toLongLong()},
             {QStringLiteral("L"), QStringLiteral("Integração (%")}});
        QStringList list;
        // section(' ', 0, 2) keeps only the first three words of each statement. That is enough to
        // tell the steps apart.
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << QStringList{rows.value(i, 0).toString(), rows.value(i, 1).toString().section(QLatin1Char(' '), 0, 2),
                                rows.value(i, 2).toString(),
                                rows.value(i, 3).toString() + QLatin1Char(' ') + rows.value(i, 4).toString()}
                        .join(QLatin1Char('|'));
        return list;
    }

    // Gives each outbox row as "destination:state", ordered by ENVIO.
    QStringList states()
    {
        const RowSet rows = session.dados->select(QStringLiteral("SELECT DESTINO, SITUACAO FROM FILA_ENVIOS ORDER BY ENVIO"));
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << rows.value(i, 0).toString() + QLatin1Char(':') + rows.value(i, 1).toString();
        return list;
    }
};

// Returns null when the current backend has no installation; the ENV macro turns that into a skip.
std::unique_ptr<Env> makeEnv()
{
    auto inst = TestInstallation::forCurrentBackend();
    if (!inst)
        return nullptr;
    return std::make_unique<Env>(std::move(inst));
}

// What a closed port answers on either backend: nothing listens there.
QString unreachable(Backend backend)
{
    return backend == Backend::Postgres ? QStringLiteral("pg://127.0.0.1:9/naoexiste")
                                        : QStringLiteral("/naoexiste/loja");
}

} // namespace

// QSKIP returns from the test function, so when no backend is there the test is skipped, not
// failed.
#define ENV(var)                                                                                                       \
    auto var = makeEnv();                                                                                              \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");

// For each integration type, the row gives the number of columns, the 1-based position and name of
// one sample column, and the temporary table. An unhandled type has no columns and no table.
void TestIntegration::columnLists_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("temporary");
    QTest::newRow("1") << 1 << 17 << 13 << "COMPLEMENTO" << "INTEGRACAO_CONTABIL";
    // Types 2 and 36 share INTEGRACAO_PAGAR, but 36 has one column more. Likewise 4, 35 and 37
    // share INTEGRACAO_RECEBER with 34, 37 and 44 columns.
    QTest::newRow("2") << 2 << 33 << 33 << "VALOR_ABATIMENTO" << "INTEGRACAO_PAGAR";
    QTest::newRow("36") << 36 << 34 << 33 << "MODALIDADE" << "INTEGRACAO_PAGAR";
    QTest::newRow("3") << 3 << 10 << 6 << "TITULO_PAGAR" << "TRANSACOES_PAGAR";
    QTest::newRow("5") << 5 << 10 << 6 << "TITULO_RECEBER" << "TRANSACOES_RECEBER";
    QTest::newRow("11") << 11 << 10 << 8 << "ENTIDADE" << "INTEGRACAO_ADIANTAMENTO";
    QTest::newRow("13") << 13 << 10 << 7 << "PRODUTO" << "INTEGRACAO_PEDIDO_TRANSACOES";
    QTest::newRow("4") << 4 << 34 << 34 << "CONTA_BANCARIA" << "INTEGRACAO_RECEBER";
    QTest::newRow("35") << 35 << 37 << 36 << "VENDEDOR" << "INTEGRACAO_RECEBER";
    QTest::newRow("37") << 37 << 44 << 38 << "CHEQUE_BANCO" << "INTEGRACAO_RECEBER";
    QTest::newRow("6") << 6 << 15 << 9 << "ESTOQUE_ENTRADA" << "INTEGRACAO_ESTOQUE";
    QTest::newRow("33") << 33 << 16 << 16 << "LOTE_VALIDADE" << "INTEGRACAO_ESTOQUE";
    QTest::newRow("34") << 34 << 18 << 17 << "CODIGO_LOCALIZADOR" << "INTEGRACAO_ESTOQUE";
    QTest::newRow("7") << 7 << 12 << 9 << "FAVORECIDO" << "INTEGRACAO_BANCOS";
    QTest::newRow("10") << 10 << 12 << 7 << "EMPRESA" << "INTEGRACAO_CAIXA";
    QTest::newRow("8") << 8 << 8 << 7 << "MOVIMENTO" << "INTEGRACAO_CLASSIFICACOES";
    QTest::newRow("31") << 31 << 9 << 7 << "OBJETO_CONTROLE" << "INTEGRACAO_CLASSIFICACOES";
    QTest::newRow("9") << 9 << 7 << 7 << "VALOR" << "INTEGRACAO_RECEBER_CLASSIFICACOES";
    QTest::newRow("32") << 32 << 8 << 7 << "OBJETO_CONTROLE" << "INTEGRACAO_RECEBER_CLASSIFICACOES";
    QTest::newRow("12") << 12 << 18 << 12 << "PREVISAO_PAGAR" << "INTEGRACAO_FLUXO";
    QTest::newRow("14") << 14 << 9 << 6 << "ANTECIPACAO_PAGAR" << "INTEGRACAO_ANTECIPACAO_TRANSACOES";
    QTest::newRow("26") << 26 << 53 << 19 << "CFOP" << "INTEGRACAO_ESCRITA_FISCAL";
    QTest::newRow("27") << 27 << 13 << 8 << "PEDIDO_COMPRA_PRODUTO" << "INTEGRACAO_PEDIDOS_COMPRAS_TRANSACOES";
    // The unhandled types give an empty list and an empty table name, so the position checks below
    // are skipped for them.
    QTest::newRow("unhandled 15") << 15 << 0 << 0 << "" << "";
    QTest::newRow("unhandled 62") << 62 << 0 << 0 << "" << "";
}

void TestIntegration::columnLists()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(int, position);
    QFETCH(QString, column);
    QFETCH(QString, temporary);
    const QStringList names = IntegrationTables::columnNames(type);
    QCOMPARE(names.size(), count);
    QCOMPARE(IntegrationTables::temporaryTable(type), temporary);
    if (count > 0) {
        QCOMPARE(names.at(position - 1), column);
        // Every handled type has the three origin columns at positions 3 to 5.
        QCOMPARE(names.mid(2, 3), (QStringList{"FORMULARIO_ORIGEM", "TAB_MASTER_ORIGEM", "REG_MASTER_ORIGEM"}));
    }
}

// Stores come out in the order they first appear, and each store keeps its movements in input
// order.
void TestIntegration::groupsByStore_data()
{
    QTest::addColumn<QList<int>>("centers");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("5, 5, 7") << QList<int>{5, 5, 7} << QStringList{"5:1,2", "7:3"};
    // With centers 5, 7, 5 the movements are numbered 1, 2, 3. Store 5 collects 1 and 3 even
    // though 7 comes between them.
    QTest::newRow("5, 7, 5") << QList<int>{5, 7, 5} << QStringList{"5:1,3", "7:2"};
    QTest::newRow("none") << QList<int>{} << QStringList{};
}

void TestIntegration::groupsByStore()
{
    QFETCH(QList<int>, centers);
    QFETCH(QStringList, expected);
    // One row per movement, its product numbered in the order returned.
    QList<QVariantList> rows;
    for (int i = 0; i < centers.size(); ++i)
        rows << QVariantList{centers.at(i), i + 1};
    // The column names tell groupByStore which field of each row is the store and which is the
    // product. Each result pairs the store text with its movements.
    const auto stores = IntegrationEngine::groupByStore(rows, {QStringLiteral("CENTRO_ESTOQUE"), QStringLiteral("PRODUTO")});
    QStringList result;
    for (const auto &s : stores) {
        QStringList products;
        for (const auto &m : s.second)
            products << m.product.toString();
        result << s.first + QLatin1Char(':') + products.join(QLatin1Char(','));
    }
    QCOMPARE(result, expected);
}

void TestIntegration::storeAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain host") << "loja5.example" << "pg loja5.example:5432 LOJA5 connect_timeout=10";
    QTest::newRow("host and port") << "10.0.0.5:5433" << "pg 10.0.0.5:5433 LOJA5 connect_timeout=10";
    QTest::newRow("pg address") << "pg://u@h:6000/lojas" << "pg h:6000 lojas connect_timeout=10";
    QTest::newRow("embedded folder") << "/srv/loja5" << "sqlite /srv/loja5";
    QTest::newRow("sqlite prefix") << "sqlite:/srv/loja5" << "sqlite /srv/loja5";
    QTest::newRow("malformed") << "pg://" << "error";
}

void TestIntegration::storeAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QString got;
    try {
        const ConnectionParams p = StoreStockSender::storeParams(address, QStringLiteral("u"), QStringLiteral("segredo"),
                                                                 QStringLiteral("LOJA5"), 10);
        got = p.server.backend() == Backend::Postgres
                  ? QStringLiteral("pg %1:%2 %3 %4").arg(p.server.host()).arg(p.server.port()).arg(p.server.database(), p.server.options())
                  : QStringLiteral("sqlite ") + p.server.folder();
        // The password is carried in the parameters, but it must appear neither in the display
        // text nor in any error message.
        QCOMPARE(p.password, QStringLiteral("segredo"));
        QVERIFY(!p.server.displayText().contains(QStringLiteral("segredo")));
    } catch (const UserError &e) {
        got = QStringLiteral("error");
        QVERIFY(!e.message().contains(QStringLiteral("segredo")));
    }
    QCOMPARE(got, expected);
}

// Each row lists the types of the integration rows, the expected statements as "verb table", the
// types expected flagged S, and the error, if any.
void TestIntegration::batchAssembly_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("flagsAt");
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << QList<int>{} << QStringList{} << "" << "";
    QTest::newRow("only 15 and 62") << QList<int>{15, 62} << QStringList{} << "" << "";
    // Two integrations of one type create the temporary table once and insert once for each
    // integration.
    QTest::newRow("two of type 4") << QList<int>{4, 4} << QStringList{"DROP INTEGRACAO_RECEBER", "CREATE INTEGRACAO_RECEBER", "INSERT INTEGRACAO_RECEBER", "INSERT INTEGRACAO_RECEBER"} << "4" << "";
    QTest::newRow("1 and 4") << QList<int>{1, 4} << QStringList{"DROP INTEGRACAO_CONTABIL", "CREATE INTEGRACAO_CONTABIL", "INSERT INTEGRACAO_CONTABIL", "DROP INTEGRACAO_RECEBER", "CREATE INTEGRACAO_RECEBER", "INSERT INTEGRACAO_RECEBER"} << "1,4" << "";
    // Types 6 and 33 write the same temporary table, so assemble refuses the pair with this
    // message.
    QTest::newRow("6 and 33") << QList<int>{6, 33} << QStringList{} << ""
                              << "A Tabela PEDIDOS Tem Integrações dos Tipos 6 e 33, que Usam a Mesma Tabela Temporária INTEGRACAO_ESTOQUE: Use Somente um Deles...";
}

void TestIntegration::batchAssembly()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, statements);
    QFETCH(QString, flagsAt);
    QFETCH(QString, error);
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    QStringList selects;
    for (int i = 0; i < types.size(); ++i)
        selects << QStringLiteral("SELECT %1 AS INTEGRACAO, 'SELECT %2' AS SQL").arg(types.at(i)).arg(i);
    const RowSet rows = selects.isEmpty() ? RowSet() : c.select(selects.join(QStringLiteral(" UNION ALL ")));
    try {
        const IntegrationEngine::Batch batch = IntegrationEngine::assemble(rows, QStringLiteral("PEDIDOS"), c.dialect());
        // A row that expects an error fails here if assemble returns instead of throwing.
        QVERIFY(error.isEmpty());
        QStringList shape;
        for (const QString &s : batch.statements) {
            // DROP takes its table from the fifth word, keeping only the part after the last dot
            // so any schema prefix goes. CREATE takes the fourth word and INSERT the third, as in
            // "INSERT INTO INTEGRACAO_RECEBER (".
            const QStringList words = s.split(QRegularExpression(QStringLiteral("[\\s(]+")));
            const QString verb = words.at(0);
            const QString table = verb == QLatin1String("DROP") ? words.at(4).section(QLatin1Char('.'), -1)
                                                                 : words.at(verb == QLatin1String("CREATE") ? 3 : 2);
            shape << verb + QLatin1Char(' ') + table;
        }
        QCOMPARE(shape, statements);
        // The flags are 61 characters of N, with S at index type − 1 for each type present. For
        // "1,4", indexes 0 and 3 become S.
        QString expectedFlags(61, QLatin1Char('N'));
        for (const QString &n : flagsAt.split(QLatin1Char(','), Qt::SkipEmptyParts))
            expectedFlags[n.toInt() - 1] = QLatin1Char('S');
        QCOMPARE(batch.flags, expectedFlags);
    } catch (const UserError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestIntegration::saveWithoutIntegrationsRunsNothing()
{
    ENV(env);
    // Type 15 is one assemble leaves out, so the save writes no batch log row and no outbox row.
    env->integrate({15});
    auto &w = env->orders();
    const qint64 logRows = env->count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL"));
    env->saveOrder(w, {{QStringLiteral("101"), 2}});
    env->session.executionLog.flush();
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = 'Integrações'")), 0);
    Q_UNUSED(logRows);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
}

void TestIntegration::savePostsAndStoresGetTheirMovementsAfterTheCommit()
{
    ENV(env);
    env->makeStores();
    env->integrate({1, 4, 6, 33});
    // Type 6 and 33 share a temporary table: the stock posting of this
    // master is type 33 alone.
    env->session.dicionario->execute(QStringLiteral("DELETE FROM INTEGRACOES WHERE INTEGRACAO = 6"));
    auto &w = env->orders();
    const QString key = env->saveOrder(w, {{QStringLiteral("101"), 2}, {QStringLiteral("102"), 3}, {QStringLiteral("103"), 1}});

    const SqlParams origin{{QStringLiteral("K"), key.toLongLong()}};
    // One accounting entry and one receivable title per order, and one stock entry per line. The
    // exits total 2 + 3 + 1 = 6.
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM CONTABIL_LANCAMENTOS WHERE REG_MASTER_ORIGEM = :K"), origin), 1);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = :K"), origin), 1);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM ESTOQUE_LANCAMENTOS WHERE REG_MASTER_ORIGEM = :K"), origin), 3);
    QCOMPARE(env->count(QStringLiteral("SELECT SUM(ESTOQUE_SAIDA) FROM ESTOQUE_LANCAMENTOS WHERE REG_MASTER_ORIGEM = :K"), origin), 6);
    // Nothing reached a store at the commit: each has one row waiting.
    QCOMPARE(env->states(), (QStringList{"5:PENDENTE", "7:PENDENTE"}));
    QCOMPARE(env->movementsAt(5), QStringList{});

    const auto attempts = env->drain();
    QCOMPARE(attempts.size(), 2);
    QCOMPARE(env->states(), (QStringList{"5:ENVIADO", "7:ENVIADO"}));
    // Products 101 and 103 belong to store 5 and 102 to store 7, grouped per store as groupByStore
    // does.
    QCOMPARE(env->movementsAt(5), (QStringList{"101:2", "103:1"}));
    QCOMPARE(env->movementsAt(7), (QStringList{"102:3"}));
    // Sent rows are not sent again.
    QCOMPARE(env->drain().size(), 0);

    // Saved again, the postings are replaced, not added to.
    w.ops->edit();
    w.master().fieldByName(QStringLiteral("TOTAL")).setValue(77);
    w.save->run();
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = :K"), origin), 1);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM ESTOQUE_LANCAMENTOS WHERE REG_MASTER_ORIGEM = :K"), origin), 3);
    env->drain();
    QCOMPARE(env->movementsAt(5), (QStringList{"101:2", "103:1"}));

    // The batch is one log row, with the call and the two comments.
    env->session.executionLog.flush();
    const QString logged = env->session.dados->selectValue(
        QStringLiteral("SELECT SQL FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = 'Integrações' ORDER BY REGISTRO DESC")).toString();
    // Indexes 0, 3 and 32 are the flags for types 1, 4 and 33. The logged batch must end with the
    // EXEC call and the two comment lines naming the key.
    QString flags(61, QLatin1Char('N'));
    flags[0] = flags[3] = flags[32] = QLatin1Char('S');
    QVERIFY2(logged.endsWith(QStringLiteral("EXEC INTEGRACAO '%1'\n-- REGISTRO PEDIDO=%2\n-- ACIONAR  %1").arg(flags, key)), qPrintable(logged));
}

void TestIntegration::failedOrUndoneSavesLeaveNothing()
{
    ENV(env);
    env->makeStores();
    env->integrate({4, 33});
    // The working SELECT of type 4 is kept so it can be put back for the retry.
    const QString good = env->sqlOf(4);
    env->session.dicionario->execute(QStringLiteral("UPDATE INTEGRACOES SET SQL = 'SELECT NAO_EXISTE FROM PEDIDOS WHERE PEDIDO = :PEDIDO' "
                                                    "WHERE INTEGRACAO = 4"));
    auto nothing = [&] {
        QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER")), 0);
        QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM ESTOQUE_LANCAMENTOS")), 0);
        QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
    };
    auto &w = env->orders();
    // The failed save's message carries the SQL log, and the operation stays pending, so the same
    // save can be run again.
    const QString message = messageOf([&] { env->saveOrder(w, {{QStringLiteral("101"), 2}}); });
    QVERIFY2(message.contains(QStringLiteral(" Log SQL:")), qPrintable(message));
    QVERIFY(w.form->operationPending());
    nothing();
    // The corrected SELECT lets the same operation save on retry.
    env->session.dicionario->execute(QStringLiteral("UPDATE INTEGRACOES SET SQL = :S WHERE INTEGRACAO = 4"),
                                     {{QStringLiteral("S"), good}});
    // Run again without a new insert, the pending operation posts and writes one outbox row.
    w.save->run();
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER")), 1);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 1);
    // The rows are cleared so that the refused save below starts from empty tables.
    env->session.dados->execute(QStringLiteral("DELETE FROM TITULOS_RECEBER"));
    env->session.dados->execute(QStringLiteral("DELETE FROM ESTOQUE_LANCAMENTOS"));
    env->session.dados->execute(QStringLiteral("DELETE FROM FILA_ENVIOS"));

    // A final validation that refuses after the integrations ran, then a
    // cancel: nothing anywhere, stores untouched.
    env->tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_VALIDACAO_FINAL"),
                  QStringLiteral("SELECT 'Recusado' AS ERRO"));
    auto &refused = env->orders();
    QCOMPARE(messageOf([&] { env->saveOrder(refused, {{QStringLiteral("101"), 2}}); }), QStringLiteral("Recusado"));
    nothing();
    // The scripted Yes answers the prompt that cancel asks.
    env->prompts.answers << ScriptedPrompts::Answer::Yes;
    refused.ops->cancel();
    nothing();
    QCOMPARE(env->drain().size(), 0);
    QCOMPARE(env->movementsAt(5), QStringList{});
}

void TestIntegration::unreachableStoreGetsTheNewestSetOnceRepaired()
{
    ENV(env);
    env->makeStores();
    env->integrate({33});
    env->pointStore(5, unreachable(env->inst->backend()));
    auto &w = env->orders();
    env->saveOrder(w, {{QStringLiteral("101"), 2}});
    const auto failed = env->drain();
    QCOMPARE(failed.size(), 1);
    // An unreachable store gives Retry with a reason, and the row stays in the outbox.
    QCOMPARE(failed.first().result.outcome, OutboxResult::Outcome::Retry);
    QVERIFY(!failed.first().result.reason.isEmpty());
    // It waits its pause: a pass now does not try it.
    QCOMPARE(env->drain().size(), 0);

    const auto saveQuantity = [&](int quantity) {
        w.ops->edit();
        w.items().first();
        w.items().edit();
        w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantity);
        w.save->run();
    };
    // Saved twice more while the store is down: three rows for store 5.
    saveQuantity(4);
    saveQuantity(6);
    env->pointStore(5, env->store(5).serverText());
    // Clearing PROXIMA_TENTATIVA makes every row due now, without waiting out its pause.
    env->session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET PROXIMA_TENTATIVA = NULL"));
    env->drain();
    // Only the newest row is sent. The older two are marked replaced, and the store ends with
    // quantity 6 alone.
    QCOMPARE(env->states(), (QStringList{"5:SUBSTITUIDO", "5:SUBSTITUIDO", "5:ENVIADO"}));
    QCOMPARE(env->movementsAt(5), QStringList{"101:6"});
    const RowSet first = env->session.dados->select(QStringLiteral("SELECT TENTATIVAS, ULTIMO_ERRO FROM FILA_ENVIOS ORDER BY ENVIO"));
    // The first row counts two tries, and its last error is kept.
    QCOMPARE(wholeOf(first.value(0, 0)), 2);
    QVERIFY(!first.value(0, 1).toString().isEmpty());

    // The answer of a send was lost: the row sent again changes nothing.
    env->session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = 'PENDENTE' WHERE SITUACAO = 'ENVIADO'"));
    env->drain();
    QCOMPARE(env->movementsAt(5), QStringList{"101:6"});

    // A row still in its pause when a newer one went is stale: when its
    // turn comes it is closed unsent, the store keeps the newer set.
    env->pointStore(5, unreachable(env->inst->backend()));
    saveQuantity(8);
    QCOMPARE(env->drain().size(), 1);
    env->pointStore(5, env->store(5).serverText());
    saveQuantity(9);
    QCOMPARE(env->drain().size(), 1);
    QCOMPARE(env->movementsAt(5), QStringList{"101:9"});
    env->session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET PROXIMA_TENTATIVA = NULL"));
    const auto late = env->drain();
    QCOMPARE(late.size(), 1);
    QCOMPARE(late.first().result.reason, QStringLiteral("Substituído por um Envio Mais Novo"));
    QCOMPARE(env->states(),
             (QStringList{"5:SUBSTITUIDO", "5:SUBSTITUIDO", "5:ENVIADO", "5:SUBSTITUIDO", "5:ENVIADO"}));
    QCOMPARE(env->movementsAt(5), QStringList{"101:9"});
}

void TestIntegration::correctedStoreRowAppliesFromTheNextPass()
{
    ENV(env);
    env->makeStores();
    env->integrate({33});
    // One sender for both passes, as the session's drainer keeps it.
    OutboxDelivery delivery(QStringLiteral("teste"));
    delivery.registerSender(kStockKind, std::make_shared<StoreStockSender>(5, &env->session.executionLog));
    auto &w = env->orders();
    env->saveOrder(w, {{QStringLiteral("101"), 2}});
    QCOMPARE(delivery.pass(*env->session.dados).size(), 1);
    QCOMPARE(env->movementsAt(5), QStringList{"101:2"});

    // Store 5 moved to another database (the one store 7 stands on) while
    // the session kept to its old one still works: once the row read is a
    // second old, the sender goes where LOJAS now points.
    env->pointStore(5, env->store(7).serverText());
    // Waiting over a second makes the store row the sender read older than a second, so the next
    // send reads LOJAS again.
    QTest::qWait(1100);
    w.ops->edit();
    w.items().first();
    w.items().edit();
    w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(4);
    w.save->run();
    const auto attempts = delivery.pass(*env->session.dados);
    QCOMPARE(attempts.size(), 1);
    QCOMPARE(attempts.first().result.outcome, OutboxResult::Outcome::Delivered);
    // The old database of store 5 keeps its earlier movement, and the database store 5 now points
    // to gets the new one.
    QCOMPARE(env->movementsAt(5), QStringList{"101:2"});
    QCOMPARE(env->movementsAt(7), QStringList{"101:4"});
}

void TestIntegration::movedItemAndDeletedRecordEmptyTheStores()
{
    ENV(env);
    env->makeStores();
    env->integrate({33});
    auto &w = env->orders();
    env->saveOrder(w, {{QStringLiteral("101"), 2}});
    env->drain();
    QCOMPARE(env->movementsAt(5), QStringList{"101:2"});

    // The item becomes a product of store 7.
    w.ops->edit();
    w.items().first();
    w.items().edit();
    w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("102"));
    w.save->run();
    env->drain();
    QCOMPARE(env->movementsAt(5), QStringList{});
    QCOMPARE(env->movementsAt(7), QStringList{"102:2"});

    QStringList handed;
    // outboxCommitted gets the identifiers of the rows the removal wrote, one for each store, and
    // the drain then empties both stores.
    w.ops->outboxCommitted = [&](const QStringList &rows) { handed = rows; };
    env->prompts.answers << ScriptedPrompts::Answer::Yes;
    w.ops->remove();
    QCOMPARE(handed.size(), 2);
    env->drain();
    QCOMPARE(env->movementsAt(5), QStringList{});
    QCOMPARE(env->movementsAt(7), QStringList{});
}

void TestIntegration::refusingStoreFailsWholeOthersGetTheirs()
{
    ENV(env);
    env->makeStores();
    env->integrate({33});
    // Store 7 has lost its movements table, so its send must fail while store 5's still goes.
    env->store(7).data().execute(QStringLiteral("DROP TABLE ESTOQUE_MOVIMENTOS"));
    auto &w = env->orders();
    env->saveOrder(w, {{QStringLiteral("101"), 2}, {QStringLiteral("102"), 1}});
    const auto attempts = env->drain();
    QCOMPARE(attempts.size(), 2);
    // The refused row stays PENDENTE for a later try, and store 5's row is sent.
    QCOMPARE(env->states(), (QStringList{"5:ENVIADO", "7:PENDENTE"}));
    QCOMPARE(env->movementsAt(5), QStringList{"101:2"});
    // The refused delete closes its log row with the store's message.
    const QStringList steps = env->storeSteps(w);
    // There are four logged steps. The second and fourth are the DELETE steps, and the fourth
    // closes with the store's error text, which names the missing table.
    QCOMPARE(steps.size(), 4);
    QCOMPARE(steps.at(1), QStringLiteral("Integração (3) Estoque Loja|DELETE FROM ESTOQUE_MOVIMENTOS|"
                                         "Integração (3) Estoque Loja|WORKFLOW F"));
    QCOMPARE(steps.at(3).section(QLatin1Char('|'), 0, 1),
             QStringLiteral("Integração (3) Estoque Loja|DELETE FROM ESTOQUE_MOVIMENTOS"));
    QVERIFY2(steps.at(3).section(QLatin1Char('|'), 2, 2).contains(QLatin1String("estoque_movimentos"), Qt::CaseInsensitive),
             qPrintable(steps.at(3)));

    // A payload that does not read is closed with its reason, never dropped.
    env->session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET CONTEUDO = 'x{', PROXIMA_TENTATIVA = NULL WHERE DESTINO = '7'"));
    env->drain();
    QCOMPARE(env->states(), (QStringList{"5:ENVIADO", "7:FECHADO"}));
    QCOMPARE(env->session.dados->selectValue(QStringLiteral("SELECT ULTIMO_ERRO FROM FILA_ENVIOS WHERE DESTINO = '7'")).toString(),
             QStringLiteral("Conteúdo do Envio Ilegível"));
}

namespace {

// A peer that counts what it receives, for the claims of two drainers.
struct CountingSender final : OutboxSender
{
    // Both drainer threads share this one sender, so the mutex guards the count per row
    // identifier.
    std::mutex mutex;
    QHash<QString, int> sends;
    OutboxResult send(const OutboxRow &row, Connection &) override
    {
        std::lock_guard lock(mutex);
        ++sends[row.identifier];
        return OutboxResult::delivered();
    }
};

// Delivers the rows of an ordered kind, as the fiscal robot takes its
// commands; `during` runs as its third row goes, which it may refuse.
struct OrderedSender final : OutboxSender
{
    std::function<void()> during;
    bool refuseThird = false;
    int sent = 0;
    OutboxResult send(const OutboxRow &, Connection &) override
    {
        if (++sent != 3)
            return OutboxResult::delivered();
        if (during)
            during();
        return refuseThird ? OutboxResult::retry(QStringLiteral("recusado")) : OutboxResult::delivered();
    }
    bool inOrder() const override { return true; }
};

} // namespace

void TestIntegration::outboxRowsAreWrittenInsideTransactionsAndSentOnce()
{
    ENV(env);
    Connection &c = *env->session.dados;
    const OutboxEntry entry{QStringLiteral("TESTE"), QStringLiteral("A"), {1, 2, QStringLiteral("3")}, "{}"};
    // Writing outside a transaction throws this message.
    QCOMPARE(messageOf([&] { Outbox::write(c, entry); }),
             QStringLiteral("A Fila de Envios Só Recebe Registros Dentro de uma Transação..."));
    {
        Transaction t(c);
        for (int i = 0; i < 40; ++i)
            Outbox::write(c, entry);
        t.commit();
    }
    {
        // This transaction is never committed, so its one row goes when the Transaction is
        // destroyed, and the count stays 40.
        Transaction t(c);
        Outbox::write(c, entry);
    }
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 40);

    auto sender = std::make_shared<CountingSender>();
    // Each thread opens its own connection and uses its own owner name, and runs five passes.
    // Across both threads every one of the 40 rows must be sent exactly once.
    auto drainOn = [&](const QString &owner) {
        auto own = env->inst->openData();
        OutboxDelivery delivery(owner);
        delivery.registerSender(QStringLiteral("TESTE"), sender);
        for (int pass = 0; pass < 5; ++pass)
            delivery.pass(*own);
    };
    std::thread one(drainOn, QStringLiteral("um"));
    std::thread two(drainOn, QStringLiteral("dois"));
    one.join();
    two.join();
    QCOMPARE(sender->sends.size(), 40);
    for (const int n : std::as_const(sender->sends))
        QCOMPARE(n, 1);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'ENVIADO'")), 40);
}

void TestIntegration::drainerSendsWhatACommitWrote()
{
    ENV(env);
    env->makeStores();
    env->integrate({33});
    // The drainer works on its own thread. message collects what it reports, for the check on the
    // unreachable store.
    OutboxDrainer drainer(*env->session.dados, QStringLiteral("KOLMARI-DB 1"));
    drainer.registerSender(kStockKind, std::make_shared<StoreStockSender>(5, &env->session.executionLog));
    QStringList messages;
    drainer.message = [&](const QString &m) { messages << m; };
    drainer.start();
    env->pointStore(7, unreachable(env->inst->backend()));
    auto &w = env->orders();
    QList<OutboxDelivery::Attempt> attempts;
    // After the commit, the committed hook gets that commit's row identifiers, and sendNow sends
    // them at once, waiting at most 30000 for the attempts.
    w.save->services().committed = [&](const QStringList &rows) { attempts = drainer.sendNow(rows, 30000); };
    env->saveOrder(w, {{QStringLiteral("101"), 2}, {QStringLiteral("102"), 1}});
    // The attempts come back for store 5, delivered, then store 7, to retry.
    QCOMPARE(attempts.size(), 2);
    QCOMPARE(attempts.at(0).result.outcome, OutboxResult::Outcome::Delivered);
    QCOMPARE(attempts.at(1).destination, QStringLiteral("7"));
    QCOMPARE(attempts.at(1).result.outcome, OutboxResult::Outcome::Retry);
    QCOMPARE(env->movementsAt(5), QStringList{"101:2"});
    // The message is posted from the drainer's thread, so QTRY_COMPARE waits until it arrives.
    QTRY_COMPARE(messages.size(), 1);
    QVERIFY(messages.first().contains(QStringLiteral("Será Repetido")));
    // The send is in the statement log under the saving window's key,
    // written from the drainer's thread; the unreachable store got as far
    // as no statement.
    QCOMPARE(env->storeSteps(w),
             (QStringList{QStringLiteral("Integração (1) Estoque Loja|SELECT I.ITEM, NULL,|SQL Executada com Sucesso|WORKFLOW F"),
                          QStringLiteral("Integração (3) Estoque Loja|DELETE FROM ESTOQUE_MOVIMENTOS|"
                                         "Integração (3) Estoque Loja|WORKFLOW F"),
                          QStringLiteral("Integração (5) Estoque Loja|INSERT INTO ESTOQUE_MOVIMETOS|"
                                         "SQL Executada com Sucesso|WORKFLOW F")}));
    // The drainer is stopped before the locals its callbacks use go out of scope.
    drainer.stop();
}

namespace {

struct RecordingDebug final : IntegrationDebugPresenter
{
    QStringList shown;
    std::function<void()> whileShown;
    // Records the first 20 characters of the SQL, the row count, and whether an error was given.
    // whileShown then runs while the presenter is still showing it.
    void show(const QString &sql, const RowSet &rows, const QString &error) override
    {
        shown << QStringLiteral("%1 rows:%2 error:%3").arg(sql.left(20)).arg(rows.rowCount()).arg(!error.isEmpty());
        if (whileShown)
            whileShown();
    }
};

} // namespace

void TestIntegration::debugShowsEachIntegrationBeforeTheBatch()
{
    ENV(env);
    env->integrate({1, 4});
    // A type 20 integration with a failing SELECT is added, so one of the shown integrations
    // carries an error.
    env->session.dicionario->execute(QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, ORIGEM, INTEGRACAO, SQL) "
                                                    "VALUES ('PEDIDOS', 5, 'X', 20, 'SELECT NAO_EXISTE')"));
    auto &w = env->orders();
    w.form->debugActive = true;
    RecordingDebug debug;
    // While each is shown, the batch has not run.
    debug.whileShown = [&] { QCOMPARE(w.form->connection().selectValue(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER")).toLongLong(), 0); };
    w.save->services().runIntegrations = [&] { w.ops->runIntegrations(&debug, nullptr); };
    env->saveOrder(w, {{QStringLiteral("101"), 2}});
    // Three are shown. The failing one comes first with no rows and an error, and the save still
    // posts the receivable.
    QCOMPARE(debug.shown.size(), 3);
    QVERIFY2(debug.shown.at(0).startsWith(QStringLiteral("SELECT NAO_EXISTE rows:0 error:1")), qPrintable(debug.shown.join(QLatin1Char('|'))));
    QVERIFY(debug.shown.at(1).endsWith(QStringLiteral("rows:1 error:0")));
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER")), 1);
}

QTEST_GUILESS_MAIN(TestIntegration)
#include "tst_integration.moc"

void TestIntegration::viewerShowsTheOutboxAsItStandsAndChangesNone_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QStringList>("after");
    // Five rows are sent when all are answered, but the viewer lists only the four of record 10.
    // The fifth belongs to record 11.
    QTest::newRow("all answered") << false << 5 << QStringList{"ENVIADO", "ENVIADO", "ENVIADO", "ENVIADO"};
    // A refused third command ends the pass for this ordered kind. Sends stop at 3, and the third
    // and fourth rows stay pending.
    QTest::newRow("the third refused") << true << 3 << QStringList{"ENVIADO", "ENVIADO", "PENDENTE", "PENDENTE"};
}

void TestIntegration::viewerShowsTheOutboxAsItStandsAndChangesNone()
{
    QFETCH(bool, refused);
    QFETCH(int, sent);
    QFETCH(QStringList, after);
    ENV(env);
    Connection &c = *env->session.dados;
    // FILA_ENVIOS is registered as a table, and user 1 gets the maintenance right. The refusals
    // below then cannot come from a missing right.
    env->session.dicionario->execute(
        QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO, NUMID) VALUES ('FILA_ENVIOS', 'Fila de Envios', 901)"));
    c.execute(QStringLiteral("UPDATE USUARIOS SET INTEGRACAO_MANUTENCAO = 'S' WHERE USUARIO = 1"));
    env->session.user.load(c.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    const QString kind = QStringLiteral("ORDEM");
    {
        Transaction t(c);
        for (int i = 0; i < 4; ++i)
            Outbox::write(c, {kind, QStringLiteral("R1"), {1, 2, QStringLiteral("10")}, "{}"});
        Outbox::write(c, {kind, QStringLiteral("R1"), {1, 2, QStringLiteral("11")}, "{}"});
        t.commit();
    }

    // The viewer is scoped to the PEDIDOS record 1, 2, "10", so it lists only that record's outbox
    // rows.
    IntegrationViewer viewer(env->session, {QStringLiteral("PEDIDOS"), 1, 2, QStringLiteral("10")});
    // Each row's state, with "*" while a pass holds it.
    const auto shown = [&] {
        const RowSet rows = viewer.postedRows(QStringLiteral("FILA_ENVIOS"));
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << rows.value(i, QStringLiteral("SITUACAO")).toString()
                        + (rows.value(i, QStringLiteral("RESERVADO_ATE")).isNull() ? QString() : QStringLiteral("*"));
        return list;
    };
    QCOMPARE(shown(), (QStringList{"PENDENTE", "PENDENTE", "PENDENTE", "PENDENTE"}));

    // As the third command goes, the two before it were answered and are
    // sent; the third and the fourth are held by the pass, not answered.
    QStringList during;
    auto sender = std::make_shared<OrderedSender>();
    sender->during = [&] { during = shown(); };
    sender->refuseThird = refused;
    auto own = env->inst->openData();
    OutboxDelivery delivery(QStringLiteral("passe"));
    delivery.registerSender(kind, sender);
    // The pass runs on its own connection, so the viewer's reads during the third send see only
    // what the pass has committed.
    delivery.pass(*own);
    QCOMPARE(sender->sent, sent);
    QCOMPARE(during, (QStringList{"ENVIADO", "ENVIADO", "PENDENTE*", "PENDENTE*"}));
    QCOMPARE(shown(), after);

    // The outbox's rows are the drainer's: no edit, removal or addition,
    // even with the maintenance right.
    const qint64 last = env->count(QStringLiteral("SELECT MAX(ENVIO) FROM FILA_ENVIOS WHERE REG_MASTER_ORIGEM = '10'"));
    const QString kept = QStringLiteral("A Fila de Envios É Mantida pelo Sistema e Não Pode Ser Alterada Aqui...");
    QCOMPARE(messageOf([&] {
                 viewer.updateRow(QStringLiteral("FILA_ENVIOS"), last, {{QStringLiteral("SITUACAO"), QStringLiteral("PENDENTE")}});
             }),
             kept);
    QCOMPARE(messageOf([&] { viewer.deleteRow(QStringLiteral("FILA_ENVIOS"), last); }), kept);
    QCOMPARE(messageOf([&] { viewer.insertRow(QStringLiteral("FILA_ENVIOS"), {{QStringLiteral("TIPO"), kind}}); }), kept);
    QCOMPARE(shown(), after);
    // All five rows remain, and no data log row was written for FILA_ENVIOS, so the refused
    // changes left no trace.
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 5);
    QCOMPARE(env->count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS WHERE TABELA = 'FILA_ENVIOS'")), 0);
}
