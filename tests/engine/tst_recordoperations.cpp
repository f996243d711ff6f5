// The record operations of a form window on its master: what each refuses
// and when, the key queries of the four moves, delete's order and rollback,
// the two authorization forms, the header committed before its details and
// the master's before-post rule.

#include "RecordsFixture.h"

#include "common/Errors.h"
#include "designer/ApplyTableDdl.h"

#include <QTest>

// Slots declared before initTestCase_data also run once per backend row, because the initTestCase
// data applies to every test function.
class TestRecordOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void navigationQuery_data();
    void navigationQuery();
    void navigationFilter_data();
    void navigationFilter();
    void integrationFlags();

    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void refusals_data();
    void refusals();
    void cancelWithNothingPendingAsksNothing();
    void editRefusedLeavesModeA();
    void editRestrictedOnTheCentralServer();
    void navigationMovesTheRecordView();
    void dependentsRefuseEdit();
    void deleteAsksFirstThenRemovesIntegrations_data();
    void deleteAsksFirstThenRemovesIntegrations();
    void deleteFailureRollsBackEverything();
    void deleteWithoutIntegrationsCallsNoProcedure();
    void authorization_data();
    void authorization();
    void commitHeaderWithEmptyKey();
    void centralKeyReservation();
    void cancelUndoesThePostedHeader();
    void nestedWindowCancelsOnlyItsOwnWork();
    void masterBeforePostRules();
    void guideTableRowFollowsTheMaster();
    void twoUsersOnOneRecord_data();
    void twoUsersOnOneRecord();
};

namespace {

using Answer = UserPrompts::Answer;

// Reads through the parent window's own connection, so it sees that window's uncommitted work;
// wholeOf turns the value into an integer.
qint64 onParent(RecordsEnv::Window &w, const QString &sql)
{
    return wholeOf(w.form->connection().selectValue(sql));
}

// Scripts the authorization dialog's result as an authorization given by user, with result 2 and
// level 1.
AuthorizationResult authorizedBy(qint64 user)
{
    AuthorizationResult r;
    r.result = 2;
    r.level = 1;
    r.user = user;
    return r;
}

} // namespace

void TestRecordOperations::navigationQuery_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("textKey");
    QTest::addColumn<QVariant>("current");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("boundKey");

    // none is the invalid QVariant that params.value returns for an unbound CHAVE, so the First
    // and Last rows check that no key is bound.
    const QVariant none;
    QTest::newRow("first number") << int(NavigationDirection::First) << false << QVariant(5) << false
                                  << "SELECT MIN(PEDIDO) AS CHAVE FROM PEDIDOS" << none;
    QTest::newRow("last number") << int(NavigationDirection::Last) << false << QVariant(5) << false
                                 << "SELECT MAX(PEDIDO) AS CHAVE FROM PEDIDOS" << none;
    QTest::newRow("prior number") << int(NavigationDirection::Prior) << false << QVariant(5) << false
                                  << "SELECT MAX(PEDIDO) AS CHAVE FROM PEDIDOS WHERE PEDIDO < :CHAVE" << QVariant(5);
    QTest::newRow("next number") << int(NavigationDirection::Next) << false << QVariant(5) << false
                                 << "SELECT MIN(PEDIDO) AS CHAVE FROM PEDIDOS WHERE PEDIDO > :CHAVE" << QVariant(5);
    // An empty number key is bound as 0, so Next from no record starts above 0.
    QTest::newRow("next empty number counts as 0")
        << int(NavigationDirection::Next) << false << QVariant() << false
        << "SELECT MIN(PEDIDO) AS CHAVE FROM PEDIDOS WHERE PEDIDO > :CHAVE" << QVariant(qlonglong(0));
    // A text key containing a quote is bound as it is, never spliced into the SQL text.
    QTest::newRow("prior text") << int(NavigationDirection::Prior) << true << QVariant(QStringLiteral("B'1"))
                                << false << "SELECT MAX(PEDIDO) AS CHAVE FROM PEDIDOS WHERE PEDIDO < :CHAVE"
                                << QVariant(QStringLiteral("B'1"));
    QTest::newRow("next empty text counts as 0")
        << int(NavigationDirection::Next) << true << QVariant(QString()) << false
        << "SELECT MIN(PEDIDO) AS CHAVE FROM PEDIDOS WHERE PEDIDO > :CHAVE" << QVariant(QStringLiteral("0"));
    // Restrictions add the user, company and action conditions after any key condition; with no
    // key condition they open the WHERE.
    QTest::newRow("first restricted")
        << int(NavigationDirection::First) << false << QVariant(5) << true
        << "SELECT MIN(PEDIDO) AS CHAVE FROM PEDIDOS WHERE USUARIO_LOGADO = :USUARIO AND EMPRESA = :EMPRESA AND "
           "ACAO = :ACAO"
        << none;
    QTest::newRow("next restricted")
        << int(NavigationDirection::Next) << false << QVariant(5) << true
        << "SELECT MIN(PEDIDO) AS CHAVE FROM PEDIDOS WHERE PEDIDO > :CHAVE AND USUARIO_LOGADO = :USUARIO AND "
           "EMPRESA = :EMPRESA AND ACAO = :ACAO"
        << QVariant(5);
}

void TestRecordOperations::navigationQuery()
{
    QFETCH(int, direction);
    QFETCH(bool, textKey);
    QFETCH(QVariant, current);
    QFETCH(bool, restricted);
    QFETCH(QString, sql);
    QFETCH(QVariant, boundKey);
    NavigationRestrictions r;
    if (restricted) {
        r.user = 7;
        r.company = QStringLiteral("3");
        r.action = 9;
    }
    // navigationQuery is static and only builds SQL and parameters; nothing is run.
    const auto q = RecordOperations::navigationQuery(NavigationDirection(direction), QStringLiteral("PEDIDOS"),
                                                     QStringLiteral("PEDIDO"), textKey, current, r);
    QCOMPARE(q.sql, sql);
    QCOMPARE(q.params.value(QStringLiteral("CHAVE")), boundKey);
    if (restricted) {
        QCOMPARE(q.params.value(QStringLiteral("USUARIO")), QVariant(7));
        QCOMPARE(q.params.value(QStringLiteral("EMPRESA")), QVariant(QStringLiteral("3")));
        QCOMPARE(q.params.value(QStringLiteral("ACAO")), QVariant(9));
    }
}

void TestRecordOperations::navigationFilter_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("textKey");
    QTest::addColumn<QVariant>("chave");
    QTest::addColumn<QString>("filter");

    const QVariant empty;
    for (const auto &[name, direction] : {std::pair{"first", NavigationDirection::First},
                                          std::pair{"prior", NavigationDirection::Prior},
                                          std::pair{"next", NavigationDirection::Next}}) {
        // A number key is inlined bare; a text key is quoted with its inner quote doubled, so A'B
        // becomes 'A''B'.
        QTest::newRow((QByteArray(name) + " number").constData()) << int(direction) << false << QVariant(12) << "K = 12";
        QTest::newRow((QByteArray(name) + " text").constData())
            << int(direction) << true << QVariant(QStringLiteral("A'B")) << "K = 'A''B'";
        // A key that found nothing gives 1=2, which matches no row, for first, prior and next.
        QTest::newRow((QByteArray(name) + " number none").constData()) << int(direction) << false << empty << "1=2";
        QTest::newRow((QByteArray(name) + " text none").constData()) << int(direction) << true << empty << "1=2";
    }
    QTest::newRow("last number") << int(NavigationDirection::Last) << false << QVariant(12) << "K = 12";
    QTest::newRow("last text") << int(NavigationDirection::Last) << true << QVariant(QStringLiteral("Z")) << "K = 'Z'";
    // The asymmetry of last: a number key that finds nothing keeps the
    // record; a text key shows none.
    QTest::newRow("last number none keeps the filter") << int(NavigationDirection::Last) << false << empty << "K = 5";
    QTest::newRow("last text none shows nothing") << int(NavigationDirection::Last) << true << empty << "K = ''";
}

void TestRecordOperations::navigationFilter()
{
    QFETCH(int, direction);
    QFETCH(bool, textKey);
    QFETCH(QVariant, chave);
    QFETCH(QString, filter);
    // K = 5 is the current filter, the one Last keeps when a number key finds nothing.
    const Filter current = Filter::equals(QStringLiteral("K"), 5);
    QCOMPARE(RecordOperations::navigationFilter(NavigationDirection(direction), QStringLiteral("K"), textKey, chave,
                                                current)
                 .text(),
             filter);
}

void TestRecordOperations::integrationFlags()
{
    // With no types, the flags are 61 N characters. Each type n from 1 to 61 puts S at position n,
    // and a repeated type counts once. So {1, 3, 61, 3} gives three S characters, SNSN at the
    // start and NS at the end.
    QCOMPARE(RecordOperations::integrationFlags({}), QString(61, QLatin1Char('N')));
    const QString flags = RecordOperations::integrationFlags({1, 3, 61, 3});
    QCOMPARE(flags.size(), 61);
    QCOMPARE(flags.left(4), QStringLiteral("SNSN"));
    QCOMPARE(flags.right(2), QStringLiteral("NS"));
    QCOMPARE(flags.count(QLatin1Char('S')), 3);
    // messageOf returns the text of the error the lambda raises; both 0 and 62 fall outside 1..61
    // and get the same message form.
    QCOMPARE(messageOf([] { RecordOperations::integrationFlags({62}); }),
             QStringLiteral("Tipo de Integração 62 Fora da Faixa de 1 a 61..."));
    QCOMPARE(messageOf([] { RecordOperations::integrationFlags({0}); }),
             QStringLiteral("Tipo de Integração 0 Fora da Faixa de 1 a 61..."));
}

void TestRecordOperations::refusals_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("refusedRight");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");

    const QString pending = RecordOperations::kOperationPending;
    QTest::newRow("insert while inserting") << "inserting" << "" << "insert" << pending;
    QTest::newRow("insert while editing") << "editing" << "" << "insert" << pending;
    QTest::newRow("edit while inserting") << "inserting" << "" << "edit" << pending;
    QTest::newRow("delete while editing") << "editing" << "" << "delete" << pending;
    QTest::newRow("navigate while inserting") << "inserting" << "" << "next" << RecordOperations::kNavigationPending;
    QTest::newRow("insert without right") << "record" << "INCLUSAO" << "insert" << RecordOperations::kAccessDenied;
    QTest::newRow("edit without right") << "record" << "ALTERACAO" << "edit" << RecordOperations::kAccessDenied;
    QTest::newRow("delete without right") << "record" << "EXCLUSAO" << "delete" << RecordOperations::kAccessDenied;
    QTest::newRow("navigate without right") << "record" << "NAVEGACAO" << "first" << RecordOperations::kAccessDenied;
    // An edit is pending, yet the insert right is checked first, so the denial wins over the
    // pending message.
    QTest::newRow("right checked before pending") << "editing" << "INCLUSAO" << "insert" << RecordOperations::kAccessDenied;
    // The empty state loads no record, so edit has nothing to act on.
    QTest::newRow("edit with no record") << "empty" << "" << "edit" << RecordOperations::kInvalidOperation;
    QTest::newRow("save with nothing open") << "record" << "" << "save" << SavePipeline::kNothingPending;
}

void TestRecordOperations::refusals()
{
    QFETCH(QString, state);
    QFETCH(QString, refusedRight);
    QFETCH(QString, action);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // env.grant gets the right named by the row, for user 1 on PEDIDOS; in every such row, that
    // right's action is the one refused.
    if (!refusedRight.isEmpty())
        env.grant(QStringLiteral("PEDIDOS"), 1, {refusedRight});
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    // No record is loaded in the empty state, nor when the navigation right is refused, because
    // first() would itself be refused before the action under test.
    if (state != QLatin1String("empty") && refusedRight != QLatin1String("NAVEGACAO"))
        w.ops->first();
    if (state == QLatin1String("inserting"))
        w.ops->insert();
    if (state == QLatin1String("editing"))
        w.ops->edit();
    // Snapshots the window state, so the refusal can be shown to change nothing.
    const QChar modeBefore = w.form->mode();
    const bool pendingBefore = w.form->operationPending();

    const QString got = messageOf([&] {
        if (action == QLatin1String("insert"))
            w.ops->insert();
        else if (action == QLatin1String("edit"))
            w.ops->edit();
        else if (action == QLatin1String("delete"))
            w.ops->remove();
        else if (action == QLatin1String("next"))
            w.ops->next();
        else if (action == QLatin1String("first"))
            w.ops->first();
        else if (action == QLatin1String("save"))
            w.save->run();
    });
    QCOMPARE(got, message);
    // A refusal changes nothing of the window's state.
    QCOMPARE(w.form->mode(), modeBefore);
    QCOMPARE(w.form->operationPending(), pendingBefore);
    // No refusal asks the user anything.
    QVERIFY(env.prompts.asked.isEmpty());
}

void TestRecordOperations::cancelWithNothingPendingAsksNothing()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->cancel();
    QVERIFY(env.prompts.asked.isEmpty());

    // Answered No, the cancel keeps the operation and what was typed.
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    env.prompts.answers = {Answer::No};
    w.ops->cancel();
    // prompts.asked records each question prefixed with its kind, here a confirm.
    QCOMPARE(env.prompts.asked, QStringList{QStringLiteral("confirm: ") + RecordOperations::kCancelQuestion});
    QVERIFY(w.form->operationPending());
    QCOMPARE(w.form->mode(), QLatin1Char('I'));
    QCOMPARE(w.master().state(), DatasetState::Insert);
    QCOMPARE(w.master().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 1);
}

void TestRecordOperations::editRefusedLeavesModeA()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // The restrictive SQL returns a message for any order whose TOTAL is above 15.5; when the CASE
    // yields no text, the edit goes through.
    env.tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_RESTRITIVA"),
                 QStringLiteral("SELECT CASE WHEN :TOTAL > 15.5 THEN 'Pedido Faturado Não Pode Ser Alterado...' END"));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->last(); // order 2, total 20
    // The refusal text comes first and a ' Log SQL:' part follows it, so only the text before that
    // part is compared.
    QCOMPARE(messageOf([&] { w.ops->edit(); }).section(QStringLiteral(" Log SQL:"), 0, 0),
             QStringLiteral("Pedido Faturado Não Pode Ser Alterado..."));
    QVERIFY(!w.form->operationPending());
    QCOMPARE(w.form->mode(), QLatin1Char('A'));
    QCOMPARE(w.master().state(), DatasetState::Browse);
    // A refused edit leaves no transaction open.
    QVERIFY(!w.form->connection().inTransaction());

    // Order 1 passes, and a later insert is not held back by "edit refused".
    w.ops->first();
    w.ops->edit();
    QVERIFY(w.form->operationPending());
    QCOMPARE(w.master().state(), DatasetState::Edit);
    // An accepted edit opens the window's transaction.
    QVERIFY(w.form->connection().inTransaction());
}

void TestRecordOperations::editRestrictedOnTheCentralServer()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // The first line --SERVIDOR_REMOTO ties the check to centralConnection. While that returns
    // nullptr the check cannot run; once it returns a connection, that connection's answer
    // decides.
    env.tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_RESTRITIVA"),
                 QStringLiteral("--SERVIDOR_REMOTO\nSELECT CASE WHEN :PEDIDO = 2 THEN 'Bloqueado no Central...' END"));
    // A separate connection to the installation's data, handed out by centralConnection once
    // reachable is set.
    std::unique_ptr<Connection> central = env.inst->openData();
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    bool reachable = false;
    // centralConnection is asked each time it is needed; reachable switches its answer between
    // nullptr and central.
    w.ops->centralConnection = [&]() -> Connection * { return reachable ? central.get() : nullptr; };
    w.ops->last();

    // Out of reach and not retried: no edit, the window stays, the user is told.
    env.prompts.answers = {Answer::No};
    QCOMPARE(messageOf([&] { w.ops->edit(); }), DictionarySql::kTryLater);
    QCOMPARE(env.prompts.asked, QStringList{QStringLiteral("confirm: ") + DictionarySql::kRetryQuestion});
    QVERIFY(!w.form->operationPending());
    QCOMPARE(w.form->mode(), QLatin1Char('A'));

    // Reached, its answer refuses order 2 and lets order 1 through.
    reachable = true;
    QCOMPARE(messageOf([&] { w.ops->edit(); }).section(QStringLiteral(" Log SQL:"), 0, 0),
             QStringLiteral("Bloqueado no Central..."));
    w.ops->first();
    w.ops->edit();
    QVERIFY(w.form->operationPending());
}

void TestRecordOperations::navigationMovesTheRecordView()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // Order 1 gets one item and order 2 none, so the item count shows whether the items follow the
    // master's key.
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
    env.session.dados->execute(
        QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (1, 'P1', 2, 5)"));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    Dataset &m = w.master();
    const auto shows = [&]() -> QString { return m.isEmpty() ? QStringLiteral("-") : m.field(0).asString(); };
    QCOMPARE(shows(), QStringLiteral("-"));
    w.ops->first();
    // Navigation rewrites the master's filter to the key found, and the items take the same
    // filter.
    QCOMPARE(m.filterText(), QStringLiteral("PEDIDO = 1"));
    QCOMPARE(shows(), QStringLiteral("1"));
    QCOMPARE(w.items().filterText(), QStringLiteral("PEDIDO = 1"));
    QCOMPARE(w.items().rowCount(), 1);
    w.ops->next();
    QCOMPARE(shows(), QStringLiteral("2"));
    QCOMPARE(w.items().rowCount(), 0);
    w.ops->next();
    // Past the last order nothing is found and the filter becomes 1=2, an empty view.
    QCOMPARE(m.filterText(), QStringLiteral("1=2"));
    QCOMPARE(shows(), QStringLiteral("-"));
    w.ops->last();
    QCOMPARE(shows(), QStringLiteral("2"));
    w.ops->prior();
    QCOMPARE(shows(), QStringLiteral("1"));
    w.ops->prior();
    // Before the first order, the view empties the same way.
    QCOMPARE(shows(), QStringLiteral("-"));
    // An empty current key counts as 0.
    w.ops->next();
    QCOMPARE(shows(), QStringLiteral("1"));
}

void TestRecordOperations::dependentsRefuseEdit()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // Registers PEDIDOS_ITENS as a dependent of PEDIDOS. Only order 2 gets an item, so only its
    // edit is refused.
    env.session.dicionario->execute(
        QStringLiteral("INSERT INTO TABELAS_DEPENDENTES (TABELA, ORDEM, DEPENDENTE) VALUES ('PEDIDOS', 10, 'PEDIDOS_ITENS')"));
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
    env.session.dados->execute(
        QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (2, 'P1', 1, 20)"));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->last();
    QCOMPARE(messageOf([&] { w.ops->edit(); }), RecordOperations::kUsedByAnotherStep);
    QVERIFY(!w.form->operationPending());
    w.ops->first();
    // An empty message means the edit raised no error.
    QCOMPARE(messageOf([&] { w.ops->edit(); }), QString());
    QVERIFY(w.form->operationPending());
}

namespace {

// An integration of the orders whose postings live in INTEGRADOS, and the
// installation's removal procedure for them.
void integrateOrders(RecordsEnv &env, const QString &removal)
{
    // Order 1 has one posting and order 2 has two, so a removal by key can be told apart from one
    // that clears the table.
    env.session.dados->execute(QStringLiteral("CREATE TABLE INTEGRADOS (REG_MASTER_ORIGEM NUMERIC(15), TEXTO VARCHAR(20))"));
    env.session.dados->execute(QStringLiteral("INSERT INTO INTEGRADOS VALUES (1, 'a'), (2, 'b'), (2, 'c')"));
    // The PEDIDOS integration of type 3 is what makes a delete run the removal procedure.
    env.session.dicionario->execute(
        QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, ORIGEM, INTEGRACAO) VALUES ('PEDIDOS', 10, 'X', 3)"));
    // Stored as EXCLUSAO_INTEGRACAO, the procedure a delete runs when the table has integrations.
    env.storedSql(QStringLiteral("EXCLUSAO_INTEGRACAO"), removal);
}

// Deletes postings only when :P1 has S as its third character (LIKE '__S%'), the place
// integrationFlags gives type 3. The test then finds order 2's two postings gone and order 1's
// kept, so :P4 carries the deleted key.
const QString kRemoval = QStringLiteral("DELETE FROM INTEGRADOS WHERE REG_MASTER_ORIGEM = :P4 AND :P1 LIKE '__S%'");

} // namespace

void TestRecordOperations::deleteAsksFirstThenRemovesIntegrations_data()
{
    QTest::addColumn<bool>("autoCommit");
    QTest::newRow("own transaction") << false;
    QTest::newRow("auto-commit") << true;
}

void TestRecordOperations::deleteAsksFirstThenRemovesIntegrations()
{
    QFETCH(bool, autoCommit);
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // Option checkbox 10 is set per row; the delete must end the same way with either setting.
    env.session.options.setCheckBox(10, autoCommit);
    integrateOrders(env, kRemoval);
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->last();

    // No: the record and everything its integrations posted stay.
    env.prompts.answers = {Answer::No};
    w.ops->remove();
    QCOMPARE(env.prompts.asked, QStringList{QStringLiteral("confirm: ") + RecordOperations::kDeleteQuestion});
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM INTEGRADOS WHERE REG_MASTER_ORIGEM = 2")), 2);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 2")), 1);
    QCOMPARE(w.form->mode(), QLatin1Char('N'));
    QVERIFY(!w.form->operationPending());

    // Yes: both go, committed before the delete returns.
    env.prompts.answers = {Answer::Yes};
    w.ops->remove();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM INTEGRADOS WHERE REG_MASTER_ORIGEM = 2")), 0);
    // Only order 1's posting remains.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM INTEGRADOS")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 2")), 0);
    QCOMPARE(w.form->mode(), QLatin1Char('N'));
    QVERIFY(!w.form->operationPending());
    QVERIFY(!w.form->connection().inTransaction());
    // The execution log is flushed before counting; exactly one run is recorded under the place
    // 'Exclusão das Integrações'.
    env.session.executionLog.flush();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = :L"),
                       {{QStringLiteral("L"), QStringLiteral("Exclusão das Integrações")}}),
             1);
}

void TestRecordOperations::deleteFailureRollsBackEverything()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // Removes the postings, then fails.
    integrateOrders(env, kRemoval + QStringLiteral(";\nSELECT NAO_EXISTE FROM INTEGRADOS"));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->last();
    env.prompts.answers = {Answer::Yes};
    // Removal, then failure, inside one delete; the error text includes the ' Log SQL:' part.
    const QString message = messageOf([&] { w.ops->remove(); });
    QVERIFY2(message.contains(QLatin1String(" Log SQL:")), qPrintable(message));
    // The postings the removal deleted before failing are back, and so is the order.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM INTEGRADOS WHERE REG_MASTER_ORIGEM = 2")), 2);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 2")), 1);
    QVERIFY(!w.form->operationPending());
    QCOMPARE(w.form->mode(), QLatin1Char('N'));
    QVERIFY(!w.form->connection().inTransaction());
    // The window still shows order 2 after the rollback.
    QCOMPARE(w.master().field(0).asInteger(), 2);
}

void TestRecordOperations::deleteWithoutIntegrationsCallsNoProcedure()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // A third client, deleted below as key 3. CLIENTES has no integration row, so the delete must
    // succeed without any removal procedure.
    env.session.dados->execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Carla')"));
    // No EXCLUSAO_INTEGRACAO exists: calling it would fail.
    auto &w = env.open(QStringLiteral("CLIENTES"));
    w.ops->last();
    env.prompts.answers = {Answer::Yes};
    QCOMPARE(messageOf([&] { w.ops->remove(); }), QString());
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE CLIENTE = 3")), 0);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 2);
}

void TestRecordOperations::authorization_data()
{
    QTest::addColumn<bool>("formA");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QString>("answer"); // "yes", "no", "cancel", "" (not asked)
    QTest::addColumn<qint64>("authorizer"); // 0: the dialog is closed
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("asked");

    // The kinds of prompt recorded: the yes/no/cancel question, and the authorization dialog for
    // PEDIDOS.
    const QString question = QStringLiteral("ask: ") + RecordOperations::kAuthorizationQuestion;
    const QString dialog = QStringLiteral("authorize: PEDIDOS");
    // Form B asks the question only for a restricted user. No or Cancel end silently, and Yes
    // opens the authorization dialog.
    QTest::newRow("B unrestricted asks nothing") << false << false << "" << qint64(0) << "" << QStringList{};
    // <silent> is the text messageOf gives back for a refusal that carries no message.
    QTest::newRow("B answered No") << false << true << "no" << qint64(0) << "<silent>" << QStringList{question};
    QTest::newRow("B answered Cancel") << false << true << "cancel" << qint64(0) << "<silent>" << QStringList{question};
    QTest::newRow("B dialog closed") << false << true << "yes" << qint64(0) << "<silent>" << QStringList{question, dialog};
    // User 2 is restricted on PEDIDOS, so its authorization is refused with a message; user 3's
    // passes.
    QTest::newRow("B authorizer restricted") << false << true << "yes" << qint64(2) << RecordOperations::kAuthorizerRestricted
                                             << QStringList{question, dialog};
    QTest::newRow("B authorized") << false << true << "yes" << qint64(3) << "" << QStringList{question, dialog};
    // Form A skips the question and opens the dialog for every user, restricted or not.
    QTest::newRow("A always asks") << true << false << "" << qint64(3) << "" << QStringList{dialog};
    QTest::newRow("A dialog closed") << true << false << "" << qint64(0) << "<silent>" << QStringList{dialog};
    QTest::newRow("A authorizer restricted") << true << false << "" << qint64(2) << RecordOperations::kAuthorizerRestricted
                                             << QStringList{dialog};
}

void TestRecordOperations::authorization()
{
    QFETCH(bool, formA);
    QFETCH(bool, restricted);
    QFETCH(QString, answer);
    QFETCH(qint64, authorizer);
    QFETCH(QString, message);
    QFETCH(QStringList, asked);
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    env.addUser(2, QStringLiteral("RESTRITO"));
    env.addUser(3, QStringLiteral("GERENTE"));
    env.restrict(2, QStringLiteral("PEDIDOS"));
    // User 1 is the one editing; restricting it is what makes form B ask.
    if (restricted)
        env.restrict(1, QStringLiteral("PEDIDOS"));
    // Option checkbox 6 chooses form A.
    env.session.options.setCheckBox(6, formA);
    if (answer == QLatin1String("yes"))
        env.prompts.answers = {Answer::Yes};
    else if (answer == QLatin1String("no"))
        env.prompts.answers = {Answer::No};
    else if (answer == QLatin1String("cancel"))
        env.prompts.answers = {Answer::Cancel};
    // A default AuthorizationResult scripts a closed dialog; otherwise authorizedBy names the
    // authorizing user.
    env.prompts.authorizations = {authorizer > 0 ? authorizedBy(authorizer) : AuthorizationResult()};
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->first();
    QCOMPARE(messageOf([&] { w.ops->edit(); }), message);
    QCOMPARE(env.prompts.asked, asked);
    // Only an empty message leaves the edit open, with the master in Edit.
    QCOMPARE(w.form->operationPending(), message.isEmpty());
    QCOMPARE(w.master().state(), message.isEmpty() ? DatasetState::Edit : DatasetState::Browse);
}

void TestRecordOperations::commitHeaderWithEmptyKey()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->first();
    const QString shownItems = w.items().filterText();
    QCOMPARE(shownItems, QStringLiteral("PEDIDO = 1"));
    int itemReads = 0;
    // Counts reads of PEDIDOS_ITENS, so the test can check that the new key's items are read
    // exactly once.
    w.form->connection().setStatementObserver([&](const QString &sql, const SqlParams &) {
        if (sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("FROM PEDIDOS_ITENS")))
            ++itemReads;
    });
    w.ops->insert();
    QCOMPARE(w.form->mode(), QLatin1Char('I'));
    QVERIFY(w.form->operationPending());
    QVERIFY(!w.ops->headerCommitted());
    // A header that cannot be posted leaves the details as they were.
    QCOMPARE(messageOf([&] { w.ops->commitMasterHeader(&w.master()); }),
             QStringLiteral("Campo \"Cliente\" Preenchimento Obrigatório..."));
    QVERIFY(!w.ops->headerCommitted());
    // The items keep the earlier order's filter and show no rows, as they did after the insert.
    QCOMPARE(w.items().filterText(), shownItems);
    QVERIFY(w.items().isEmpty());
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    itemReads = 0;
    // With CLIENTE filled, the header posts and takes the next key, 3, after the two orders
    // counted below.
    w.ops->commitMasterHeader(&w.master());
    // The items of the new key are read once, under their new filter.
    QCOMPARE(itemReads, 1);

    QVERIFY(w.ops->headerCommitted());
    QCOMPARE(w.ops->savedKey(), QStringLiteral("3"));
    // Master and items both switch their filter to the new key.
    QCOMPARE(w.master().filterText(), QStringLiteral("PEDIDO = 3"));
    QCOMPARE(w.items().filterText(), QStringLiteral("PEDIDO = 3"));
    // The header returns to Edit, so the window goes on editing the same record.
    QCOMPARE(w.master().state(), DatasetState::Edit);
    QCOMPARE(w.master().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);
    // Posted for the window alone: nobody else sees it yet. A server holds
    // it in the window's transaction; on SQLite it waits for the save, and
    // the window holds no lock meanwhile.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 2);
    // On SQLite the post is held until the first write of the save, so the window's own connection
    // cannot read it yet; the read-back runs only on servers.
    const bool gathered = env.inst->backend() == Backend::Sqlite;
    QCOMPARE(w.form->connection().awaitsFirstWrite(), gathered);
    if (!gathered)
        QCOMPARE(wholeOf(w.form->connection().selectValue(QStringLiteral("SELECT CLIENTE FROM PEDIDOS WHERE PEDIDO = 3"))), 2);

    // A header whose key is filled is posted and edited again, and keeps
    // its filter.
    w.master().fieldByName(QStringLiteral("TOTAL")).setValue(7);
    w.ops->commitMasterHeader(&w.master());
    QCOMPARE(w.master().state(), DatasetState::Edit);
    QCOMPARE(w.form->connection().awaitsFirstWrite(), gathered);
    if (!gathered)
        QCOMPARE(wholeOf(w.form->connection().selectValue(QStringLiteral("SELECT TOTAL FROM PEDIDOS WHERE PEDIDO = 3"))), 7);
    // No header: nothing is posted.
    w.ops->commitMasterHeader(nullptr);
}

void TestRecordOperations::centralKeyReservation()
{
    TEST_INSTALLATION(inst);
    if (inst->backend() != Backend::Postgres)
        QSKIP("o servidor central é um PostgreSQL");
    RecordsEnv env(std::move(inst));
    // Naming a remote server makes the header's key come from the central connection.
    env.session.remoteServer = QStringLiteral("central");
    // The central server's generator hands out 3 and then 4: the header
    // takes one of them and no other window gets it.
    std::unique_ptr<Connection> central = env.inst->openData();
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    int tries = 0;
    // The first ask (tries 1) finds no server and raises the retry question. The scripted Yes
    // retries, and the second ask (tries 2) gets central.
    w.ops->centralConnection = [&]() -> Connection * { return ++tries < 2 ? nullptr : central.get(); };
    env.prompts.answers = {Answer::Yes};
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    w.ops->commitMasterHeader(&w.master());
    QCOMPARE(env.prompts.asked, QStringList{QStringLiteral("confirm: ") + RecordOperations::kCentralRetryQuestion});
    QCOMPARE(w.ops->savedKey(), QStringLiteral("3"));
    // Key 3 was taken from central's sequence, so its next value is 4.
    QCOMPARE(wholeOf(central->selectValue(QStringLiteral("SELECT nextval(pg_get_serial_sequence('pedidos', 'pedido'))"))), 4);

    // A server that stays away: the header is not posted.
    auto &other = env.open(QStringLiteral("CLIENTES"));
    // This window's central server never answers; No to the retry ends with kCentralTryLater, and
    // the header stays in Insert.
    other.ops->centralConnection = [] { return nullptr; };
    env.prompts.answers = {Answer::No};
    other.ops->insert();
    other.master().fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Carla"));
    QCOMPARE(messageOf([&] { other.ops->commitMasterHeader(&other.master()); }), RecordOperations::kCentralTryLater);
    QCOMPARE(other.master().state(), DatasetState::Insert);
}

void TestRecordOperations::cancelUndoesThePostedHeader()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    w.ops->commitMasterHeader(&w.master());
    env.prompts.answers = {Answer::Yes};
    // The header posted before the cancel is undone with the transaction: two orders again, no
    // transaction open and an empty master.
    w.ops->cancel();
    QCOMPARE(w.form->mode(), QLatin1Char('N'));
    QVERIFY(!w.form->operationPending());
    QVERIFY(!w.form->connection().inTransaction());
    QCOMPARE(wholeOf(w.form->connection().selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"))), 2);
    QVERIFY(w.master().isEmpty());
}

void TestRecordOperations::nestedWindowCancelsOnlyItsOwnWork()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    auto &parent = env.open(QStringLiteral("PEDIDOS"));
    parent.ops->insert();
    parent.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    parent.ops->commitMasterHeader(&parent.master());

    OpenRequest nested;
    // The child opens on the parent's own connection instead of a clone, so both work in one
    // transaction.
    nested.cloneConnection = false;
    nested.sharedConnection = &parent.form->connection();
    auto &child = env.open(QStringLiteral("CLIENTES"), nested);
    child.ops->insert();
    child.master().fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Carla"));
    child.ops->commitMasterHeader(&child.master());
    // Through the parent's connection the child's client is visible: three clients, Carla
    // included.
    QCOMPARE(onParent(parent, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 3);
    env.prompts.answers = {Answer::Yes};
    child.ops->cancel();
    // The child's client is gone; the parent's order and transaction stay.
    QCOMPARE(onParent(parent, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 2);
    QCOMPARE(onParent(parent, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 3);
    // The child's cancel leaves the parent's transaction open and its operation pending.
    QVERIFY(parent.form->connection().inTransaction());
    QVERIFY(parent.form->operationPending());
}

void TestRecordOperations::masterBeforePostRules()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    QStringList focused;
    // Hooks that record which field is focused and which tables have their field changes logged.
    w.ops->window().focusField = [&](const QString &name) { focused << name; };
    QStringList audited;
    w.ops->logFieldChanges = [&](Dataset &m) { audited << m.table(); };
    w.ops->insert();
    // A post without the required CLIENTE fails, focuses that field and logs nothing.
    QCOMPARE(messageOf([&] { w.master().post(); }), QStringLiteral("Campo \"Cliente\" Preenchimento Obrigatório..."));
    QCOMPARE(focused, QStringList{QStringLiteral("CLIENTE")});
    QVERIFY(audited.isEmpty());

    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    w.master().post();
    // A successful post logs the changes once, for PEDIDOS.
    QCOMPARE(audited, QStringList{QStringLiteral("PEDIDOS")});
    // The before-post rule fills FORMULARIO_ORIGEM and TAB_MASTER_ORIGEM with these fixed numbers.
    QCOMPARE(w.master().fieldByName(QStringLiteral("FORMULARIO_ORIGEM")).asInteger(), 200002);
    QCOMPARE(w.master().fieldByName(QStringLiteral("TAB_MASTER_ORIGEM")).asInteger(), 100005);
    // The key did not exist before the insert made it.
    QVERIFY(w.master().fieldByName(QStringLiteral("REG_MASTER_ORIGEM")).isNull());
    // The new order takes key 3.
    QCOMPARE(w.master().field(0).asInteger(), 3);
}

void TestRecordOperations::guideTableRowFollowsTheMaster()
{
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    using DictionaryRows::field;
    // GUIA_DOCS records the origin table and record; DOCS_A names it as its guide table through
    // tabelaGuia, and its own DOC is a plain number.
    const TableDef guide = DictionaryRows::table(
        QStringLiteral("GUIA_DOCS"), QStringLiteral("Guia"), 100200,
        {field(QStringLiteral("DOC"), QStringLiteral("Documento"), QStringLiteral("+"), 10),
         field(QStringLiteral("TABELA_ORIGEM"), QStringLiteral("Tabela"), QStringLiteral("A"), 50),
         field(QStringLiteral("REGISTRO_ORIGEM"), QStringLiteral("Registro"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), QStringLiteral("A"), 60)});
    TableDef docs = DictionaryRows::table(
        QStringLiteral("DOCS_A"), QStringLiteral("Documentos"), 100201,
        {field(QStringLiteral("DOC"), QStringLiteral("Documento"), QStringLiteral("N"), 10, 0),
         field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), QStringLiteral("A"), 60)});
    docs.tabelaGuia = QStringLiteral("GUIA_DOCS");
    DictionaryRows::writeTable(*env.session.dicionario, guide);
    DictionaryRows::writeTable(*env.session.dicionario, docs);
    // ApplyTableDdl creates both tables in the data connection from their dictionary rows.
    ApplyTableDdl(*env.session.dicionario, *env.session.dados).runTables({guide.tabela, docs.tabela});
    // Registers a record form for DOCS_A, so env.open can open it.
    env.recordForm(QStringLiteral("DOCS_A"), 200300, docs);

    auto &w = env.open(QStringLiteral("DOCS_A"));
    // The model has a guide query because DOCS_A names a guide table.
    QVERIFY(w.form->model().guideQuery());
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Nota"));
    w.save->run();
    // The guide row is written first and its new key becomes the master's.
    QCOMPARE(w.ops->savedKey(), QStringLiteral("1"));
    // The guide row takes TABELA_ORIGEM DOCS_A and copies the master's DESCRICAO.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM GUIA_DOCS WHERE DOC = 1 AND TABELA_ORIGEM = 'DOCS_A' "
                                      "AND DESCRICAO = 'Nota'")),
             1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM DOCS_A WHERE DOC = 1 AND DESCRICAO = 'Nota'")), 1);

    // An edit rewrites the same guide row.
    w.ops->edit();
    w.master().fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Nota Revista"));
    w.save->run();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM GUIA_DOCS")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM GUIA_DOCS WHERE DESCRICAO = 'Nota Revista'")), 1);
    // After the save, the guide query is left on 1=2, an empty view.
    QCOMPARE(w.form->model().guideQuery()->filterText(), QStringLiteral("1=2"));
}

QTEST_GUILESS_MAIN(TestRecordOperations)
#include "tst_recordoperations.moc"

void TestRecordOperations::twoUsersOnOneRecord_data()
{
    // Two windows, each on its own connection, read the same record; then
    // the first changes it (field = text, or "delete", or nothing) and
    // saves, and the second, who read it before, saves its own change.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("firstField");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("secondField");
    QTest::addColumn<QString>("secondText");
    // An empty refusal means the second user's save or delete must pass.
    QTest::addColumn<QString>("refusal");
    // A query whose single number shows what ended up stored; stored is its expected value after
    // the attempt and again after any cancel.
    QTest::addColumn<QString>("check");
    QTest::addColumn<qint64>("stored");

    const QString changed = QStringLiteral("O Registro Foi Alterado por Outro Usuário Após Ser Lido. Cancele e Altere Novamente...");
    const QString gone = QStringLiteral("Registro Não Encontrado ou Alterado por Outro Usuário...");
    // Packs order 2's CLIENTE and TOTAL into one number: CLIENTE 1 and TOTAL 20 give 100000 + 2000
    // = 102000.
    const QString order = QStringLiteral("SELECT CLIENTE * 100000 + TOTAL * 100 FROM PEDIDOS WHERE PEDIDO = 2");
    const QString orderCount = QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 2");
    // Both write CLIENTE with different values; the second is refused and the first's CLIENTE 1
    // stays.
    QTest::newRow("same field") << "PEDIDOS" << "CLIENTE" << "1" << "CLIENTE" << "3" << changed << order
                                << qint64(102000);
    // Writing the same value the first user wrote is no conflict.
    QTest::newRow("same change by both") << "PEDIDOS" << "CLIENTE" << "1" << "CLIENTE" << "1" << QString() << order
                                         << qint64(102000);
    // CLIENTE 1 from the first and TOTAL 99,50 from the second both land: 100000 + 9950 = 109950.
    QTest::newRow("different fields") << "PEDIDOS" << "CLIENTE" << "1" << "TOTAL" << "99,50" << QString() << order
                                      << qint64(109950);
    // A delete of a row changed since it was read is refused.
    QTest::newRow("delete against an edit") << "PEDIDOS" << "CLIENTE" << "1" << "delete" << QString() << changed
                                            << order << qint64(102000);
    // An edit of a row deleted since it was read fails with the not-found message, and the row
    // stays gone.
    QTest::newRow("edit against a delete") << "PEDIDOS" << "delete" << QString() << "CLIENTE" << "3" << gone
                                           << orderCount << qint64(0);
    // Every column compared as stored: an accented text, a NULL, a decimal
    // kept by SQLite as binary real and a date-time the table's default gave.
    QTest::newRow("delete of a row nobody changed") << "CLIENTES" << QString() << QString() << "delete" << QString()
                                                    << QString() << "SELECT COUNT(*) FROM CLIENTES WHERE CLIENTE = 3"
                                                    << qint64(0);
    // NOME 'Ana Maria' (9 characters) and LIMITE 2.000,01 both land: 200001 + 9 = 200010.
    QTest::newRow("different fields of a client")
        << "CLIENTES" << "NOME" << "Ana Maria" << "LIMITE" << "2.000,01" << QString()
        << "SELECT LIMITE * 100 + LENGTH(NOME) FROM CLIENTES WHERE CLIENTE = 3" << qint64(200010);
}

void TestRecordOperations::twoUsersOnOneRecord()
{
    QFETCH(QString, form);
    QFETCH(QString, firstField);
    QFETCH(QString, firstText);
    QFETCH(QString, secondField);
    QFETCH(QString, secondText);
    QFETCH(QString, refusal);
    QFETCH(QString, check);
    QFETCH(qint64, stored);
    TEST_INSTALLATION(inst);
    RecordsEnv env(std::move(inst));
    // The last client and the last order (2) are the record both read.
    env.session.dados->execute(
        QStringLiteral("INSERT INTO CLIENTES (NOME, LIMITE) VALUES ('Carla Conceição', 1415.06)"));
    auto &first = env.open(form);
    auto &second = env.open(form);
    first.ops->last();
    // Both windows load the same last record before either changes it.
    second.ops->last();
    const bool secondDeletes = secondField == QLatin1String("delete");
    // The second user's edit begins, with its text typed, before the first changes anything, so
    // its read is the older one.
    if (!secondDeletes) {
        second.ops->edit();
        second.master().fieldByName(secondField).setAsString(secondText);
    }

    // The first user either deletes after a scripted Yes, saves one changed field, or, with no
    // field named, does nothing.
    if (firstField == QLatin1String("delete")) {
        env.prompts.answers = {Answer::Yes};
        first.ops->remove();
    } else if (!firstField.isEmpty()) {
        first.ops->edit();
        first.master().fieldByName(firstField).setAsString(firstText);
        first.save->run();
    }

    QString message;
    // The second user's attempt, delete or save, and whatever message it raises.
    if (secondDeletes) {
        env.prompts.answers = {Answer::Yes};
        message = messageOf([&] { second.ops->remove(); });
    } else {
        message = messageOf([&] { second.save->run(); });
    }
    QCOMPARE(message, refusal);
    QCOMPARE(env.count(check), stored);
    if (!refusal.isEmpty() && !secondDeletes) {
        // The operation stays open with what the user typed, and nothing of
        // the attempt holds a lock: a third session writes at once.
        QVERIFY(second.form->operationPending());
        QCOMPARE(second.master().state(), DatasetState::Edit);
        QCOMPARE(second.master().fieldByName(secondField).editText(), secondText);
        // A write to another client on the session's own connection goes through at once, so the
        // refused save holds no lock.
        env.session.dados->execute(QStringLiteral("UPDATE CLIENTES SET CIDADE = 'Recife' WHERE CLIENTE = 2"));
        env.prompts.answers = {Answer::Yes};
        // Cancelling, confirmed with Yes, closes the operation the refusal left open.
        second.ops->cancel();
        QVERIFY(!second.form->operationPending());
    }
    // The stored value is unchanged after the cancel.
    QCOMPARE(env.count(check), stored);
}
