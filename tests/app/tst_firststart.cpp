// A new installation as a new user meets it: several programs starting at
// once on an empty folder, named databases that exist but are no database,
// the modes of the files that hold secrets, and the login's first server.

#include "TestInstallation.h"

#include "app/login/LoginService.h"
#include "app/ui/login/TFAcesso.h"
#include "common/db/NamedDatabases.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

struct Run
{
    // Stays -1 when the process did not exit normally.
    int exitCode = -1;
    QString output;
    QString errors;
};

// Starts `talvenor --home HOME --install SERVER` for every pair at once and
// waits for them all.
QList<Run> installAtOnce(const QList<std::pair<QString, QString>> &homesAndServers)
{
    // Path of the program under test, taken from the environment.
    const QString program = qEnvironmentVariable("TALVENOR_PROGRAM");
    std::vector<std::unique_ptr<QProcess>> processes;
    // All processes are started before any is waited on, so the installations run at the same
    // time.
    for (const auto &[home, server] : homesAndServers) {
        auto p = std::make_unique<QProcess>();
        p->start(program, {QStringLiteral("--home"), home, QStringLiteral("--install"), server});
        processes.push_back(std::move(p));
    }
    QList<Run> runs;
    for (auto &p : processes) {
        // Waits up to 120 s for each, in start order.
        p->waitForFinished(120000);
        runs.append({p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                     QString::fromUtf8(p->readAllStandardOutput()), QString::fromUtf8(p->readAllStandardError())});
    }
    return runs;
}

// Logs in as a new user does after the installation: Conectar, then
// Confirmar with the installation's first password.
void logInAsAdmin(const QString &root, const QString &server)
{
    SessionState session;
    session.installRoot = root;
    session.settings = InstallationSettings::load(root);
    // Field 3 of the login options holds the server address.
    session.options.setEdit(3, server);
    LoginService login(session, {});
    login.connect();
    // A new installation offers one environment, and its ADMIN with the first password "MUDAR"
    // must change it.
    QCOMPARE(login.environments().size(), 1);
    QCOMPARE(login.confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR")),
             LoginService::Outcome::PasswordChangeRequired);
    QCOMPARE(session.user.userId(), 1);
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    // A missing file reads as "<ausente>", so a deleted file never compares equal to empty
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Every group and other bit; files that hold secrets must have none of them.
const QFileDevice::Permissions kWider = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class TestFirstStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }

    void programsStartingTogether();
    void existingFileIsNeverReplaced_data();
    void existingFileIsNeverReplaced();
    void anotherProgramsDatabaseIsRefused_data();
    void anotherProgramsDatabaseIsRefused();
    void secretsAreOwnerOnly();
    void loginOffersTheNewInstallation();
    void serverPasswordIsNotStored();
};

// Three rounds of four programs installing at once: each must exit 0 with nothing on stderr,
// exactly one must report creating ADMIN, and ADMIN must then be able to log in.
void TestFirstStart::programsStartingTogether()
{
    QFETCH_GLOBAL(QString, backend);
    const bool postgres = backend == QLatin1String("postgres");
    if (postgres && !TestInstallation::postgresAvailable())
        QSKIP("PostgreSQL não disponível neste teste");
    constexpr int kPrograms = 4;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir dir;
        QList<std::pair<QString, QString>> starts;
        QString server;
        if (postgres) {
            // Install roots of several machines that share one server and
            // one settings file.
            server = TestInstallation::createPostgresDatabase();
            // The settings are created once in "modelo" and the file is copied into each home, so
            // all homes share the same settings.
            InstallationSettings::loadOrCreate(dir.filePath(QStringLiteral("modelo")));
            for (int i = 0; i < kPrograms; ++i) {
                const QString home = dir.filePath(QStringLiteral("h%1").arg(i));
                QVERIFY(QDir().mkpath(home));
                QVERIFY(QFile::copy(InstallationSettings::filePath(dir.filePath(QStringLiteral("modelo"))),
                                    InstallationSettings::filePath(home)));
                starts.append({home, server});
            }
        } else {
            // With the embedded backend, all four programs start on the same home and its embedded
            // server.
            const QString home = dir.filePath(QStringLiteral("h"));
            server = Installation::embeddedServer(home);
            for (int i = 0; i < kPrograms; ++i)
                starts.append({home, server});
        }
        const QList<Run> runs = installAtOnce(starts);
        int created = 0;
        for (const Run &run : runs) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
            QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
            created += run.output.contains(QStringLiteral("Usuário ADMIN criado")) ? 1 : 0;
        }
        // Exactly one of the concurrent programs creates ADMIN.
        QCOMPARE(created, 1);
        logInAsAdmin(starts.first().first, server);
        if (postgres)
            TestInstallation::dropPostgresDatabase(server);
    }
}

// The file of `database` in the embedded installation at `home` (installed
// first when asked), removed with its journal files so a test can put
// something else in its place.
QString removedDatabaseFile(const QString &home, const ServerAddress &server, const QString &database,
                            bool installedBefore)
{
    // Installs first when asked, so the file is replaced after a complete installation.
    if (installedBefore)
        Installation::install(home);
    // Makes the folder so the file can be written even when nothing was installed.
    QDir().mkpath(server.folder());
    const QString path = server.databaseFile(database);
    // SQLite's -wal and -shm files are removed too, so no leftover journal can be applied to what
    // the test writes.
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        QFile::remove(file);
    return path;
}

void TestFirstStart::existingFileIsNeverReplaced_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("installedBefore");
    QTest::addColumn<bool>("byCommand");
    const QByteArray foreign("Lista de compras: pão, leite, café e mais algumas linhas para passar do tamanho do "
                             "cabeçalho que o SQLite lê de todo arquivo antes de recusá-lo.\n");
    // Six databases × two contents × three ways of starting = 36 rows; byCommand is only set
    // together with installedBefore.
    for (const char *database : {"QMZ_CONFIG", "TALVENOR", "TALVENOR_DIC", "QMZ_LOG_DADOS", "QMZ_LOG_DICIONARIO",
                                 "QMZ_LOCAL_DICIONARIO"}) {
        for (const auto &[what, content] : {std::pair{"empty", QByteArray()}, std::pair{"foreign", foreign}}) {
            QTest::addRow("%s %s, start", database, what) << database << content << true << false;
            QTest::addRow("%s %s, --install", database, what) << database << content << true << true;
            QTest::addRow("%s %s before the first start", database, what) << database << content << false << false;
        }
    }
}

void TestFirstStart::existingFileIsNeverReplaced()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("the named databases of a PostgreSQL installation are not files");
    QFETCH(QString, database);
    QFETCH(QByteArray, content);
    QFETCH(bool, installedBefore);
    QFETCH(bool, byCommand);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("h"));
    const ServerAddress server = ServerAddress::parse(Installation::embeddedServer(home));
    const QString path = removedDatabaseFile(home, server, database, installedBefore);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QString message;
    if (byCommand) {
        // The --install command refuses with exit code 1 and its message on stderr.
        const Run run = installAtOnce({{home, server.text()}}).first();
        QCOMPARE(run.exitCode, 1);
        message = run.errors.trimmed();
    } else {
        // What every start of the program runs first.
        try {
            Installation::install(home);
        } catch (const UserError &e) {
            message = e.message();
        }
    }
    // For a file that is not a database, the message names the full path.
    QCOMPARE(message, QStringLiteral("Não Foi Possível Abrir o Banco de Dados %1: o arquivo não é um banco de dados")
                          .arg(path));
    // The file is left byte for byte as written, an empty one still empty.
    QCOMPARE(contentOf(path), content);
    if (installedBefore) {
        // The login refuses it as well, and the file stays as it is.
        SessionState session;
        session.installRoot = home;
        session.settings = InstallationSettings::load(home);
        session.options.setEdit(3, server.text());
        LoginService login(session, {});
        bool refused = false;
        // Either connect or confirm may refuse; both count.
        try {
            login.connect();
            login.confirm(0, QStringLiteral("ADMIN"), QStringLiteral("MUDAR"));
        } catch (const UserError &) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(contentOf(path), content);
    }
}

void TestFirstStart::anotherProgramsDatabaseIsRefused_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("installedBefore");
    // Four databases, each replaced after an installation and before the first start.
    for (const char *database : {"QMZ_CONFIG", "TALVENOR", "TALVENOR_DIC", "QMZ_LOG_DADOS"}) {
        QTest::addRow("%s, start", database) << database << true;
        QTest::addRow("%s before the first start", database) << database << false;
    }
}

// A real SQLite database of another program in place of a named database:
// the installation refuses it and adds nothing to it.
void TestFirstStart::anotherProgramsDatabaseIsRefused()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("the named databases of a PostgreSQL installation are not files");
    QFETCH(QString, database);
    QFETCH(bool, installedBefore);
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("h"));
    const ServerAddress server = ServerAddress::parse(Installation::embeddedServer(home));
    const QString path = removedDatabaseFile(home, server, database, installedBefore);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    // A real SQLite database with another program's table takes the named database's place.
    QCOMPARE(sqlite3_exec(other, "CREATE TABLE ESTOQUE (ITEM TEXT); INSERT INTO ESTOQUE VALUES ('parafuso')", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(other);
    // Captured after sqlite3_close, so any later write by the installation shows as a difference.
    const QByteArray before = contentOf(path);

    QString message;
    try {
        Installation::install(home);
    } catch (const UserError &e) {
        message = e.message();
    }
    // Here the message names the database rather than the file's path.
    QCOMPARE(message,
             QStringLiteral("Não Foi Possível Abrir o Banco de Dados %1: ele não é um banco de dados do TALVENOR...")
                 .arg(database));
    QCOMPARE(contentOf(path), before);
}

void TestFirstStart::secretsAreOwnerOnly()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("the files of the embedded installation");
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("h"));
    const QString conf = InstallationSettings::filePath(home);
    // A settings file left readable by everyone, as an editor or a copy may.
    InstallationSettings::loadOrCreate(home);
    // Adds group and other read to the settings file before the first --install.
    QVERIFY(QFile::setPermissions(conf, QFile::permissions(conf) | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const Run first = installAtOnce({{home, Installation::embeddedServer(home)}}).first();
    QCOMPARE(first.exitCode, 0);
    // The first run exits 0 and names the settings file exactly once on stderr.
    QCOMPARE(first.errors.count(conf), 1);
    const Run second = installAtOnce({{home, Installation::embeddedServer(home)}}).first();
    QCOMPARE(second.exitCode, 0);
    // The second run says nothing, since the first one narrowed the file's mode.
    QCOMPARE(second.errors, QString());

    // The embedded server folder holds six .db files.
    QCOMPARE(QDir(Installation::embeddedServer(home)).entryList({QStringLiteral("*.db")}, QDir::Files).size(), 6);
    QStringList owned = {home};
    // Hidden entries and subfolders are walked too, and home itself is already in the list.
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        owned << it.next();
    // Proves the walk reached the settings file before the modes are checked.
    QVERIFY(owned.contains(conf));
    for (const QString &path : std::as_const(owned))
        QVERIFY2(!(QFile::permissions(path) & kWider), qPrintable(path));
}

void TestFirstStart::loginOffersTheNewInstallation()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("sqlite"))
        QSKIP("the first start makes the embedded installation");
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("h"));
    Installation::install(home);

    // The login window of a first start, with no options stored yet.
    SessionState session;
    session.installRoot = home;
    session.settings = InstallationSettings::load(home);
    TFAcesso window(session, {});
    window.show();
    // With no stored options, the server field starts at the new embedded installation, and the
    // grid offers its one environment.
    QCOMPARE(window.edit(3)->text(), Installation::embeddedServer(home));
    const auto *grid = window.findChild<QTableWidget *>(QStringLiteral("cxGrid1"));
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("TALVENOR"));
    window.service().cancel();
    window.reject();
}

void TestFirstStart::serverPasswordIsNotStored()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend != QLatin1String("postgres"))
        QSKIP("only a server address carries a password");
    TEST_INSTALLATION(inst);
    const QString plain = inst->server().text();
    QString typed = plain;
    // Puts a password in the user part of the address; the next line fails if the address has no
    // '@'.
    typed.replace(QStringLiteral("@"), QStringLiteral(":segredo-do-servidor@"));
    QVERIFY(typed != plain);
    // Clears stored options, so the file read below holds only what this login wrote.
    QSettings().clear();
    {
        SessionState session;
        session.installRoot = inst->root();
        session.settings = inst->settings();
        TFAcesso window(session, {});
        window.show();
        window.edit(3)->setText(typed);
        window.findChild<QPushButton *>(QStringLiteral("cxButton3"))->click();
        QCOMPARE(window.findChild<QTableWidget *>(QStringLiteral("cxGrid1"))->rowCount(), 1);
        window.findChild<QPushButton *>(QStringLiteral("cxButton1"))->click();
    }
    const QString file = QSettings().fileName();
    // The stored options hold the address without the typed password.
    QVERIFY2(contentOf(file).contains(plain.toUtf8()), contentOf(file).constData());
    QVERIFY(!contentOf(file).contains("segredo"));
    // The options file grants no group or other bits.
    QCOMPARE(QFile::permissions(file) & kWider, QFileDevice::Permissions());
    // The options live in this test's own home, not in the user's.
    QVERIFY(file.startsWith(QDir::homePath() + QLatin1Char('/')));
    // Fails unless the home folder lies under "/homes/", so the test's options stay out of a real
    // user's settings.
    QVERIFY2(QDir::homePath().contains(QStringLiteral("/homes/")), qPrintable(QDir::homePath()));
}

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
