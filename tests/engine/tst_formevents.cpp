// The events of a form window's datasets: silent aborts outside an
// operation, the delete question, detail rights, the stamps of new and
// edited rows, the table hooks and their markers, the integration check,
// the detail's required fields, totals (apportionments applying nothing),
// the call centre's client row and the change log.

#include "SampleBusiness.h"
#include "SampleBusinessTables.h"
#include "SampleSession.h"
#include "ScriptedPrompts.h"

#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"
#include "designer/ApplyTableDdl.h"
#include "engine/form/FormSession.h"
#include "engine/events/FormEvents.h"

#include <QTest>

// Qt Test runs each slot once for every backend row from initTestCase_data, crossed with the rows
// of the slot's own _data function where it has one.
class TestFormEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void silentAborts_data();
    void silentAborts();
    void deleteAsksOnce_data();
    void deleteAsksOnce();
    void detailRights_data();
    void detailRights();
    void stamps_data();
    void stamps();
    void linkFieldStamp_data();
    void linkFieldStamp();
    void telesalesClientRow_data();
    void telesalesClientRow();
    void companyThatIsNoNumber();
    void authorizationOnEveryTransaction_data();
    void authorizationOnEveryTransaction();
    void hooksRunOncePerEvent_data();
    void hooksRunOncePerEvent();
    void hookMarkers_data();
    void hookMarkers();
    void integrityRefusesEdit();
    void requiredDetailField();
    void totalsFollowDetails();
    void changeLogRowsAndRollback();
    void changeLogOfDeleteAndPasswords();
    void changeLogOfALongSave();
    void untouchedAppendIsDropped();
};

namespace {

using DictionaryRows::field;

const QString kOrders = QStringLiteral("PEDIDOS");

// Gives a sample session one product, one item on order 2 and two more users, logged in as user 1.
// The write helpers add the tables and forms that only some tests need.
struct Env : SampleSession
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &d = *session.dados;
        d.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        // Order 2's item as the window would have written it, origin columns included.
        d.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO, FORMULARIO_ORIGEM, "
                                 "TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM) VALUES (2, 'P1', 1, 20, 200002, 100005, 2)"));
        // Users 2 and 3 exist to act as authorizers. detailRights restricts user 3 the same way as
        // user 1 and leaves user 2 free.
        d.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN) VALUES (2, 'GERENTE')"));
        d.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN) VALUES (3, 'CAIXA')"));
        // User 1 becomes the session user, the one the detail restriction and the stamp
        // USUARIO_LOGADO=1 refer to.
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    }

    // Flushes the session's execution log on the way out, as integrityRefusesEdit does before it
    // counts the logged rows.
    ~Env() { session.executionLog.flush(); }

    // Writes SQL text into one of a table's hook columns. The column name is spliced in with arg
    // because SQL binds only values, while the text and the table name go as parameters.
    void setTableSql(const QString &table, const QString &column, const QString &text)
    {
        session.dicionario->execute(QStringLiteral("UPDATE TABELAS SET %1 = :T WHERE TABELA = :TABELA").arg(column),
                                    {{QStringLiteral("T"), text}, {QStringLiteral("TABELA"), table}});
    }

    // The order form with its items shown in two grids.
    void writeTwoGridForm()
    {
        // Copies the order form under a new code and numid and repeats its items view with ordem
        // 30. The form then opens with three datasets, as hooksRunOncePerEvent checks.
        FormDef form = SampleBusiness::forms().at(1);
        form.formulario = QStringLiteral("PEDIDOS_DUPLO");
        form.numid = 200020;
        ViewDef second = form.views.at(1);
        second.ordem = 30;
        second.descricao = QStringLiteral("Itens Outra Vez");
        form.views << second;
        DictionaryRows::writeForm(*session.dicionario, form);
    }

    // A table whose rows take every stamp, with its record-view form.
    void writeVisits()
    {
        const QString n = QStringLiteral("N");
        const QString a = QStringLiteral("A");
        // The SENHA formatting on CODIGO_ACESSO is what changeLogOfDeleteAndPasswords expects to
        // see logged as "***".
        FieldDef access = field(QStringLiteral("CODIGO_ACESSO"), QStringLiteral("Código de Acesso"), a, 20);
        access.formatacao = QStringLiteral("SENHA");
        TableDef visits = DictionaryRows::table(
            QStringLiteral("VISITAS"), QStringLiteral("Visitas"), 100030,
            {field(QStringLiteral("VISITA"), QStringLiteral("Visita"), QStringLiteral("+"), 10),
             field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), n, 10, 0),
             field(QStringLiteral("DATA_HORA"), QStringLiteral("Data e Hora"), QStringLiteral("H"), 1),
             field(QStringLiteral("USUARIO_LOGADO"), QStringLiteral("Usuário"), n, 10, 0),
             field(QStringLiteral("EMPRESA"), QStringLiteral("Empresa"), n, 5, 0),
             field(QStringLiteral("LOJA"), QStringLiteral("Loja"), n, 5, 0),
             field(QStringLiteral("CAIXA_LOJA"), QStringLiteral("Caixa"), n, 5, 0),
             field(QStringLiteral("ACAO"), QStringLiteral("Ação"), n, 10, 0),
             field(QStringLiteral("ENTIDADE"), QStringLiteral("Entidade"), n, 10, 0),
             field(QStringLiteral("LEAD"), QStringLiteral("Lead"), n, 10, 0),
             field(QStringLiteral("SAUDACAO"), QStringLiteral("Saudação"), a, 50),
             field(QStringLiteral("TELEFONE"), QStringLiteral("Telefone"), a, 20),
             access,
             field(QStringLiteral("OBSERVACAO"), QStringLiteral("Observação"), a, 100)});
        DictionaryRows::writeTable(*session.dicionario, visits);
        // The dictionary row is written first, then ApplyTableDdl is run for VISITAS against the
        // data connection.
        ApplyTableDdl(*session.dicionario, *session.dados).run(QStringLiteral("VISITAS"));
        FormDef form;
        form.formulario = QStringLiteral("VISITAS");
        form.descricao = QStringLiteral("Visitas");
        form.numid = 200030;
        form.views << SampleBusiness::view(10, 2, visits, QStringLiteral("Visita"));
        DictionaryRows::writeForm(*session.dicionario, form);
    }

    // A call-centre record with its list of clients, in a record view over
    // a grid.
    void writeTelesales()
    {
        const QString n = QStringLiteral("N");
        TableDef calls = DictionaryRows::table(
            QStringLiteral("TELEVENDAS"), QStringLiteral("Televendas"), 100031,
            {field(QStringLiteral("TELEVENDA"), QStringLiteral("Televenda"), QStringLiteral("+"), 10),
             field(QStringLiteral("ENTIDADE"), QStringLiteral("Entidade"), n, 10, 0),
             field(QStringLiteral("OBSERVACAO"), QStringLiteral("Observação"), QStringLiteral("A"), 100)});
        // Registers TELEVENDAS_CLIENTES as the calls' detail table, the client list that
        // telesalesClientRow expects a post to fill.
        calls.details.append({10, QStringLiteral("TELEVENDAS_CLIENTES")});
        TableDef clients = DictionaryRows::table(
            QStringLiteral("TELEVENDAS_CLIENTES"), QStringLiteral("Clientes da Televenda"), 100032,
            {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
             field(QStringLiteral("TELEVENDA"), QStringLiteral("Televenda"), n, 10, 0),
             field(QStringLiteral("ENTIDADE"), QStringLiteral("Entidade"), n, 10, 0)});
        SampleBusinessTables::add(*session.dicionario, *session.dados, {clients, calls});
        FormDef form;
        form.formulario = QStringLiteral("TELEVENDAS");
        form.descricao = QStringLiteral("Televendas");
        form.numid = 200031;
        form.views << SampleBusiness::view(10, 2, calls, QStringLiteral("Televenda"))
                   << SampleBusiness::view(20, 1, clients, QStringLiteral("Clientes"));
        DictionaryRows::writeForm(*session.dicionario, form);
    }

    // The order total sums the items' prices; a second total names a field
    // the orders lack.
    void writeTotals()
    {
        Connection &dic = *session.dicionario;
        // ORDEM numbers the two totals, 10 for TOTAL and 20 for DESCONTO. Each TOTALIZACAO_ORIGEM
        // row points back at one of them through ORDEM_TOTALIZACAO and names the item column it
        // sums.
        dic.execute(QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 10, 'TOTAL')"));
        dic.execute(QStringLiteral("INSERT INTO TOTALIZACAO (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 20, 'DESCONTO')"));
        dic.execute(QStringLiteral("INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO) "
                                   "VALUES ('PEDIDOS', 10, 10, 'PEDIDOS_ITENS', 'PRECO')"));
        dic.execute(QStringLiteral("INSERT INTO TOTALIZACAO_ORIGEM (TABELA, ORDEM_TOTALIZACAO, ORDEM, TABELA_ORIGEM, CAMPO) "
                                   "VALUES ('PEDIDOS', 20, 10, 'PEDIDOS_ITENS', 'QUANTIDADE')"));
    }

    // Opens the form on the record with the given key. Tests that only append new rows pass 0.
    std::unique_ptr<FormSession> open(const QString &form, qint64 key, UserPrompts *prompts)
    {
        OpenRequest o;
        o.currentObjectCode = form;
        o.recordKeyToEdit = key;
        return FormSession::open(session, o, prompts);
    }

    // Runs a single-value query such as a COUNT and returns it as a 64-bit integer, ready for
    // QCOMPARE against plain numbers.
    qint64 count(Connection &c, const QString &sql)
    {
        return c.selectValue(sql).toLongLong();
    }
};

// Builds the result ScriptedPrompts returns from its authorization dialog when the test wants that
// user to be the authorizer. Tests queue a default AuthorizationResult where the dialog is to come
// back cancelled.
AuthorizationResult authorizedBy(qint64 user)
{
    AuthorizationResult r;
    r.result = 2;
    r.level = 1;
    r.user = user;
    return r;
}

// Appends an item for product P1 at the given price and posts it. The price is parsed as an exact
// decimal, so sums such as 0.10 + 0.20 compare exactly.
void newItem(Dataset &items, const QString &price)
{
    items.append();
    items.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P1"));
    items.fieldByName(QStringLiteral("PRECO")).setValue(QVariant::fromValue(*Decimal::parsePlain(price)));
    items.post();
}

} // namespace

// --- silent aborts ---

void TestFormEvents::silentAborts_data()
{
    // Dataset 0 is the order and 1 its items; each of the three operations is tried on both.
    QTest::addColumn<int>("dataset");
    QTest::addColumn<QString>("operation");
    QTest::newRow("insert master") << 0 << QStringLiteral("insert");
    QTest::newRow("edit master") << 0 << QStringLiteral("edit");
    QTest::newRow("delete master") << 0 << QStringLiteral("delete");
    QTest::newRow("insert detail") << 1 << QStringLiteral("insert");
    QTest::newRow("edit detail") << 1 << QStringLiteral("edit");
    QTest::newRow("delete detail") << 1 << QStringLiteral("delete");
}

void TestFormEvents::silentAborts()
{
    QFETCH(int, dataset);
    QFETCH(QString, operation);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    ScriptedPrompts prompts;
    auto form = env.open(kOrders, 2, &prompts);
    // No setOperation call has been made, so the window has no operation pending and every change
    // must end in a SilentAbort.
    QVERIFY(!form->operationPending());
    Dataset &ds = form->model().dataSet(dataset);
    const int rows = ds.rowCount();
    try {
        if (operation == QLatin1String("insert"))
            ds.append();
        else if (operation == QLatin1String("edit"))
            ds.edit();
        else
            ds.remove();
        QFAIL("the operation went on without an operation pending");
    } catch (const SilentAbort &) {
    }
    // After the abort the dataset is back in Browse with its row count unchanged and nothing was
    // asked. The database still holds the single seeded item and both orders.
    QCOMPARE(ds.state(), DatasetState::Browse);
    QCOMPARE(ds.rowCount(), rows);
    QVERIFY(prompts.asked.isEmpty());
    QCOMPARE(env.count(form->connection(), QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), 1);
    QCOMPARE(env.count(form->connection(), QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 2);
}

// --- delete ---

void TestFormEvents::deleteAsksOnce_data()
{
    QTest::addColumn<QChar>("mode");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("itemsLeft");
    // This is the confirmation text ScriptedPrompts records. The X row expects no question at all.
    const QStringList question{QStringLiteral("confirm: Confirme a Exclusão\r\ndo Registro...")};
    QTest::newRow("yes deletes") << QChar('A') << true << question << 0;
    QTest::newRow("no keeps the row") << QChar('A') << false << question << 1;
    QTest::newRow("the delete button asked already") << QChar('X') << true << QStringList() << 0;
}

void TestFormEvents::deleteAsksOnce()
{
    QFETCH(QChar, mode);
    QFETCH(bool, answer);
    QFETCH(QStringList, asked);
    QFETCH(int, itemsLeft);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    ScriptedPrompts prompts;
    // An answer is queued only for the rows that expect the question.
    if (!asked.isEmpty())
        prompts.answers << (answer ? UserPrompts::Answer::Yes : UserPrompts::Answer::No);
    auto form = env.open(kOrders, 2, &prompts);
    // In mode A the delete asks its confirmation. Mode X counts as already confirmed by the delete
    // button, so remove goes ahead without a question.
    form->setOperation(mode, true);
    Dataset &items = form->model().dataSet(1);
    // A No answer comes out as a SilentAbort and keeps the item. Yes removes it from both the
    // dataset and PEDIDOS_ITENS.
    try {
        items.remove();
        QVERIFY(answer);
    } catch (const SilentAbort &) {
        QVERIFY(!answer);
    }
    QCOMPARE(prompts.asked, asked);
    QCOMPARE(items.rowCount(), itemsLeft);
    QCOMPARE(env.count(form->connection(), QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), itemsLeft);
}

// --- detail rights ---

void TestFormEvents::detailRights_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<qint64>("authorizer");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("no") << int(UserPrompts::Answer::No) << qint64(-1) << QStringLiteral("silent");
    QTest::newRow("cancel") << int(UserPrompts::Answer::Cancel) << qint64(-1) << QStringLiteral("silent");
    QTest::newRow("authorization cancelled") << int(UserPrompts::Answer::Yes) << qint64(0) << QStringLiteral("silent");
    QTest::newRow("authorized by a free user") << int(UserPrompts::Answer::Yes) << qint64(2) << QStringLiteral("edit");
    QTest::newRow("authorizer restricted too")
        << int(UserPrompts::Answer::Yes) << qint64(3)
        << QStringLiteral("Usuário Não Tem Permissão para a Operação Solicitada...");
}

void TestFormEvents::detailRights()
{
    QFETCH(int, answer);
    QFETCH(qint64, authorizer);
    QFETCH(QString, outcome);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &d = *env.session.dados;
    // Users 1 (the session user) and 3 are restricted on PEDIDOS_ITENS, and user 2 is not.
    // Authorization by 2 therefore lets the edit through, while authorization by 3 ends in the
    // permission error.
    d.execute(QStringLiteral("INSERT INTO USUARIOS_DETAIL (USUARIO, TABELA) VALUES (1, 'PEDIDOS_ITENS')"));
    d.execute(QStringLiteral("INSERT INTO USUARIOS_DETAIL (USUARIO, TABELA) VALUES (3, 'PEDIDOS_ITENS')"));
    ScriptedPrompts prompts;
    prompts.answers << UserPrompts::Answer(answer);
    // An authorizer of -1 marks rows where the question is refused before any dialog, so none is
    // queued. An authorizer of 0 queues a cancelled dialog.
    if (authorizer >= 0)
        prompts.authorizations << (authorizer > 0 ? authorizedBy(authorizer) : AuthorizationResult());
    auto form = env.open(kOrders, 2, &prompts);
    form->setOperation(QLatin1Char('A'), true);
    // The master is not a detail: no question.
    form->model().masterDataSet().edit();
    QVERIFY(prompts.asked.isEmpty());

    Dataset &items = form->model().dataSet(1);
    QString result = QStringLiteral("edit");
    try {
        items.edit();
    } catch (const SilentAbort &) {
        result = QStringLiteral("silent");
    } catch (const UserError &e) {
        result = e.message();
    }
    QCOMPARE(result, outcome);
    QCOMPARE(items.state(), outcome == QLatin1String("edit") ? DatasetState::Edit : DatasetState::Browse);
    // Every row asks the access question first. The authorization dialog follows only when the
    // answer was Yes.
    QCOMPARE(prompts.asked.first(),
             QStringLiteral("ask: Acesso Negado, Deseja Informar Login e Senha para Autorização..."));
    if (authorizer >= 0)
        QCOMPARE(prompts.asked.at(1), QStringLiteral("authorize: PEDIDOS"));

    // Switched off, the window does not ask.
    items.cancel();
    form->detailRightsActive = false;
    prompts.asked.clear();
    items.edit();
    QVERIFY(prompts.asked.isEmpty());
}

// --- stamps ---

void TestFormEvents::stamps_data()
{
    // afterEdit is what the field shows after edit on a stored row whose stamped fields are all
    // NULL. Only DATA_HORA, USUARIO_LOGADO, EMPRESA, LOJA and CAIXA_LOJA are filled in again.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("afterInsert");
    QTest::addColumn<QString>("afterEdit");
    QTest::addColumn<bool>("locked");
    // "(hora)" stands for the server's current time; "" for NULL.
    QTest::newRow("ACAO") << "ACAO" << "7" << "" << false;
    QTest::newRow("ENTIDADE") << "ENTIDADE" << "8" << "" << false;
    QTest::newRow("LEAD") << "LEAD" << "9" << "" << false;
    QTest::newRow("DATA_HORA") << "DATA_HORA" << "(hora)" << "(hora)" << true;
    QTest::newRow("USUARIO_LOGADO") << "USUARIO_LOGADO" << "1" << "1" << true;
    QTest::newRow("EMPRESA") << "EMPRESA" << "3" << "3" << true;
    QTest::newRow("LOJA") << "LOJA" << "3" << "3" << true;
    QTest::newRow("SAUDACAO") << "SAUDACAO" << "Bom dia" << "" << false;
    // TELEFONE, like the other request values, is set only on insert, but unlike them it turns
    // read-only once set.
    QTest::newRow("TELEFONE") << "TELEFONE" << "5511" << "" << true;
    QTest::newRow("CAIXA_LOJA") << "CAIXA_LOJA" << "2" << "2" << true;
    QTest::newRow("not stamped") << "OBSERVACAO" << "" << "" << false;
}

void TestFormEvents::stamps()
{
    QFETCH(QString, field);
    QFETCH(QString, afterInsert);
    QFETCH(QString, afterEdit);
    QFETCH(bool, locked);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeVisits();
    env.session.options.setEdit(12, QStringLiteral("3"));
    env.session.options.setEdit(13, QStringLiteral("2"));
    // Stored with only CLIENTE, so the visit with key 1 has every stamped field NULL for the edit
    // half of the test.
    env.session.dados->execute(QStringLiteral("INSERT INTO VISITAS (CLIENTE) VALUES (1)"));
    ScriptedPrompts prompts;
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("VISITAS");
    // These are the values the request hands over. The table rows expect them on ACAO, ENTIDADE,
    // LEAD, SAUDACAO and TELEFONE of a new row.
    o.crmAction = 7;
    o.crmEntity = 8;
    o.crmLead = 9;
    o.crmGreeting = QStringLiteral("Bom dia");
    o.crmPhone = QStringLiteral("5511");
    auto form = FormSession::open(env.session, o, &prompts);
    form->setOperation(QLatin1Char('I'), true);
    Dataset &visits = form->model().masterDataSet();

    // Server time is accepted within two minutes of the test's clock; any other value is compared
    // as edit text, and the empty string means NULL. A field counts as locked only where it was
    // expected to receive a value.
    const auto check = [&](const QString &expected) {
        const Field &f = visits.fieldByName(field);
        if (expected == QLatin1String("(hora)")) {
            QVERIFY(!f.isNull());
            QVERIFY(qAbs(f.asDateTime().secsTo(QDateTime::currentDateTime())) < 120);
        } else {
            QCOMPARE(f.editText(), expected);
        }
        QCOMPARE(f.isReadOnly(), locked && !expected.isEmpty());
    };
    visits.append();
    check(afterInsert);
    visits.cancel();

    // An existing row with every stamped field empty.
    visits.setFilter(Filter::equals(QStringLiteral("VISITA"), 1));
    QCOMPARE(visits.rowCount(), 1);
    // The insert check may have left the field read-only. Unlocking it here lets the edit check
    // see whether edit locks it again.
    visits.fieldByName(field).setReadOnly(false);
    visits.edit();
    check(afterEdit);
    QVERIFY(prompts.asked.isEmpty());
}

void TestFormEvents::linkFieldStamp_data()
{
    QTest::addColumn<qint64>("linkValue");
    QTest::addColumn<QString>("client");
    QTest::newRow("linked to client 2") << qint64(2) << QStringLiteral("2");
    QTest::newRow("not linked") << qint64(0) << QString();
}

void TestFormEvents::linkFieldStamp()
{
    QFETCH(qint64, linkValue);
    QFETCH(QString, client);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    ScriptedPrompts prompts;
    OpenRequest o;
    o.currentObjectCode = kOrders;
    o.linkFieldName = QStringLiteral("CLIENTE");
    // A link value of 0 leaves the window unlinked, so a new order's CLIENTE stays empty.
    o.linkFieldValue = linkValue;
    auto form = FormSession::open(env.session, o, &prompts);
    form->setOperation(QLatin1Char('I'), true);
    Dataset &orders = form->model().masterDataSet();
    Dataset &items = form->model().dataSet(1);
    // A linked window opens on the caller's order, in edit: leave it as it was.
    if (orders.isEditing())
        orders.cancel();

    // A new order of a linked window belongs to the caller's client.
    orders.append();
    QCOMPARE(orders.fieldByName(QStringLiteral("CLIENTE")).editText(), client);
    if (client.isEmpty())
        orders.fieldByName(QStringLiteral("CLIENTE")).setValue(1); // required
    orders.post();
    // field(0) is the order's key, filled in by the post.
    const qint64 order = orders.field(0).asInteger();
    // Only the linked row stores the order under client 2; the unlinked one was given client 1 by
    // hand.
    QCOMPARE(env.count(form->connection(),
                       QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = %1 AND CLIENTE = 2").arg(order)),
             linkValue > 0 ? 1 : 0);
    // Its items, which have no such field, are only tied to their order.
    items.append();
    QCOMPARE(items.fieldByName(QStringLiteral("PEDIDO")).asInteger(), order);
    items.cancel();
    QVERIFY(prompts.asked.isEmpty());
}

void TestFormEvents::telesalesClientRow_data()
{
    QTest::addColumn<qint64>("entity");
    QTest::addColumn<int>("clientRows");
    QTest::newRow("entity handed over") << qint64(8) << 1;
    QTest::newRow("no entity") << qint64(0) << 0;
}

void TestFormEvents::telesalesClientRow()
{
    QFETCH(qint64, entity);
    QFETCH(int, clientRows);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeTelesales();
    ScriptedPrompts prompts;
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("TELEVENDAS");
    // An entity of 0 means none was handed over, and posting then adds no client row.
    o.crmEntity = entity;
    auto form = FormSession::open(env.session, o, &prompts);
    form->setOperation(QLatin1Char('I'), true);
    Dataset &calls = form->model().masterDataSet();
    Dataset &clients = form->model().dataSet(1);

    // Posting the call adds the handed-over entity to its client list,
    // saved with the call's key.
    calls.append();
    calls.fieldByName(QStringLiteral("OBSERVACAO")).setValue(QStringLiteral("Retornar amanhã"));
    calls.post();
    QCOMPARE(clients.rowCount(), clientRows);
    const qint64 call = calls.field(0).asInteger();
    QCOMPARE(env.count(form->connection(),
                       QStringLiteral("SELECT COUNT(*) FROM TELEVENDAS_CLIENTES WHERE TELEVENDA = %1 AND ENTIDADE = 8")
                           .arg(call)),
             clientRows);
    if (clientRows == 0)
        return;
    QCOMPARE(clients.fieldByName(QStringLiteral("ENTIDADE")).editText(), QStringLiteral("8"));

    // Posted again, the call finds its client already listed.
    calls.edit();
    calls.fieldByName(QStringLiteral("OBSERVACAO")).setValue(QStringLiteral("Retornado"));
    calls.post();
    // There is still exactly one row, and the client list is back in Browse. The second post
    // neither adds a duplicate nor leaves an insert open.
    QCOMPARE(clients.rowCount(), 1);
    QCOMPARE(clients.state(), DatasetState::Browse);
    QVERIFY(prompts.asked.isEmpty());
}

void TestFormEvents::companyThatIsNoNumber()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeVisits();
    env.session.options.setEdit(12, QStringLiteral("Matriz"));
    ScriptedPrompts prompts;
    auto form = env.open(QStringLiteral("VISITAS"), 0, &prompts);
    form->setOperation(QLatin1Char('I'), true);
    Dataset &visits = form->model().masterDataSet();
    // Refused the same way for every company field, rather than a row left
    // without its company.
    try {
        visits.append();
        QFAIL("a row was stamped without its company");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("O Código da Empresa \"Matriz\", Informado no Login, Não é um Número..."));
    }
    // The refused append leaves the table empty and the dataset out of insert.
    QCOMPARE(visits.state(), DatasetState::Browse);
    QCOMPARE(visits.rowCount(), 0);
}

void TestFormEvents::authorizationOnEveryTransaction_data()
{
    QTest::addColumn<qint64>("authorizer");
    QTest::addColumn<QString>("stamped");
    QTest::newRow("another user authorizes") << qint64(2) << QStringLiteral("2");
    QTest::newRow("the dialog is cancelled") << qint64(0) << QString();
}

void TestFormEvents::authorizationOnEveryTransaction()
{
    QFETCH(qint64, authorizer);
    QFETCH(QString, stamped);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeVisits();
    env.session.options.setCheckBox(6, true);
    ScriptedPrompts prompts;
    // A single authorization is queued. The expected prompt list below shows the append asks for
    // it exactly once.
    prompts.authorizations << (authorizer > 0 ? authorizedBy(authorizer) : AuthorizationResult());
    auto form = env.open(QStringLiteral("VISITAS"), 0, &prompts);
    form->setOperation(QLatin1Char('I'), true);
    Dataset &visits = form->model().masterDataSet();
    // When another user authorizes, the new row is stamped with that user in USUARIO_LOGADO and
    // authUser reports the same id. A cancelled dialog aborts silently and leaves no row.
    try {
        visits.append();
        QVERIFY(!stamped.isEmpty());
        QCOMPARE(visits.fieldByName(QStringLiteral("USUARIO_LOGADO")).editText(), stamped);
        QCOMPARE(form->events().authUser(), authorizer);
    } catch (const SilentAbort &) {
        QVERIFY(stamped.isEmpty());
        QCOMPARE(visits.state(), DatasetState::Browse);
        QCOMPARE(visits.rowCount(), 0);
    }
    QCOMPARE(prompts.asked, QStringList{QStringLiteral("authorize: VISITAS")});
}

// --- hooks ---

void TestFormEvents::hooksRunOncePerEvent_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("operation");
    // Each row pairs a hook column of PEDIDOS_ITENS with the dataset operation expected to fire
    // it.
    QTest::newRow("after insert") << QStringLiteral("SQL_INCLUSAO") << QStringLiteral("append");
    QTest::newRow("after edit") << QStringLiteral("SQL_ALTERACAO") << QStringLiteral("edit");
    QTest::newRow("after post") << QStringLiteral("SQL_GRAVACAO") << QStringLiteral("post");
    QTest::newRow("before delete") << QStringLiteral("SQL_EXCLUSAO") << QStringLiteral("delete");
}

void TestFormEvents::hooksRunOncePerEvent()
{
    QFETCH(QString, column);
    QFETCH(QString, operation);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeTwoGridForm();
    // Each run of the hook adds 1 to the order's total; the hook binds the
    // order number from the master.
    env.setTableSql(QStringLiteral("PEDIDOS_ITENS"), column,
                    QStringLiteral("UPDATE PEDIDOS SET TOTAL = TOTAL + 1 WHERE PEDIDO = :PEDIDO"));
    ScriptedPrompts prompts;
    // The Yes answers the delete confirmation in the delete row.
    prompts.answers << UserPrompts::Answer::Yes;
    auto form = env.open(QStringLiteral("PEDIDOS_DUPLO"), 2, &prompts);
    QCOMPARE(form->model().dataSetCount(), 3);
    form->setOperation(QLatin1Char('A'), true);
    Dataset &items = form->model().dataSet(1);
    if (operation == QLatin1String("append")) {
        items.append();
    } else if (operation == QLatin1String("edit")) {
        items.edit();
    } else if (operation == QLatin1String("post")) {
        items.edit();
        items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(2);
        items.post();
    } else {
        items.remove();
    }
    // Order 2's total must rise by exactly one run of the hook, to 21, even though the form has
    // two grids over PEDIDOS_ITENS.
    QCOMPARE(env.count(form->connection(), QStringLiteral("SELECT CAST(TOTAL AS INTEGER) FROM PEDIDOS WHERE PEDIDO = 2")), 21);
    // The other order is not touched.
    QCOMPARE(env.count(form->connection(), QStringLiteral("SELECT CAST(TOTAL AS INTEGER) FROM PEDIDOS WHERE PEDIDO = 1")), 10);
}

void TestFormEvents::hookMarkers_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("quantity");
    // quantity is written into every stored item before the form opens. In the post rows the item
    // is then typed to quantity + 1, i.e. 3, and posted. price is the PRECO the dataset shows
    // afterwards, and empty means the item must be gone.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("price");
    QTest::newRow("post with --REFRESH shows the hook's change")
        << QStringLiteral("SQL_GRAVACAO")
        << QStringLiteral("UPDATE PEDIDOS_ITENS SET PRECO = 99 WHERE ITEM = :ITEM --REFRESH") << 2
        << QStringLiteral("posted") << QStringLiteral("99");
    QTest::newRow("post without it keeps what was typed")
        << QStringLiteral("SQL_GRAVACAO") << QStringLiteral("UPDATE PEDIDOS_ITENS SET PRECO = 99 WHERE ITEM = :ITEM")
        << 2 << QStringLiteral("posted") << QStringLiteral("20");
    // The refusal query returns its message only when the item's QUANTIDADE exceeds 5. With 10 the
    // delete is refused with that text; with 1 no row comes back and the delete goes through.
    const QString refusal = QStringLiteral("SELECT 'Item Já Faturado...' FROM PEDIDOS_ITENS WHERE ITEM = :ITEM "
                                           "AND QUANTIDADE > 5 --MENSAGEM_RETORNO");
    QTest::newRow("a returned row refuses the delete")
        << QStringLiteral("SQL_EXCLUSAO") << refusal << 10 << QStringLiteral("Item Já Faturado...")
        << QStringLiteral("20");
    QTest::newRow("no row lets it go") << QStringLiteral("SQL_EXCLUSAO") << refusal << 1 << QStringLiteral("deleted")
                                       << QString();
}

void TestFormEvents::hookMarkers()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(int, quantity);
    QFETCH(QString, outcome);
    QFETCH(QString, price);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.session.dados->execute(QStringLiteral("UPDATE PEDIDOS_ITENS SET QUANTIDADE = :Q"), {{QStringLiteral("Q"), quantity}});
    env.setTableSql(QStringLiteral("PEDIDOS_ITENS"), column, text);
    ScriptedPrompts prompts;
    // Answers the delete confirmation of the SQL_EXCLUSAO rows.
    prompts.answers << UserPrompts::Answer::Yes;
    auto form = env.open(kOrders, 2, &prompts);
    form->setOperation(QLatin1Char('A'), true);
    Dataset &items = form->model().dataSet(1);
    QString result;
    try {
        if (column == QLatin1String("SQL_GRAVACAO")) {
            items.edit();
            items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantity + 1);
            items.post();
            result = QStringLiteral("posted");
        } else {
            items.remove();
            result = QStringLiteral("deleted");
        }
    } catch (const UserError &e) {
        result = e.message();
    }
    QCOMPARE(result, outcome);
    if (price.isEmpty()) {
        QCOMPARE(items.rowCount(), 0);
    } else {
        QCOMPARE(items.rowCount(), 1);
        QCOMPARE(items.fieldByName(QStringLiteral("PRECO")).asDecimal(), *Decimal::parsePlain(price));
    }
}

// --- integrity ---

void TestFormEvents::integrityRefusesEdit()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &dic = *env.session.dicionario;
    // Integration 5 of PEDIDOS is pointed at PEDIDOS_ENTREGA, whose SQL_INTEGRIDADE returns a
    // message whenever a delivery row exists for the order. Only order 2 gets one.
    dic.execute(QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, INTEGRACAO) VALUES ('PEDIDOS', 10, 5)"));
    dic.execute(QStringLiteral("UPDATE TIPOS_INTEGRACOES SET TABELA = 'PEDIDOS_ENTREGA' WHERE TIPO = 5"));
    env.setTableSql(QStringLiteral("PEDIDOS_ENTREGA"), QStringLiteral("SQL_INTEGRIDADE"),
                    QStringLiteral("SELECT 'Pedido Já Entregue, Não Pode Ser Alterado...' FROM PEDIDOS_ENTREGA "
                                   "WHERE PEDIDO = :REG_MASTER_ORIGEM AND TAB_MASTER_ORIGEM = :TAB_MASTER_ORIGEM"));
    env.session.dados->execute(
        QStringLiteral("INSERT INTO PEDIDOS_ENTREGA (PEDIDO, ENDERECO, TAB_MASTER_ORIGEM) VALUES (2, 'Rua A', 100005)"));
    ScriptedPrompts prompts;
    {
        auto form = env.open(kOrders, 2, &prompts);
        form->setOperation(QLatin1Char('A'), true);
        Dataset &master = form->model().masterDataSet();
        try {
            master.edit();
            QFAIL("an integrated order was edited");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("Pedido Já Entregue, Não Pode Ser Alterado..."));
        }
        QCOMPARE(master.state(), DatasetState::Browse);
    }
    // The order without a delivery is edited.
    auto form = env.open(kOrders, 1, &prompts);
    form->setOperation(QLatin1Char('A'), true);
    form->model().masterDataSet().edit();
    QCOMPARE(form->model().masterDataSet().state(), DatasetState::Edit);
    // The check is logged under its place.
    env.session.executionLog.flush();
    // Two entries are expected, matching the two edit attempts made above.
    QCOMPARE(env.count(*env.session.dados, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL "
                                                          "WHERE LOCAL = 'Integridade na Exclusão'")),
             2);
}

// --- required fields ---

void TestFormEvents::requiredDetailField()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    ScriptedPrompts prompts;
    auto form = env.open(kOrders, 2, &prompts);
    QStringList selected;
    // The selector records every dataset and field it is called with. The refused post must call
    // it once, for the item's PRODUTO.
    form->events().setColumnSelector(
        [&](Dataset &ds, const Field &f) { selected << ds.name() + QLatin1Char('.') + f.name(); });
    form->setOperation(QLatin1Char('A'), true);
    Dataset &items = form->model().dataSet(1);
    items.append();
    try {
        items.post();
        QFAIL("an item without its product was posted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Campo \"Produto\" Preenchimento Obrigatório..."));
    }
    QCOMPARE(selected, QStringList{QStringLiteral("TBPEDIDOS_ITENS.PRODUTO")});
    // The refused post keeps the row in Insert with what was typed, so filling in the product and
    // posting again is enough.
    QCOMPARE(items.state(), DatasetState::Insert);
    // Filled in, it posts with the origin of the form, table and record.
    items.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P1"));
    items.post();
    // ITEM 2 is the new item, the seeded one being ITEM 1. Its origin columns must match the
    // values the seeded item carries.
    const RowSet row = form->connection().select(QStringLiteral(
        "SELECT FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM FROM PEDIDOS_ITENS WHERE ITEM = 2"));
    QCOMPARE(row.value(0, 0).toLongLong(), 200002);
    QCOMPARE(row.value(0, 1).toLongLong(), 100005);
    QCOMPARE(row.value(0, 2).toLongLong(), 2);
}

// --- totals ---

void TestFormEvents::totalsFollowDetails()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeTotals();
    // An apportionment of the items' quantities into the same total is
    // kept in the dictionary and applies nothing.
    Connection &dic = *env.session.dicionario;
    dic.execute(QStringLiteral("INSERT INTO RATEIOS (TABELA, ORDEM, CAMPO) VALUES ('PEDIDOS', 10, 'TOTAL')"));
    dic.execute(QStringLiteral("INSERT INTO RATEIOS_ORIGEM (TABELA, ORDEM_RATEIO, ORDEM, TABELA_ORIGEM, CAMPO) "
                               "VALUES ('PEDIDOS', 10, 10, 'PEDIDOS_ITENS', 'QUANTIDADE')"));
    ScriptedPrompts prompts;
    prompts.answers << UserPrompts::Answer::Yes;
    auto form = env.open(kOrders, 2, &prompts);
    // Two totals and one apportionment are stored, yet the events hold a single total.
    QCOMPARE(form->events().totals().size(), 1);
    form->setOperation(QLatin1Char('A'), true);
    Dataset &master = form->model().masterDataSet();
    Dataset &items = form->model().dataSet(1);
    const Field &total = master.fieldByName(QStringLiteral("TOTAL"));

    // The stored item's price is 20, so one new item of 0.10 makes 20.10 and a second makes 20.30.
    // Adding an item also puts the order into Edit.
    newItem(items, QStringLiteral("0.10"));
    QCOMPARE(master.state(), DatasetState::Edit);
    QCOMPARE(total.asDecimal(), *Decimal::parsePlain(u"20.10"));
    newItem(items, QStringLiteral("0.20"));
    QCOMPARE(total.asDecimal(), *Decimal::parsePlain(u"20.30"));
    // The field the orders lack is named each time, and the others are summed.
    const QString missing = QStringLiteral("inform: Verifique a Totalização do Campo:DESCONTO Erro na Localização "
                                           "Física na Tabela de Dados");
    QCOMPARE(prompts.asked, (QStringList{missing, missing}));

    // Deleting the first item leaves the two new ones: 0.10 + 0.20, exactly.
    items.first();
    QCOMPARE(items.fieldByName(QStringLiteral("PRECO")).asDecimal(), *Decimal::parsePlain(u"20"));
    // The confirmation for this remove is the Yes queued before the form was opened.
    items.remove();
    QCOMPARE(total.asDecimal(), *Decimal::parsePlain(u"0.30"));
    QCOMPARE(total.asDecimal().toString(), QStringLiteral("0.30"));

    // Every item gone: the total is zero, not the last sum.
    items.first();
    // Two more confirmations, one for each remaining item.
    prompts.answers << UserPrompts::Answer::Yes << UserPrompts::Answer::Yes;
    items.remove();
    items.remove();
    QCOMPARE(items.rowCount(), 0);
    QVERIFY(total.asDecimal().isZero());
}

// --- change log ---

void TestFormEvents::changeLogRowsAndRollback()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    ScriptedPrompts prompts;
    auto form = env.open(kOrders, 2, &prompts);
    Connection &c = form->connection();
    const QString logRows = QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS");
    // The form's change log collects one row per changed field as items are posted. write stores
    // them on the given connection, so they follow that connection's transaction.
    ChangeLog &log = form->events().changeLog();

    // Edits the seeded item's QUANTIDADE and PRECO inside a new transaction, expects two log rows
    // and writes them.
    const auto editTwoFields = [&] {
        form->setOperation(QLatin1Char('A'), true);
        c.begin();
        Dataset &items = form->model().dataSet(1);
        items.edit();
        items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(3);
        items.fieldByName(QStringLiteral("PRECO")).setValue(25);
        items.post();
        QCOMPARE(log.rows().size(), 2);
        log.write(c);
        QCOMPARE(env.count(c, logRows), 2);
    };

    // Rolled back with the record.
    editTwoFields();
    c.rollback();
    log.clear();
    // Reloads the item, so the next edit again starts from the stored 1 and 20, the before values
    // the committed rows are checked against.
    form->model().dataSet(1).refresh();
    // The log is checked on both the form's connection and the session's data connection; neither
    // may keep a row after the rollback.
    QCOMPARE(env.count(c, logRows), 0);
    QCOMPARE(env.count(*env.session.dados, logRows), 0);

    // Committed with it.
    editTwoFields();
    c.commit();
    log.clear();
    // Ordered by CAMPO, PRECO comes before QUANTIDADE. USUARIO is compared first, BANCO_DE_DADOS
    // is only checked to be filled, and the other six columns are compared with entries 1 to 6.
    const RowSet rows = env.session.dados->select(
        QStringLiteral("SELECT USUARIO, BANCO_DE_DADOS, FORMULARIO, TABELA, CAMPO, CHAVE, ANTERIOR, ATUAL "
                       "FROM QMZ_LOG_DADOS.LOG_DADOS ORDER BY CAMPO"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(env.count(*env.session.dados,
                       QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS WHERE DATA IS NULL")), 0);
    // DATA is the server's local date and time as it stands.
    const QVariant logged = env.session.dados->selectValue(QStringLiteral("SELECT MIN(DATA) FROM QMZ_LOG_DADOS.LOG_DADOS"));
    // The backend may hand DATA back as a QDateTime or as text. Text is cut to its first 19
    // characters and read as yyyy-MM-dd HH:mm:ss.
    const QDateTime loggedAt = logged.typeId() == QMetaType::QDateTime
                                   ? logged.toDateTime()
                                   : QDateTime::fromString(logged.toString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(loggedAt.isValid());
    QVERIFY(qAbs(loggedAt.secsTo(QDateTime::currentDateTime())) < 120);
    const QStringList expected[] = {
        {"ADMIN", "PEDIDOS", "PEDIDOS_ITENS", "PRECO", "2", "20", "25"},
        {"ADMIN", "PEDIDOS", "PEDIDOS_ITENS", "QUANTIDADE", "2", "1", "3"},
    };
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows.value(i, 0).toString(), expected[i].at(0));
        QVERIFY(!rows.value(i, 1).toString().isEmpty());
        for (int col = 2; col < 8; ++col)
            QCOMPARE(rows.value(i, col).toString(), expected[i].at(col - 1));
    }

    // A save attempt undone to its savepoint writes its rows again when it
    // is retried, once.
    form->setOperation(QLatin1Char('A'), true);
    c.begin();
    Dataset &items = form->model().dataSet(1);
    items.edit();
    items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(5);
    items.post();
    // The attempt's row is written after the savepoint and undone with it. rolledBack marks it
    // unwritten, the next write stores it again and the second write finds nothing left. That
    // gives 3 rows: the two committed earlier plus this one.
    c.savepoint(QStringLiteral("TENTATIVA"));
    log.write(c);
    c.rollbackToSavepoint(QStringLiteral("TENTATIVA"));
    log.rolledBack();
    log.write(c);
    log.write(c);
    c.commit();
    log.clear();
    QCOMPARE(env.count(*env.session.dados, logRows), 3);

    // With the log switched off nothing is kept.
    form->switches().lookups = false;
    form->setOperation(QLatin1Char('A'), true);
    items.edit();
    items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(4);
    items.post();
    QVERIFY(log.rows().isEmpty());
}

void TestFormEvents::changeLogOfDeleteAndPasswords()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    ScriptedPrompts prompts;
    prompts.answers << UserPrompts::Answer::Yes;
    {
        auto form = env.open(kOrders, 2, &prompts);
        form->setOperation(QLatin1Char('A'), true);
        Dataset &items = form->model().dataSet(1);
        items.remove();
        const QList<ChangeLog::Row> &rows = form->events().changeLog().rows();
        QStringList fields;
        for (const ChangeLog::Row &r : rows) {
            // A delete logs every column's old value with ATUAL set to EXCLUSÃO.
            fields << r.campo + QLatin1Char('=') + r.anterior;
            QCOMPARE(r.atual, QStringLiteral("EXCLUSÃO"));
        }
        // Every column of the item, and not its product's description.
        QCOMPARE(fields, (QStringList{"ITEM=1", "PEDIDO=2", "PRODUTO=P1", "QUANTIDADE=1", "PRECO=20",
                                      "FORMULARIO_ORIGEM=200002", "TAB_MASTER_ORIGEM=100005", "REG_MASTER_ORIGEM=2"}));
        Connection &c = form->connection();
        c.begin();
        form->events().changeLog().write(c);
        // All eight rows are written under CHAVE '2' and then rolled back with the transaction.
        QCOMPARE(env.count(c, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS WHERE ATUAL = 'EXCLUSÃO' "
                                             "AND TABELA = 'PEDIDOS_ITENS' AND CHAVE = '2'")),
                 8);
        c.rollback();
    }
    // A refused delete leaves no row behind.
    {
        env.setTableSql(QStringLiteral("PEDIDOS_ITENS"), QStringLiteral("SQL_EXCLUSAO"),
                        QStringLiteral("SELECT 'Não...' --MENSAGEM_RETORNO"));
        prompts.answers << UserPrompts::Answer::Yes;
        auto form = env.open(kOrders, 2, &prompts);
        form->setOperation(QLatin1Char('A'), true);
        QVERIFY_THROWS_EXCEPTION(UserError, form->model().dataSet(1).remove());
        QVERIFY(form->events().changeLog().rows().isEmpty());
    }
    // Password fields are masked, old and new.
    env.writeVisits();
    env.session.dados->execute(QStringLiteral("INSERT INTO VISITAS (CLIENTE, CODIGO_ACESSO) VALUES (1, 'segredo')"));
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("VISITAS");
    o.recordKeyToEdit = 1;
    auto form = FormSession::open(env.session, o, &prompts);
    form->setOperation(QLatin1Char('A'), true);
    Dataset &visits = form->model().masterDataSet();
    visits.edit();
    visits.fieldByName(QStringLiteral("CODIGO_ACESSO")).setValue(QStringLiteral("outro"));
    // Called directly on the visits dataset. The loop then checks that neither the stored
    // "segredo" nor the typed "outro" appears in any logged row.
    form->events().LogFieldChanges(visits, QString(), form->formCode(), visits.table());
    visits.post();
    const QList<ChangeLog::Row> &rows = form->events().changeLog().rows();
    bool found = false;
    for (const ChangeLog::Row &r : rows) {
        QVERIFY(!r.anterior.contains(QLatin1String("segredo")) && !r.atual.contains(QLatin1String("outro")));
        if (r.campo == QLatin1String("CODIGO_ACESSO")) {
            found = true;
            QCOMPARE(r.anterior, QStringLiteral("***"));
            QCOMPARE(r.atual, QStringLiteral("***"));
        }
    }
    QVERIFY(found);
}

void TestFormEvents::changeLogOfALongSave()
{
    // Three records of 3,000 logged fields: a save's log written in runs,
    // with runs that end inside a record, reaches LOG_DADOS whole, in
    // order, once, and whole again after its savepoint is undone.
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &c = *env.session.dados;
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 26, 53));
    // Used as the first field name of record 2. CAMPO keeps only its first 50 characters, as
    // expected row 3000 shows.
    const QString longName = QString(60, QLatin1Char('X'));
    QList<ChangeLog::Row> rows;
    for (int record = 1; record <= 3; ++record) {
        for (int f = 0; f < 3000; ++f) {
            // ATUAL mixes a tab, a backslash, a newline, a double quote and a non-ASCII letter,
            // all expected back unchanged.
            rows.append({at, QStringLiteral("ADMIN"), QStringLiteral("DADOS"), QStringLiteral("PEDIDOS"),
                         QStringLiteral("PEDIDOS_ITENS"), f == 0 && record == 2 ? longName : QStringLiteral("C%1").arg(f),
                         QString::number(record), QStringLiteral("a%1").arg(f), QStringLiteral("b\t%1\\\n\"é").arg(f)});
        }
    }
    ChangeLog log;
    log.append(rows);
    // append leaves all 9,000 rows unwritten; write then stores them and brings the count to 0.
    QCOMPARE(log.unwrittenCount(), 9000);
    QCOMPARE(log.rows().size(), 9000);
    QCOMPARE(log.rows().at(3000).campo, longName);

    c.begin();
    // The first full write is undone with the savepoint. After rolledBack, one write stores all
    // 9,000 rows again and the second adds nothing, so the table ends with 9,000 rows, 3,000 per
    // key.
    c.savepoint(QStringLiteral("TENTATIVA"));
    log.write(c);
    QCOMPARE(log.unwrittenCount(), 0);
    c.rollbackToSavepoint(QStringLiteral("TENTATIVA"));
    log.rolledBack();
    log.write(c);
    log.write(c);
    c.commit();

    const QString table = QStringLiteral("QMZ_LOG_DADOS.LOG_DADOS");
    QCOMPARE(env.count(c, QStringLiteral("SELECT COUNT(*) FROM ") + table), 9000);
    // Each key must have exactly 3,000 rows with the given DATA and the fixed user, database, form
    // and table.
    for (const char *key : {"1", "2", "3"}) {
        QCOMPARE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CHAVE = :K AND DATA = :D AND USUARIO = "
                                              "'ADMIN' AND BANCO_DE_DADOS = 'DADOS' AND FORMULARIO = 'PEDIDOS' AND "
                                              "TABELA = 'PEDIDOS_ITENS'")
                                   .arg(table),
                               {{QStringLiteral("K"), QString::fromLatin1(key)}, {QStringLiteral("D"), at}})
                     .toLongLong(),
                 3000);
    }
    // Ordered by REGISTRO, the rows must come back in the order they were appended. The sampled
    // rows are the ends of each record and the pairs around 4096 and 8192, which fall inside
    // records 2 and 3.
    const RowSet written = c.select(QStringLiteral("SELECT CHAVE, CAMPO, ANTERIOR, ATUAL FROM %1 ORDER BY REGISTRO").arg(table));
    QCOMPARE(written.rowCount(), 9000);
    const struct
    {
        int row;
        const char *chave;
        QString campo;
        const char *anterior;
        QString atual;
    } expected[] = {
        {0, "1", QStringLiteral("C0"), "a0", QStringLiteral("b\t0\\\n\"é")},
        {2999, "1", QStringLiteral("C2999"), "a2999", QStringLiteral("b\t2999\\\n\"é")},
        {3000, "2", QString(50, QLatin1Char('X')), "a0", QStringLiteral("b\t0\\\n\"é")},
        {4095, "2", QStringLiteral("C1095"), "a1095", QStringLiteral("b\t1095\\\n\"é")},
        {4096, "2", QStringLiteral("C1096"), "a1096", QStringLiteral("b\t1096\\\n\"é")},
        {8191, "3", QStringLiteral("C2191"), "a2191", QStringLiteral("b\t2191\\\n\"é")},
        {8192, "3", QStringLiteral("C2192"), "a2192", QStringLiteral("b\t2192\\\n\"é")},
        {8999, "3", QStringLiteral("C2999"), "a2999", QStringLiteral("b\t2999\\\n\"é")},
    };
    for (const auto &e : expected) {
        QCOMPARE(written.value(e.row, 0).toString(), QString::fromLatin1(e.chave));
        QCOMPARE(written.value(e.row, 1).toString(), e.campo);
        QCOMPARE(written.value(e.row, 2).toString(), QString::fromLatin1(e.anterior));
        QCOMPARE(written.value(e.row, 3).toString(), e.atual);
    }
}

// --- appended rows ---

void TestFormEvents::untouchedAppendIsDropped()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.writeTwoGridForm();
    ScriptedPrompts prompts;
    auto form = env.open(QStringLiteral("PEDIDOS_DUPLO"), 2, &prompts);
    form->setOperation(QLatin1Char('A'), true);
    FormEvents &events = form->events();
    Dataset &items = form->model().dataSet(1);
    Dataset &others = form->model().dataSet(2);
    items.append();
    others.append();
    others.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P1"));
    // items was appended and left as it was, while others has a product typed, so only items
    // counts as untouched.
    QVERIFY(events.isUntouchedAppend(items));
    QVERIFY(!events.isUntouchedAppend(others));
    QCOMPARE(events.dropUntouchedAppends(), 1);
    // Dropping the untouched append cancels its insert and leaves the seeded row, so items is back
    // to one row in Browse.
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(items.rowCount(), 1);
    // others keeps its insert for the user to finish.
    QCOMPARE(others.state(), DatasetState::Insert);
    // A row in edit is never an appended one.
    items.edit();
    QVERIFY(!events.isUntouchedAppend(items));
}

QTEST_GUILESS_MAIN(TestFormEvents)
#include "tst_formevents.moc"
