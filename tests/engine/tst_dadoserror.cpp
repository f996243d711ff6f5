// Database errors as a form window shows them, on both backends: the three
// violations get their fixed sentences by the driver's codes, anything else
// goes on unchanged, and the last-error log holds the server's own text,
// readable by its owner alone.

#include "TestInstallation.h"

#include "common/Errors.h"
#include "engine/rules/DadosError.h"

#include <QFile>
#include <QTest>

// Because initTestCase_data adds the backend rows, QtTest runs every slot below once per backend.
class TestDadosError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void translatesByCode();
    void unwritableLog();
};

void TestDadosError::translatesByCode()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // A parent with one row and a child row referencing it let the cases trip the foreign key on
    // insert and on update, the primary key, a delete of a referenced parent, and the NOT NULL on
    // NOME.
    c.execute(QStringLiteral("CREATE TABLE PAIS_TESTE (PAI NUMERIC(15) PRIMARY KEY, NOME VARCHAR(20) NOT NULL)"));
    c.execute(QStringLiteral("CREATE TABLE FILHOS_TESTE (FILHO NUMERIC(15) PRIMARY KEY, "
                             "PAI NUMERIC(15) REFERENCES PAIS_TESTE (PAI))"));
    c.execute(QStringLiteral("INSERT INTO PAIS_TESTE (PAI, NOME) VALUES (1, 'um')"));
    c.execute(QStringLiteral("INSERT INTO FILHOS_TESTE (FILHO, PAI) VALUES (1, 1)"));

    struct Case
    {
        QString statement;
        // An empty sentence means the NOT NULL case: raise must rethrow the DatabaseError it was
        // given, with the same message and kind.
        QString shown; // empty: the server's error goes on
    };
    const QList<Case> cases = {
        {QStringLiteral("INSERT INTO FILHOS_TESTE (FILHO, PAI) VALUES (2, 99)"),
         QStringLiteral("Não Foi Possível Concluir a Gravação, Existem Campos que Foram Preenchidos com Conteudo "
                        "Inválido e por Segurança o Banco de Dados Impediu o Armazenamento do Registro...")},
        {QStringLiteral("UPDATE FILHOS_TESTE SET PAI = 98 WHERE FILHO = 1"),
         QStringLiteral("Não Foi Possível Concluir a Gravação, Existem Campos que Foram Preenchidos com Conteudo "
                        "Inválido e por Segurança o Banco de Dados Impediu o Armazenamento do Registro...")},
        {QStringLiteral("INSERT INTO PAIS_TESTE (PAI, NOME) VALUES (1, 'outro')"),
         QStringLiteral("Não Foi Possível Concluir a Gravação, Porque o Usuário Tentou Incluir uma Chave que Já "
                        "Existe no Banco de Dados...")},
        {QStringLiteral("DELETE FROM PAIS_TESTE WHERE PAI = 1"),
         QStringLiteral("Não Foi Possível Excluir o Registro, Porque o Mesmo Já Foi Utilizado...")},
        {QStringLiteral("INSERT INTO PAIS_TESTE (PAI) VALUES (3)"), {}},
    };
    const QString log = inst->root() + QStringLiteral("/usuario/last_error.log");
    // A fixed moment lets the log line be compared in full, written as day/month/year then
    // hours:minutes:seconds.
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 5, 7));
    for (const Case &cs : cases) {
        // Removing the log before each case means the read below finds only this case's line.
        QFile::remove(log);
        try {
            c.execute(cs.statement);
            // Each statement must be refused by the server; reaching this line fails the test.
            QFAIL("the statement should fail");
        } catch (const DatabaseError &server) {
            try {
                // Each case expects raise to throw, either the fixed UserError sentence or the
                // server's own error passed on.
                DadosError::raise(server, log, when);
            } catch (const DatabaseError &passed) {
                QVERIFY2(cs.shown.isEmpty(), qPrintable(cs.statement));
                QCOMPARE(passed.message(), server.message());
                QCOMPARE(passed.kind(), server.kind());
            } catch (const UserError &shown) {
                QCOMPARE(shown.message(), cs.shown);
            }
            QFile file(log);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString line = QString::fromUtf8(file.readAll());
            // The log keeps the driver's text when there is one, else the error's message, in
            // either branch above.
            const QString serverText = server.driverMessage().isEmpty() ? server.message() : server.driverMessage();
            QCOMPARE(line, QStringLiteral("14/12/2026 09:05:07 ") + serverText + QLatin1Char('\n'));
            // Neither the group nor others may read the log, so the masked permissions must be
            // empty.
            QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        }
    }
}

void TestDadosError::unwritableLog()
{
    // A log that cannot be written does not hide the error from the user.
    const DatabaseError error(DbErrorKind::UniqueViolation, QStringLiteral("duplicada"));
    // No file can be created under /proc, so writeLastErrorLog reports false instead of throwing.
    QVERIFY(!DadosError::writeLastErrorLog(QStringLiteral("/proc/talvenor/last_error.log"), QDateTime::currentDateTime(),
                                           QStringLiteral("x")));
    try {
        // Even with the log failing, a unique violation still reaches the user as the
        // duplicate-key sentence, not as the raw DatabaseError.
        DadosError::raise(error, QStringLiteral("/proc/talvenor/last_error.log"));
        QFAIL("raise returned");
    } catch (const DatabaseError &) {
        QFAIL("a unique violation has its sentence");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), DadosError::kDuplicateKey);
    }
}

// These tests need no widgets, so QTEST_GUILESS_MAIN runs them under a core application.
QTEST_GUILESS_MAIN(TestDadosError)
#include "tst_dadoserror.moc"
