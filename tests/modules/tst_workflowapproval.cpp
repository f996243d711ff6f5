// The workflow inbox's decisions over events the sample order form's real
// save posted: approving integration steps one after the other and at the
// same moment from two sessions (the record's integrations run exactly
// once), a sibling rejected elsewhere, the action SQL, a batch with rows
// that fail or were decided elsewhere, rejecting, and a link naming a
// table the dictionary does not know.

#include "OrderEntry.h"
#include "PerBackend.h"
#include "SampleIntegrations.h"
#include "SampleSession.h"

#include "common/Errors.h"
#include "engine/workflow/WorkflowPosting.h"
#include "modules/workflow/WorkflowApproval.h"

#include <QTest>

#include <latch>
#include <thread>

// initTestCase_data adds one row per backend, so QtTest runs every test function once for each
// backend. Each backend's environment is kept in mEnvironments across the tests.
class TestWorkflowApproval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    void siblingsApprovedOneAfterTheOther();
    void rejectedSiblingUndoesThatRowAlone();
    void batchKeepsTheRowsThatDidNotFail();
    void singleRowFailureRollsBackAndIsRaised();
    void unknownLinkTableIsAnIntegrationError();
    void twoSessionsApproveTheLastTwoSiblingsAtOnce();

private:
    struct Env;
    PerBackend<Env> mEnvironments;
};

namespace {

// Reads a numeric database value as a whole number. A value that cannot be read as a Decimal
// counts as 0.
qint64 whole(const QVariant &value)
{
    return Decimal::fromVariant(value).value_or(Decimal()).toInt64();
}

// The action of every step: a reminder naming the approved record, its
// parameter called anything.
const QString kAction =
    QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO, REG_MASTER_ORIGEM) VALUES (1, 'Aprovado', :QUALQUER_NOME)");

// Returns the message of a UserError thrown by f, or an empty string when f returns normally. Any
// other exception passes through.
template <typename F>
QString messageOf(F &&f)
{
    try {
        f();
    } catch (const UserError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Orders of client 1 whose save posts three events: integration steps 10
// (for user 5) and 20 (for user 6), and approval step 30 (for user 5),
// holding back the receivable the order posts.
struct TestWorkflowApproval::Env : SampleSession, SampleIntegrations
{
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), SampleIntegrations(session, inst->backend())
    {
        // User 1 is given full rights on the PEDIDOS form before logging in as admin, so the entry
        // can save orders.
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                              "ALTERACAO, EXCLUSAO, NAVEGACAO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S')"));
        OrderEntry::logInAsAdmin(session);
        // Users 5 and 6 get logins U5 and U6, the same logins approver() puts in its context.
        for (const int user : {5, 6})
            session.dados->execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, ATIVO) VALUES (:U, :L, 'S')"),
                                   {{QStringLiteral("U"), user}, {QStringLiteral("L"), QStringLiteral("U%1").arg(user)}});
        integrate({4});
        // Two integration steps (I) and one approval step (A). Each uses kAction, so every
        // approval adds one reminder for the order.
        for (const auto &[ordem, user, tipo] : {std::tuple{10, 5, "I"}, std::tuple{20, 6, "I"}, std::tuple{30, 5, "A"}})
            session.dicionario->execute(
                QStringLiteral("INSERT INTO WORKFLOW (FORMULARIO, ORDEM, DESTINATARIO, EVENTO, ACAO, ACAO_SQL, TIPO, "
                               "TIPO_LIMITE) VALUES ('PEDIDOS', :O, :D, 'Pedido', 'Aprovar', :A, :T, 'D')"),
                {{QStringLiteral("O"), ordem},
                 {QStringLiteral("D"), QString::number(user)},
                 {QStringLiteral("A"), kAction},
                 {QStringLiteral("T"), QString::fromLatin1(tipo)}});
        // The entry is created only after the workflow rows exist, so its saves post those events.
        entry = std::make_unique<OrderEntry>(session);
        // Hooks the save to the real workflow posting and integration run. The lambdas capture
        // this and read entry when they run, so they always use the current entry.
        entry->save->services().postWorkflow = [this] { return WorkflowPosting(*entry->ops).post(); };
        entry->save->services().runIntegrations = [this] { entry->ops->runIntegrations(nullptr, nullptr); };
    }

    // The session's execution log is flushed before the environment goes.
    ~Env() { session.executionLog.flush(); }

    struct Order
    {
        qint64 key;
        qint64 step10;
        qint64 step20;
        qint64 step30;
    };

    // Saves one order for client 1 and reads its events by WORKFLOW_ORDEM, so step10, step20 and
    // step30 follow the step order. Order{} starts at zero, so unless exactly three events exist
    // the steps stay 0, which tests catch with step30 > 0.
    Order saveOrder()
    {
        Order o{};
        o.key = entry->saveOrder({{QStringLiteral("CLIENTE"), 1}}, {{QStringLiteral("101"), 2, 10}}).toLongLong();
        const RowSet rows = session.dados->select(
            QStringLiteral("SELECT WORKFLOW FROM WORKFLOW WHERE REG_MASTER_ORIGEM = :K ORDER BY WORKFLOW_ORDEM"),
            {{QStringLiteral("K"), o.key}});
        if (rows.rowCount() == 3) {
            o.step10 = whole(rows.value(0, 0));
            o.step20 = whole(rows.value(1, 0));
            o.step30 = whole(rows.value(2, 0));
        }
        return o;
    }

    // A service of `user` on connections of its own.
    struct Approver
    {
        std::unique_ptr<Connection> data;
        std::unique_ptr<Connection> dictionary;
        std::unique_ptr<WorkflowApproval> service;
    };
    // Each approver opens its own data and dictionary connections, so two approvers act as
    // separate sessions and can run on separate threads.
    Approver approver(qint64 user)
    {
        Approver a;
        a.data = inst->openData();
        a.dictionary = inst->openDictionary();
        WorkflowApprovalContext context;
        context.connection = a.data.get();
        context.dictionary = a.dictionary.get();
        context.user = user;
        context.variables.login = QStringLiteral("U%1").arg(user);
        a.service = std::make_unique<WorkflowApproval>(context);
        return a;
    }

    // The tests expect P for pending, A for approved and R for rejected.
    QString status(qint64 event)
    {
        return session.dados->selectValue(QStringLiteral("SELECT STATUS FROM WORKFLOW WHERE WORKFLOW = :W"),
                                          {{QStringLiteral("W"), event}})
            .toString();
    }
    // The order's receivable appears only once its integrations have run, so this count tells
    // whether they ran.
    qint64 receivables(qint64 order)
    {
        return whole(session.dados->selectValue(
            QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = :K"), {{QStringLiteral("K"), order}}));
    }
    // Counts the reminders kAction inserted for the order, one for each approved step.
    qint64 actions(qint64 order)
    {
        return whole(session.dados->selectValue(
            QStringLiteral("SELECT COUNT(*) FROM LEMBRETES WHERE REG_MASTER_ORIGEM = :K"), {{QStringLiteral("K"), order}}));
    }

    std::unique_ptr<OrderEntry> entry;
};

using Decision = WorkflowApproval::Decision;

void TestWorkflowApproval::siblingsApprovedOneAfterTheOther()
{
    PER_BACKEND(env, mEnvironments);
    const Env::Order o = env->saveOrder();
    // A nonzero step30 shows that all three events were posted.
    QVERIFY(o.step30 > 0);
    // The integration event held the receivable back at the save.
    QCOMPARE(env->receivables(o.key), 0);
    auto first = env->approver(5);
    auto second = env->approver(6);
    // The note is stored in OBSERVACOES. No integration runs yet because step 20, its integration
    // sibling, is still pending.
    WorkflowApproval::Result r = first.service->approve({{o.step10, QStringLiteral("Conferido")}}, false);
    QCOMPARE(r.approved, 1);
    QCOMPARE(r.integrations, 0);
    QCOMPARE(env->receivables(o.key), 0);
    QCOMPARE(env->actions(o.key), 1);
    QCOMPARE(env->session.dados->selectValue(QStringLiteral("SELECT OBSERVACOES FROM WORKFLOW WHERE WORKFLOW = :W"),
                                             {{QStringLiteral("W"), o.step10}}).toString(),
             QStringLiteral("Conferido"));
    // Approving the last pending integration sibling runs the integrations once: the receivable
    // appears and a second reminder is added.
    r = second.service->approve({{o.step20, {}}}, false);
    QCOMPARE(r.integrations, 1);
    QCOMPARE(env->receivables(o.key), 1);
    QCOMPARE(env->actions(o.key), 2);
    QCOMPARE(env->status(o.step10), QStringLiteral("A"));
    QCOMPARE(env->status(o.step20), QStringLiteral("A"));
    // The decision's time overwrites the deadline: a moment ago, not tomorrow.
    const QDateTime decided = env->session.dados->selectValue(
        QStringLiteral("SELECT LIMITE FROM WORKFLOW WHERE WORKFLOW = :W"), {{QStringLiteral("W"), o.step20}}).toDateTime();
    const QDateTime now = env->session.dados->selectValue(QStringLiteral("SELECT GETDATE()")).toDateTime();
    // Measured against the database server's clock, not the test machine's.
    QVERIFY(qAbs(decided.secsTo(now)) < 60);
}

void TestWorkflowApproval::rejectedSiblingUndoesThatRowAlone()
{
    PER_BACKEND(env, mEnvironments);
    const Env::Order o = env->saveOrder();
    auto five = env->approver(5);
    auto six = env->approver(6);
    // Rejection takes a single event and note, and it is decided at once.
    six.service->reject({o.step20, {}});
    QCOMPARE(env->status(o.step20), QStringLiteral("R"));
    // Rejecting runs no action.
    QCOMPARE(env->actions(o.key), 0);
    // Decided once: a second rejection is refused.
    QCOMPARE(messageOf([&] { six.service->reject({o.step20, {}}); }), WorkflowApproval::kAlreadyDecided);

    // With true, each row is decided on its own. Step 30 succeeds, and step 10 fails because its
    // sibling was rejected.
    const WorkflowApproval::Result r = five.service->approve({{o.step30, {}}, {o.step10, {}}}, true);
    QCOMPARE(r.approved, 1);
    QCOMPARE(r.failures.size(), 1);
    QCOMPARE(r.failures.at(0).event, o.step10);
    QCOMPARE(r.failures.at(0).message, QStringLiteral("Este Evento de Workflow Foi Reprovado por Outro Usuário..."));
    QCOMPARE(env->status(o.step30), QStringLiteral("A"));
    // The failed row is left pending, and its reminder is rolled back with it.
    QCOMPARE(env->status(o.step10), QStringLiteral("P"));
    // Step 30's action stays, step 10's went with its row.
    QCOMPARE(env->actions(o.key), 1);
    QCOMPARE(env->receivables(o.key), 0);
    // A header line, then one "Workflow <event>: <message>" line for each failure.
    QCOMPARE(WorkflowApproval::failureMessage(r.failures),
             QStringLiteral("Eventos de Workflow Não Aprovados:\nWorkflow %1: Este Evento de Workflow Foi Reprovado por "
                            "Outro Usuário...").arg(o.step10));
}

void TestWorkflowApproval::batchKeepsTheRowsThatDidNotFail()
{
    PER_BACKEND(env, mEnvironments);
    const Env::Order a = env->saveOrder();
    const Env::Order b = env->saveOrder();
    const Env::Order c = env->saveOrder();
    auto five = env->approver(5);
    // b's event was decided in another session after the list was read.
    auto elsewhere = env->approver(5);
    // Another session of the same user decides b's step first, as if after the list was read.
    elsewhere.service->approve({{b.step30, {}}}, false);
    QCOMPARE(env->actions(b.key), 1);
    const WorkflowApproval::Result r =
        five.service->approve({{a.step30, {}}, {b.step30, {}}, {c.step30, {}}}, true);
    QCOMPARE(r.approved, 2);
    QCOMPARE(r.failures.size(), 1);
    QCOMPARE(r.failures.at(0).event, b.step30);
    QCOMPARE(r.failures.at(0).message, WorkflowApproval::kAlreadyDecided);
    QCOMPARE(env->status(a.step30), QStringLiteral("A"));
    QCOMPARE(env->status(c.step30), QStringLiteral("A"));
    // Not decided twice: its action ran once.
    QCOMPARE(env->actions(b.key), 1);
    QCOMPARE(env->actions(a.key), 1);
    QCOMPARE(env->actions(c.key), 1);
}

void TestWorkflowApproval::singleRowFailureRollsBackAndIsRaised()
{
    PER_BACKEND(env, mEnvironments);
    const Env::Order o = env->saveOrder();
    // Step 30's action fails for this order only.
    env->session.dicionario->execute(
        QStringLiteral("UPDATE WORKFLOW SET ACAO_SQL = 'SELECT NAO_EXISTE FROM LEMBRETES WHERE REG_MASTER_ORIGEM = :X' "
                       "WHERE FORMULARIO = 'PEDIDOS' AND ORDEM = 30"));
    auto five = env->approver(5);
    // With false, the whole batch shares one outcome. Step 30's failing action undoes step 10's
    // approval too, and the error is raised.
    const QString message = messageOf([&] { five.service->approve({{o.step10, {}}, {o.step30, {}}}, false); });
    // The action is restored before the checks, so a failed check here does not leave the broken
    // SQL in the shared dictionary for later tests.
    env->session.dicionario->execute(
        QStringLiteral("UPDATE WORKFLOW SET ACAO_SQL = :A WHERE FORMULARIO = 'PEDIDOS' AND ORDEM = 30"),
        {{QStringLiteral("A"), kAction}});
    QVERIFY(!message.isEmpty());
    // Nothing of the approval stays, step 10's included.
    QCOMPARE(env->status(o.step10), QStringLiteral("P"));
    QCOMPARE(env->status(o.step30), QStringLiteral("P"));
    QCOMPARE(env->actions(o.key), 0);
    // The same batch, a row at a time: 10 stays, 30 is listed.
    env->session.dicionario->execute(
        QStringLiteral("UPDATE WORKFLOW SET ACAO_SQL = 'SELECT NAO_EXISTE FROM LEMBRETES' WHERE FORMULARIO = 'PEDIDOS' AND ORDEM = 30"));
    // The same two rows in row-by-row mode: step 10 is kept and step 30 is listed.
    const WorkflowApproval::Result r = five.service->approve({{o.step10, {}}, {o.step30, {}}}, true);
    // Restored before the checks for the same reason as above.
    env->session.dicionario->execute(
        QStringLiteral("UPDATE WORKFLOW SET ACAO_SQL = :A WHERE FORMULARIO = 'PEDIDOS' AND ORDEM = 30"),
        {{QStringLiteral("A"), kAction}});
    QCOMPARE(r.approved, 1);
    QCOMPARE(r.failures.size(), 1);
    QCOMPARE(r.failures.at(0).event, o.step30);
    QCOMPARE(env->status(o.step10), QStringLiteral("A"));
    QCOMPARE(env->status(o.step30), QStringLiteral("P"));
}

void TestWorkflowApproval::unknownLinkTableIsAnIntegrationError()
{
    PER_BACKEND(env, mEnvironments);
    const Env::Order o = env->saveOrder();
    // The link row of step 20 now names a table the dictionary does not have. The message must
    // quote the name verbatim.
    env->session.dados->execute(QStringLiteral("UPDATE WORKFLOW_TABELAS SET TABELA = :T WHERE WORKFLOW = :W"),
                                {{QStringLiteral("T"), QStringLiteral("PEDIDOS; DROP TABLE PEDIDOS")},
                                 {QStringLiteral("W"), o.step20}});
    auto five = env->approver(5);
    auto six = env->approver(6);
    // Step 10 is approved first, so step 20 becomes the last integration sibling and its approval
    // tries to run the integrations.
    five.service->approve({{o.step10, {}}}, false);
    QString message = messageOf([&] { six.service->approve({{o.step20, {}}}, false); });
    QCOMPARE(message, QStringLiteral("Erro Durante a Integração = A Tabela \"PEDIDOS; DROP TABLE PEDIDOS\" do Evento de "
                                     "Workflow Não Existe no Dicionário..."));
    // A failed integration leaves the step pending and posts no receivable.
    QCOMPARE(env->status(o.step20), QStringLiteral("P"));
    QCOMPARE(env->receivables(o.key), 0);
    // A plain unknown name gets the same form of message.
    env->session.dados->execute(QStringLiteral("UPDATE WORKFLOW_TABELAS SET TABELA = 'CLIENTES_X' WHERE WORKFLOW = :W"),
                                {{QStringLiteral("W"), o.step20}});
    message = messageOf([&] { six.service->approve({{o.step20, {}}}, false); });
    QCOMPARE(message, QStringLiteral("Erro Durante a Integração = A Tabela \"CLIENTES_X\" do Evento de Workflow Não "
                                     "Existe no Dicionário..."));
    // PEDIDOS still exists and still holds rows after both attempts.
    QVERIFY(whole(env->session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS"))) > 0);
}

void TestWorkflowApproval::twoSessionsApproveTheLastTwoSiblingsAtOnce()
{
    PER_BACKEND(env, mEnvironments);
    auto five = env->approver(5);
    auto six = env->approver(6);
    // Fifty rounds make it likely that the two approvals overlap at least once.
    for (int round = 0; round < 50; ++round) {
        const Env::Order o = env->saveOrder();
        // The latch releases both threads only when both have arrived, so the two approvals start
        // together.
        std::latch start(2);
        // Each thread writes only its own slot, chosen by "at", and both threads are joined before
        // the slots are read.
        WorkflowApproval::Result results[2];
        QString errors[2];
        const auto run = [&](int at, Env::Approver &who, qint64 event) {
            start.arrive_and_wait();
            try {
                results[at] = who.service->approve({{event, {}}}, false);
            } catch (const UserError &e) {
                errors[at] = e.message();
            }
        };
        // std::ref hands the thread the approver itself; std::thread would otherwise try to copy
        // it, and an Approver holds unique_ptrs and cannot be copied.
        std::thread a(run, 0, std::ref(five), o.step10);
        std::thread b(run, 1, std::ref(six), o.step20);
        a.join();
        b.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        // Whichever approval commits last, the integrations run exactly once between the two.
        QCOMPARE(results[0].integrations + results[1].integrations, 1);
        QCOMPARE(env->receivables(o.key), 1);
        QCOMPARE(env->status(o.step10), QStringLiteral("A"));
        QCOMPARE(env->status(o.step20), QStringLiteral("A"));
    }
}

// QTEST_GUILESS_MAIN gives these tests a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWorkflowApproval)
#include "tst_workflowapproval.moc"
