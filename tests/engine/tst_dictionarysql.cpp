// Running dictionary SQL: bindings, markers, result conventions, the
// statement trace and log protocol, and the central-server retry loop.

#include "TestInstallation.h"

#include "common/session/SessionState.h"
#include "engine/form/DictionarySql.h"
#include "engine/form/ExecutionLogSink.h"

#include <QTest>

namespace {

// Stands in for the statement log. Each begin() records the text, the secret flag and the step,
// and returns handle 42 when writes is true or no handle when it is false, which is how a log that
// wrote no row looks to the code under test.
class FakeLog final : public DictionarySqlLog
{
public:
    std::optional<qint64> begin(const QString &text, const SqlParams &, bool secret, const QString &step) override
    {
        texts << text;
        secrets << secret;
        steps << step;
        return writes ? std::optional<qint64>(42) : std::nullopt;
    }
    void end(qint64, const QString &message) override { endings << message; }
    // The row number is the handle itself, so a written row always reads back as 42 in the " Log
    // SQL:42" error suffix.
    qint64 rowOf(qint64 handle) override { return handle; }

    bool writes = true;
    QStringList texts, steps, endings;
    QList<bool> secrets;
};

// Builds a context over one connection. The default salt is an arbitrary 26-character string;
// tests that compare digests with stored passwords pass the installation's real salt instead.
DictionarySql::Context contextFor(Connection &c, const QString &salt = QStringLiteral("SAL_DE_26_CARACTERES_XXXXX"))
{
    DictionarySql::Context ctx;
    ctx.connection = &c;
    // bindingsAndPrelude reads these back as @FORMULARIO = PEDIDOS, @VERSAO = 8.0002, @LOGIN =
    // D'AVILA and @EMPRESA_LOCAL = 0. The apostrophe in the login comes back unchanged from the
    // query.
    ctx.variables = {QStringLiteral("PEDIDOS"), QStringLiteral("8.0002"), QStringLiteral("D'AVILA"), 0};
    ctx.passwordSalt = salt;
    return ctx;
}

} // namespace

class TestDictionarySql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test below runs once per backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void bindingsAndPrelude();
    void encryptMarkerNeverLeaksTheSalt();
    void failedTraceKeepsTheTransaction();
    void logSuffixOnlyWhenARowWasWritten();
    void centralServerRetryLoop();
    void logsIntoTheSessionLog();
};

// The default binding takes :CLIENTE from the current (detail) record, so it reads 2. Hook binding
// takes it from the master, so it reads 1. :NADA is in neither record and comes back NULL. Column
// 5 (:DATA) is bound but not checked.
void TestDictionarySql::bindingsAndPrelude()
{
    TEST_INSTALLATION(inst);
    DictionarySql sql(contextFor(inst->data()));
    const RecordMap master{{QStringLiteral("CLIENTE"), 1}, {QStringLiteral("DATA"), QDateTime(QDate(2026, 1, 2), QTime(3, 4))}};
    const RecordMap detail{{QStringLiteral("CLIENTE"), 2}};
    DictionarySql::Request r;
    r.text = QStringLiteral("SELECT @LOGIN, @EMPRESA_LOCAL, @FORMULARIO, @VERSAO, :CLIENTE, :DATA, :NADA");
    r.master = &master;
    r.current = &detail;
    const RowSet rows = sql.run(r).rows;
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("D'AVILA"));
    QCOMPARE(rows.value(0, 1).toLongLong(), 0);
    QCOMPARE(rows.value(0, 2).toString(), QStringLiteral("PEDIDOS"));
    QCOMPARE(rows.value(0, 3).toString(), QStringLiteral("8.0002"));
    QCOMPARE(rows.value(0, 4).toLongLong(), 2);
    QVERIFY(rows.value(0, 6).isNull());

    // This binding stays set for the rest of the test, which the calculation checks below depend
    // on.
    r.binding = DictionarySql::Binding::Hook;
    QCOMPARE(sql.run(r).rows.value(0, 4).toLongLong(), 1);

    // Calculations read a number; NULL reads as zero.
    r.text = DictionarySql::expressionForm(QStringLiteral("NULL"));
    QVERIFY(DictionarySql::readNumber(sql.run(r).rows).isZero());
    r.text = DictionarySql::expressionForm(QStringLiteral(":CLIENTE * 2.5"));
    // Still under Hook binding, :CLIENTE is the master's 1, so 1 * 2.5 gives 2.5. Under the
    // default binding it would be the detail's 2, giving 5.
    QCOMPARE(DictionarySql::readNumber(sql.run(r).rows), *Decimal::parse(QStringLiteral("2.5")));
}

// Uses the installation's real salt, so hashing MUDAR with the marker gives the same digest as the
// stored ADMIN password. The trace row and the log must only ever see a placeholder or the marker,
// never the salt.
void TestDictionarySql::encryptMarkerNeverLeaksTheSalt()
{
    TEST_INSTALLATION(inst);
    FakeLog log;
    DictionarySql::Context ctx = contextFor(inst->data(), inst->settings().passwordSalt);
    // With debug active, a traced statement writes one row into the DEBUG table.
    ctx.debugActive = [] { return true; };
    ctx.log = &log;
    DictionarySql sql(ctx);
    DictionarySql::Request r;
    r.text = QStringLiteral("SELECT HASHBYTES('SHA1', :SENHA || #ENCRYPT#) AS D, '#ENCRYPT#' AS M");
    // The record is allocated here and deleted right after run(), so run() must not keep the
    // pointer past the call.
    r.current = new RecordMap{{QStringLiteral("SENHA"), QStringLiteral("MUDAR")}};
    r.binding = DictionarySql::Binding::Record;
    // The table name is given in lower case, but the trace row stores it as USUARIOS.
    r.trace = DictionarySql::Trace{QStringLiteral("usuarios"), QStringLiteral("senha"), QStringLiteral("VALIDACAO")};
    // A non-empty log step is what makes run() call the log at all.
    r.logStep = QStringLiteral("SQL_GRAVACAO");
    const RowSet rows = sql.run(r).rows;
    delete r.current;
    // The same digest as the installation's first password; the second marker stays.
    QCOMPARE(rows.value(0, 0).toByteArray(),
             inst->data().selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE LOGIN = 'ADMIN'")).toByteArray());
    // Only the first marker is replaced; the quoted second one comes back as literal text.
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("#ENCRYPT#"));

    const RowSet trace = inst->data().select(QStringLiteral("SELECT FORMULARIO, TABELA, CAMPO, DEBUG, SECAO FROM DEBUG"));
    QCOMPARE(trace.rowCount(), 1);
    QCOMPARE(trace.value(0, 1).toString(), QStringLiteral("USUARIOS"));
    // The DEBUG column of the trace row holds this placeholder instead of the statement text.
    QCOMPARE(trace.value(0, 3).toString(), QStringLiteral("CONTEUDO CRYPTOGRAFADO"));
    // The log is told the statement is secret and never sees the salt.
    QCOMPARE(log.secrets, QList<bool>{true});
    QVERIFY(!log.texts.first().contains(inst->settings().passwordSalt));
    // One begin and one successful end, with the fixed success message.
    QCOMPARE(log.endings, QStringList{QStringLiteral("SQL Executada com Sucesso")});
    const QString salt = inst->settings().passwordSalt;
    QVERIFY(!trace.value(0, 3).toString().contains(salt));
}

// The DEBUG table is dropped, so every trace write fails while the caller's transaction is open.
// The check is that this failure neither stops the rules nor spoils the transaction.
void TestDictionarySql::failedTraceKeepsTheTransaction()
{
    // The trace table is missing while a window's transaction is open: the
    // traced rules still run and the transaction still commits.
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE NOTAS (NOTA INTEGER NOT NULL PRIMARY KEY)"));
    c.execute(QStringLiteral("DROP TABLE DEBUG"));
    DictionarySql::Context ctx = contextFor(c);
    ctx.debugActive = [] { return true; };
    DictionarySql sql(ctx);
    DictionarySql::Request r;
    r.trace = DictionarySql::Trace{QStringLiteral("notas"), QStringLiteral("nota"), QStringLiteral("VALIDACAO")};

    // Row 1 is inserted inside the open transaction, and the traced count sees it, giving 1.
    c.begin();
    c.execute(QStringLiteral("INSERT INTO NOTAS (NOTA) VALUES (1)"));
    r.text = QStringLiteral("SELECT count(*) FROM NOTAS");
    QCOMPARE(sql.run(r).rows.firstValue().toInt(), 1);
    r.text = QStringLiteral("INSERT INTO NOTAS (NOTA) VALUES (2)");
    sql.run(r);
    c.commit();

    auto other = inst->openData();
    // A separate connection sees both rows, so the commit kept the insert made through
    // DictionarySql even though its trace failed.
    QCOMPARE(other->selectValue(QStringLiteral("SELECT count(*) FROM NOTAS")).toInt(), 2);
}

void TestDictionarySql::logSuffixOnlyWhenARowWasWritten()
{
    TEST_INSTALLATION(inst);
    FakeLog log;
    DictionarySql::Context ctx = contextFor(inst->data());
    ctx.log = &log;
    DictionarySql sql(ctx);
    DictionarySql::Request r;
    r.text = QStringLiteral("SELECT * FROM TABELA_INEXISTENTE");
    r.logStep = QStringLiteral("SQL_INCLUSAO");
    // First with a log row written, then without one. Only the first failure may end in " Log
    // SQL:42".
    for (const bool writes : {true, false}) {
        log.writes = writes;
        try {
            sql.run(r);
            QFAIL("failure reported as success");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message().endsWith(QStringLiteral(" Log SQL:42")), writes);
        }
    }
    // end() was called once, for the only handle begin() returned, and it did not carry the
    // success message.
    QCOMPARE(log.endings.size(), 1);
    QVERIFY(log.endings.first() != QStringLiteral("SQL Executada com Sucesso"));

    // A statement that does not log never gets the suffix.
    r.logStep.clear();
    try {
        sql.run(r);
        QFAIL("failure reported as success");
    } catch (const DatabaseError &e) {
        QVERIFY(!e.message().contains(QStringLiteral("Log SQL")));
    }
}

// Each run marked --SERVIDOR_REMOTO asks centralConnection for a link. When there is none, run()
// asks askRetry with kRetryQuestion, cancelling on false and trying again on true.
void TestDictionarySql::centralServerRetryLoop()
{
    TEST_INSTALLATION(inst);
    // The central server: a second installation, stopped and started at will.
    // On PostgreSQL its database really refuses connections while stopped.
    auto central = TestInstallation::create(inst->backend());
    bool running = false;
    std::unique_ptr<Connection> admin;
    // Only PostgreSQL gets an admin connection; on other backends the running flag alone decides
    // whether the central server answers.
    if (inst->backend() == Backend::Postgres)
        admin = TestInstallation::openPostgresAdmin();
    auto setRunning = [&](bool on) {
        running = on;
        if (admin)
            admin->execute(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                               .arg(central->server().database(), on ? QStringLiteral("true") : QStringLiteral("false")));
    };
    setRunning(false);

    std::unique_ptr<Connection> link;
    DictionarySql::Context ctx = contextFor(inst->data());
    // Opens the link lazily and keeps it once it is open. With an admin connection it always
    // tries, so the refusal comes from the server. Any DatabaseError is swallowed, and a null
    // return means unreachable.
    ctx.centralConnection = [&]() -> Connection * {
        try {
            if (!link && (running || admin))
                link = central->openData();
        } catch (const DatabaseError &) {
        }
        return link.get();
    };
    QStringList asked;
    // The first question cancels. The second starts the server and answers retry, so the next
    // connection attempt succeeds.
    ctx.askRetry = [&](const QString &question) {
        asked << question;
        if (asked.size() == 1)
            return false; // Cancel
        setRunning(true);
        return true; // Retry: the server is back
    };

    DictionarySql sql(ctx);
    DictionarySql::Request r;
    r.text = QStringLiteral("--SERVIDOR_REMOTO\nSELECT count(*) FROM USUARIOS");
    // Stopped server, first answer cancel: the result is marked cancelled rather than thrown.
    QVERIFY(sql.run(r).cancelled);
    const DictionarySql::Result second = sql.run(r);
    QVERIFY(!second.cancelled);
    // The count comes from the central installation's USUARIOS, which holds one row.
    QCOMPARE(second.rows.firstValue().toInt(), 1);
    // One question per run: the retried attempt in the second run reaches the server without
    // asking again.
    QCOMPARE(asked, (QStringList{DictionarySql::kRetryQuestion, DictionarySql::kRetryQuestion}));
}

// Runs through a real ExecutionLogSink, so every logged statement lands as a row in
// QMZ_LOG_DADOS.EXECUCOES_SQL, keyed as the sink was built.
void TestDictionarySql::logsIntoTheSessionLog()
{
    TEST_INSTALLATION(inst);
    SessionState session;
    session.settings = inst->settings();
    session.options.setEdit(1, QStringLiteral("MARIA"));
    session.dados = inst->openData(QStringLiteral("MARIA"));
    session.configureExecutionLog();
    // These values come back as CHAVE 17 and FUNCAO PEDIDOS in the first logged row.
    ExecutionLogSink sink(session.executionLog, QStringLiteral("17"), QStringLiteral("F"), QStringLiteral("PEDIDOS"));
    DictionarySql::Context ctx = contextFor(*session.dados, inst->settings().passwordSalt);
    ctx.log = &sink;
    DictionarySql sql(ctx);
    DictionarySql::Request r;
    // One step for all three statements: a success, a failure and an encrypted one, each logging
    // one row.
    r.logStep = QStringLiteral("Gravação Final");
    r.text = QStringLiteral("SELECT 1");
    sql.run(r);
    r.text = QStringLiteral("SELECT * FROM TABELA_INEXISTENTE");
    QString error;
    try {
        sql.run(r);
    } catch (const DatabaseError &e) {
        error = e.message();
    }
    r.text = QStringLiteral("SELECT HASHBYTES('SHA1', #ENCRYPT#)");
    sql.run(r);
    // Flushed before reading, so the logged rows are in the table when the select below runs.
    session.executionLog.flush();

    const RowSet rows = inst->data().select(QStringLiteral("SELECT REGISTRO, CHAVE, TIPO, FUNCAO, LOCAL, SQL, MENSAGEM "
                                                           "FROM QMZ_LOG_DADOS.EXECUCOES_SQL ORDER BY REGISTRO"));
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(rows.value(0, QStringLiteral("CHAVE")).toLongLong(), 17);
    QCOMPARE(rows.value(0, QStringLiteral("FUNCAO")).toString(), QStringLiteral("PEDIDOS"));
    QCOMPARE(rows.value(0, QStringLiteral("MENSAGEM")).toString(), QStringLiteral("SQL Executada com Sucesso"));
    // The failure's message names the REGISTRO of its own log row, the second one in order.
    QVERIFY(error.endsWith(QStringLiteral(" Log SQL:") + rows.value(1, QStringLiteral("REGISTRO")).toString()));
    // The encrypted statement is stored as the placeholder, not as its text.
    QCOMPARE(rows.value(2, QStringLiteral("SQL")).toString(), QStringLiteral("CONTEUDO CRYPTOGRAFADO"));
}

QTEST_GUILESS_MAIN(TestDictionarySql)
#include "tst_dictionarysql.moc"
