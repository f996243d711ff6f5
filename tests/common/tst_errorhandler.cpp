// The core of the global error handler: what it shows, what it logs and
// with which key, the required-field sentence for the refusals of both
// backends, silent aborts, and errors raised while an error is shown.

#include "TestInstallation.h"

#include "common/RequiredFieldError.h"
#include "common/session/SessionState.h"
#include "common/db/StatementRunner.h"
#include "common/log/ErrorHandler.h"
#include "common/log/ExecutionLog.h"

#include <QTest>

#include <stdexcept>

// Every slot runs once per backend row from addBackendRows.
class TestErrorHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void shownText_data();
    void shownText();
    void logsTheOriginalWithTheActiveKey();
    void requiredFieldRefusalsOfTheBackend();
    void silentAbortShowsNothing();
    void errorWhileShowingIsLoggedNotShown();
};

namespace {

enum class Kind { User, Database, Required, Std };

// Wraps the chosen exception type so handle() receives it as if caught. dbKind is used only for
// Database, and Std falls out of the switch to std::runtime_error.
std::exception_ptr errorOf(Kind kind, const QString &message, DbErrorKind dbKind = DbErrorKind::Other)
{
    switch (kind) {
    case Kind::User:
        return std::make_exception_ptr(UserError(message));
    case Kind::Database:
        return std::make_exception_ptr(DatabaseError(dbKind, message));
    case Kind::Required:
        return std::make_exception_ptr(RequiredFieldError(message));
    case Kind::Std:
        break;
    }
    return std::make_exception_ptr(std::runtime_error(message.toStdString()));
}

// A handler whose presenter records each message instead of showing a window, so tests can count
// and compare what was shown.
struct Harness
{
    ErrorHandler handler;
    QStringList shown;

    Harness()
    {
        handler.setPresenter([this](const QString &message) { shown << message; });
    }
};

// A session on the test installation with options edit 1 set to the user, the data connection
// opened as that user, and then the execution log configured.
std::unique_ptr<SessionState> sessionOn(TestInstallation &inst)
{
    auto s = std::make_unique<SessionState>();
    s->settings = inst.settings();
    s->options.setEdit(1, QStringLiteral("JOAO"));
    s->dados = inst.openData(QStringLiteral("JOAO"));
    s->configureExecutionLog();
    return s;
}

RowSet messages(TestInstallation &inst, ExecutionLog &log)
{
    // Flushed first so queued rows are written before the query. Ordering by REGISTRO matches the
    // order the errors were handled.
    log.flush();
    return inst.data().select(QStringLiteral("SELECT CHAVE, MENSAGEM, USUARIO FROM QMZ_LOG_DADOS.EXECUCOES_MENSAGENS "
                                             "ORDER BY REGISTRO"));
}

} // namespace

// Registers both enums so QTest columns can hold them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(DbErrorKind)

void TestErrorHandler::shownText_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<DbErrorKind>("dbKind");
    QTest::addColumn<bool>("required");

    const DbErrorKind other = DbErrorKind::Other;
    QTest::newRow("plain message") << Kind::User << QStringLiteral("Acesso Restrito...") << other << false;
    // The older English messages about a field needing a value, or NULL being inserted, count as
    // required-field refusals.
    QTest::newRow("old required text") << Kind::User << QStringLiteral("Field 'NOME' must have a value") << other
                                       << true;
    QTest::newRow("old NULL text") << Kind::User
                                   << QStringLiteral("Cannot insert the value NULL into column 'NOME'") << other << true;
    // Only upper-case NULL is matched; a lower-case "null" in another message is shown as it is.
    QTest::newRow("lower-case null is not it") << Kind::User << QStringLiteral("valor null inválido") << other
                                               << false;
    // The SQLite not-null text is still recognised with the " Log SQL:31" reference appended.
    QTest::newRow("SQLite text after the log reference")
        << Kind::User << QStringLiteral("NOT NULL constraint failed: CLIENTES.NOME Log SQL:31") << other << true;
    QTest::newRow("PostgreSQL text")
        << Kind::User
        << QStringLiteral("ERROR:  null value in column \"nome\" of relation \"clientes\" violates not-null constraint")
        << other << true;
    // A DatabaseError is classed by its kind, not its text: NotNull gives the sentence whatever
    // the message says.
    QTest::newRow("database error classified by code")
        << Kind::Database << QStringLiteral("restrição violada") << DbErrorKind::NotNull << true;
    QTest::newRow("other database error") << Kind::Database << QStringLiteral("O Banco de Dados Está em Uso...")
                                          << DbErrorKind::Busy << false;
    // RequiredFieldError always shows the sentence, whatever field its message names.
    QTest::newRow("engine's own check") << Kind::Required << QStringLiteral("CLIENTES.NOME") << other << true;
    QTest::newRow("standard exception") << Kind::Std << QStringLiteral("bad things") << other << false;
}

void TestErrorHandler::shownText()
{
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    QFETCH(DbErrorKind, dbKind);
    QFETCH(bool, required);
    Harness h;
    h.handler.handle(errorOf(kind, message, dbKind));
    QCOMPARE(h.shown.size(), 1);
    // Every required-field refusal shows one fixed sentence; any other error shows its own
    // message.
    if (required) {
        QCOMPARE(h.shown.first(),
                 QStringLiteral("Existem Campos Obrigatórios que Não Foram Preenchidos, Verifique os Campos Marcados "
                                "com (*) Preencha e Tente Novamente..."));
    } else {
        QCOMPARE(h.shown.first(), message);
    }
}

void TestErrorHandler::logsTheOriginalWithTheActiveKey()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    Harness h;
    h.handler.setLog(&session->executionLog);

    // Captured by reference, so clearing it changes what the finder returns for the next error.
    QString activeKey = QStringLiteral("41");
    h.handler.setKeyFinder([&activeKey] { return activeKey; });
    // Shown as the required-field sentence, but logged with its original text under key 41.
    h.handler.handle(errorOf(Kind::User, QStringLiteral("Field 'NOME' must have a value")));
    // No active window, and a finder that fails, both log "0".
    activeKey.clear();
    h.handler.handle(errorOf(Kind::User, QStringLiteral("Cliente 'Zé' Bloqueado...")));
    // A finder that throws must not stop the error from being logged; the key falls back to 0.
    h.handler.setKeyFinder([]() -> QString { throw UserError(QStringLiteral("sem janela")); });
    // run() catches what the callable throws, hands it to the handler and returns false.
    QVERIFY(h.handler.run([] { throw std::runtime_error("falhou"); }) == false);

    const RowSet rows = messages(*inst, session->executionLog);
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(rows.value(0, 0).toLongLong(), 41);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("Field 'NOME' must have a value"));
    QCOMPARE(rows.value(0, 2).toString(), QStringLiteral("JOAO"));
    QCOMPARE(rows.value(1, 0).toLongLong(), 0);
    QCOMPARE(rows.value(1, 1).toString(), QStringLiteral("Cliente 'Zé' Bloqueado..."));
    QCOMPARE(rows.value(2, 0).toLongLong(), 0);
    QCOMPARE(h.shown, (QStringList{ErrorHandler::requiredFieldsMessage(), QStringLiteral("Cliente 'Zé' Bloqueado..."),
                                   QStringLiteral("falhou")}));
}

void TestErrorHandler::requiredFieldRefusalsOfTheBackend()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    Harness h;
    h.handler.setLog(&session->executionLog);
    StatementRunner runner(*session->dados);

    // Refused by the backend, wrapped by the logging protocol, then handled.
    SqlLogEntry entry;
    entry.sql = QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN) VALUES (7, NULL)");
    // The backend itself refuses the NULL LOGIN. runLogged raises the refusal with " Log SQL:"
    // appended, and the handler still recognises it.
    QVERIFY(!h.handler.run([&] { session->executionLog.runLogged(runner, entry); }));
    QCOMPARE(h.shown, QStringList{ErrorHandler::requiredFieldsMessage()});
    const QString logged = messages(*inst, session->executionLog).value(0, 1).toString();
    // The log keeps the backend's own text, which names the column, not the sentence shown.
    QVERIFY2(logged.contains(QStringLiteral(" Log SQL:")) && logged.toUpper().contains(QStringLiteral("LOGIN")),
             qPrintable(logged));
}

void TestErrorHandler::silentAbortShowsNothing()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    Harness h;
    h.handler.setLog(&session->executionLog);
    // SilentAbort neither shows anything nor writes a log row.
    h.handler.handle(std::make_exception_ptr(SilentAbort()));
    QVERIFY(h.shown.isEmpty());
    QCOMPARE(messages(*inst, session->executionLog).rowCount(), 0);
}

void TestErrorHandler::errorWhileShowingIsLoggedNotShown()
{
    TEST_INSTALLATION(inst);
    auto session = sessionOn(*inst);
    ErrorHandler handler;
    handler.setLog(&session->executionLog);
    QStringList shown;
    // While the first error is on screen, something else fails (a timer, a
    // repaint): it is logged, and the window on screen stays the only one.
    handler.setPresenter([&](const QString &message) {
        shown << message;
        // Inside the presenter the handler reports itself presenting, so the nested handle() logs
        // the error without showing it.
        QVERIFY(handler.isPresenting());
        handler.handle(errorOf(Kind::User, QStringLiteral("segundo")));
    });
    handler.handle(errorOf(Kind::User, QStringLiteral("primeiro")));
    // Only the first message reached the presenter; the nested error did not recurse into it.
    QCOMPARE(shown, QStringList{QStringLiteral("primeiro")});
    QVERIFY(!handler.isPresenting());
    const RowSet rows = messages(*inst, session->executionLog);
    // Both errors were logged, the nested one second.
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(1, 1).toString(), QStringLiteral("segundo"));

    // The next error after the window closed is shown again.
    handler.setPresenter([&](const QString &message) { shown << message; });
    handler.handle(errorOf(Kind::User, QStringLiteral("terceiro")));
    // Once the presenter has returned, the flag is clear and the next error is shown.
    QCOMPARE(shown.size(), 2);
}

QTEST_GUILESS_MAIN(TestErrorHandler)
#include "tst_errorhandler.moc"
