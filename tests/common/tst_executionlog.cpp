// The execution log on both backends: the statement log's protocol and
// masking, nested logs, the windows' execution rows, the message log, and a
// log that is missing, locked or held by a window's open transaction.

#include "TestInstallation.h"

#include "common/db/NamedDatabases.h"
#include "common/session/SessionState.h"
#include "common/db/StatementRunner.h"
#include "common/log/ExecutionLog.h"
#include "common/log/ExecutionLogWriter.h"
#include "common/log/SecretStatementScope.h"

#include <QElapsedTimer>
#include <QTest>

#include <thread>

// Lets SqlParams be a QTest column.
Q_DECLARE_METATYPE(SqlParams)

class TestExecutionLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void redaction_data();
    void redaction();
    void scrubsBoundValuesFromErrors();
    void successAndFailureProtocol();
    void maskedStatementsInTheLog();
    void nestedLogsCloseTheirOwnRows();
    void rowsFromAnotherThreadAreWrittenNeverQuoted();
    void rowsKeepTheirMoments();
    void windowTransactionNeitherHoldsNorRollsBackTheLog();
    void transactionOnAFileOfNoInstallation();
    void executionRowsAndMessages();
    void missingLogDatabase();
    void lockedLogDatabase();
    void writerSurvivesAnyException();
};

namespace {

// The salt given to the session; redaction masks any statement or bound value that contains it.
const QString kSalt = QStringLiteral("sal-7f3a9c");

// A session as the login leaves it, on the test installation.
std::unique_ptr<SessionState> sessionOn(TestInstallation &inst)
{
    auto s = std::make_unique<SessionState>();
    s->settings = inst.settings();
    // Replaces the installation's salt so redaction checks know the value in use.
    s->settings.passwordSalt = kSalt;
    s->options.setEdit(1, QStringLiteral("MARIA"));
    s->dados = inst.openData(QStringLiteral("MARIA"));
    s->configureExecutionLog();
    return s;
}

// One EXECUCOES_SQL row by REGISTRO. Callers flush first, because rows are written after the
// logging call returns.
RowSet logRow(TestInstallation &inst, qint64 id)
{
    return inst.data().select(QStringLiteral("SELECT CHAVE, DATA, SPID, TIPO, FUNCAO, LOCAL, SQL, INICIO, FIM, MENSAGEM "
                                             "FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE REGISTRO = :R"),
                              {{QStringLiteral("R"), id}});
}

qint64 countOf(TestInstallation &inst, const QString &table)
{
    // The table name is concatenated into the SQL, so only literal names are passed.
    return inst.data().selectValue(QStringLiteral("SELECT count(*) FROM QMZ_LOG_DADOS.") + table).toLongLong();
}

} // namespace

void TestExecutionLog::redaction_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<SqlParams>("params");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("masked");

    // Keywords match in any case: a lower-case "hashbytes" still masks.
    QTest::newRow("hash function in lower case")
        << QStringLiteral("select hashbytes('SHA1', :X)") << SqlParams() << false << true;
    QTest::newRow("DECRYPT") << QStringLiteral("SELECT DECRYPTBYKEY(CAMPO) FROM T") << SqlParams() << false << true;
    QTest::newRow("ENCRYPT") << QStringLiteral("UPDATE T SET C = EncryptByKey(K, :V)") << SqlParams() << false << true;
    // The salt alone, anywhere in the text, masks the statement.
    QTest::newRow("salt in the text, no keyword")
        << QStringLiteral("SELECT SENHA FROM USUARIOS WHERE X = '%1'").arg(kSalt) << SqlParams() << false << true;
    // A salted bound value masks the statement even when its text is harmless.
    QTest::newRow("salt in a bound value")
        << QStringLiteral("SELECT :A") << SqlParams{{QStringLiteral("A"), QStringLiteral("abc") + kSalt}} << false
        << true;
    // A parameter named for a password masks the statement, whatever its value.
    QTest::newRow("password parameter")
        << QStringLiteral("UPDATE USUARIOS SET SENHA = :NOVA_SENHA") << SqlParams{{QStringLiteral("NOVA_SENHA"), 1}}
        << false << true;
    QTest::newRow("marked by the caller") << QStringLiteral("SELECT 1") << SqlParams() << true << true;
    // "ENC" as a bound value is not an encryption keyword, so the statement is logged as written.
    QTest::newRow("plain statement")
        << QStringLiteral("SELECT NOME FROM CLIENTES WHERE CODIGO = :CODIGO")
        << SqlParams{{QStringLiteral("CODIGO"), QStringLiteral("ENC")}} << false << false;
}

void TestExecutionLog::redaction()
{
    QFETCH(QString, sql);
    QFETCH(SqlParams, params);
    QFETCH(bool, marked);
    QFETCH(bool, masked);
    const SqlRedaction rules(kSalt);
    // A masked statement logs the fixed mask text instead of its SQL.
    QCOMPARE(rules.loggedText(sql, params, marked), masked ? SqlRedaction::maskedText() : sql);
    // A scope marks whatever runs inside it.
    SecretStatementScope scope;
    // While the scope lives, every statement is masked, even one passed with marked false.
    QCOMPARE(rules.loggedText(sql, params, false), SqlRedaction::maskedText());
}

void TestExecutionLog::scrubsBoundValuesFromErrors()
{
    const SqlRedaction rules(kSalt);
    const SqlParams params{{QStringLiteral("SENHA"), QStringLiteral("segredo1")},
                           {QStringLiteral("HASH"), QByteArray("\x01\xab\xcd", 3)},
                           {QStringLiteral("ATIVO"), QStringLiteral("S")}};
    const QString message =
        QStringLiteral("ERROR: falhou (1, segredo1, \\x01abcd, S, %1) Senha Inválida").arg(kSalt);
    // The bound text "segredo1", the byte array's hex digits after "\x", and the salt are each
    // replaced by the mask. The value bound to ATIVO and the rest of the message are left as they
    // are.
    QCOMPARE(rules.scrubbed(message, params),
             QStringLiteral("ERROR: falhou (1, CONTEUDO CRYPTOGRAFADO, \\xCONTEUDO CRYPTOGRAFADO, S, "
                            "CONTEUDO CRYPTOGRAFADO) Senha Inválida"));
}

void TestExecutionLog::successAndFailureProtocol()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    // A clone stands for a form window's own connection; its server process id must appear in the
    // row's SPID.
    auto window = session->dados->clone();
    StatementRunner runner(*window);
    ExecutionLog &log = session->executionLog;

    SqlLogEntry entry;
    entry.key = QStringLiteral("77");
    entry.kind = QStringLiteral("F");
    entry.place = QStringLiteral("Gravação Final");
    entry.functionName = QStringLiteral("PEDIDOS");
    entry.sql = QStringLiteral("SELECT count(*) FROM USUARIOS WHERE LOGIN = :LOGIN");
    entry.params = {{QStringLiteral("LOGIN"), QStringLiteral("ADMIN")}};
    // runLogged opens a row, runs the statement and closes the row with the success message.
    QCOMPARE(log.runLogged(runner, entry).firstValue().toInt(), 1);

    // SqlLogRecord is the REGISTRO of the last row opened, as text.
    const qint64 ok = log.SqlLogRecord().toLongLong();
    QVERIFY(ok > 0);
    log.flush();
    RowSet row = logRow(*inst, ok);
    QCOMPARE(row.value(0, QStringLiteral("CHAVE")).toLongLong(), 77);
    QCOMPARE(row.value(0, QStringLiteral("TIPO")).toString(), QStringLiteral("F"));
    QCOMPARE(row.value(0, QStringLiteral("LOCAL")).toString(), QStringLiteral("Gravação Final"));
    QCOMPARE(row.value(0, QStringLiteral("FUNCAO")).toString(), QStringLiteral("PEDIDOS"));
    QCOMPARE(row.value(0, QStringLiteral("SQL")).toString(), entry.sql);
    // SPID records the connection that ran the statement, not the log's own session.
    QCOMPARE(row.value(0, QStringLiteral("SPID")).toLongLong(), window->serverProcessId());
    QCOMPARE(row.value(0, QStringLiteral("MENSAGEM")).toString(), QStringLiteral("SQL Executada com Sucesso"));
    QVERIFY(row.value(0, QStringLiteral("DATA")).toDateTime().isValid());
    const QDateTime started = row.value(0, QStringLiteral("INICIO")).toDateTime();
    const QDateTime finished = row.value(0, QStringLiteral("FIM")).toDateTime();
    QVERIFY(started.isValid() && finished.isValid());
    QVERIFY2(started <= finished, qPrintable(started.toString(Qt::ISODateWithMs) + QLatin1Char(' ') + finished.toString(Qt::ISODateWithMs)));
    // INICIO is read from the local clock, so it lies within two minutes of now.
    QVERIFY(qAbs(started.secsTo(QDateTime::currentDateTime())) < 120);

    // The driver's text, single quote and all, reaches the log unchanged;
    // the error raised quotes the row.
    entry.sql = QStringLiteral("SELECT * FROM \"NAO_EXISTE'X\"");
    entry.params = {};
    try {
        log.runLogged(runner, entry);
        QFAIL("statement on a missing table ran");
    } catch (const DatabaseError &e) {
        const qint64 failed = log.SqlLogRecord().toLongLong();
        // Each new row gets a larger REGISTRO than the rows before it.
        QVERIFY(failed > ok);
        log.flush();
        row = logRow(*inst, failed);
        const QString logged = row.value(0, QStringLiteral("MENSAGEM")).toString();
        QVERIFY2(logged.contains(QStringLiteral("NAO_EXISTE'X")), qPrintable(logged));
        // The raised message is exactly the logged text plus " Log SQL:" and the row number, so a
        // user can quote the row.
        QCOMPARE(e.message(), logged + QStringLiteral(" Log SQL:") + QString::number(failed));
        // A failed statement still closes its row.
        QVERIFY(row.value(0, QStringLiteral("FIM")).toDateTime().isValid());
        QCOMPARE(e.kind(), DbErrorKind::Other);
    }
}

void TestExecutionLog::maskedStatementsInTheLog()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    StatementRunner runner(*session->dados);
    ExecutionLog &log = session->executionLog;

    // BeginSqlLog returns a handle; rowOf gives the REGISTRO of that handle's row.
    const qint64 lower = log.BeginSqlLog(QStringLiteral("0"), QStringLiteral("C"),
                                         QStringLiteral("select hashbytes('SHA1', 'x')"), QStringLiteral("Consulta"),
                                         QStringLiteral("CONS1"));
    log.EndSqlLog(lower, ExecutionLog::successMessage());
    log.flush();
    // The lower-case "hashbytes" makes the SQL column hold the mask.
    QCOMPARE(logRow(*inst, log.rowOf(lower)).value(0, QStringLiteral("SQL")).toString(), SqlRedaction::maskedText());

    // A secret statement's failure is logged and raised without its values.
    SqlLogEntry entry;
    entry.kind = QStringLiteral("F");
    // The NULL LOGIN makes the insert fail on NOT NULL while the secret-named SENHA_EMAIL is
    // bound.
    entry.sql = QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, SENHA_EMAIL) VALUES (:USUARIO, NULL, :SENHA_EMAIL)");
    entry.params = {{QStringLiteral("USUARIO"), 9}, {QStringLiteral("SENHA_EMAIL"), QStringLiteral("segredo-do-joao")}};
    try {
        log.runLogged(runner, entry);
        QFAIL("NOT NULL accepted");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DbErrorKind::NotNull);
        // Neither the raised message nor the driver's message carries the bound secret.
        QVERIFY(!e.message().contains(QStringLiteral("segredo-do-joao")));
        QVERIFY(!e.driverMessage().contains(QStringLiteral("segredo-do-joao")));
        log.flush();
        const RowSet row = logRow(*inst, log.SqlLogRecord().toLongLong());
        QCOMPARE(row.value(0, QStringLiteral("SQL")).toString(), SqlRedaction::maskedText());
        QVERIFY(!row.value(0, QStringLiteral("MENSAGEM")).toString().contains(QStringLiteral("segredo-do-joao")));
        // The log still gets a failure message, with the secret removed from it.
        QVERIFY(!row.value(0, QStringLiteral("MENSAGEM")).toString().isEmpty());
    }
}

void TestExecutionLog::nestedLogsCloseTheirOwnRows()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ExecutionLog &log = session->executionLog;

    const qint64 outer = log.BeginSqlLog(QStringLiteral("5"), QStringLiteral("F"), QStringLiteral("SELECT 1"),
                                         QStringLiteral("Gravação Final"), QStringLiteral("PEDIDOS"));
    const qint64 inner = log.BeginSqlLog(QStringLiteral("5"), QStringLiteral("F"), QStringLiteral("SELECT 2"),
                                         QStringLiteral("Rotina Auxiliar"), QStringLiteral("PEDIDOS"));
    // Handles increase, and so do their rows: the inner row is opened after the outer one.
    QVERIFY(outer > 0 && inner > outer);
    const qint64 innerRow = log.rowOf(inner);
    QVERIFY(innerRow > log.rowOf(outer));
    // SqlLogRecord names the inner row, the last opened, while both rows are still open.
    QCOMPARE(log.SqlLogRecord(), QString::number(innerRow));
    // The rows are closed in reverse order; each EndSqlLog writes to its own handle's row, not the
    // latest one.
    log.EndSqlLog(inner, QStringLiteral("interna"));
    log.EndSqlLog(outer, QStringLiteral("externa"));
    log.flush();
    QCOMPARE(logRow(*inst, log.rowOf(outer)).value(0, QStringLiteral("MENSAGEM")).toString(),
             QStringLiteral("externa"));
    QCOMPARE(logRow(*inst, innerRow).value(0, QStringLiteral("MENSAGEM")).toString(), QStringLiteral("interna"));
    // The last row opened stays what callers quote.
    QCOMPARE(log.SqlLogRecord(), QString::number(innerRow));
}

void TestExecutionLog::rowsFromAnotherThreadAreWrittenNeverQuoted()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ExecutionLog &log = session->executionLog;

    // Both threads log at once from the first row on, as the outbox's
    // drainer does beside a window.
    QString quotedThere = QStringLiteral("não lido");
    // The other thread logs 40 rows under key 6 while this thread logs 40 under key 5.
    std::thread other([&] {
        for (int i = 0; i < 40; ++i) {
            const qint64 h = log.BeginSqlLog(QStringLiteral("6"), QStringLiteral("F"), QStringLiteral("DELETE FROM T"),
                                             QStringLiteral("Integração (3) Estoque Loja"), QStringLiteral("WORKFLOW"));
            log.EndSqlLog(h, QStringLiteral("Integração (3) Estoque Loja"));
        }
        // Read on the other thread; each thread keeps its own record of the row it may quote.
        quotedThere = log.SqlLogRecord();
    });
    qint64 last = 0;
    for (int i = 0; i < 40; ++i) {
        last = log.BeginSqlLog(QStringLiteral("5"), QStringLiteral("F"), QStringLiteral("SELECT 1"),
                               QStringLiteral("Gravação Final"), QStringLiteral("PEDIDOS"));
        log.EndSqlLog(last, QStringLiteral("ok"));
    }
    other.join();
    log.flush();
    // All 80 rows land, 40 for each key with that key's message, none lost or mixed.
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT count(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE CHAVE = 6 "
                                                     "AND MENSAGEM = 'Integração (3) Estoque Loja'")).toLongLong(),
             40);
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT count(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE CHAVE = 5 "
                                                     "AND MENSAGEM = 'ok'")).toLongLong(),
             40);
    // Only this thread's last row is quoted to its user.
    QCOMPARE(log.SqlLogRecord(), QString::number(log.rowOf(last)));
    // The other thread reads an empty record, so rows written on it are not offered for quoting.
    QCOMPARE(quotedThere, QString());
}

void TestExecutionLog::rowsKeepTheirMoments()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ExecutionLog &log = session->executionLog;

    // A statement that takes a while, and a burst whose rows are written
    // together: each row still says when its statement started and ended.
    const qint64 slow = log.BeginSqlLog(QStringLiteral("1"), QStringLiteral("F"), QStringLiteral("SELECT 1"),
                                        QStringLiteral("Rotina Auxiliar"), QStringLiteral("PEDIDOS"));
    // A 150 ms sleep between begin and end; the check below accepts 100 to 1000 ms.
    QTest::qSleep(150);
    log.EndSqlLog(slow, ExecutionLog::successMessage());
    const qint64 slowRowNumber = log.rowOf(slow);
    QList<qint64> handles;
    // 200 rows in a burst; every third one (i = 0, 3, 6, ...) is left open.
    for (int i = 0; i < 200; ++i) {
        handles << log.BeginSqlLog(QStringLiteral("1"), QStringLiteral("F"), QStringLiteral("SELECT %1").arg(i),
                                   QStringLiteral("Rotina Auxiliar"), QStringLiteral("PEDIDOS"));
        if (i % 3 != 0)
            log.EndSqlLog(handles.last(), QStringLiteral("fim %1").arg(i));
    }
    log.flush();

    const RowSet slowRow = logRow(*inst, slowRowNumber);
    const qint64 took = slowRow.value(0, QStringLiteral("INICIO"))
                            .toDateTime()
                            .msecsTo(slowRow.value(0, QStringLiteral("FIM")).toDateTime());
    // INICIO and FIM reflect the sleep, so the times are taken at the calls, not when the rows are
    // written.
    QVERIFY2(took >= 100 && took < 1000, qPrintable(QString::number(took)));
    // Each handle names its own row, whichever rows were written together.
    for (int i = 0; i < handles.size(); ++i) {
        const RowSet row = logRow(*inst, log.rowOf(handles.at(i)));
        QCOMPARE(row.value(0, QStringLiteral("SQL")).toString(), QStringLiteral("SELECT %1").arg(i));
        const QDateTime started = row.value(0, QStringLiteral("INICIO")).toDateTime();
        QVERIFY(started.isValid());
        // Both clocks are read a little after the moment they record.
        QVERIFY(started >= slowRow.value(0, QStringLiteral("FIM")).toDateTime().addMSecs(-5));
        if (i % 3 == 0) {
            // A row that was never ended keeps FIM null.
            QVERIFY(row.value(0, QStringLiteral("FIM")).isNull());
            continue;
        }
        QCOMPARE(row.value(0, QStringLiteral("MENSAGEM")).toString(), QStringLiteral("fim %1").arg(i));
        QVERIFY(started <= row.value(0, QStringLiteral("FIM")).toDateTime());
    }
}

void TestExecutionLog::windowTransactionNeitherHoldsNorRollsBackTheLog()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    auto window = session->dados->clone();
    ExecutionLog &log = session->executionLog;

    // A form window's transaction, with a change of its own in the data
    // database and one in QMZ_LOG_DADOS (the field-change log).
    window->begin();
    window->execute(QStringLiteral("UPDATE USUARIOS SET NOME = 'Outro'"));
    window->execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.LOG_DADOS (USUARIO, CAMPO) VALUES ('MARIA', 'NOME')"));
    // The first rollback undoes the LOG_DADOS row. The second transaction stays open and holds the
    // data file's lock while the log writes.
    window->rollback();
    window->begin();
    window->execute(QStringLiteral("UPDATE USUARIOS SET NOME = 'Outro'"));

    QElapsedTimer timer;
    timer.start();
    const qint64 handle = log.BeginSqlLog(QStringLiteral("3"), QStringLiteral("F"), QStringLiteral("SELECT 1"),
                                          QStringLiteral("Gravação Final"), QStringLiteral("PEDIDOS"));
    log.EndSqlLog(handle, ExecutionLog::successMessage());
    const QString key = log.openExecution(QStringLiteral("F"), QStringLiteral("PEDIDOS"), window->serverProcessId());
    log.logMessage(key, QStringLiteral("Erro"));
    QVERIFY2(handle > 0, "the window's transaction held the statement log");
    QVERIFY(key != QLatin1String("0"));
    // All four log calls finish within a second while the window's transaction is open.
    QVERIFY(timer.elapsed() < 1000);
    // Rolling back the window leaves the log's rows, which were committed apart from the window.
    window->rollback();
    log.flush();

    QCOMPARE(logRow(*inst, log.rowOf(handle)).value(0, QStringLiteral("MENSAGEM")).toString(), ExecutionLog::successMessage());
    QCOMPARE(countOf(*inst, QStringLiteral("EXECUCOES_FUNCOES")), 1);
    QCOMPARE(countOf(*inst, QStringLiteral("EXECUCOES_MENSAGENS")), 1);
    // LOG_DADOS is empty: its row went with the window's first rollback.
    QCOMPARE(countOf(*inst, QStringLiteral("LOG_DADOS")), 0);
}

void TestExecutionLog::transactionOnAFileOfNoInstallation()
{
    TEST_INSTALLATION(inst);
    if (inst->backend() != Backend::Sqlite)
        QSKIP("PostgreSQL takes its locks row by row");
    // A file without the version table still gets a transaction that holds
    // its write lock from the start.
    ConnectionParams p;
    p.server = inst->server();
    p.database = QStringLiteral("AVULSO");
    // createMissing makes the file. The second connection opens it without creating it and waits
    // only 50 ms for a lock.
    p.createMissing = true;
    auto c = Connection::open(p);
    c->execute(QStringLiteral("CREATE TABLE T (X INTEGER)"));
    p.createMissing = false;
    p.busyTimeoutMs = 50;
    auto other = Connection::open(p);
    c->begin();
    QVERIFY(c->inTransaction());
    try {
        // The other connection's write fails Busy after its 50 ms wait, so begin() took the write
        // lock at once.
        other->execute(QStringLiteral("INSERT INTO T (X) VALUES (1)"));
        QFAIL("the transaction did not hold the lock");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DbErrorKind::Busy);
    }
    c->execute(QStringLiteral("INSERT INTO T (X) VALUES (2)"));
    c->commit();
    // After the commit the other connection reads the committed 2.
    QCOMPARE(other->selectValue(QStringLiteral("SELECT X FROM T")).toInt(), 2);
}

void TestExecutionLog::executionRowsAndMessages()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ExecutionLog &log = session->executionLog;

    // openExecution returns the new row's REGISTRO as text, and 4242 is stored as its SPID.
    const QString key = log.openExecution(QStringLiteral("C"), QStringLiteral("VENDAS_DIA"), 4242);
    QVERIFY(key.toLongLong() > 0);
    RowSet row = inst->data().select(QStringLiteral("SELECT INICIO, USUARIO, TIPO, FUNCAO, SPID, FIM "
                                                    "FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES WHERE REGISTRO = :R"),
                                     {{QStringLiteral("R"), key.toLongLong()}});
    QVERIFY(row.value(0, QStringLiteral("INICIO")).toDateTime().isValid());
    QCOMPARE(row.value(0, QStringLiteral("USUARIO")).toString(), QStringLiteral("MARIA"));
    QCOMPARE(row.value(0, QStringLiteral("TIPO")).toString(), QStringLiteral("C"));
    QCOMPARE(row.value(0, QStringLiteral("FUNCAO")).toString(), QStringLiteral("VENDAS_DIA"));
    QCOMPARE(row.value(0, QStringLiteral("SPID")).toLongLong(), 4242);
    // FIM stays null until closeExecution.
    QVERIFY(row.value(0, QStringLiteral("FIM")).isNull());
    log.closeExecution(key);
    log.flush();
    QVERIFY(inst->data()
                .selectValue(QStringLiteral("SELECT FIM FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES WHERE REGISTRO = :R"),
                             {{QStringLiteral("R"), key.toLongLong()}})
                .toDateTime()
                .isValid());

    // A message row keeps the execution's key and the session's user.
    log.logMessage(key, QStringLiteral("Cliente 'Zé' Bloqueado..."));
    log.flush();
    row = inst->data().select(QStringLiteral("SELECT CHAVE, DATA, MENSAGEM, USUARIO FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS"));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.value(0, QStringLiteral("CHAVE")).toString(), key);
    QVERIFY(row.value(0, QStringLiteral("DATA")).toDateTime().isValid());
    QCOMPARE(row.value(0, QStringLiteral("MENSAGEM")).toString(), QStringLiteral("Cliente 'Zé' Bloqueado..."));
    QCOMPARE(row.value(0, QStringLiteral("USUARIO")).toString(), QStringLiteral("MARIA"));
}

void TestExecutionLog::missingLogDatabase()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ExecutionLog &log = session->executionLog;
    StatementRunner runner(*session->dados);
    SqlLogEntry entry;
    entry.sql = QStringLiteral("SELECT count(*) FROM USUARIOS");
    // Before the log goes away, one statement is logged normally and its row is quoted.
    QCOMPARE(log.runLogged(runner, entry).firstValue().toInt(), 1);
    const QString quoted = log.SqlLogRecord();
    QVERIFY(quoted.toLongLong() > 0);

    // The next login finds the log gone.
    if (inst->backend() == Backend::Sqlite)
        QVERIFY(QFile::rename(inst->server().databaseFile(NamedDatabases::kLogData),
                              inst->server().databaseFile(NamedDatabases::kLogData) + QStringLiteral(".fora")));
    else
        inst->data().execute(QStringLiteral("DROP SCHEMA QMZ_LOG_DADOS CASCADE"));
    // Reconfiguring finds no log; everything below must go on working without it.
    session->configureExecutionLog();

    // The work goes on: no row, no error, and the last row quoted stays.
    QCOMPARE(log.runLogged(runner, entry).firstValue().toInt(), 1);
    // No new row was opened, so the quoted record is unchanged.
    QCOMPARE(log.SqlLogRecord(), quoted);
    log.flush();
    // With no log, BeginSqlLog returns 0, and the other calls accept 0 or "0" without error.
    QCOMPARE(log.BeginSqlLog(entry), 0);
    log.EndSqlLog(0, QStringLiteral("nada"));
    QCOMPARE(log.openExecution(QStringLiteral("F"), QStringLiteral("PEDIDOS"), 1), QStringLiteral("0"));
    log.closeExecution(QStringLiteral("0"));
    log.logMessage(QStringLiteral("0"), QStringLiteral("Erro"));
    entry.sql = QStringLiteral("SELECT * FROM NAO_EXISTE");
    try {
        log.runLogged(runner, entry);
        QFAIL("statement on a missing table ran");
    } catch (const DatabaseError &e) {
        // A failure still carries the reference, with 0 as its row.
        QVERIFY(e.message().endsWith(QStringLiteral(" Log SQL:0")));
    }
}

void TestExecutionLog::lockedLogDatabase()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ExecutionLog &log = session->executionLog;
    ExecutionLog::Timing timing;
    // A log write waits 100 ms for the lock, then logging rests for 300 ms.
    timing.lockWaitMs = 100;
    timing.restAfterLockMs = 300;
    log.setTiming(timing);
    // One row is written before the lock is taken, so the log works at the start.
    QVERIFY(log.BeginSqlLog(SqlLogEntry{}) > 0);

    // Another session holds the log's write lock.
    auto other = inst->openData();
    other->begin();
    // On SQLite a pending insert locks the whole log file; on PostgreSQL an explicit table lock is
    // taken.
    if (inst->backend() == Backend::Sqlite)
        other->execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.EXECUCOES_MENSAGENS (MENSAGEM) VALUES ('x')"));
    else
        other->execute(QStringLiteral("LOCK TABLE QMZ_LOG_DADOS.EXECUCOES_SQL IN ACCESS EXCLUSIVE MODE"));

    StatementRunner runner(*session->dados);
    SqlLogEntry entry;
    entry.sql = QStringLiteral("SELECT count(*) FROM USUARIOS");
    QElapsedTimer timer;
    timer.start();
    // Twenty logged statements run while the log is locked.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(log.runLogged(runner, entry).firstValue().toInt(), 1);
    // The work never waits for the log's lock.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // The log waited once, then rests instead of waiting again.
    log.flush();
    // Still within the rest period, so BeginSqlLog returns 0 without trying again.
    QCOMPARE(log.BeginSqlLog(entry), 0);
    other->rollback();

    // After the lock is released, waits out the rest plus 50 ms; the next begin writes again.
    QTest::qWait(timing.restAfterLockMs + 50);
    QVERIFY(log.BeginSqlLog(entry) > 0);
}

void TestExecutionLog::writerSurvivesAnyException()
{
    TEST_INSTALLATION(inst);
    ExecutionLogWriter::Timing timing;
    // A failed open is retried at once, with no wait.
    timing.retryOpenMs = 0;
    std::atomic<int> opens{0};
    // The first session cannot be had for a reason that is not the
    // database's; the next one can.
    ExecutionLogWriter writer(ExecutionLogWriter::paramsFor(inst->data().params()), timing,
                              [&opens](const ConnectionParams &p) -> std::unique_ptr<Connection> {
                                  if (++opens == 1)
                                      throw std::runtime_error("sem memória");
                                  return Connection::open(p);
                              });
    ExecutionLogWriter::Row row;
    row.kind = ExecutionLogWriter::Row::Kind::ExecutionStart;
    row.user = QStringLiteral("MARIA");
    row.type = QStringLiteral("F");
    row.function = QStringLiteral("PEDIDOS");
    // post returns a sequence number at once; the writer writes the row afterwards.
    const qint64 lost = writer.post(row);
    QVERIFY(lost > 0);
    QVERIFY(writer.waitFor(lost, 5000));
    // The row whose open failed reports REGISTRO 0 once it has been waited for.
    QCOMPARE(writer.takeRegistro(lost), 0);

    const qint64 written = writer.post(row);
    // Sequence numbers count every post, written or lost.
    QCOMPARE(written, lost + 1);
    QVERIFY(writer.waitFor(written, 5000));
    QVERIFY(writer.takeRegistro(written) > 0);
    // Two opens: the one that threw and the one that wrote, so the writer kept going after the
    // exception.
    QCOMPARE(opens.load(), 2);
    // Only the second post reached the table.
    QCOMPARE(countOf(*inst, QStringLiteral("EXECUCOES_FUNCOES")), 1);
}

QTEST_GUILESS_MAIN(TestExecutionLog)
#include "tst_executionlog.moc"
