// Dictionary SQL through the statement runner, on both backends: several
// statements on one connection with one set of bindings, the session
// variables, the rewrites, and the server-procedure layer.

#include "TestInstallation.h"

#include "common/db/ServerProcedure.h"
#include "common/db/StatementRunner.h"

#include <QTest>

class TestStatementRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void runsStatementsInOrderAndReturnsTheLastResult();
    void bindsSessionVariablesAndRecordValues();
    void serverProcedures();
};

void TestStatementRunner::runsStatementsInOrderAndReturnsTheLastResult()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    c.execute(QStringLiteral("CREATE TABLE AGENDA (ID INTEGER NOT NULL PRIMARY KEY, HORA VARCHAR(20), NOTA VARCHAR(100))"));
    StatementRunner runner(c);

    // Quotes, comments, a time literal and a cast must neither split the
    // text nor become parameters; the second SELECT is the answer.
    const QString cast = inst->backend() == Backend::Postgres ? QStringLiteral("::text") : QString();
    const QString text = QStringLiteral(
        "/* agenda; :NAO */ INSERT INTO AGENDA (ID, HORA, NOTA) VALUES (:ID, '10:30', 'a;b -- c');\n"
        "-- :TAMBEM_NAO; comentário\n"
        "SELECT count(*) FROM AGENDA;\n"
        "UPDATE AGENDA SET NOTA = NOTA || :SUFIXO WHERE ID = :ID;\n"
        "SELECT ID, HORA%1 AS HORA, NOTA FROM %2..AGENDA WITH (NOLOCK) WHERE ID = :ID;")
                             .arg(cast, c.schemaOf(QStringLiteral("TALVENOR")));
    const RowSet result = runner.run(text, {{QStringLiteral("ID"), 5}, {QStringLiteral("SUFIXO"), QStringLiteral("'!")}});
    QCOMPARE(result.columns(), (QStringList{QStringLiteral("ID"), QStringLiteral("HORA"), QStringLiteral("NOTA")}));
    QCOMPARE(result.rowCount(), 1);
    QCOMPARE(result.value(0, 1).toString(), QStringLiteral("10:30"));
    QCOMPARE(result.value(0, 2).toString(), QStringLiteral("a;b -- c'!"));

    // A text with no result set returns an empty one; a failing statement
    // stops the run and leaves the earlier ones to the caller's transaction.
    c.begin();
    QVERIFY(!runner.run(QStringLiteral("DELETE FROM AGENDA WHERE ID = :ID"), {{QStringLiteral("ID"), 5}}).hasColumns());
    try {
        runner.run(QStringLiteral("INSERT INTO AGENDA (ID) VALUES (6); INSERT INTO AGENDA (ID) VALUES (6); "
                                  "INSERT INTO AGENDA (ID) VALUES (7)"));
        QFAIL("duplicate accepted");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DbErrorKind::UniqueViolation);
    }
    c.rollback();
    QCOMPARE(c.selectValue(QStringLiteral("SELECT count(*) FROM AGENDA")).toInt(), 1);
}

void TestStatementRunner::bindsSessionVariablesAndRecordValues()
{
    TEST_INSTALLATION(inst);
    StatementRunner runner(inst->data());
    runner.setSessionVariables({QStringLiteral("PEDIDOS"), QStringLiteral("8.0002"), QStringLiteral("O'NEIL"), 12});
    const RowSet row = runner.run(QStringLiteral("SELECT @FORMULARIO, @VERSAO, @login, @EMPRESA_LOCAL + 1, "
                                                 ":AUSENTE, :Cliente"),
                                  {{QStringLiteral("CLIENTE"), QStringLiteral("Zé")}});
    QCOMPARE(row.value(0, 0).toString(), QStringLiteral("PEDIDOS"));
    QCOMPARE(row.value(0, 1).toString(), QStringLiteral("8.0002"));
    QCOMPARE(row.value(0, 2).toString(), QStringLiteral("O'NEIL"));
    QCOMPARE(row.value(0, 3).toLongLong(), 13);
    QVERIFY(row.value(0, 4).isNull());
    QCOMPARE(row.value(0, 5).toString(), QStringLiteral("Zé"));

    // A value the caller names after a session variable wins over it.
    const RowSet named = runner.run(QStringLiteral("SELECT @LOGIN, @VERSAO"),
                                    {{QStringLiteral("@LOGIN"), QStringLiteral("OUTRO")}});
    QCOMPARE(named.value(0, 0).toString(), QStringLiteral("OUTRO"));
    QCOMPARE(named.value(0, 1).toString(), QStringLiteral("8.0002"));

    // The SQL trace is shown the session variables with the record's values.
    SqlParams traced;
    inst->data().setStatementObserver([&traced](const QString &, const SqlParams &p) { traced = p; });
    runner.run(QStringLiteral("SELECT @LOGIN, :CLIENTE"), {{QStringLiteral("CLIENTE"), QStringLiteral("Zé")}});
    inst->data().setStatementObserver({});
    QCOMPARE(traced.value(QStringLiteral("@LOGIN")).toString(), QStringLiteral("O'NEIL"));
    QCOMPARE(traced.value(QStringLiteral("CLIENTE")).toString(), QStringLiteral("Zé"));

    // Without a local company the variable is 0, not NULL.
    runner.setSessionVariables({});
    QCOMPARE(runner.run(QStringLiteral("SELECT @EMPRESA_LOCAL")).firstValue().toLongLong(), 0);
}

void TestStatementRunner::serverProcedures()
{
    TEST_INSTALLATION(inst);
    Connection &data = inst->data();
    auto dictionary = inst->openDictionary();
    StatementRunner runner(data);

    try {
        ServerProcedure::call(runner, *dictionary, QStringLiteral("INTEGRACAO"), {1});
        QFAIL("missing procedure accepted");
    } catch (const UserError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("INTEGRACAO")), qPrintable(e.message()));
    }

    // A stored routine answers with its arguments bound as :P1, :P2.
    dictionary->execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES (:N, :T)"),
                        {{QStringLiteral("N"), QStringLiteral("INTEGRACAO")},
                         {QStringLiteral("T"), QStringLiteral("SELECT :P1 || '-' || :P2 AS R")}});
    QCOMPARE(ServerProcedure::call(runner, *dictionary, QStringLiteral("integracao"),
                                   {QStringLiteral("a"), QStringLiteral("b'")})
                 .firstValue()
                 .toString(),
             QStringLiteral("a-b'"));

    if (inst->backend() == Backend::Postgres) {
        // A function of the server wins over the stored routine.
        data.execute(QStringLiteral("CREATE FUNCTION INTEGRACAO(a text, b text) RETURNS TABLE (R text) "
                                    "LANGUAGE sql AS $$ SELECT 'servidor:' || a || b $$"));
        QCOMPARE(ServerProcedure::call(runner, *dictionary, QStringLiteral("INTEGRACAO"),
                                       {QStringLiteral("a"), QStringLiteral("b")})
                     .firstValue()
                     .toString(),
                 QStringLiteral("servidor:ab"));
    }
    try {
        ServerProcedure::call(runner, *dictionary, QStringLiteral("X; DROP TABLE USUARIOS"), {});
        QFAIL("bad name accepted");
    } catch (const UserError &) {
    }
}

QTEST_GUILESS_MAIN(TestStatementRunner)
#include "tst_statementrunner.moc"
