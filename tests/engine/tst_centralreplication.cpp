// The copy of a saved record on the central server (a second PostgreSQL
// database), with a local SQLite or PostgreSQL installation: the central
// rows replaced from the local tables, the central commit after the local
// one, and what each failure leaves on both sides; then the drainer that
// finishes a copy whose central commit did not answer, once.

#include "RecordsFixture.h"

#include "common/Errors.h"
#include "common/outbox/OutboxDelivery.h"
#include "engine/records/CentralReplicator.h"

#include <QTest>

class TestCentralReplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs every slot once for each global row added here, so each case is checked against
    // every local backend that addBackendRows offers.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void replacesTheCentralCopy();
    void failuresLeaveTheCentralServerUnchanged_data();
    void failuresLeaveTheCentralServerUnchanged();
    void aCentralCommitLostIsFinishedOnce();
};

namespace {

using Answer = UserPrompts::Answer;

// Pairs the local records environment with a central PostgreSQL installation. centralSide's own
// connection sets up and inspects the central tables, while central is a second connection that
// the replicator is given.
struct Env : RecordsEnv
{
    std::unique_ptr<SampleSession> centralSide;
    std::unique_ptr<Connection> central;

    explicit Env(std::unique_ptr<TestInstallation> installation) : RecordsEnv(std::move(installation))
    {
        // P1 and P2 are inserted on both sides, so the items typed by typeOrder name products that
        // both databases know.
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P2', 'Lápis')"));
        centralSide = std::make_unique<SampleSession>(TestInstallation::create(Backend::Postgres));
        Connection &c = *centralSide->session.dados;
        c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        c.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P2', 'Lápis')"));
        // Only on the central server; it gets no value from the copy.
        c.execute(QStringLiteral("ALTER TABLE PEDIDOS ADD COLUMN SO_CENTRAL VARCHAR(10)"));
        // Counts the procedure's calls.
        c.execute(QStringLiteral("CREATE TABLE CHAMADAS (TABELA TEXT, CHAVE TEXT)"));
        // The default body logs each call as one CHAMADAS row; the tests read P1 as TABELA and P2
        // as CHAVE.
        procedure(QStringLiteral("INSERT INTO CHAMADAS VALUES (P1, P2);"));
        // This second central connection is the one the save path reaches through
        // centralConnection. aCentralCommitLostIsFinishedOnce ends its backend from the first
        // connection, which has to survive to check the outcome.
        central = centralSide->inst->openData();
        session.remoteServer = QStringLiteral("central");
    }

    ~Env() { central.reset(); }

    // CREATE OR REPLACE lets a test swap the logging body for one that raises, after the
    // environment is built.
    void procedure(const QString &body)
    {
        centralSide->session.dados->execute(
            QStringLiteral("CREATE OR REPLACE FUNCTION USP_KOLMARI_TABELA_EXEC_TRANSACOES(P1 TEXT, P2 TEXT) RETURNS VOID "
                           "LANGUAGE plpgsql AS $BODY$ BEGIN %1 END $BODY$")
                .arg(body));
    }

    // Owns the replicator for as long as the save services need it, since their lambdas hold a raw
    // pointer to it.
    struct Saver
    {
        Window *window = nullptr;
        std::unique_ptr<CentralReplicator> replicator;
    };

    // The orders window with the central copy wired as the form window wires it.
    Saver openOrders()
    {
        Saver s;
        s.window = &open(QStringLiteral("PEDIDOS"));
        // Hands out central's raw pointer on each call, so a test can later replace this lambda
        // with one returning nullptr.
        s.window->ops->centralConnection = [this]() -> Connection * { return central.get(); };
        s.replicator = std::make_unique<CentralReplicator>(*s.window->ops);
        CentralReplicator *r = s.replicator.get();
        SaveServices &services = s.window->save->services();
        // Each hook forwards to the replicator; the list passed to committed is ignored.
        services.replicate = [r] { r->replicate(); };
        services.rolledBack = [r] { r->rolledBack(); };
        services.committed = [r](const QStringList &) { r->committed(); };
        return s;
    }

    qint64 onCentral(const QString &sql)
    {
        // Reads one central value through wholeOf, so a COUNT(*) of 3 comes back as 3.
        return wholeOf(centralSide->session.dados->selectValue(sql));
    }

    // The central order `key`: client, total and items (product x quantity).
    QStringList centralOrder(int key)
    {
        Connection &c = *centralSide->session.dados;
        const SqlParams k{{QStringLiteral("K"), key}};
        const RowSet master = c.select(QStringLiteral("SELECT CLIENTE, SO_CENTRAL FROM PEDIDOS WHERE PEDIDO = :K"), k);
        // No master row gives an empty list rather than a partial one.
        if (master.isEmpty())
            return {};
        // Joins the client and SO_CENTRAL; a null SO_CENTRAL prints as empty, so client 2 gives
        // "2/".
        QStringList list{QString::number(wholeOf(master.value(0, 0))) + QLatin1Char('/')
                         + master.value(0, 1).toString()};
        // Items are sorted by product so the list compares stably, e.g. {"2/", "P1x2", "P2x2"} for
        // two items of quantity 2.
        const RowSet items = c.select(
            QStringLiteral("SELECT PRODUTO, QUANTIDADE FROM PEDIDOS_ITENS WHERE PEDIDO = :K ORDER BY PRODUTO"), k);
        for (qsizetype i = 0; i < items.rowCount(); ++i)
            list << items.value(i, 0).toString() + QLatin1Char('x') + QString::number(wholeOf(items.value(i, 1)));
        return list;
    }

    // Runs one delivery pass over the local outbox with a sender for replication rows. The sender
    // opens the central data and the local dictionary when it needs them, and the pass's attempts
    // are returned.
    QList<OutboxDelivery::Attempt> drain()
    {
        OutboxDelivery delivery(QStringLiteral("teste"));
        TestInstallation *c = centralSide->inst.get();
        TestInstallation *l = inst.get();
        delivery.registerSender(CentralReplicator::kReplicationKind,
                                std::make_shared<CentralReplicationSender>([c] { return c->openData(); },
                                                                           [l] { return l->openDictionary(); }));
        delivery.setLeaseSeconds(60);
        // The saving session's hold over; the drainer may take the row.
        session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET RESERVADO_ATE = NULL"));
        // The pass runs on the local connection, where FILA_ENVIOS lives.
        return delivery.pass(*session.dados);
    }
};

// Types a new order for client 2 with items P1 and P2, each of quantity 2 at price 5; nothing is
// stored until save->run().
void typeOrder(RecordsEnv::Window &w)
{
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    for (const char *product : {"P1", "P2"}) {
        w.items().append();
        w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QString::fromLatin1(product));
        w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(2);
        w.items().fieldByName(QStringLiteral("PRECO")).setValue(5);
    }
}

// The central side is always PostgreSQL, so without one the case is skipped whichever local
// backend the row chose.
#define CENTRAL_ENV(env)                                                                                               \
    TEST_INSTALLATION(inst);                                                                                           \
    if (!TestInstallation::postgresAvailable())                                                                        \
        QSKIP("o servidor central é um PostgreSQL");                                                                   \
    Env env(std::move(inst))

} // namespace

void TestCentralReplication::replacesTheCentralCopy()
{
    CENTRAL_ENV(env);
    // The items too have a column only here (not sent) and one only there
    // (no value).
    env.session.dados->execute(QStringLiteral("ALTER TABLE PEDIDOS_ITENS ADD COLUMN SO_LOCAL VARCHAR(10) DEFAULT 'aqui'"));
    env.centralSide->session.dados->execute(QStringLiteral("ALTER TABLE PEDIDOS_ITENS ADD COLUMN SO_CENTRAL_ITEM VARCHAR(10)"));
    auto s = env.openOrders();
    typeOrder(*s.window);
    s.window->save->run();
    // The key the central server reserved, kept on both sides.
    QCOMPARE(s.window->ops->savedKey(), QStringLiteral("3"));
    QCOMPARE(env.centralOrder(3), (QStringList{"2/", "P1x2", "P2x2"}));
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 3 AND SO_CENTRAL_ITEM IS NULL")),
             2);
    // One procedure call for the saved record, carrying the table and the new key.
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM CHAMADAS WHERE TABELA = 'PEDIDOS' AND CHAVE = '3'")), 1);
    // A copy made during the save leaves no row in REPLICACOES_RECEBIDAS.
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM REPLICACOES_RECEBIDAS")), 0);
    // The save still writes its outbox row, already marked ENVIADO.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'ENVIADO'")), 1);

    // A detail row removed here goes there too; a detail the window shows
    // filtered is still copied whole from the local table.
    s.window->ops->edit();
    // Moves to the first item, which is P1, and the Yes answer confirms the removal prompt, so
    // only P2 should remain on the central server.
    s.window->items().first();
    env.prompts.answers = {Answer::Yes};
    s.window->ops->removeDetailRow(s.window->items());
    s.window->save->run();
    QCOMPARE(env.centralOrder(3), (QStringList{"2/", "P2x2"}));
    // With every detail row hidden, the next save must still send P2x2, read from the local table.
    s.window->items().setFilter(Filter::nothing());
    s.window->ops->edit();
    s.window->master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    s.window->save->run();
    QCOMPARE(env.centralOrder(3), (QStringList{"1/", "P2x2"}));
    // Three saves, three procedure calls.
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM CHAMADAS")), 3);
}

void TestCentralReplication::failuresLeaveTheCentralServerUnchanged_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("the procedure raises") << "procedure" << "procedimento recusou";
    // The away row expects the central-unavailable text once the prompt is answered No.
    QTest::newRow("the central server stays away") << "away" << RecordOperations::kCentralTryLater;
    // An empty message means any non-empty refusal text passes.
    QTest::newRow("the local commit fails") << "commit" << "";
}

void TestCentralReplication::failuresLeaveTheCentralServerUnchanged()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    CENTRAL_ENV(env);
    auto s = env.openOrders();
    if (failure == QLatin1String("procedure"))
        env.procedure(QStringLiteral("RAISE EXCEPTION 'procedimento recusou';"));
    if (failure == QLatin1String("commit")) {
        // A deferred constraint that only the local commit refuses.
        env.session.dados->execute(QStringLiteral("CREATE TABLE FS_ALVO (ID INTEGER PRIMARY KEY)"));
        env.session.dados->execute(QStringLiteral("CREATE TABLE FS_MARCA (ID INTEGER, ALVO INTEGER REFERENCES FS_ALVO "
                                                  "(ID) DEFERRABLE INITIALLY DEFERRED)"));
        // The inserted row points at ALVO 99, which FS_ALVO never holds, so the deferred check
        // fails only at the local commit.
        env.storedSql(QStringLiteral("MARCA"), QStringLiteral("INSERT INTO FS_MARCA (ID, ALVO) VALUES (1, 99)"));
        // Binds the stored statement MARCA to the PEDIDOS table at order 1 in the dictionary.
        env.session.dicionario->execute(QStringLiteral(
            "INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA, RETORNO) VALUES ('PEDIDOS', 1, 'MARCA', 'N')"));
        s = env.openOrders();
    }
    // An existing order, so that no key is reserved first.
    s.window->ops->last();
    s.window->ops->edit();
    s.window->master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    if (failure == QLatin1String("away")) {
        // A null connection stands for an unreachable central server, and the No answer declines
        // the prompt the save then raises.
        s.window->ops->centralConnection = [] { return nullptr; };
        env.prompts.answers = {Answer::No};
    }
    // messageOf captures the message reported while the save runs.
    const QString refused = messageOf([&] { s.window->save->run(); });
    // Rows with a text must contain it; the commit row needs only some message.
    QVERIFY2(message.isEmpty() ? !refused.isEmpty() : refused.contains(message), qPrintable(refused));
    // The edit stays pending, so the user can save again.
    QVERIFY(s.window->form->operationPending());
    // The central order 2 still belongs to client 2, with nothing received.
    QCOMPARE(env.centralOrder(2), QStringList{QStringLiteral("2/")});
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM CHAMADAS")), 0);
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM REPLICACOES_RECEBIDAS")), 0);
    // No outbox row survives any of the three failures.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS")), 0);
}

void TestCentralReplication::aCentralCommitLostIsFinishedOnce()
{
    CENTRAL_ENV(env);
    auto s = env.openOrders();
    // The central session ends between the local commit and its own.
    s.replicator->beforeCentralCommit = [&] {
        // Takes the pid of the replicator's own connection and ends it through the inspection
        // connection, so the central commit finds its session gone.
        const qint64 pid = env.central->serverProcessId();
        env.centralSide->session.dados->execute(QStringLiteral("SELECT pg_terminate_backend(:P)"),
                                                {{QStringLiteral("P"), pid}});
    };
    s.window->ops->last();
    s.window->ops->edit();
    s.window->master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    // The save reports an unconfirmed central commit, yet the form is no longer pending, so the
    // local commit stands.
    QCOMPARE(messageOf([&] { s.window->save->run(); }), CentralReplicator::kNotConfirmed);
    QVERIFY(!s.window->form->operationPending());
    // count returns the selected value, so this 1 is the local client, already changed.
    QCOMPARE(env.count(QStringLiteral("SELECT CLIENTE FROM PEDIDOS WHERE PEDIDO = 2")), 1);
    // The central side still shows client 2, and one PENDENTE row waits for the drainer.
    QCOMPARE(env.centralOrder(2), QStringList{QStringLiteral("2/")});
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'PENDENTE'")), 1);

    // Applied once by the drainer, from the committed local rows.
    env.drain();
    // The drainer reads the committed local rows, so the central order becomes client 1.
    QCOMPARE(env.centralOrder(2), QStringList{QStringLiteral("1/")});
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM CHAMADAS")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'ENVIADO'")), 1);
    // A second pass finds no pending row, so the call count stays at 1.
    env.drain();
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM CHAMADAS")), 1);

    // Committed there with the answer lost: the receipt says so, nothing
    // runs again.
    const QString identifier = env.session.dados->selectValue(QStringLiteral("SELECT IDENTIFICADOR FROM FILA_ENVIOS"))
                                   .toString();
    // Reopening the row and adding a receipt with its identifier makes it look as if the central
    // commit happened but its answer was lost.
    env.session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = 'PENDENTE'"));
    env.centralSide->session.dados->execute(
        QStringLiteral("INSERT INTO REPLICACOES_RECEBIDAS (IDENTIFICADOR, TABELA, CHAVE) VALUES (:I, 'PEDIDOS', '2')"),
        {{QStringLiteral("I"), identifier}});
    // Given the receipt, the pass marks the row ENVIADO without calling the procedure and removes
    // the receipt, leaving 0.
    env.drain();
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM CHAMADAS")), 1);
    QCOMPARE(env.onCentral(QStringLiteral("SELECT COUNT(*) FROM REPLICACOES_RECEBIDAS")), 0);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'ENVIADO'")), 1);

    // A record deleted here since is not copied; its row closes.
    env.session.dados->execute(QStringLiteral("UPDATE FILA_ENVIOS SET SITUACAO = 'PENDENTE'"));
    // With the local record gone, the pass closes the row as FECHADO and the central side keeps
    // client 1.
    env.session.dados->execute(QStringLiteral("DELETE FROM PEDIDOS WHERE PEDIDO = 2"));
    env.drain();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM FILA_ENVIOS WHERE SITUACAO = 'FECHADO'")), 1);
    QCOMPARE(env.centralOrder(2), QStringList{QStringLiteral("1/")});
}

QTEST_GUILESS_MAIN(TestCentralReplication)
#include "tst_centralreplication.moc"
