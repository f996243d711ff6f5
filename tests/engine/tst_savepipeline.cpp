// The save of a form window: its steps in order, what a failure at any step
// leaves (nothing of the attempt) and the retry after it, the routines'
// two result rules, the services of the steps built elsewhere, the first
// password of a new user and the chart of accounts' codes.

#include "RecordsFixture.h"

#include "common/Errors.h"
#include "engine/records/AccountCode.h"

#include <QCryptographicHash>
#include <QTest>

class TestSavePipeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accountCodes_data();
    void accountCodes();
    void accountCodeConversionError();

    // Every test in this class runs once for each backend row that addBackendRows supplies.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void savesAnOrderInStepOrder();
    void failureAtAStepLeavesNothing_data();
    void failureAtAStepLeavesNothing();
    void dictionaryFailuresLeaveNothing_data();
    void dictionaryFailuresLeaveNothing();
    void routinesReadTheirResultByRetorno();
    void servicesOfTheLaterSteps();
    void onlyAnUntouchedAppendedRowIsDropped();
    void firstPasswordOfANewUser();
};

namespace {

using Step = SavePipeline::Step;

// Adds products P1 and P2 to the data connection, so that order items can refer to them.
struct Env : RecordsEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : RecordsEnv(std::move(installation))
    {
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P2', 'Lápis')"));
    }

    // Stores the SQL under the given name and attaches it to PEDIDOS at the given order. RETORNO
    // 'S' makes the save read the first column as a refusal, and 'N' makes it ignore the answer,
    // as the tests below expect.
    void routine(int ordem, const QString &name, const QString &text, bool retorno)
    {
        storedSql(name, text);
        session.dicionario->execute(
            QStringLiteral("INSERT INTO TABELAS_ROTINAS (TABELA, ORDEM, ROTINA, RETORNO) VALUES ('PEDIDOS', :O, :R, :S)"),
            {{QStringLiteral("O"), ordem},
             {QStringLiteral("R"), name},
             {QStringLiteral("S"), retorno ? QStringLiteral("S") : QStringLiteral("N")}});
    }

    // One workflow event for PEDIDOS. Without a postWorkflow service the save must fail with the
    // missing-step message.
    void workflowStep()
    {
        session.dicionario->execute(
            QStringLiteral("INSERT INTO WORKFLOW (FORMULARIO, ORDEM, EVENTO, TIPO) VALUES ('PEDIDOS', 10, 'Aprovar', 'A')"));
    }

    // One integration for PEDIDOS. Without its service the save is expected to fail with the
    // "Integrações" missing-step message.
    void integration()
    {
        session.dicionario->execute(
            QStringLiteral("INSERT INTO INTEGRACOES (TABELA, ORDEM, ORIGEM, INTEGRACAO) VALUES ('PEDIDOS', 10, 'X', 3)"));
    }
};

// An order of client 2 with one item; adding the item posts the header
// (inside the operation), so the item takes its number.
void typeOrder(RecordsEnv::Window &w, bool withItem = true)
{
    // insert() puts the window in mode 'I', which the failure test checks is still the mode after
    // a failed save.
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    if (!withItem)
        return;
    w.items().append();
    w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P1"));
    w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(2);
    w.items().fieldByName(QStringLiteral("PRECO")).setValue(5);
}

// Reads through the window's own connection, so it sees rows of the window's open transaction that
// env.count may not.
qint64 onWindow(RecordsEnv::Window &w, const QString &sql)
{
    return wholeOf(w.form->connection().selectValue(sql));
}

// What the window's own connection holds of the orders: rows, items,
// routine marks and change-log rows.
QList<qint64> written(RecordsEnv::Window &w)
{
    // The third count picks out rows that MARCA_TOTAL touched, because that routine sets TOTAL to
    // 99.
    return {onWindow(w, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")),
            onWindow(w, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")),
            onWindow(w, QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE TOTAL = 99")),
            onWindow(w, QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS"))};
}

} // namespace

// The expected values follow these rules. The level counts the non-zero segments ("1.00.003" has 1
// and 003, so 2). The upper bound turns every all-zero segment into nines of the same width
// ("1.00.003" becomes "1.99.003"). The parent zeroes the last segment ("2.0.0040" becomes
// "2.0.0000"), so a group whose last segment is already zero is its own parent.
void TestSavePipeline::accountCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("parent");
    QTest::newRow("account") << "1.02.003" << 3 << "1.02.003" << "1.02.000";
    QTest::newRow("group") << "1.02.000" << 2 << "1.02.999" << "1.02.000";
    QTest::newRow("top group") << "1.00.000" << 1 << "1.99.999" << "1.00.000";
    QTest::newRow("zero inside") << "1.00.003" << 2 << "1.99.003" << "1.00.000";
    QTest::newRow("widths kept") << "2.0.0040" << 2 << "2.9.0040" << "2.0.0000";
    QTest::newRow("one segment") << "123" << 1 << "123" << "000";
    QTest::newRow("all zero") << "0.00" << 0 << "9.99" << "0.00";
}

void TestSavePipeline::accountCodes()
{
    QFETCH(QString, code);
    QFETCH(int, level);
    QFETCH(QString, upper);
    QFETCH(QString, parent);
    QCOMPARE(AccountCode::level(code), level);
    QCOMPARE(AccountCode::upperBound(code), upper);
    QCOMPARE(AccountCode::parent(code), parent);
}

// A segment that is not an integer raises a UserError that quotes it. The empty segment between
// two dots shows as "".
void TestSavePipeline::accountCodeConversionError()
{
    QCOMPARE(messageOf([] { AccountCode::level(QStringLiteral("1.0A.003")); }),
             QStringLiteral("\"0A\" Não é um Valor Inteiro Válido..."));
    QCOMPARE(messageOf([] { AccountCode::upperBound(QStringLiteral("1..3")); }),
             QStringLiteral("\"\" Não é um Valor Inteiro Válido..."));
}

// The step hook records 22 steps, in order. The new order gets key 3, since the two rows counted
// before it belong to the fixture.
void TestSavePipeline::savesAnOrderInStepOrder()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    QList<int> steps;
    w.save->onStep = [&](Step s) { steps << int(s); };
    typeOrder(w);
    w.save->run();

    QList<int> all;
    for (int s = 1; s <= 22; ++s)
        all << s;
    // After the save the mode is 'N', no operation is pending and no transaction is open.
    QCOMPARE(steps, all);
    QCOMPARE(w.form->mode(), QLatin1Char('N'));
    QVERIFY(!w.form->operationPending());
    QVERIFY(!w.form->connection().inTransaction());
    // Committed, and the window shows exactly the saved record.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 3 AND CLIENTE = 2")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 3 AND PRODUTO = 'P1'")), 1);
    QCOMPARE(w.ops->savedKey(), QStringLiteral("3"));
    // The window is refiltered to the saved key alone, so it shows exactly one header and its one
    // item.
    QCOMPARE(w.master().filterText(), QStringLiteral("PEDIDO = 3"));
    QCOMPARE(w.master().rowCount(), 1);
    QCOMPARE(w.master().field(0).asInteger(), 3);
    QCOMPARE(w.items().rowCount(), 1);
}

void TestSavePipeline::failureAtAStepLeavesNothing_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<bool>("withItem");
    QTest::addColumn<bool>("autoCommit");
    // Step numbers run from ChartOfAccounts to CentralCopy, with and without an item. Auto-commit
    // is checked only at steps 6 and 14.
    for (int s = int(Step::ChartOfAccounts); s <= int(Step::CentralCopy); ++s) {
        QTest::addRow("step %d", s) << s << true << false;
        QTest::addRow("step %d, header alone", s) << s << false << false;
    }
    QTest::newRow("step 6, auto-commit") << int(Step::Details) << true << true;
    QTest::newRow("step 14, auto-commit") << int(Step::CentralCopy) << true << true;
    QTest::newRow("step 14, header alone, auto-commit") << int(Step::CentralCopy) << false << true;
}

void TestSavePipeline::failureAtAStepLeavesNothing()
{
    QFETCH(int, failing);
    QFETCH(bool, withItem);
    QFETCH(bool, autoCommit);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Option 10 is set from the autoCommit column. The routine at 10 writes TOTAL = 99, so a
    // rollback that misses it shows in written().
    env.session.options.setCheckBox(10, autoCommit);
    // Writes, so that its undoing shows.
    env.routine(10, QStringLiteral("MARCA_TOTAL"), QStringLiteral("UPDATE PEDIDOS SET TOTAL = 99 WHERE PEDIDO = :PEDIDO"),
                false);
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    typeOrder(w, withItem);
    const QList<qint64> before = written(w);
    // The header the item posted is in the window's transaction on a
    // server; on SQLite it waits for the save.
    const bool headerWritten = withItem && (autoCommit || env.inst->backend() != Backend::Sqlite);
    // The two fixture orders, plus one when the header is visible. Nothing has been written yet to
    // items, marks or log.
    QCOMPARE(before, (QList<qint64>{headerWritten ? 3 : 2, 0, 0, 0}));
    // Throwing from the hook makes the save fail exactly at the chosen step.
    w.save->onStep = [&](Step s) {
        if (int(s) == failing)
            throw UserError(QStringLiteral("Falha no passo"));
    };
    QCOMPARE(messageOf([&] { w.save->run(); }), QStringLiteral("Falha no passo"));
    // Nothing of the attempt is there, even on the window's own connection.
    QCOMPARE(written(w), before);
    // The window stays in insert mode with the typed client, so the same save can be run again.
    QVERIFY(w.form->operationPending());
    QCOMPARE(w.form->mode(), QLatin1Char('I'));
    QCOMPARE(w.master().fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);

    // The retry writes the same records again, with the same keys.
    w.save->onStep = {};
    // The retry must give key 3 again and exactly one marked row.
    w.save->run();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")), 3);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 3 AND CLIENTE = 2")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE TOTAL = 99")), 1);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 3")), withItem ? 1 : 0);
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS")), withItem ? 1 : 0);
    // The audit of what was saved commits with it, once.
    QVERIFY(env.count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.LOG_DADOS WHERE TABELA = 'PEDIDOS'")) > 0);
    // No group of identical log rows has more than one member, so the failed attempt left no audit
    // rows behind.
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM (SELECT TABELA, CAMPO, CHAVE, ANTERIOR, ATUAL, COUNT(*) AS N "
                                      "FROM QMZ_LOG_DADOS.LOG_DADOS GROUP BY TABELA, CAMPO, CHAVE, ANTERIOR, ATUAL) T "
                                      "WHERE N > 1")),
             0);
    QVERIFY(!w.form->operationPending());
    QVERIFY(!w.form->connection().inTransaction());
}

void TestSavePipeline::dictionaryFailuresLeaveNothing_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("message");
    // %1 takes the name of the step that has no service.
    const QString missing = QStringLiteral("O Passo \"%1\" da Gravação Não Está Disponível Nesta Instalação, a Gravação "
                                           "Não Foi Efetuada...");
    QTest::newRow("routine refuses") << "routine" << "Cliente Bloqueado...";
    QTest::newRow("final validation refuses") << "validation" << "Total Inválido...";
    QTest::newRow("final save without its service") << "finalSave" << missing.arg(QStringLiteral("Gravação Final"));
    QTest::newRow("workflow without its service") << "workflow" << missing.arg(QStringLiteral("Workflow"));
    QTest::newRow("integrations without their service") << "integration" << missing.arg(QStringLiteral("Integrações"));
    QTest::newRow("required item field") << "item" << "Campo \"Produto\" Preenchimento Obrigatório...";
}

void TestSavePipeline::dictionaryFailuresLeaveNothing()
{
    QFETCH(QString, cause);
    QFETCH(QString, message);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // A routine that writes runs before every failing step.
    env.routine(10, QStringLiteral("MARCA_TOTAL"), QStringLiteral("UPDATE PEDIDOS SET TOTAL = 99 WHERE PEDIDO = :PEDIDO"),
                false);
    // Order 20 runs after MARCA_TOTAL. With RETORNO 'S' its message for client 2 refuses the save.
    if (cause == QLatin1String("routine"))
        env.routine(20, QStringLiteral("BLOQUEIO"),
                    QStringLiteral("SELECT CASE WHEN :CLIENTE = 2 THEN 'Cliente Bloqueado...' END"), true);
    // The validation returns its message only when TOTAL is 99, so it sees the routine's write
    // inside the save.
    if (cause == QLatin1String("validation"))
        env.tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_VALIDACAO_FINAL"),
                     QStringLiteral("SELECT 'Total Inválido...' FROM PEDIDOS WHERE PEDIDO = :PEDIDO AND TOTAL = 99"));
    // The final-save SQL is set but no finalSave service is given here, so the save expects the
    // missing-step message.
    if (cause == QLatin1String("finalSave"))
        env.tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_GRAVACAO_FINAL"), QStringLiteral("SELECT 1"));
    if (cause == QLatin1String("workflow"))
        env.workflowStep();
    if (cause == QLatin1String("integration"))
        env.integration();
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    typeOrder(w);
    // A cleared required item field refuses the save after the header has been posted.
    if (cause == QLatin1String("item"))
        w.items().fieldByName(QStringLiteral("PRODUTO")).clear();
    const QList<qint64> before = written(w);
    // The header the item posted waits for the save on SQLite.
    QCOMPARE(before, (QList<qint64>{env.inst->backend() == Backend::Sqlite ? 2 : 3, 0, 0, 0}));
    // Everything from " Log SQL:" on is cut off, so that only the user message is compared.
    QCOMPARE(messageOf([&] { w.save->run(); }).section(QStringLiteral(" Log SQL:"), 0, 0), message);
    QCOMPARE(written(w), before);
    QVERIFY(w.form->operationPending());
}

void TestSavePipeline::routinesReadTheirResultByRetorno()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // RETORNO 'N': run, its answer ignored; RETORNO 'S' with an empty first
    // column: accepted.
    env.routine(10, QStringLiteral("MARCA_TOTAL"),
                QStringLiteral("UPDATE PEDIDOS SET TOTAL = 99 WHERE PEDIDO = :PEDIDO;\nSELECT 'Ignorado...'"), false);
    // Under RETORNO 'S' a NULL first column means the routine accepts.
    env.routine(20, QStringLiteral("CONFERE"), QStringLiteral("SELECT NULL"), true);
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    typeOrder(w);
    w.save->run();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE PEDIDO = 3 AND TOTAL = 99")), 1);
    // The flush writes the execution log, so both routine runs show under that LOCAL.
    env.session.executionLog.flush();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = :L"),
                       {{QStringLiteral("L"), QStringLiteral("Rotinas na Gravação Final")}}),
             2);
}

void TestSavePipeline::servicesOfTheLaterSteps()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.tableSql(QStringLiteral("PEDIDOS"), QStringLiteral("SQL_GRAVACAO_FINAL"), QStringLiteral("SELECT 1"));
    env.workflowStep();
    env.integration();
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    QStringList calls;
    bool typeI = true;
    SaveServices &s = w.save->services();
    // Each service records its call, so the test can check which steps ran and in what order.
    s.finalSave = [&](const QString &text) {
        calls << QStringLiteral("final:") + text;
        return true;
    };
    s.postWorkflow = [&] {
        calls << QStringLiteral("workflow");
        return typeI;
    };
    s.runIntegrations = [&] { calls << QStringLiteral("integrations"); };
    s.callRobot = [&] { calls << QStringLiteral("robot"); };
    s.closeWaitWindow = [&] { calls << QStringLiteral("wait"); };

    // An integration event defers the integrations; the robot runs after
    // the commit.
    typeOrder(w);
    w.save->run();
    QCOMPARE(calls, (QStringList{QStringLiteral("final:SELECT 1"), QStringLiteral("workflow"), QStringLiteral("robot"),
                                 QStringLiteral("wait")}));

    // Without one, the integrations run; with the final save switched off,
    // neither it nor the robot does.
    calls.clear();
    typeI = false;
    // With postWorkflow now false the integrations run, and finalSaveActive false drops the final
    // save and the robot.
    w.save->finalSaveActive = false;
    // edit() reopens the saved order so that it can be saved again.
    w.ops->edit();
    w.save->run();
    QCOMPARE(calls, (QStringList{QStringLiteral("workflow"), QStringLiteral("integrations"), QStringLiteral("wait")}));

    // Switched off, the integrations do not run either.
    calls.clear();
    w.save->integrationsActive = false;
    w.ops->edit();
    w.save->run();
    QCOMPARE(calls, (QStringList{QStringLiteral("workflow"), QStringLiteral("wait")}));
}

void TestSavePipeline::onlyAnUntouchedAppendedRowIsDropped()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto &w = env.open(QStringLiteral("PEDIDOS"));
    typeOrder(w);
    w.save->run();

    // A row typed in is saved even when Enter appended it.
    w.ops->edit();
    w.items().append();
    w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("P2"));
    // gridRowAppended is set as if Enter had appended the row. P2 was typed in, so the row counts
    // and 2 items result.
    w.save->gridRowAppended = true;
    w.save->run();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 3")), 2);

    // An empty row Enter appended is dropped, not refused for its empty fields.
    w.ops->edit();
    w.items().append();
    w.save->gridRowAppended = true;
    // The untouched appended row is dropped, the count stays at 2 and the save completes.
    w.save->run();
    QCOMPARE(env.count(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS_ITENS WHERE PEDIDO = 3")), 2);
    QVERIFY(!w.form->operationPending());
}

void TestSavePipeline::firstPasswordOfANewUser()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // A USUARIOS table with a numeric key and the login and name fields, written to the dictionary
    // with a record form.
    TableDef users = DictionaryRows::table(
        QStringLiteral("USUARIOS"), QStringLiteral("Usuários"), 100100,
        {DictionaryRows::field(QStringLiteral("USUARIO"), QStringLiteral("Usuário"), QStringLiteral("N"), 10, 0),
         DictionaryRows::field(QStringLiteral("LOGIN"), QStringLiteral("Login"), QStringLiteral("A"), 50),
         DictionaryRows::field(QStringLiteral("NOME"), QStringLiteral("Nome"), QStringLiteral("A"), 100)});
    DictionaryRows::writeTable(*env.session.dicionario, users);
    env.recordForm(QStringLiteral("USUARIOS"), 200100, users);
    // The installation's USUARIOS already carries the origin columns every table a form writes has.
    const QByteArray adminDigest =
        env.session.dados->selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE USUARIO = 1")).toByteArray();

    auto &w = env.open(QStringLiteral("USUARIOS"));
    w.ops->insert();
    w.master().fieldByName(QStringLiteral("USUARIO")).setValue(5);
    w.master().fieldByName(QStringLiteral("LOGIN")).setValue(QStringLiteral("JOÃO"));
    w.save->run();
    // SHA-1 of the login and the salt, over their single-byte text.
    const QByteArray expected = QCryptographicHash::hash(
        (QStringLiteral("JOÃO") + env.session.settings.passwordSalt).toLatin1(), QCryptographicHash::Sha1);
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE USUARIO = 5")).toByteArray(),
             expected);

    // A user who has a password keeps it.
    w.ops->first();
    w.ops->edit();
    w.master().fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Outro Nome"));
    // The edit changes only NOME, and user 1's stored digest must stay as it was.
    w.save->run();
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE USUARIO = 1")).toByteArray(),
             adminDigest);
}

QTEST_GUILESS_MAIN(TestSavePipeline)
#include "tst_savepipeline.moc"
