// The workflow events a save posts: per step (condition, addressee, links
// to the record's integration targets), the deadlines, the integrations
// held back by a type "I" event, and what a failed, retried or cancelled
// save leaves, all through the real save of the sample order form.

#include "PerBackend.h"
#include "RecordsFixture.h"
#include "SampleIntegrations.h"

#include "common/dictionary/DictionaryRows.h"
#include "engine/workflow/WorkflowPosting.h"

#include <QTest>

// Tests workflow posting through the sample order form's real save, once for each backend row that
// initTestCase_data adds, with one Env per backend kept in mEnvironments for the whole run. Each
// test calls define to rewrite the form's WORKFLOW steps and the table's INTEGRACOES rows. It then
// calls orders to open a window whose save posts events and runs integrations, typeOrder to fill a
// master and one item, and save->run. The Env helpers then read WORKFLOW and WORKFLOW_TABELAS by
// the saved order key, or count whole tables to show a failed save left nothing. State left by one
// test, such as steps, saved orders and dictionary changes, stays in the environment the next test
// uses.
class TestWorkflowPosting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Like every slot here, this runs once per backend row even though deadline is static and
    // never touches an Env.
    void deadlines_data();
    void deadlines();

    // The global data rows make every test function below run once per backend; PER_BACKEND then
    // picks that row's Env.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    void postingPerStep_data();
    void postingPerStep();
    void deadlinesFromTheServersTime();
    void integrationEventHoldsTheIntegrationsBack();
    void failedSaveLeavesNoEventAndRetryPostsOnce();
    void failedSaveThenCancelLeavesNoEvent();
    // Last: it gives the sample order an ENTIDADE for good.
    void entityOfTheMaster();

private:
    // Env joins the records fixture with the sample integrations; one instance per backend
    // outlives single tests, so tests compare against counts taken before they act or filter by
    // the saved key.
    struct Env;
    PerBackend<Env> mEnvironments;
};

// One WORKFLOW row for the PEDIDOS form as define writes it: ordem is the step number,
// destinatario the addressee text (kept as text so non-numbers can be tried), sql an optional
// condition bound with :PEDIDO, tipo the event type ("A" or "I" here) and tipoLimite the deadline
// unit letter.
struct Step
{
    int ordem;
    QString destinatario;
    QString sql;
    QString tipo;
    QString tipoLimite;
};
// Lets QList<Step> serve as a QTest data column in postingPerStep_data.
Q_DECLARE_METATYPE(QList<Step>)

struct TestWorkflowPosting::Env : RecordsEnv, SampleIntegrations
{
    // RecordsEnv is the first base and is built first, so session and inst already exist when
    // SampleIntegrations receives them.
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : RecordsEnv(std::move(installation)), SampleIntegrations(session, inst->backend())
    {
    }

    // The order form's steps and its table's integrations, as the window
    // made next reads them.
    void define(const QList<Step> &steps, const QList<int> &types)
    {
        // Clears earlier steps so the form holds only this test's; SUPERIOR is fixed at '9', which
        // is why every expected event string reads ":9:".
        session.dicionario->execute(QStringLiteral("DELETE FROM WORKFLOW WHERE FORMULARIO = 'PEDIDOS'"));
        for (const Step &s : steps)
            session.dicionario->execute(
                QStringLiteral("INSERT INTO WORKFLOW (FORMULARIO, ORDEM, DESTINATARIO, SUPERIOR, EVENTO, ACAO, SQL, TIPO, "
                               "TIPO_LIMITE) VALUES ('PEDIDOS', :O, :D, '9', 'Pedido', 'Aprovar', :S, :T, :L)"),
                {{QStringLiteral("O"), s.ordem},
                 {QStringLiteral("D"), s.destinatario},
                 {QStringLiteral("S"), s.sql},
                 {QStringLiteral("T"), s.tipo},
                 {QStringLiteral("L"), s.tipoLimite}});
        // Integrations are replaced the same way; an empty types list leaves PEDIDOS with no
        // integration at all.
        session.dicionario->execute(QStringLiteral("DELETE FROM INTEGRACOES WHERE TABELA = 'PEDIDOS'"));
        integrate(types);
    }

    // Opens a new PEDIDOS window and plugs the real WorkflowPosting and integration run into its
    // save services; both lambdas capture the window by reference.
    Window &orders()
    {
        Window &w = open(QStringLiteral("PEDIDOS"));
        w.save->services().postWorkflow = [&w] { return WorkflowPosting(*w.ops).post(); };
        w.save->services().runIntegrations = [&w] { w.ops->runIntegrations(nullptr, nullptr); };
        return w;
    }

    // Leaves the window in insert with client 1 and one unposted item, product 101, quantity 2 at
    // price 10; callers then run the save.
    void typeOrder(Window &w)
    {
        w.ops->insert();
        w.master().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
        w.items().append();
        w.items().fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("101"));
        w.items().fieldByName(QStringLiteral("QUANTIDADE")).setValue(2);
        w.items().fieldByName(QStringLiteral("PRECO")).setValue(10);
    }

    // "ordem:addressee:superior:tipo:status:table,table" per event of the
    // order, in key order; every link row under its own event's key.
    QStringList events(const QVariant &order)
    {
        // Origin columns are checked per row instead of being put in the string; any mismatch adds
        // a separate "wrong origin" entry before that event's entry, which makes the comparison
        // with the expected list fail.
        const RowSet rows = session.dados->select(
            QStringLiteral("SELECT WORKFLOW, WORKFLOW_ORDEM, DESTINATARIO, SUPERIOR, TIPO, STATUS, FORMULARIO_ORIGEM, "
                           "TAB_MASTER_ORIGEM, USUARIO_LOGADO, ACIONAMENTO, WORKFLOW_FORMULARIO FROM WORKFLOW "
                           "WHERE REG_MASTER_ORIGEM = :K ORDER BY WORKFLOW"),
            {{QStringLiteral("K"), order}});
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            // USUARIO_LOGADO must be 1, and the form and originating-form columns must both read
            // PEDIDOS; formNumId and tableNumId come from the fixture.
            if (wholeOf(rows.value(i, 6)) != formNumId || wholeOf(rows.value(i, 7)) != tableNumId ||
                wholeOf(rows.value(i, 8)) != 1 || rows.value(i, 9).toString() != QLatin1String("PEDIDOS") ||
                rows.value(i, 10).toString() != QLatin1String("PEDIDOS"))
                list << QStringLiteral("wrong origin");
            const RowSet links = session.dados->select(
                QStringLiteral("SELECT TABELA FROM WORKFLOW_TABELAS WHERE WORKFLOW = :W ORDER BY WORKFLOW_TABELA"),
                {{QStringLiteral("W"), rows.value(i, 0)}});
            QStringList tables;
            for (qsizetype j = 0; j < links.rowCount(); ++j)
                tables << (links.value(j, 0).isNull() ? QStringLiteral("NULL") : links.value(j, 0).toString());
            // For example, order 10, addressee 5, superior 9, type A, status P and links PEDIDOS
            // then TITULOS_RECEBER give "10:5:9:A:P:PEDIDOS,TITULOS_RECEBER"; the three-string arg
            // fills %4 to %6 in one pass.
            list << QStringLiteral("%1:%2:%3:%4:%5:%6")
                        .arg(wholeOf(rows.value(i, 1)))
                        .arg(wholeOf(rows.value(i, 2)))
                        .arg(wholeOf(rows.value(i, 3)))
                        .arg(rows.value(i, 4).toString(), rows.value(i, 5).toString(), tables.join(QLatin1Char(',')));
        }
        return list;
    }

    // The order table and its form as a business that keeps the order's
    // entity would have them: a field ENTIDADE on the master.
    void giveOrdersAnEntity()
    {
        // A numeric field of width 15 with no decimals, matching the NUMERIC(15) column added to
        // the data table below.
        const FieldDef entity = DictionaryRows::field(QStringLiteral("ENTIDADE"), QStringLiteral("Entidade"),
                                                      QStringLiteral("N"), 15, 0);
        // Only the PEDIDOS table definition is rewritten, with the field appended; every other
        // sample table is skipped.
        for (TableDef table : SampleBusiness::tables()) {
            if (table.tabela != QLatin1String("PEDIDOS"))
                continue;
            table.fields << entity;
            DictionaryRows::writeTable(*session.dicionario, table);
        }
        for (FormDef form : SampleBusiness::forms()) {
            if (form.formulario != QLatin1String("PEDIDOS"))
                continue;
            ViewFieldDef field;
            field.field = entity;
            field.visivel = QStringLiteral("S");
            // The field goes into the form's first view and is marked visible.
            form.views.first().fields << field;
            DictionaryRows::writeForm(*session.dicionario, form);
        }
        // The dictionary change alone gives no storage; the data table needs the real column for
        // the saved ENTIDADE to land anywhere.
        session.dados->execute(QStringLiteral("ALTER TABLE PEDIDOS ADD COLUMN ENTIDADE NUMERIC(15)"));
    }

    // The ENTIDADE of each event of the order, in key order ("NULL" for none).
    QStringList entities(const QVariant &order)
    {
        const RowSet rows = session.dados->select(
            QStringLiteral("SELECT ENTIDADE FROM WORKFLOW WHERE REG_MASTER_ORIGEM = :K ORDER BY WORKFLOW"),
            {{QStringLiteral("K"), order}});
        QStringList list;
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            list << (rows.value(i, 0).isNull() ? QStringLiteral("NULL") : QString::number(wholeOf(rows.value(i, 0))));
        return list;
    }

    // Whole-table counts, not per order, so a test can prove a failed save left nothing anywhere
    // by comparing with a count taken before it.
    qint64 allEvents() { return count(QStringLiteral("SELECT COUNT(*) FROM WORKFLOW")); }
    qint64 allLinks() { return count(QStringLiteral("SELECT COUNT(*) FROM WORKFLOW_TABELAS")); }
    // Counts the receivables the type 4 integration writes for one order; it shows whether
    // integrations ran.
    qint64 receivables(const QVariant &order)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = :K"),
                     {{QStringLiteral("K"), order}});
    }
};

// M adds a minute, H an hour, D a day, S a week, L a month and A a year, crossing midnight and
// year ends. Month and year steps clamp to the shorter month's last day: the 31st of January
// becomes the 28th or, in a leap year, the 29th of February. Any other letter, lower case or empty
// leaves the time as it was.
void TestWorkflowPosting::deadlines_data()
{
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("minute") << "2026-03-10 23:59:30" << "M" << "2026-03-11 00:00:30";
    QTest::newRow("hour") << "2026-03-10 23:30:00" << "H" << "2026-03-11 00:30:00";
    QTest::newRow("day") << "2026-12-31 08:00:00" << "D" << "2027-01-01 08:00:00";
    QTest::newRow("week") << "2026-02-25 08:00:00" << "S" << "2026-03-04 08:00:00";
    QTest::newRow("month from 31 January") << "2026-01-31 10:00:00" << "L" << "2026-02-28 10:00:00";
    QTest::newRow("month from 31 January, leap year") << "2028-01-31 10:00:00" << "L" << "2028-02-29 10:00:00";
    QTest::newRow("year from 29 February") << "2028-02-29 10:00:00" << "A" << "2029-02-28 10:00:00";
    QTest::newRow("year") << "2026-06-15 10:00:00" << "A" << "2027-06-15 10:00:00";
    QTest::newRow("unknown letter") << "2026-06-15 10:00:00" << "X" << "2026-06-15 10:00:00";
    QTest::newRow("lower case is unknown") << "2026-06-15 10:00:00" << "m" << "2026-06-15 10:00:00";
    QTest::newRow("empty") << "2026-06-15 10:00:00" << "" << "2026-06-15 10:00:00";
}

// Parsing and printing with one format compares the result as text, seconds included.
void TestWorkflowPosting::deadlines()
{
    QFETCH(QString, now);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QCOMPARE(WorkflowPosting::deadline(QDateTime::fromString(now, format), unit).toString(format), expected);
}

// Each row gives the steps, the integration types, the event strings expected when the save
// succeeds, and otherwise a fragment of the error; key makes each condition bind :PEDIDO to the
// order being saved.
void TestWorkflowPosting::postingPerStep_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");
    const QString key = QStringLiteral(" FROM PEDIDOS WHERE PEDIDO = :PEDIDO");
    // A step without SQL always posts to its own addressee; P is the status each fresh event gets.
    QTest::newRow("no SQL") << QList<Step>{{10, "5", "", "A", "D"}} << QList<int>{}
                            << QStringList{"10:5:9:A:P:PEDIDOS"} << "";
    // Step 10's condition returns no row, so only step 20 posts: a condition decides by whether it
    // yields a row.
    QTest::newRow("condition with no row") << QList<Step>{{10, "5", "SELECT 1" + key + " AND 1 = 0", "I", "D"},
                                                          {20, "6", "SELECT 1" + key, "A", "D"}}
                                           << QList<int>{} << QStringList{"20:6:9:A:P:PEDIDOS"} << "";
    // A DESTINATARIO column in the condition's row replaces the step's own addressee, turning 5
    // into 7.
    QTest::newRow("addressee from the condition")
        << QList<Step>{{10, "5", "SELECT 7 AS DESTINATARIO" + key, "A", "D"}} << QList<int>{}
        << QStringList{"10:7:9:A:P:PEDIDOS"} << "";
    // Step 10 alone would post, yet the error at step 20 leaves no event at all, so posting within
    // one save is all or nothing.
    QTest::newRow("addressee not a number")
        << QList<Step>{{10, "5", "", "A", "D"}, {20, "5", "SELECT 'abc' AS DESTINATARIO" + key, "A", "D"}}
        << QList<int>{} << QStringList{} << "O Destinatário do Passo 20 do Workflow Não é um Número de Usuário: abc";
    QTest::newRow("step's addressee not a number")
        << QList<Step>{{10, "GERENTE", "", "A", "D"}} << QList<int>{} << QStringList{}
        << "O Destinatário do Passo 10 do Workflow Não é um Número de Usuário: GERENTE";
    // Every event gets the same links, PEDIDOS first and then one per integration type in the
    // order given: 1, 4 and 6 give the three tables shown.
    QTest::newRow("three integrations") << QList<Step>{{10, "5", "", "A", "D"}, {20, "6", "", "A", "H"}}
                                        << QList<int>{1, 4, 6}
                                        << QStringList{"10:5:9:A:P:PEDIDOS,CONTABIL_LANCAMENTOS,TITULOS_RECEBER,ESTOQUE_LANCAMENTOS",
                                                       "20:6:9:A:P:PEDIDOS,CONTABIL_LANCAMENTOS,TITULOS_RECEBER,ESTOQUE_LANCAMENTOS"}
                                        << "";
    // Type 15 names no target table, so its link is written with a null TABELA.
    QTest::newRow("type without a target") << QList<Step>{{10, "5", "", "A", "D"}} << QList<int>{4, 15}
                                           << QStringList{"10:5:9:A:P:PEDIDOS,TITULOS_RECEBER,NULL"} << "";
    // A condition that errors aborts the save; only the bad column's name is matched, since the
    // rest of the message comes from the database.
    QTest::newRow("failing condition") << QList<Step>{{10, "5", "", "A", "D"}, {20, "5", "SELECT NAO_EXISTE" + key, "A", "D"}}
                                       << QList<int>{} << QStringList{} << "NAO_EXISTE";
}

void TestWorkflowPosting::postingPerStep()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, types);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    PER_BACKEND(env, mEnvironments);
    env->define(steps, types);
    // Totals are taken before the window opens, so the error branch can show the failed save
    // changed neither table.
    const qint64 eventsBefore = env->allEvents();
    const qint64 linksBefore = env->allLinks();
    Env::Window &w = env->orders();
    env->typeOrder(w);
    // The message is empty when the save succeeds, so one call serves both outcomes.
    const QString message = messageOf([&] { w.save->run(); });
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(env->events(w.ops->savedKey()), expected);
    } else {
        QVERIFY2(message.contains(error, Qt::CaseInsensitive), qPrintable(message));
        // Nothing of the save is kept: neither the order nor an event.
        QCOMPARE(env->allEvents(), eventsBefore);
        QCOMPARE(env->allLinks(), linksBefore);
        // The failed save leaves the insert pending; cancelling it keeps the shared window state
        // from reaching the next data row.
        QVERIFY(w.form->operationPending());
        w.ops->cancelConfirmed();
    }
}

void TestWorkflowPosting::deadlinesFromTheServersTime()
{
    PER_BACKEND(env, mEnvironments);
    const QStringList units = {"M", "H", "D", "S", "L", "A", "X"};
    QList<Step> steps;
    // One step per unit letter with ordem 10 to 70, so ordering by WORKFLOW_ORDEM lines rows up
    // with units.
    for (int i = 0; i < units.size(); ++i)
        steps << Step{10 * (i + 1), "5", "", "A", units.at(i)};
    env->define(steps, {});
    Env::Window &w = env->orders();
    env->typeOrder(w);
    w.save->run();
    // The server clock is read after the save; DATA_HORA must lie within a minute of it, so events
    // take the server's time.
    const QDateTime before = env->session.dados->selectValue(QStringLiteral("SELECT GETDATE()")).toDateTime();
    const RowSet rows = env->session.dados->select(
        QStringLiteral("SELECT DATA_HORA, LIMITE FROM WORKFLOW WHERE REG_MASTER_ORIGEM = :K ORDER BY WORKFLOW_ORDEM"),
        {{QStringLiteral("K"), w.ops->savedKey()}});
    QCOMPARE(rows.rowCount(), qsizetype(7));
    const auto at = [&](int i, int column) { return rows.value(i, column).toDateTime(); };
    // Posted at the server's time, a moment ago.
    QVERIFY(qAbs(at(0, 0).secsTo(before)) < 60);
    QCOMPARE(at(0, 0).secsTo(at(0, 1)), 60);
    QCOMPARE(at(1, 0).secsTo(at(1, 1)), 3600);
    QCOMPARE(at(2, 0).daysTo(at(2, 1)), 1);
    QCOMPARE(at(3, 0).daysTo(at(3, 1)), 7);
    // Months and years vary in length, so only the kept time of day and a day range, 28 to 31 or
    // 365 to 366, are checked.
    QCOMPARE(at(4, 1).time(), at(4, 0).time());
    QVERIFY(at(4, 0).date().daysTo(at(4, 1).date()) >= 28 && at(4, 0).date().daysTo(at(4, 1).date()) <= 31);
    QCOMPARE(at(5, 1).time(), at(5, 0).time());
    QVERIFY(at(5, 0).date().daysTo(at(5, 1).date()) >= 365 && at(5, 0).date().daysTo(at(5, 1).date()) <= 366);
    // The unknown letter X gives a deadline equal to the posting time.
    QCOMPARE(at(6, 1), at(6, 0));
}

void TestWorkflowPosting::integrationEventHoldsTheIntegrationsBack()
{
    PER_BACKEND(env, mEnvironments);
    // Two passes on one environment: an "I" step leaves the order without its receivable, an "A"
    // step lets integration 4 write one, and both events still link TITULOS_RECEBER.
    for (const QString &type : {QStringLiteral("I"), QStringLiteral("A")}) {
        env->define({{10, "5", "", type, "D"}}, {4});
        Env::Window &w = env->orders();
        env->typeOrder(w);
        w.save->run();
        QCOMPARE(env->receivables(w.ops->savedKey()), type == QLatin1String("I") ? 0 : 1);
        QCOMPARE(env->events(w.ops->savedKey()), QStringList{QStringLiteral("10:5:9:%1:P:PEDIDOS,TITULOS_RECEBER").arg(type)});
    }
}

void TestWorkflowPosting::failedSaveLeavesNoEventAndRetryPostsOnce()
{
    PER_BACKEND(env, mEnvironments);
    // The receivable's SQL fails after the events were posted.
    env->define({{10, "5", "", "A", "D"}, {20, "6", "", "A", "D"}}, {4});
    // Keeps the working receivable SQL so it can be restored after the failing attempt.
    const QString good = env->sqlOf(4);
    const auto setSql = [&](const QString &sql) {
        env->session.dicionario->execute(QStringLiteral("UPDATE INTEGRACOES SET SQL = :S WHERE TABELA = 'PEDIDOS'"),
                                         {{QStringLiteral("S"), sql}});
    };
    setSql(QStringLiteral("SELECT NAO_EXISTE FROM PEDIDOS WHERE PEDIDO = :PEDIDO"));
    const qint64 before = env->allEvents();
    Env::Window &w = env->orders();
    env->typeOrder(w);
    QVERIFY(!messageOf([&] { w.save->run(); }).isEmpty());
    // Events posted before the integration failed are gone, so posting shares the save's rollback.
    QCOMPARE(env->allEvents(), before);
    setSql(good);
    // The same window saves again with the insert still pending; exactly two events show the
    // failed attempt left none and the retry posted each step once.
    w.save->run();
    const QString order = w.ops->savedKey();
    QCOMPARE(env->events(order), (QStringList{"10:5:9:A:P:PEDIDOS,TITULOS_RECEBER", "20:6:9:A:P:PEDIDOS,TITULOS_RECEBER"}));
    // Every successful save posts again.
    w.ops->edit();
    w.save->run();
    // The edit's save adds one more event per step: two plus two.
    QCOMPARE(env->events(order).size(), 4);
}

void TestWorkflowPosting::failedSaveThenCancelLeavesNoEvent()
{
    PER_BACKEND(env, mEnvironments);
    env->define({{10, "5", "", "A", "D"}}, {4});
    // An integration SQL that fails on every backend, so the save cannot complete.
    env->session.dicionario->execute(
        QStringLiteral("UPDATE INTEGRACOES SET SQL = 'SELECT NAO_EXISTE FROM PEDIDOS' WHERE TABELA = 'PEDIDOS'"));
    const qint64 before = env->allEvents();
    Env::Window &w = env->orders();
    env->typeOrder(w);
    QVERIFY(!messageOf([&] { w.save->run(); }).isEmpty());
    // Cancelling the pending insert after the failure must not post events either.
    w.ops->cancelConfirmed();
    QCOMPARE(env->allEvents(), before);
    // Every remaining link still has its event, so the failed save left no orphan WORKFLOW_TABELAS
    // rows.
    QCOMPARE(env->allLinks(), env->count(QStringLiteral("SELECT COUNT(*) FROM WORKFLOW_TABELAS T "
                                                        "WHERE EXISTS (SELECT 1 FROM WORKFLOW W WHERE W.WORKFLOW = T.WORKFLOW)")));
}

void TestWorkflowPosting::entityOfTheMaster()
{
    PER_BACKEND(env, mEnvironments);
    // One "A" and one "I" step, so the entity is checked on both event types.
    const QList<Step> steps{{10, "5", "", "A", "D"}, {20, "6", "", "I", "D"}};
    // A master without the field: the events name no entity.
    env->define(steps, {});
    Env::Window &plain = env->orders();
    env->typeOrder(plain);
    plain.save->run();
    QCOMPARE(env->entities(plain.ops->savedKey()), (QStringList{"NULL", "NULL"}));

    // With it, each event takes the value the record was saved with.
    env->giveOrdersAnEntity();
    env->define(steps, {});
    // A new window is opened after the dictionary change so it reads the form with the ENTIDADE
    // field.
    Env::Window &w = env->orders();
    env->typeOrder(w);
    w.master().fieldByName(QStringLiteral("ENTIDADE")).setValue(3);
    w.save->run();
    const QString order = w.ops->savedKey();
    // count here yields the stored ENTIDADE itself, 3, proving the record was saved with it.
    QCOMPARE(env->count(QStringLiteral("SELECT ENTIDADE FROM PEDIDOS WHERE PEDIDO = :K"), {{QStringLiteral("K"), order}}), 3);
    QCOMPARE(env->entities(order), (QStringList{"3", "3"}));
    // Changed, then cleared: the later saves' events follow the record.
    w.ops->edit();
    w.master().fieldByName(QStringLiteral("ENTIDADE")).setValue(4);
    w.save->run();
    w.ops->edit();
    w.master().fieldByName(QStringLiteral("ENTIDADE")).clear();
    w.save->run();
    // Each save adds one event per step, two per save, each pair carrying the value saved then: 3,
    // then 4, then none; earlier events keep theirs.
    QCOMPARE(env->entities(order), (QStringList{"3", "3", "4", "4", "NULL", "NULL"}));
}

QTEST_GUILESS_MAIN(TestWorkflowPosting)
#include "tst_workflowposting.moc"
