// A runner's life without widgets, on both backends: the execution row it
// opens and closes, a missing object, the logged run with its failure text,
// included routines, the central server's retry and "Localizar EAN".

#include "SampleQueries.h"
#include "SampleSession.h"

#include "common/Errors.h"
#include "runners/ParameterBinding.h"
#include "runners/RunnerSession.h"

#include <QTest>

class TestRunnerSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void executionRowOpenedAndClosed();
    void missingObjectOpensNothing();
    void runBindsAndLogs();
    void failureQuotesTheLogRow();
    void includedRoutinesAreExpanded();
    void centralServerRetryAndCancel();
    void findEanProduct();
};

namespace {

struct Env : SampleSession
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        SampleQueries::writeSales(*session.dicionario);
        session.dados->execute(QStringLiteral("UPDATE PEDIDOS SET DATA = :D"),
                               {{QStringLiteral("D"), QDateTime(QDate(2024, 3, 1), QTime(10, 0))}});
    }
    ~Env() { session.executionLog.flush(); }

    RowSet executions()
    {
        session.executionLog.flush();
        return session.dados->select(
            QStringLiteral("SELECT TIPO, FUNCAO, FIM FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES ORDER BY REGISTRO"));
    }

    std::unique_ptr<RunnerSession> open(const QString &code = QStringLiteral("VENDAS"))
    {
        return RunnerSession::open(session, RunnerPolicy::of(RunnerKind::Query), code);
    }
};

} // namespace

// The session alone opens one execution row; the checks below read it before and after close.
void TestRunnerSession::executionRowOpenedAndClosed()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto s = env.open();
    QCOMPARE(s->windowName(), QStringLiteral("CONS_VENDAS"));
    QCOMPARE(s->title(), QStringLiteral("Vendas por Cliente"));
    QCOMPARE(s->parameters().size(), 2);
    QCOMPARE(s->parameters()[0].titulo, QStringLiteral("Data Inicial"));
    // Opening must assign an execution key other than "0".
    QVERIFY(s->executionKey() != QLatin1String("0"));
    RowSet rows = env.executions();
    QCOMPARE(rows.rowCount(), 1);
    // Opening alone writes one EXECUCOES_FUNCOES row of type C for VENDAS, and its FIM column is
    // still null.
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("C"));
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("VENDAS"));
    QVERIFY(rows.value(0, 2).isNull());
    // close is called twice on purpose. The second call must not fail or add a row: one row
    // remains, and its FIM is now set.
    s->close();
    s->close();
    rows = env.executions();
    QCOMPARE(rows.rowCount(), 1);
    QVERIFY(!rows.value(0, 2).isNull());
}

void TestRunnerSession::missingObjectOpensNothing()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    try {
        env.open(QStringLiteral("NENHUMA"));
        QFAIL("a missing query opened");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("NENHUMA Não Encontrado no Dicionário..."));
    }
    // The failed open must leave EXECUCOES_FUNCOES empty, so a missing object records no
    // execution.
    QCOMPARE(env.executions().rowCount(), 0);
}

void TestRunnerSession::runBindsAndLogs()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto s = env.open();
    // The stored statement goes through assembleSql first, as a runner would, before run binds the
    // parameters.
    const QString sql = s->assembleSql(s->storedSql());
    const SqlParams params{{QStringLiteral("DATA_INI"), QDate(2024, 2, 1)}, {QStringLiteral("CLIENTE"), QStringLiteral("2")}};
    // The empty third argument is the retry prompt used when the central server cannot be reached.
    // These statements do not use it.
    const RunnerSession::Result r = s->run(sql, params, {});
    QVERIFY(!r.cancelled);
    QCOMPARE(r.rows.rowCount(), 1);
    QCOMPARE(r.rows.value(0, QStringLiteral("NOME")).toString(), QStringLiteral("Bruno"));
    // A later date finds nothing: dates compare as dates on both backends.
    const RunnerSession::Result none =
        s->run(sql, {{QStringLiteral("DATA_INI"), QDate(2024, 3, 2)}, {QStringLiteral("CLIENTE"), QStringLiteral("0")}}, {});
    QCOMPARE(none.rows.rowCount(), 0);
    env.session.executionLog.flush();
    const RowSet log = env.session.dados->select(
        QStringLiteral("SELECT TIPO, FUNCAO, LOCAL, MENSAGEM FROM QMZ_LOG_DADOS.EXECUCOES_SQL ORDER BY REGISTRO"));
    // Each run adds one EXECUCOES_SQL row, so the two runs give exactly two rows. The first row's
    // type, function, place and success message are checked.
    QCOMPARE(log.rowCount(), 2);
    QCOMPARE(log.value(0, 0).toString(), QStringLiteral("C"));
    QCOMPARE(log.value(0, 1).toString(), QStringLiteral("VENDAS"));
    QCOMPARE(log.value(0, 2).toString(), QStringLiteral("Execução da SQL"));
    QCOMPARE(log.value(0, 3).toString(), QStringLiteral("SQL Executada com Sucesso"));
}

void TestRunnerSession::failureQuotesTheLogRow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto s = env.open();
    try {
        s->run(QStringLiteral("SELECT * FROM TABELA_QUE_NAO_EXISTE"), {}, {});
        QFAIL("a failing statement ran");
    } catch (const UserError &e) {
        env.session.executionLog.flush();
        const QString row = env.session.dados
                                ->selectValue(QStringLiteral("SELECT MAX(REGISTRO) FROM QMZ_LOG_DADOS.EXECUCOES_SQL"))
                                .toString();
        // The message must end with " Log SQL:" and the highest REGISTRO in EXECUCOES_SQL. That is
        // the row this failing run wrote, read after a flush.
        QVERIFY2(e.message().endsWith(QStringLiteral(" Log SQL:") + row), qPrintable(e.message()));
    }
}

void TestRunnerSession::includedRoutinesAreExpanded()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The FILTRO_ANA routine is stored in INSTRUCOES_SQL before the runner opens, so assembleSql
    // can look it up.
    SampleQueries::insert(*env.session.dicionario, QStringLiteral("INSTRUCOES_SQL"),
                          {{QStringLiteral("SQL"), QStringLiteral("FILTRO_ANA")},
                           {QStringLiteral("INSTRUCOES"), QStringLiteral("WHERE NOME = 'Ana'")}});
    auto s = env.open();
    // The --#INCLUIR_ROTINA=FILTRO_ANA line is replaced by the routine's INSTRUCOES text, and the
    // line break after it is kept, as the expected string shows.
    const QString sql = s->assembleSql(QStringLiteral("SELECT NOME FROM CLIENTES\n--#INCLUIR_ROTINA=FILTRO_ANA\n"));
    QCOMPARE(sql, QStringLiteral("SELECT NOME FROM CLIENTES\nWHERE NOME = 'Ana'\n"));
    // The expanded statement runs and keeps Ana's single row of CLIENTES.
    QCOMPARE(s->run(sql, {}, {}).rows.rowCount(), 1);
}

void TestRunnerSession::centralServerRetryAndCancel()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto s = env.open();
    // The leading --SERVIDOR_REMOTO line sends the statement to the central connection instead of
    // dados.
    const QString sql = QStringLiteral("--SERVIDOR_REMOTO\nSELECT COUNT(*) FROM CLIENTES");
    int attempts = 0;
    // The factory counts its calls in attempts. It returns null on calls 1 and 2 and the dados
    // connection from call 3 on.
    s->setCentralConnection([&]() -> Connection * { return ++attempts >= 3 ? env.session.dados.get() : nullptr; });
    QStringList asked;
    // First run: attempt 1 gets null, so the callback is asked the retry question once. It answers
    // false, so the run ends cancelled.
    const RunnerSession::Result cancelled = s->run(sql, {}, [&](const QString &q) {
        asked << q;
        return false;
    });
    QVERIFY(cancelled.cancelled);
    QCOMPARE(asked, QStringList{QStringLiteral("Não Foi Possível Acessar o Servidor Central, Tentar Novamente ?")});
    // Second run answers every retry with yes. Attempt 2 fails and attempt 3 returns dados, so
    // attempts ends at 3 and COUNT(*) reads 2.
    const RunnerSession::Result ran = s->run(sql, {}, [&](const QString &) { return true; });
    QVERIFY(!ran.cancelled);
    QCOMPARE(ran.rows.firstValue().toInt(), 2);
    QCOMPARE(attempts, 3);
    // The cancelled run left no log row open: only the run that went is
    // logged, and its row is closed.
    env.session.executionLog.flush();
    const RowSet logged = env.session.dados->select(QStringLiteral("SELECT FIM FROM QMZ_LOG_DADOS.EXECUCOES_SQL"));
    QCOMPARE(logged.rowCount(), 1);
    QVERIFY(!logged.value(0, 0).isNull());
}

void TestRunnerSession::findEanProduct()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // PRODUTOS_EAN is created in dados with one product, P-1, under EAN 7891000.
    env.session.dados->execute(QStringLiteral("CREATE TABLE PRODUTOS_EAN (EAN VARCHAR(20), PRODUTO VARCHAR(20))"));
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('7891000', 'P-1')"));
    auto s = env.open();
    QCOMPARE(s->findEanProduct(QStringLiteral("7891000")), QStringLiteral("P-1"));
    try {
        // Text holding a quote and an SQL comment marker must still end in the not-found error
        // rather than match P-1.
        s->findEanProduct(QStringLiteral("' OR 1=1 --"));
        QFAIL("an unknown EAN found a product");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("EAN Não Encontrado..."));
    }
}

QTEST_GUILESS_MAIN(TestRunnerSession)
#include "tst_runnersession.moc"
