// Form windows working at the same time, each on its own connection: a
// window whose user is still typing keeps no other window (of this program
// or another) from saving, and a program killed while it edits or while it
// saves leaves every record whole.
//
// The same program is the other one: started with "--editor ROOT SERVER" it
// reads commands on its input ("edit NAME": the last client in edit with
// NAME typed; "save"; "client NAME": a new client saved; "new order": an
// order of two items saved; "order": an order of two items saved up to its
// commit, where it stops) and answers each on its output. It waits at most
// a second for another program's lock.

#include "OrderEntry.h"
#include "RecordsFixture.h"

#include "common/Errors.h"

#include <QProcess>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

#include <signal.h>

class TestConcurrentWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void typingWindowBlocksNoSave_data();
    void typingWindowBlocksNoSave();
    void otherProgramEditsAndIsKilled();
    void postingWindowBlocksNoSave();
    void postedOrderSavesWholeOrNothing();
    void rulesReadTheWindowsWaitingRows();
};

namespace {

const std::vector<OrderEntry::Item> kTwoItems{{QStringLiteral("P1"), 1, 5}, {QStringLiteral("P1"), 2, 5}};

void addProduct(RecordsEnv &env)
{
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P2', 'Lápis')"));
}

// A new order's header and first item, the item posted as the user moves on
// to a second line (on SQLite gathered for the save, not in the table yet).
void typeFirstItem(RecordsEnv::Window &w)
{
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    w.items().append();
    w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P1"));
    w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(3);
    w.items().append();
}

// A new order typed as a user does: its first item posts the header, the
// second posts the first as the user moves on, and is left being typed.
void typeOrder(RecordsEnv::Window &w)
{
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    for (const char *product : {"P1", "P2"}) {
        w.items().append();
        w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QString::fromLatin1(product));
        w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(3);
        w.items().fieldByName(QStringLiteral("PRECO")).setValue(4);
    }
}

// Saves an order of two items through a window of its own.
QString saveOrder(RecordsEnv &env)
{
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    for (const OrderEntry::Item &item : kTwoItems) {
        w.items().append();
        w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(item.product);
        w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(item.quantity);
        w.items().fieldByName(QStringLiteral("PRECO")).setValue(item.price);
    }
    w.save->run();
    return w.ops->savedKey();
}

int runEditor(const QString &root, const QString &server)
{
    auto inst = TestInstallation::openExisting(root, server);
    SessionState session;
    session.settings = inst->settings();
    ConnectionParams params = inst->openData()->params();
    params.busyTimeoutMs = 1000;
    session.dados = Connection::open(params);
    session.dicionario = inst->openDictionary();
    OrderEntry::logInAsAdmin(session);
    UnattendedPrompts prompts;
    OpenRequest opening;
    opening.currentObjectCode = QStringLiteral("CLIENTES");
    std::unique_ptr<FormSession> form = FormSession::open(session, opening, &prompts);
    RecordOperations ops(session, *form, prompts);
    ops.installMasterRules();
    SavePipeline save(ops);
    OrderEntry orders(session);
    const auto answer = [](const char *text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            if (line.rfind("edit ", 0) == 0) {
                ops.last();
                ops.edit();
                form->model().masterDataSet().fieldByName(QStringLiteral("NOME")).setValue(
                    QString::fromStdString(line.substr(5)));
                answer("editing");
            } else if (line == "save") {
                save.run();
                answer("saved");
            } else if (line.rfind("client ", 0) == 0) {
                ops.insert();
                form->model().masterDataSet().fieldByName(QStringLiteral("NOME")).setValue(
                    QString::fromStdString(line.substr(7)));
                save.run();
                answer("saved");
            } else if (line == "new order") {
                orders.saveOrder({{QStringLiteral("CLIENTE"), 2}}, kTwoItems);
                answer("saved");
            } else if (line == "order") {
                // Stops with the order written and not committed, its locks
                // held, until it is killed.
                orders.save->onStep = [&answer](SavePipeline::Step step) {
                    if (step != SavePipeline::Step::Commit)
                        return;
                    answer("committing");
                    std::string wait;
                    std::getline(std::cin, wait);
                    throw SilentAbort();
                };
                orders.saveOrder({{QStringLiteral("CLIENTE"), 2}}, kTwoItems);
            }
        } catch (const std::exception &e) {
            std::printf("error: %s\n", e.what());
            std::fflush(stdout);
        }
    }
    return 0;
}

// The next line the child answers, within `ms`.
QString answerOf(QProcess &child, int ms = 60000)
{
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(ms))
            return QStringLiteral("<no answer>");
    }
    return QString::fromUtf8(child.readLine()).trimmed();
}

void startEditor(QProcess &child, RecordsEnv &env)
{
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--editor"), env.inst->root(), env.inst->serverText()});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted());
}

void killChild(QProcess &child)
{
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
}

} // namespace

void TestConcurrentWindows::typingWindowBlocksNoSave_data()
{
    // What the first window's user has typed when the second saves.
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("check");
    QTest::newRow("a client in edit") << "CLIENTES" << false << "NOME" << "Bruna"
                                      << "SELECT COUNT(*) FROM CLIENTES WHERE NOME = 'Bruna'";
    QTest::newRow("a new client") << "CLIENTES" << true << "NOME" << "Carla"
                                  << "SELECT COUNT(*) FROM CLIENTES WHERE NOME = 'Carla'";
    QTest::newRow("an order's header in edit") << "PEDIDOS" << false << "TOTAL" << "77,00"
                                               << "SELECT COUNT(*) FROM PEDIDOS WHERE TOTAL = 77";
}

void TestConcurrentWindows::typingWindowBlocksNoSave()
{
    QFETCH(QString, form);
    QFETCH(bool, inserting);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, check);
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    addProduct(env);
    auto &typing = env.open(form);
    if (inserting) {
        typing.ops->insert();
    } else {
        typing.ops->last();
        typing.ops->edit();
    }
    typing.master().fieldByName(field).setAsString(text);

    // Another window of the program saves at once, and again.
    QCOMPARE(messageOf([&] { saveOrder(env); }), QString());
    QCOMPARE(messageOf([&] { saveOrder(env); }), QString());
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), 4);

    // The first then saves too.
    QCOMPARE(messageOf([&] { typing.save->run(); }), QString());
    QVERIFY(!typing.form->operationPending());
    QCOMPARE(env.count(check), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 4);
}

void TestConcurrentWindows::otherProgramEditsAndIsKilled()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    addProduct(env);

    QProcess other;
    startEditor(other, env);
    other.write("edit Bruna\n");
    QCOMPARE(answerOf(other), QStringLiteral("editing"));
    // This program saves while the other one's user types.
    QCOMPARE(messageOf([&] { saveOrder(env); }), QString());
    other.write("save\n");
    QCOMPARE(answerOf(other), QStringLiteral("saved"));
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE CLIENTE = 2 AND NOME = 'Bruna'")), 1);

    // Killed while it saves an order: nothing of that order stays, and this
    // program saves at once once it is gone.
    other.write("order\n");
    QCOMPARE(answerOf(other), QStringLiteral("committing"));
    killChild(other);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 3);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), 2);
    QCOMPARE(messageOf([&] { saveOrder(env); }), QString());

    // Killed while its user types: the record stays as it was saved.
    QProcess again;
    startEditor(again, env);
    again.write("edit Beatriz\n");
    QCOMPARE(answerOf(again), QStringLiteral("editing"));
    QCOMPARE(messageOf([&] { saveOrder(env); }), QString());
    killChild(again);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE CLIENTE = 2 AND NOME = 'Bruna'")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 5);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), 6);
}

void TestConcurrentWindows::postingWindowBlocksNoSave()
{
    TEST_INSTALLATION(inst);
    if (inst->backend() != Backend::Sqlite)
        QSKIP("A server locks the rows a transaction writes, not the whole database");
    RecordsEnv env(std::move(inst));
    addProduct(env);
    const qint64 orders = env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"));
    auto &posting = env.open(QStringLiteral("PEDIDOS"));
    typeOrder(posting);
    const QVariant key = posting.master().field(0).value();
    const QString keyText = posting.master().field(0).asString();
    QVERIFY(!key.isNull());

    // Another program saves a client and an order of its own at once.
    QProcess other;
    startEditor(other, env);
    other.write("client Denise\n");
    QCOMPARE(answerOf(other), QStringLiteral("saved"));
    other.write("new order\n");
    QCOMPARE(answerOf(other), QStringLiteral("saved"));
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), orders + 1);

    // The first window's save fails half-way through its items (a row
    // another user stored meanwhile is in the way): nothing of it is
    // written, and the window keeps what its user typed.
    env.session.dados->execute(
        QStringLiteral("CREATE UNIQUE INDEX PEDIDOS_ITENS_TRES ON PEDIDOS_ITENS (PRODUTO) WHERE QUANTIDADE = 3"));
    const QString blocker = QStringLiteral("PEDIDOS_ITENS WHERE PEDIDO = 1 AND PRODUTO = 'P2'");
    env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE) VALUES (1, 'P2', 3)"));
    const SqlParams byKey{{QStringLiteral("K"), key}};
    QVERIFY(!messageOf([&] { posting.save->run(); }).isEmpty());
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = :K"), byKey), 0);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = :K"), byKey), 0);
    QVERIFY(posting.form->operationPending());
    QCOMPARE(posting.items().rowCount(), 2);
    QCOMPARE(posting.master().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 1);
    // Meanwhile the other program still saves at once.
    other.write("client Elisa\n");
    QCOMPARE(answerOf(other), QStringLiteral("saved"));

    // Out of the way, the save is tried again and keeps the order's number,
    // its items pointing at it.
    env.session.dados->execute(QStringLiteral("DELETE FROM ") + blocker);
    QCOMPARE(messageOf([&] { posting.save->run(); }), QString());
    QCOMPARE(posting.ops->savedKey(), keyText);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = :K AND CLIENTE = 1"), byKey), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = :K AND QUANTIDADE = 3 "
                                      "AND PRODUTO IN ('P1', 'P2')"),
                       byKey),
             2);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), orders + 2);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE NOME IN ('Denise', 'Elisa')")), 2);
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(30000));
}

void TestConcurrentWindows::postedOrderSavesWholeOrNothing()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    addProduct(env);
    const QString orders = QStringLiteral("SELECT COUNT(*) FROM PEDIDOS");
    const QString items = QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS");
    const qint64 ordersBefore = env.count(orders);
    const qint64 itemsBefore = env.count(items);
    // The order's total sums its items' prices.
    env.session.dicionario->execute(
        QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 10, 'TOTAL')"));
    env.session.dicionario->execute(
        QStringLiteral("INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO) "
                       "VALUES ('PEDIDOS', 10, 10, 'PEDIDOS_ITENS', 'PRECO')"));
    auto &w = env.open(QStringLiteral("PEDIDOS"));

    // Cancelled: nothing of the order stays, and the next one starts clean.
    typeOrder(w);
    env.prompts.answers = {UserPrompts::Answer::Yes};
    w.ops->cancel();
    QVERIFY(!w.form->operationPending());
    QCOMPARE(env.count(orders), ordersBefore);
    QCOMPARE(env.count(items), itemsBefore);

    // The total counts the item posted and not saved yet, and the window
    // still keeps nobody from writing.
    typeOrder(w);
    const Field &total = w.master().fieldByName(QStringLiteral("TOTAL"));
    QCOMPARE(total.asDecimal(), *Decimal::parsePlain(u"4"));
    env.session.dados->execute(QStringLiteral("UPDATE PRODUTOS SET DESCRICAO = 'Caneta Azul' WHERE PRODUTO = 'P1'"));

    // Saved: the header with its total and both items, linked by the
    // header's number.
    QCOMPARE(messageOf([&] { w.save->run(); }), QString());
    const SqlParams byKey{{QStringLiteral("K"), w.ops->savedKey()}};
    QCOMPARE(env.count(orders), ordersBefore + 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = :K AND CLIENTE = 1 AND TOTAL = 8"),
                       byKey),
             1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = :K AND QUANTIDADE = 3"),
                       byKey),
             2);
    QCOMPARE(env.count(items), itemsBefore + 2);
    QCOMPARE(w.items().rowCount(), 2);
}

void TestConcurrentWindows::rulesReadTheWindowsWaitingRows()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    addProduct(env);
    // A product may stand once per order: the rule reads the order's items
    // from the table, where the window's first item must be found.
    env.session.dicionario->execute(
        QStringLiteral("UPDATE CAMPOS SET SQL_VALIDACAO = :S WHERE TABELA = 'PEDIDOS_ITENS' AND CAMPO = 'PRODUTO'"),
        {{QStringLiteral("S"), QStringLiteral("SELECT 'Produto Já Lançado Neste Pedido' FROM PEDIDOS_ITENS "
                                              "WHERE PEDIDO = :PEDIDO AND PRODUTO = :PRODUTO")}});
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    typeFirstItem(w);
    Field &product = w.items().fieldByName(QStringLiteral("PRODUTO"));
    QCOMPARE(messageOf([&] { product.setValue(QStringLiteral("P1")); }), QStringLiteral("Produto Já Lançado Neste Pedido"));
    QCOMPARE(messageOf([&] { product.setValue(QStringLiteral("P2")); }), QString());
    if (env.inst->backend() == Backend::Sqlite) {
        // The rule's look gave the lock back: the window still waits for its
        // save, and another window (without the rule) saves at once.
        QVERIFY(w.form->connection().awaitsFirstWrite());
        env.session.dicionario->execute(QStringLiteral("UPDATE CAMPOS SET SQL_VALIDACAO = NULL"));
        QCOMPARE(messageOf([&] { saveOrder(env); }), QString());
    }
    w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(2);
    QCOMPARE(messageOf([&] { w.save->run(); }), QString());
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = :K"),
                       {{QStringLiteral("K"), w.ops->savedKey()}}),
             2);
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--editor") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return runEditor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "editor: %s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    TestConcurrentWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_concurrentwindows.moc"
