// The whole login without windows, on both backends: Conectar, Confirmar
// with its refusals, the central pair, the password rule and change, the
// self-update paths, the web and automatic logins, the authorization.

#include "TestInstallation.h"

#include "app/login/LoginService.h"
#include "app/login/UpdateInstaller.h"
#include "common/install/PasswordDigest.h"
#include "common/session/UserAuthorization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>
#include <zip.h>

namespace {

// Records what the login would have shown.
struct RecordingUi : LoginUi
{
    // Every `warn` text is appended in order, so `selfUpdate` can compare the whole list against
    // exactly one expected warning, or against none.
    QStringList warnings;
    QStringList waits;
    QStringList panels;
    int passwordDialogs = 0;
    int newVersions = 0;
    int questions = 0;
    // `askRetry` returns this value and counts the call. It stays false in every test, so each
    // retry question is declined. `localFailureAfterCentralKeepsTheOldPassword` relies on that to
    // reach the final failure after exactly one question.
    bool retryAnswer = false;

    void waitShow(const QString &text) override { waits << text; }
    bool askRetry(const QString &) override { ++questions; return retryAnswer; }
    void warn(const QString &text) override { warnings << text; }
    void newVersionInstalled() override { ++newVersions; }
    void passwordChangeRequired() override { ++passwordDialogs; }
    // Only the last panel list is kept and the second argument is dropped. Tests read panels 3 and
    // 5 after a successful Confirmar.
    void fillStatusBar(const QStringList &p, const QString &) override { panels = p; }
};

// Inserts one user row whose SENHA is `passwordDigest(password, salt)`, the same digest the
// service must compute to accept the password. `:L` fills both LOGIN and NOME. ERP is always 'S'
// and CRM always lower-case 's'. `confirmarOpensTheSession` expects only the upper-case flag to
// grant a right. ATIVO defaults to 'S' and BALCAO_DESCONTO to 'N'.
void addUser(Connection &c, qint64 id, const QString &login, const QString &password, const QString &salt,
             const QString &active = QStringLiteral("S"), const QString &counterDiscount = QStringLiteral("N"))
{
    c.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, SENHA, NOME, ATIVO, BALCAO_DESCONTO, ERP, CRM) "
                             "VALUES (:U, :L, :S, :L, :A, :B, 'S', 's')"),
              {{QStringLiteral("U"), id},
               {QStringLiteral("L"), login},
               {QStringLiteral("S"), passwordDigest(password, salt)},
               {QStringLiteral("A"), active},
               {QStringLiteral("B"), counterDiscount}});
}

// Runs `f` and returns the message of the `UserError` it throws. If nothing is thrown, it returns
// a marker text, so a `QCOMPARE` against the expected refusal shows the missing error instead of
// passing. Exceptions of other types are not caught here and end the test.
QString expectError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const UserError &e) {
        return e.message();
    }
    return QStringLiteral("<sem erro>");
}

// Bundles what one login window needs. `session` and `ui` are declared before `service`, so they
// are built before it and destroyed after it. The service is handed both in its constructor.
struct Login
{
    SessionState session;
    RecordingUi ui;
    std::unique_ptr<LoginService> service;

    Login(const TestInstallation &inst, const QStringList &arguments = {})
    {
        session.installRoot = inst.root();
        session.settings = inst.settings();
        // Edit 3 of the options carries the server text. Tests overwrite it later to point
        // Conectar at another server, or clear it to show that the web and automatic paths do not
        // read it.
        session.options.setEdit(3, inst.server().text());
        service = std::make_unique<LoginService>(session, arguments, &ui);
        // `selfUpdate` writes the program it expects to be replaced at this path, and
        // `fixedCompanyAndCleanUp` creates files in the same bin folder.
        service->setExecutablePath(inst.root() + QStringLiteral("/bin/talvenor"));
    }
};

// Builds a zip archive with libzip in a temporary folder and returns its bytes. The folder and the
// file are removed when `dir` goes out of scope, after `readAll` has copied the content. Return
// codes of the libzip calls are not checked. With `ZIP_FL_OVERWRITE`, a repeated entry name
// replaces the earlier entry.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("p.zip")));
    int error = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto &[name, data] : entries) {
        // `zip_source_buffer` is called with freep set to 1, so libzip takes the buffer and frees
        // it itself. For that reason each entry gets its own `malloc` copy rather than a pointer
        // into the `QByteArray`. The extra byte keeps the allocation non-zero for an empty entry.
        auto *copy = static_cast<char *>(malloc(static_cast<size_t>(data.size()) + 1));
        memcpy(copy, data.constData(), static_cast<size_t>(data.size()));
        zip_source_t *s = zip_source_buffer(z, copy, static_cast<zip_uint64_t>(data.size()), 1);
        zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    }
    // Entries are only written out when the archive is closed, so the file is read back after this
    // call and not before.
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The escape is kept in its own literal because the E and F that follow are hex digits and would
// otherwise join the `\x` escape. The two values differ, which lets `selfUpdate` tell the
// installed executable apart from the one it replaced.
const QByteArray kNewProgram = QByteArray("\x7F" "ELF novo", 8);
const QByteArray kOldProgram = QByteArray("\x7F" "ELF velho", 9);

} // namespace

// Each slot runs once per backend row given by `initTestCase_data`. Every test builds a fresh
// installation through `TEST_INSTALLATION`, so no slot depends on another slot's data.
class TestLoginService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global test data: Qt runs every test function once for each row added here, and
    // `TEST_INSTALLATION` picks the backend of the current row.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // libsodium must be initialised before `selfUpdate` creates keys and signs. A result of 1,
    // meaning it was already initialised, also passes the `>= 0` check.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void conectarListsEnvironments();
    void conectarFailsClearly();
    void confirmarOpensTheSession();
    void refusals_data();
    void refusals();
    void weakPasswordAsksForAChange();
    void passwordChange_data();
    void passwordChange();
    void centralPair();
    void centralFailures();
    void localFailureAfterCentralKeepsTheOldPassword();
    void selfUpdate_data();
    void selfUpdate();
    void webLogin();
    void automaticLogin();
    void fixedCompanyAndCleanUp();
    void authorization_data();
    void authorization();
};

// A second ACESSOS row on the same server is added next to the installation's own. The test
// expects the added 'AAA TESTE' row at index 0 and the installation's row at index 1, carrying its
// data database and the published version 8.0002.
void TestLoginService::conectarListsEnvironments()
{
    TEST_INSTALLATION(inst);
    inst->openConfig()->execute(QStringLiteral("INSERT INTO ACESSOS (DESCRICAO, SERVIDOR, BANCO_DE_DADOS, DICIONARIO) "
                                               "VALUES ('AAA TESTE', :S, 'OUTRO', 'OUTRO_DIC')"),
                                {{QStringLiteral("S"), inst->server().text()}});
    Login l(*inst);
    l.service->connect();
    const QList<Environment> &envs = l.service->environments();
    QCOMPARE(envs.size(), 2);
    QCOMPARE(envs.at(0).description, QStringLiteral("AAA TESTE"));
    QCOMPARE(envs.at(1).description, QStringLiteral("TALVENOR"));
    QCOMPARE(envs.at(1).dataDatabase, QStringLiteral("TALVENOR"));
    QCOMPARE(envs.at(1).publishedVersion, QStringLiteral("8.0002"));
}

// Each bad server is tried with a fresh `Login`. Conectar first succeeds against the real server
// and lists one environment. After edit 3 is switched, a second Conectar must throw
// `kCannotConnect` and empty the list, so Confirmar at index 0 then finds no environment at all.
void TestLoginService::conectarFailsClearly()
{
    TEST_INSTALLATION(inst);
    QTemporaryDir empty;
    QStringList servers;
    // On SQLite the bad server is an empty folder. The check at the end expects it to stay empty,
    // so a failed Conectar must not create database files there.
    if (inst->backend() == Backend::Sqlite) {
        servers << empty.path();
    } else {
        // A database that does not exist, and one that is no installation.
        const ServerAddress a = inst->server();
        // The first `arg` call fills %1 and %2 with user and host, and the chained one fills %3
        // with the port. This gives a URL to the same server naming a database that does not
        // exist. The second address comes from `TALVENOR_TEST_PG`, a reachable database that holds
        // no installation.
        servers << QStringLiteral("pg://%1@%2:%3/tlv_nao_existe").arg(a.user(), a.host()).arg(a.port())
                << qEnvironmentVariable("TALVENOR_TEST_PG");
    }
    for (const QString &server : std::as_const(servers)) {
        Login l(*inst);
        l.service->connect();
        QCOMPARE(l.service->environments().size(), 1);
        l.session.options.setEdit(3, server);
        QCOMPARE(expectError([&] { l.service->connect(); }), LoginService::kCannotConnect);
        QVERIFY(l.service->environments().isEmpty());
        QCOMPARE(expectError([&] { l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")); }),
                 QStringLiteral("Nenhum Ambiente Selecionado..."));
    }
    if (inst->backend() == Backend::Sqlite)
        QVERIFY(QDir(empty.path()).isEmpty());
}

// Two rows share login and password, with ids 7 and 5 inserted in that order. The test expects
// user 5, so the choice does not follow insertion order. A good Confirmar must also fill the
// session: both local connections but no remote ones, the database names, the company, the
// PARAMETROS address and port, the login in the options, and the status panels.
void TestLoginService::confirmarOpensTheSession()
{
    TEST_INSTALLATION(inst);
    const QString salt = inst->settings().passwordSalt;
    addUser(inst->data(), 7, QStringLiteral("MARIA"), QStringLiteral("pão d'água"), salt);
    addUser(inst->data(), 5, QStringLiteral("MARIA"), QStringLiteral("pão d'água"), salt);
    inst->data().execute(QStringLiteral("INSERT INTO PARAMETROS (NFE_IP, NFE_PORTA) VALUES ('10.0.0.5', 8090)"));

    Login l(*inst);
    l.service->connect();
    QCOMPARE(l.service->confirm(0, QStringLiteral("MARIA"), QStringLiteral("pão d'água")),
             LoginService::Outcome::LoggedIn);
    // `loginResult` reads 1 after a completed login. Refusals, a required password change and an
    // installed update all leave it at 2 in the other tests.
    QCOMPARE(l.service->loginResult(), 1);
    const SessionState &s = l.session;
    QCOMPARE(s.user.userId(), 5);
    QVERIFY(s.user.hasRight(QStringLiteral("ERP")));
    QVERIFY(!s.user.hasRight(QStringLiteral("CRM")));
    QVERIFY(!s.sessionId.isEmpty());
    QCOMPARE(s.dataDatabase, QStringLiteral("TALVENOR"));
    QCOMPARE(s.dbLogin, QStringLiteral("KOLMARI"));
    QCOMPARE(s.localCompany, 0);
    QVERIFY(s.dados && s.dicionario);
    QVERIFY(!s.dadosRemoto && !s.dicionarioRemoto);
    QCOMPARE(s.robotAddress, QStringLiteral("10.0.0.5"));
    QCOMPARE(s.robotPort, 8090);
    QCOMPARE(s.options.login(), QStringLiteral("MARIA"));
    QCOMPARE(l.ui.panels.value(3), QStringLiteral("Usuário:MARIA"));
    QCOMPARE(l.ui.panels.value(5), QStringLiteral("TALVENOR"));
    // On PostgreSQL each connection must carry the application name the session derives for it,
    // read back from the server's `application_name` setting.
    if (inst->backend() == Backend::Postgres) {
        QCOMPARE(s.dados->selectValue(QStringLiteral("SELECT current_setting('application_name')")).toString(),
                 s.dataApplicationName());
        QCOMPARE(s.dicionario->selectValue(QStringLiteral("SELECT current_setting('application_name')")).toString(),
                 s.dictionaryApplicationName());
    }
}

// Every row but the length row expects the same `kInvalidLogin` text, so the message never tells a
// wrong password from an unknown or inactive login.
void TestLoginService::refusals_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString invalid = LoginService::kInvalidLogin;
    QTest::newRow("wrong password") << "MARIA" << "errada" << invalid;
    QTest::newRow("unknown login") << "JOAO" << "Forte#1" << invalid;
    QTest::newRow("inactive user") << "INATIVO" << "Forte#1" << invalid;
    // Quotes in the login and password must be treated as plain characters. The same refusal shows
    // that the text does not alter the query that looks up the user.
    QTest::newRow("quote in login") << "MARIA' OR '1'='1" << "x' OR '1'='1" << invalid;
    // Longer than USUARIOS.LOGIN: refused before the server is asked.
    QTest::newRow("200 characters") << QString(200, QChar(0xE7)) << QString(200, QLatin1Char('x'))
                                    << QStringLiteral("O Usuário Excede o Tamanho Máximo de 50 Caracteres...");
    // The UTF-8 bytes of MARIA's password, taken as Latin-1, give a different four-character
    // string. It must not match, so the digest is taken from the characters entered.
    QTest::newRow("utf-8 bytes of the password") << "MARIA" << QString::fromLatin1("p\xC3\xA3o") << invalid;
}

// After each refusal nothing from the attempt may remain: `loginResult` is 2, neither connection
// is open and no user is loaded. The same service must then accept MARIA's real password, so a
// refusal never blocks a second try.
void TestLoginService::refusals()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QString salt = inst->settings().passwordSalt;
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("pão"), salt);
    addUser(inst->data(), 3, QStringLiteral("INATIVO"), QStringLiteral("Forte#1"), salt, QStringLiteral("N"));
    Login l(*inst);
    l.service->connect();
    QCOMPARE(expectError([&] { l.service->confirm(0, login, password); }), message);
    QCOMPARE(l.service->loginResult(), 2);
    QVERIFY(!l.session.dados && !l.session.dicionario && !l.session.user.isLoaded());
    // The same window goes on to a good login.
    QCOMPARE(l.service->confirm(0, QStringLiteral("MARIA"), QStringLiteral("pão")), LoginService::Outcome::LoggedIn);
}

// ADMIN with password MUDAR is the installation's initial account. Confirmar answers
// `PasswordChangeRequired` and shows the dialog once. After `changePassword`, the old password is
// refused and the new one accepted on a fresh Confirmar.
void TestLoginService::weakPasswordAsksForAChange()
{
    TEST_INSTALLATION(inst);
    Login l(*inst);
    l.service->connect();
    QCOMPARE(l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")),
             LoginService::Outcome::PasswordChangeRequired);
    QCOMPARE(l.ui.passwordDialogs, 1);
    QCOMPARE(l.service->loginResult(), 2);
    l.service->changePassword(QStringLiteral("MUDAR"), QStringLiteral("Nova#Senha"), QStringLiteral("Nova#Senha"));
    // The change alone does not log in: a new Confirmar does.
    QCOMPARE(l.service->loginResult(), 2);
    QCOMPARE(expectError([&] { l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")); }),
             LoginService::kInvalidLogin);
    QCOMPARE(l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("Nova#Senha")),
             LoginService::Outcome::LoggedIn);
}

// Each row is a change that must be refused. 'mudar123' is lower-case and is still refused as
// containing MUDAR. Three spaces count as a blank new password. A new password equal to the login
// ADMIN is refused with the same message.
void TestLoginService::passwordChange_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("validation");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong current") << "errada" << "Nova#1" << "Nova#1" << "Senha atual Inválida...";
    QTest::newRow("blank new") << "MUDAR" << "   " << "   " << "Favor informar a nova senha";
    QTest::newRow("mismatch") << "MUDAR" << "Nova#1" << "Nova#2"
                              << "Nova Senha e Validação Não Podem ser Diferentes...";
    QTest::newRow("new is weak") << "MUDAR" << "mudar123" << "mudar123"
                                 << "A Nova Senha Não Pode Ser Igual ao Login Nem Conter a Palavra MUDAR...";
    QTest::newRow("new equals login") << "MUDAR" << "ADMIN" << "ADMIN"
                                      << "A Nova Senha Não Pode Ser Igual ao Login Nem Conter a Palavra MUDAR...";
}

// Confirmar runs first because `changePassword` acts on the account just checked. After each
// refusal, the stored SENHA must still be the digest of MUDAR, so a refused change writes nothing.
void TestLoginService::passwordChange()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, current);
    QFETCH(QString, newPassword);
    QFETCH(QString, validation);
    QFETCH(QString, message);
    Login l(*inst);
    l.service->connect();
    // The result is `PasswordChangeRequired` for this account, as `weakPasswordAsksForAChange`
    // asserts, so it is not checked again here.
    l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR"));
    QCOMPARE(expectError([&] { l.service->changePassword(current, newPassword, validation); }), message);
    const QByteArray stored =
        inst->data().selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE LOGIN = 'ADMIN'")).toByteArray();
    QCOMPARE(stored, passwordDigest(QStringLiteral("MUDAR"), inst->settings().passwordSalt));
}

namespace {

// Points the environment at a second installation as its central server.
void linkCentral(TestInstallation &inst, const QString &centralServer)
{
    // The statement has no WHERE clause, so every ACESSOS row gets the remote server and the two
    // remote database names.
    inst.openConfig()->execute(QStringLiteral("UPDATE ACESSOS SET REMOTO_SERVIDOR = :S, "
                                              "REMOTO_BANCO_DE_DADOS = 'TALVENOR', REMOTO_DICIONARIO = 'TALVENOR_DIC'"),
                               {{QStringLiteral("S"), centralServer}});
}

void addLookup(TestInstallation &inst, const QString &sql)
{
    // Stores the SQL kept under the name LOOKUP_USUARIOS in the local dictionary.
    // `centralFailures` shows that Confirmar with a central link fails when this routine is
    // missing.
    inst.openDictionary()->execute(QStringLiteral("INSERT INTO QMZ_LOCAL_DICIONARIO.INSTRUCOES_SQL (SQL, INSTRUCOES) "
                                                  "VALUES ('LOOKUP_USUARIOS', :I)"),
                                   {{QStringLiteral("I"), sql}});
}

} // namespace

// A second installation serves as the central server. Confirmar must open both remote connections
// and take `localCompany` from EMPRESA_LOCAL. It must also run the lookup routine, whose effect
// shows up as CRM 'S' on the local ADMIN row. A password change then has to store the same digest
// on both servers.
void TestLoginService::centralPair()
{
    TEST_INSTALLATION(inst);
    auto central = TestInstallation::create(inst->backend());
    linkCentral(*inst, central->server().text());
    // Two statements separated by ';\n' with `@LOGIN` placeholders. The CRM check below shows both
    // ran with the login filled in, not only the first.
    addLookup(*inst, QStringLiteral("UPDATE USUARIOS SET NOME = @LOGIN WHERE LOGIN = @LOGIN;\n"
                                    "UPDATE USUARIOS SET CRM = 'S' WHERE LOGIN = @LOGIN"));
    inst->data().execute(QStringLiteral("INSERT INTO EMPRESA_LOCAL (EMPRESA) VALUES (7)"));

    Login l(*inst);
    l.service->connect();
    QCOMPARE(l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")),
             LoginService::Outcome::PasswordChangeRequired);
    QVERIFY(l.session.dadosRemoto && l.session.dicionarioRemoto);
    QCOMPARE(l.session.localCompany, 7);
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT CRM FROM USUARIOS WHERE LOGIN = 'ADMIN'")).toString(),
             QStringLiteral("S"));

    l.service->changePassword(QStringLiteral("MUDAR"), QStringLiteral("Forte#9"), QStringLiteral("Forte#9"));
    const QByteArray expected = passwordDigest(QStringLiteral("Forte#9"), inst->settings().passwordSalt);
    const QString sql = QStringLiteral("SELECT SENHA FROM USUARIOS WHERE LOGIN = 'ADMIN'");
    QCOMPARE(inst->data().selectValue(sql).toByteArray(), expected);
    QCOMPARE(central->data().selectValue(sql).toByteArray(), expected);
}

// One `Login` goes through three stages, and each calls Conectar again so the changed ACESSOS row
// is read anew. Stage one: an unreachable central gives a message naming that server, and no local
// connection is kept. Stage two: a central without the lookup routine. Stage three: a local data
// database that does not exist.
void TestLoginService::centralFailures()
{
    TEST_INSTALLATION(inst);
    QTemporaryDir nowhere;
    // Built the same way as the bad addresses in `conectarFailsClearly`, so the central cannot be
    // opened on either backend.
    const QString missing = inst->backend() == Backend::Sqlite
                                ? nowhere.path()
                                : QStringLiteral("pg://%1@%2:%3/tlv_nao_existe")
                                      .arg(inst->server().user(), inst->server().host())
                                      .arg(inst->server().port());
    linkCentral(*inst, missing);
    Login l(*inst);
    l.service->connect();
    QCOMPARE(expectError([&] { l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")); }),
             QStringLiteral("Não Foi Possível Acessar o Servidor Remoto %1 Banco de Dados:TALVENOR Usuário:KOLMARI")
                 .arg(missing));
    QVERIFY(!l.session.dados);

    // A central that answers but has no LOOKUP_USUARIOS routine.
    auto central = TestInstallation::create(inst->backend());
    // The new central answers, but the local dictionary holds no LOOKUP_USUARIOS routine because
    // `addLookup` is never called in this test.
    linkCentral(*inst, central->server().text());
    l.service->connect();
    QCOMPARE(expectError([&] { l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")); }),
             QStringLiteral("Não Foi Possível Validar o Usuário"));

    // A data database that is gone.
    inst->openConfig()->execute(QStringLiteral("UPDATE ACESSOS SET REMOTO_SERVIDOR = '', BANCO_DE_DADOS = 'SUMIU'"));
    l.service->connect();
    const QString message = expectError([&] { l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")); });
    // The message ends with the driver's own text, which differs between backends, so only the
    // fixed prefix is compared.
    QVERIFY2(message.startsWith(QStringLiteral("Não Foi Possível Acessar o Servidor %1 Banco de Dados:SUMIU "
                                               "Usuário:KOLMARI Mensagem:")
                                    .arg(inst->server().text())),
             qPrintable(message));
}

// The central is changed first. When the local update then fails, the retry question is declined,
// and the error must start with the fixed prefix. The central row must end up with the digest it
// had before the attempt, and the local row must still hold the digest of MUDAR.
void TestLoginService::localFailureAfterCentralKeepsTheOldPassword()
{
    TEST_INSTALLATION(inst);
    auto central = TestInstallation::create(inst->backend());
    linkCentral(*inst, central->server().text());
    // The routine does nothing useful, but it must exist for Confirmar to pass with a central
    // link.
    addLookup(*inst, QStringLiteral("SELECT 1"));
    Login l(*inst);
    l.service->connect();
    l.service->confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR"));
    // The local database refuses every change to the user rows.
    if (inst->backend() == Backend::Sqlite) {
        inst->data().execute(QStringLiteral("CREATE TRIGGER NEGA BEFORE UPDATE ON USUARIOS "
                                            "BEGIN SELECT RAISE(ABORT, 'recusado'); END"));
    } else {
        // PostgreSQL needs the trigger function to exist before the trigger that calls it. Both
        // live in the TALVENOR schema.
        inst->data().execute(QStringLiteral("CREATE FUNCTION TALVENOR.NEGA() RETURNS trigger LANGUAGE plpgsql AS "
                                            "$$ BEGIN RAISE EXCEPTION 'recusado'; END $$"));
        inst->data().execute(QStringLiteral("CREATE TRIGGER NEGA BEFORE UPDATE ON TALVENOR.USUARIOS "
                                            "FOR EACH ROW EXECUTE FUNCTION TALVENOR.NEGA()"));
    }
    // Despite its name, this query reads ADMIN's SENHA and is run on both servers.
    const QString centralBefore = QStringLiteral("SELECT SENHA FROM USUARIOS WHERE LOGIN = 'ADMIN'");
    const QByteArray oldCentral = central->data().selectValue(centralBefore).toByteArray();
    const QString message = expectError(
        [&] { l.service->changePassword(QStringLiteral("MUDAR"), QStringLiteral("Forte#9"), QStringLiteral("Forte#9")); });
    QVERIFY2(message.startsWith(QStringLiteral("A Senha Não Foi Alterada - ")), qPrintable(message));
    QCOMPARE(l.ui.questions, 1);
    QCOMPARE(central->data().selectValue(centralBefore).toByteArray(), oldCentral);
    QCOMPARE(inst->data().selectValue(centralBefore).toByteArray(),
             passwordDigest(QStringLiteral("MUDAR"), inst->settings().passwordSalt));
}

void TestLoginService::selfUpdate_data()
{
    // Kinds: 'none' stores no package. 'good' stores a valid one. The other kinds damage the
    // signature, the archive or its entries, or leave out the public key.
    QTest::addColumn<QString>("kind");
    // The version entry inside the signed package; null: none.
    QTest::addColumn<QString>("inside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("warning");
    // Newer than the running version 8.0002 that `conectarListsEnvironments` reads from the
    // installation.
    const QString newer = QStringLiteral("10.0000");
    QTest::newRow("no package") << "none" << newer << false << "";
    QTest::newRow("good") << "good" << newer << true << "";
    // The rows announce 10.0000 for each of these.
    QTest::newRow("older package announced as newer")
        << "good" << QStringLiteral("7.0000") << false
        << "A Atualização Não Foi Instalada: a Versão do Pacote (7.0000) Não é Mais Nova que a Versão em Uso "
           "(8.0002)...";
    QTest::newRow("running version announced as newer")
        << "good" << QStringLiteral("8.0002") << false
        << "A Atualização Não Foi Instalada: a Versão do Pacote (8.0002) Não é Mais Nova que a Versão em Uso "
           "(8.0002)...";
    // A null `QString` leaves the VERSAO entry out, because the `package` lambda tests `isNull`.
    // An empty but non-null string would still add an entry holding only a newline.
    QTest::newRow("no version inside") << "good" << QString() << false
                                       << "A Atualização Não Foi Instalada: o Pacote Não Informa a Sua Versão...";
    QTest::newRow("bad signature") << "badsig" << newer << false
                                   << "A Atualização Não Foi Instalada: a Assinatura do Pacote Não Confere...";
    QTest::newRow("unsigned") << "unsigned" << newer << false
                              << "A Atualização Não Foi Instalada: a Assinatura do Pacote Não Confere...";
    // An entry whose path climbs out of the installation folder. The check at the end of
    // `selfUpdate` makes sure nothing is written at that place.
    QTest::newRow("zip slip") << "slip" << newer << false
                              << "A Atualização Não Foi Instalada: o Pacote Contém um Caminho Inválido (../x)...";
    QTest::newRow("corrupt") << "corrupt" << newer << false
                             << "A Atualização Não Foi Instalada: o Pacote Está Corrompido...";
    QTest::newRow("no binary") << "nobinary" << newer << false
                               << "A Atualização Não Foi Instalada: o Pacote Não Contém o Executável talvenor...";
    // A package that tries to replace the installation settings file is refused, even though its
    // signature and executable are valid.
    QTest::newRow("settings file") << "settings" << newer << false
                                   << "A Atualização Não Foi Instalada: o Pacote Contém um Caminho Inválido "
                                      "(talvenor.conf)...";
    QTest::newRow("no key") << "nokey" << newer << false
                            << "A Atualização Não Foi Instalada: a Chave Pública de Atualização Não Está "
                               "Configurada...";
}

// Each row makes a fresh Ed25519 key pair with libsodium. It stores the package and its signature
// in PACOTES, gives the public key to the session, and places the old program at the executable
// path. The row then logs in as MARIA and checks either the installed update or the unchanged
// files with the one expected warning.
void TestLoginService::selfUpdate()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, kind);
    QFETCH(QString, inside);
    QFETCH(bool, installed);
    QFETCH(QString, warning);

    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // A detached signature of `crypto_sign_BYTES` bytes over exactly the archive bytes that go
    // into PACOTES, so any change to those bytes breaks verification.
    auto sign = [&](const QByteArray &data) {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long long>(data.size()), sk);
        return sig;
    };

    // Every package carries its version entry as given, besides its own entries.
    auto package = [&](QList<std::pair<QString, QByteArray>> entries) {
        if (!inside.isNull())
            entries.append({QStringLiteral("VERSAO"), inside.toUtf8() + "\n"});
        return zipOf(entries);
    };
    QByteArray archive =
        package({{QStringLiteral("talvenor"), kNewProgram}, {QStringLiteral("doc/NOVIDADES.txt"), "novidades"}});
    QByteArray signature = sign(archive);
    // 'badsig' flips the lowest bit of byte 3 of a valid signature, and 'unsigned' stores an empty
    // one. The remaining kinds replace the archive inside the `sign` call and sign the new bytes.
    // Their signatures are therefore valid, and the refusal must come from the content check.
    if (kind == QLatin1String("badsig"))
        signature[3] = static_cast<char>(signature[3] ^ 1);
    else if (kind == QLatin1String("unsigned"))
        signature.clear();
    else if (kind == QLatin1String("slip"))
        signature = sign(archive = package({{QStringLiteral("talvenor"), kNewProgram}, {QStringLiteral("../x"), "x"}}));
    else if (kind == QLatin1String("corrupt"))
        signature = sign(archive = archive.left(archive.size() / 2));
    else if (kind == QLatin1String("nobinary"))
        signature = sign(archive = package({{QStringLiteral("QMZ.EXE"), "MZ"}}));
    else if (kind == QLatin1String("settings"))
        signature = sign(archive = package({{QStringLiteral("talvenor"), kNewProgram},
                                            {QStringLiteral("talvenor.conf"), "[Instalacao]"}}));

    auto config = inst->openConfig();
    // Every row announces 10.0000, so the version gap alone always calls for an update. The
    // package row is added for every kind except 'none'.
    config->execute(QStringLiteral("UPDATE VERSAO_PUBLICADA SET VERSAO = '10.0000'"));
    if (kind != QLatin1String("none"))
        config->execute(QStringLiteral("INSERT INTO PACOTES (APLICATIVO, VERSAO, PACOTE, ASSINATURA) "
                                       "VALUES ('QMZ', '10.0000', :P, :A)"),
                        {{QStringLiteral("P"), archive}, {QStringLiteral("A"), signature}});
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("Forte#1"), inst->settings().passwordSalt);

    Login l(*inst);
    if (kind != QLatin1String("nokey"))
        l.session.settings.updatePublicKey =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64());
    const QString program = l.service->executablePath();
    QDir().mkpath(QFileInfo(program).absolutePath());
    {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kOldProgram);
    }
    const QString settingsBefore = InstallationSettings::filePath(inst->root());
    // The settings file bytes are captured so the end of the test can prove no row rewrote them.
    const QByteArray settingsBytes = [&] { QFile f(settingsBefore); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    l.service->connect();
    const LoginService::Outcome outcome = l.service->confirm(0, QStringLiteral("MARIA"), QStringLiteral("Forte#1"));
    auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // On success the replaced program must be kept under this name beside the executable.
    const QString old = QFileInfo(program).absoluteDir().filePath(QStringLiteral("QMZ_OLD"));
    // An installed update ends the login: the outcome is `Updated`, `loginResult` stays 2 and no
    // data connection is left open. The new program must be executable, the old one saved, and
    // other entries unpacked under the installation root. The VERSAO entry must not be written
    // there.
    if (installed) {
        QCOMPARE(outcome, LoginService::Outcome::Updated);
        QCOMPARE(l.service->loginResult(), 2);
        QCOMPARE(l.ui.newVersions, 1);
        QCOMPARE(contents(program), kNewProgram);
        QVERIFY(QFileInfo(program).isExecutable());
        QCOMPARE(contents(old), kOldProgram);
        QCOMPARE(contents(inst->root() + QStringLiteral("/doc/NOVIDADES.txt")), QByteArray("novidades"));
        // The version entry describes the package; it is not installed.
        QVERIFY(!QFile::exists(inst->root() + QStringLiteral("/VERSAO")));
        QVERIFY(!l.session.dados);
    } else {
        QCOMPARE(outcome, LoginService::Outcome::LoggedIn);
        QCOMPARE(l.service->loginResult(), 1);
        QCOMPARE(l.ui.newVersions, 0);
        QCOMPARE(contents(program), kOldProgram);
        QVERIFY(!QFile::exists(old));
        QVERIFY(!QFile::exists(inst->root() + QStringLiteral("/doc/NOVIDADES.txt")));
        QCOMPARE(l.ui.warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    }
    // Checked for every row: nothing is written above the installation root, the settings file
    // keeps its bytes, and no temporary 'atualizacao-*' folder remains.
    QVERIFY(!QFile::exists(inst->root() + QStringLiteral("/../x")));
    QCOMPARE(contents(settingsBefore), settingsBytes);
    // No unpacking folder is left behind.
    QCOMPARE(QDir(inst->root()).entryList({QStringLiteral("atualizacao-*")}, QDir::Dirs), QStringList());
    // Each row expects this as the first wait text shown.
    QCOMPARE(l.ui.waits.value(0), QStringLiteral("Atualizando Versão - Baixado Pacote"));
}

// Web login takes server and database from the call, not from the environment list. An unknown
// database id, or one holding quotes, gives `kInvalidWebId` and leaves `loginResult` at 2. With
// edit 3 cleared, `activate` must list no environments, and `confirmWeb` must still log in with
// the given server and database.
void TestLoginService::webLogin()
{
    TEST_INSTALLATION(inst);
    addUser(inst->data(), 2, QStringLiteral("MARIA"), QStringLiteral("Forte#1"), inst->settings().passwordSalt);
    const QString server = inst->server().text();
    {
        Login l(*inst, {QStringLiteral("WEB"), server, QStringLiteral("NAO_EXISTE")});
        QCOMPARE(expectError([&] {
                     l.service->confirmWeb(server, QStringLiteral("NAO_EXISTE"), QStringLiteral("MARIA"),
                                           QStringLiteral("Forte#1"));
                 }),
                 LoginService::kInvalidWebId);
        QCOMPARE(expectError([&] {
                     l.service->confirmWeb(server, QStringLiteral("' OR '1'='1"), QStringLiteral("MARIA"),
                                           QStringLiteral("Forte#1"));
                 }),
                 LoginService::kInvalidWebId);
        QCOMPARE(l.service->loginResult(), 2);
    }
    Login l(*inst, {QStringLiteral("WEB"), server, QStringLiteral("TALVENOR")});
    l.session.options.setEdit(3, QString());
    l.service->activate();
    QVERIFY(l.service->environments().isEmpty());
    QCOMPARE(l.service->confirmWeb(server, QStringLiteral("TALVENOR"), QStringLiteral("MARIA"), QStringLiteral("Forte#1")),
             LoginService::Outcome::LoggedIn);
}

// The AUTO arguments carry server and database, and the Windows account name stands for the login.
// The first `Login` shows that without `settings.automaticLogin` nothing happens. The second shows
// a full login for OPERADOR, user 4, with read-only credentials. A password equal to the login
// does not stop this login.
void TestLoginService::automaticLogin()
{
    TEST_INSTALLATION(inst);
    addUser(inst->data(), 4, QStringLiteral("OPERADOR"), QStringLiteral("OPERADOR"), inst->settings().passwordSalt);
    const QStringList args = {QStringLiteral("AUTO"), inst->server().text(), QStringLiteral("TALVENOR")};
    {
        // Off unless the installation asks for it.
        Login l(*inst, args);
        l.service->setAccountName(QStringLiteral("OPERADOR"));
        l.service->activate();
        QCOMPARE(l.service->loginResult(), 2);
        QVERIFY(!l.session.automaticLogin);
    }
    Login l(*inst, args);
    // Set after construction on the `session` the service was handed, before `activate` reads it.
    l.session.settings.automaticLogin = true;
    l.session.options.setEdit(3, QString());
    l.service->setAccountName(QStringLiteral("OPERADOR"));
    l.service->activate();
    // No password, and a password equal to the login is no reason to stop.
    QCOMPARE(l.service->loginResult(), 1);
    QVERIFY(l.session.automaticLogin);
    QVERIFY(l.service->credentialsReadOnly());
    QCOMPARE(l.session.options.login(), QStringLiteral("OPERADOR"));
    QCOMPARE(l.session.user.userId(), 4);
    QVERIFY(!LoginService::processAccountName().isEmpty());
}

void TestLoginService::fixedCompanyAndCleanUp()
{
    TEST_INSTALLATION(inst);
    const QString bin = inst->root() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    // Each temporary `QFile` creates an empty file and is closed at the end of the statement. Only
    // qmz_old_2 and the executable must remain after one activation.
    for (const char *name : {"QMZ_OLD", "qmz_old_2", "KOLMARI_SUPORTE", "talvenor"})
        QFile(bin + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    QFile fix(inst->root() + QStringLiteral("/qmz.fix"));
    QVERIFY(fix.open(QIODevice::WriteOnly));
    // Only the first line, 12, is expected to become the fixed company. The rest of the file is
    // ignored.
    fix.write("12\nresto\n");
    fix.close();

    Login fromFile(*inst);
    fromFile.service->activate();
    QCOMPARE(fromFile.session.options.fixedCompany(), QStringLiteral("12"));
    QVERIFY(fromFile.service->fixedCompanyReadOnly());
    // Conectar ran by itself: the server was filled.
    QCOMPARE(fromFile.service->environments().size(), 1);
    // The first match of each mask goes, one per activation.
    QCOMPARE(QDir(bin).entryList(QDir::Files), (QStringList{QStringLiteral("qmz_old_2"), QStringLiteral("talvenor")}));

    // The argument pair must set the fixed company to 34 and make it read-only as well, on the
    // same installation where the qmz.fix file was written with 12.
    Login fromArgument(*inst, {QStringLiteral("EMPRESA_FIXA"), QStringLiteral("34")});
    fromArgument.service->activate();
    QCOMPARE(fromArgument.session.options.fixedCompany(), QStringLiteral("34"));
    QVERIFY(fromArgument.service->fixedCompanyReadOnly());
}

// Level 1 comes from a USUARIOS_FORMULARIOS grant for the form. For BALCAO, an upper-case 'S' in
// BALCAO_DESCONTO gives level 2 even without a grant. The flag does not count for other forms, and
// a lower-case 's' does not count at all. Wrong passwords and inactive users are refused even when
// they hold a grant.
void TestLoginService::authorization_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("level");
    QTest::addColumn<qint64>("user");
    QTest::newRow("form grant") << "GERENTE" << "G#1" << "PEDIDOS" << 1 << qint64(10);
    QTest::newRow("counter with grant") << "CAIXA" << "C#1" << "BALCAO" << 2 << qint64(20);
    QTest::newRow("counter without grant") << "CAIXA2" << "C#2" << "BALCAO" << 2 << qint64(21);
    QTest::newRow("discount right elsewhere") << "CAIXA2" << "C#2" << "PEDIDOS" << 0 << qint64(0);
    QTest::newRow("no grant") << "SEM" << "S#1" << "PEDIDOS" << 0 << qint64(0);
    QTest::newRow("wrong password") << "GERENTE" << "errada" << "PEDIDOS" << 0 << qint64(0);
    QTest::newRow("inactive") << "ANTIGO" << "A#1" << "PEDIDOS" << 0 << qint64(0);
    QTest::newRow("lower-case s") << "MINUSC" << "M#1" << "BALCAO" << 0 << qint64(0);
    // Two users share login and password: highest level, then lowest id.
    QTest::newRow("shared login") << "DUPLO" << "D#1" << "BALCAO" << 2 << qint64(41);
    QTest::newRow("shared login same level") << "DUPLO" << "D#1" << "PEDIDOS" << 1 << qint64(40);
}

// The users and grants cover every row. Rows with level 0 must throw `kRefused`. The others must
// return result 2 together with the expected level and user id.
void TestLoginService::authorization()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, form);
    QFETCH(int, level);
    QFETCH(qint64, user);
    Connection &c = inst->data();
    const QString salt = inst->settings().passwordSalt;
    addUser(c, 10, QStringLiteral("GERENTE"), QStringLiteral("G#1"), salt);
    addUser(c, 20, QStringLiteral("CAIXA"), QStringLiteral("C#1"), salt, QStringLiteral("S"), QStringLiteral("S"));
    addUser(c, 21, QStringLiteral("CAIXA2"), QStringLiteral("C#2"), salt, QStringLiteral("S"), QStringLiteral("S"));
    addUser(c, 30, QStringLiteral("SEM"), QStringLiteral("S#1"), salt);
    addUser(c, 31, QStringLiteral("ANTIGO"), QStringLiteral("A#1"), salt, QStringLiteral("N"));
    addUser(c, 32, QStringLiteral("MINUSC"), QStringLiteral("M#1"), salt, QStringLiteral("S"), QStringLiteral("s"));
    addUser(c, 41, QStringLiteral("DUPLO"), QStringLiteral("D#1"), salt, QStringLiteral("S"), QStringLiteral("S"));
    addUser(c, 40, QStringLiteral("DUPLO"), QStringLiteral("D#1"), salt);
    // Grants: GERENTE and both DUPLO users on PEDIDOS, CAIXA on BALCAO, and the inactive ANTIGO on
    // PEDIDOS. CAIXA2, SEM and MINUSC have no grant.
    for (const auto &[id, code] : {std::pair{10, "PEDIDOS"}, {20, "BALCAO"}, {31, "PEDIDOS"}, {40, "PEDIDOS"},
                                   {41, "PEDIDOS"}})
        c.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (:U, :F)"),
                  {{QStringLiteral("U"), id}, {QStringLiteral("F"), QString::fromLatin1(code)}});

    if (level == 0) {
        QCOMPARE(expectError([&] { UserAuthorization::authorize(c, salt, login, password, form); }),
                 UserAuthorization::kRefused);
        return;
    }
    const AuthorizationResult r = UserAuthorization::authorize(c, salt, login, password, form);
    QCOMPARE(r.result, 2);
    QCOMPARE(r.level, level);
    QCOMPARE(r.user, user);
}

QTEST_MAIN(TestLoginService)
#include "tst_loginservice.moc"
