/*
 * Makes test installations cheaply. The first installation of each backend is installed for real
 * and kept as a template in a process-wide table, and every later one is a folder copy under a new
 * temporary root. A PostgreSQL copy only records its template: made(), called by every open,
 * creates its database from the template on first use. An owned copy drops that database when
 * destroyed. Prepared templates are made from a create() copy after a caller's preparation, and
 * all templates are removed at application exit.
 */
#include "TestInstallation.h"

#include "common/db/NamedDatabases.h"

#include <QAtomicInt>
#include <QHash>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTest>

#include <utility>

namespace {

// Empty when the variable is unset, which means no PostgreSQL server is available.
QString pgAdminServer()
{
    return qEnvironmentVariable("TALVENOR_TEST_PG");
}

// Making an installation runs the whole schema catalogue, which took most of
// a database test's time. The first installation of each backend in a test
// program is made for real and kept; every installation after it is a copy
// of that one (its files, or a PostgreSQL database made from it as a
// template) under its own name, so it starts exactly as a new one does.
struct InstallationTemplate
{
    QTemporaryDir dir;
    QString root;
    QString server;
};

// The new installation of each backend under "", prepared ones under
// their names.
QHash<QString, InstallationTemplate *> &templates()
{
    // Holds raw pointers. dropTemplates() deletes them and clears the table.
    static QHash<QString, InstallationTemplate *> made;
    return made;
}

// For example, PostgreSQL with the name "sample" gives "postgres/sample". New installations use an
// empty name, giving "postgres/" or "sqlite/".
QString templateKey(Backend backend, const QString &name)
{
    return (backend == Backend::Postgres ? QStringLiteral("postgres/") : QStringLiteral("sqlite/")) + name;
}

void dropTemplates()
{
    // Only templates that hold a server text own a PostgreSQL database to drop. SQLite templates
    // have it cleared.
    for (InstallationTemplate *t : std::as_const(templates())) {
        if (!t->server.isEmpty())
            TestInstallation::dropPostgresDatabase(t->server);
        delete t;
    }
    templates().clear();
}

void keepTemplate(const QString &key, InstallationTemplate *made)
{
    // The exit routine is registered only when the first template is kept, so it runs once for the
    // program.
    if (templates().isEmpty())
        qAddPostRoutine(dropTemplates);
    templates().insert(key, made);
}

// Copies every entry recursively, hidden ones included, and keeps folder permissions. Any folder
// that cannot be made or file that cannot be copied aborts the test program.
void copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        qFatal("could not make %s", qPrintable(to));
    QFile::setPermissions(to, QFile::permissions(from));
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
            QFile::setPermissions(target, it.fileInfo().permissions());
        } else if (!QFile::copy(it.filePath(), target)) {
            qFatal("could not copy %s", qPrintable(it.filePath()));
        }
    }
}

} // namespace

std::unique_ptr<Connection> TestInstallation::openPostgresAdmin()
{
    ConnectionParams p;
    p.server = ServerAddress::parse(pgAdminServer());
    p.database = QStringLiteral("PUBLIC");
    p.applicationName = QStringLiteral("talvenor-tests");
    return Connection::open(p);
}

bool TestInstallation::postgresAvailable()
{
    return !pgAdminServer().isEmpty();
}

void TestInstallation::addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Returns null for the postgres row when no server is configured, so the test can skip it. If
// TALVENOR_REQUIRE_PG is set, that case aborts instead.
std::unique_ptr<TestInstallation> TestInstallation::forCurrentBackend()
{
    QFETCH_GLOBAL(QString, backend);
    if (backend == QLatin1String("postgres") && !postgresAvailable()) {
        if (qEnvironmentVariableIsSet("TALVENOR_REQUIRE_PG"))
            qFatal("TALVENOR_REQUIRE_PG is set but TALVENOR_TEST_PG is not");
        return nullptr;
    }
    return create(backend == QLatin1String("postgres") ? Backend::Postgres : Backend::Sqlite);
}

namespace {

// The process id, a per-process counter and a random number keep names apart across parallel test
// programs. An example is "tlv_4312_0_58127".
QString newPostgresName()
{
    static QAtomicInt counter;
    return QStringLiteral("tlv_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->bounded(1000000));
}

QString postgresServerText(const QString &name)
{
    const ServerAddress base = ServerAddress::parse(pgAdminServer());
    QString user = base.user().isEmpty() ? QString() : base.user() + QLatin1Char('@');
    return QStringLiteral("pg://%1%2:%3/%4").arg(user, base.host()).arg(base.port()).arg(name);
}

} // namespace

// An empty templateServer creates an empty database. Otherwise the new database is a FILE_COPY
// clone of the database named in templateServer. An empty wanted name draws a fresh one.
QString TestInstallation::createPostgresDatabase(const QString &templateServer, const QString &wanted)
{
    const QString name = wanted.isEmpty() ? newPostgresName() : wanted;
    auto admin = openPostgresAdmin();
    if (templateServer.isEmpty())
        admin->execute(QStringLiteral("CREATE DATABASE ") + name);
    else
        admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY")
                           .arg(name, ServerAddress::parse(templateServer).database()));
    return postgresServerText(name);
}

// A failure to drop is only logged as a warning, so tearing down never throws UserError.
void TestInstallation::dropPostgresDatabase(const QString &server)
{
    try {
        const QString name = ServerAddress::parse(server).database();
        auto admin = openPostgresAdmin();
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const UserError &e) {
        qWarning("could not drop test database: %s", qPrintable(e.message()));
    }
}

std::unique_ptr<TestInstallation> TestInstallation::create(Backend backend)
{
    const QString key = templateKey(backend, QString());
    // Only the first call for each backend installs for real.
    if (!templates().contains(key)) {
        auto made = std::make_unique<InstallationTemplate>();
        if (!made->dir.isValid())
            qFatal("no temporary folder");
        made->root = made->dir.path() + QStringLiteral("/home");
        const QString server = backend == Backend::Postgres ? createPostgresDatabase() : QString();
        made->server = Installation::install(made->root, server).server;
        // SQLite installations keep their database in the folder. Clearing the server leaves
        // dropTemplates() nothing to drop for them.
        if (backend != Backend::Postgres)
            made->server.clear();
        keepTemplate(key, made.release());
    }
    // Even the first caller receives a copy, so the template's folder is never used directly.
    return copyOf(backend, QString());
}

std::unique_ptr<TestInstallation> TestInstallation::prepared(Backend backend, const QString &name,
                                                             const std::function<void(TestInstallation &)> &prepare)
{
    const QString key = templateKey(backend, name);
    if (!templates().contains(key)) {
        // base is an ordinary copy. made() creates its PostgreSQL database before prepare() writes
        // into it.
        std::unique_ptr<TestInstallation> base = create(backend);
        base->made();
        prepare(*base);
        // Closes the cached data connection before the folder is copied and the database is handed
        // over.
        base->mData.reset();
        // The template keeps the copy's folder and database from here on.
        auto made = std::make_unique<InstallationTemplate>();
        if (!made->dir.isValid())
            qFatal("no temporary folder");
        made->root = made->dir.path() + QStringLiteral("/home");
        copyFolder(base->mRoot, made->root);
        if (backend == Backend::Postgres) {
            made->server = base->mServerText;
            // The template takes over base's database. Clearing mOwned stops base's destructor
            // from dropping it.
            base->mOwned = false;
        }
        keepTemplate(key, made.release());
    }
    return copyOf(backend, name);
}

std::unique_ptr<TestInstallation> TestInstallation::copyOf(Backend backend, const QString &name)
{
    // Assumes the key is present; both callers insert it first.
    const InstallationTemplate *tmpl = templates().value(templateKey(backend, name));
    std::unique_ptr<TestInstallation> t(new TestInstallation);
    if (!t->mDir.isValid())
        qFatal("no temporary folder");
    t->mRoot = t->mDir.path() + QStringLiteral("/home");
    copyFolder(tmpl->root, t->mRoot);
    t->mSettings = InstallationSettings::load(t->mRoot);
    if (backend == Backend::Postgres) {
        // The copy gets a new database name, but the database is only created later by made(),
        // from the template recorded here.
        t->mServerText = ServerAddress::parse(postgresServerText(newPostgresName())).displayText();
        t->mServer = ServerAddress::parse(t->mServerText);
        t->mPendingTemplate = tmpl->server;
        return t;
    }
    // A SQLite copy names its own embedded server in the environment row straight away.
    t->mServerText = ServerAddress::parse(Installation::embeddedServer(t->mRoot)).displayText();
    t->mServer = ServerAddress::parse(t->mServerText);
    t->nameServerInEnvironment();
    // nameServerInEnvironment() opens the config connection, and that marks the copy touched
    // through made(). Resetting the flag keeps a fresh copy reported as untouched.
    t->mTouched = false;
    return t;
}

// Every open marks the installation touched. std::exchange clears the pending template before the
// database is created, so the nested openConfig() inside nameServerInEnvironment() returns here
// early instead of creating it twice.
void TestInstallation::made() const
{
    mTouched = true;
    if (mPendingTemplate.isEmpty())
        return;
    const QString from = std::exchange(mPendingTemplate, QString());
    createPostgresDatabase(from, mServer.database());
    nameServerInEnvironment();
}

void TestInstallation::nameServerInEnvironment() const
{
    // The environment's row names the server it was installed on.
    openConfig()->execute(QStringLiteral("UPDATE ACESSOS SET SERVIDOR = :S"), {{QStringLiteral("S"), mServerText}});
}

// Wraps an installation made elsewhere. It is not owned, has no pending template and copies
// nothing, so destroying it drops nothing.
std::unique_ptr<TestInstallation> TestInstallation::openExisting(const QString &root, const QString &server)
{
    std::unique_ptr<TestInstallation> t(new TestInstallation);
    t->mOwned = false;
    t->mRoot = root;
    t->mServerText = server;
    t->mServer = ServerAddress::parse(server);
    t->mSettings = InstallationSettings::load(root);
    return t;
}

TestInstallation::~TestInstallation()
{
    mData.reset();
    // The data connection is closed first. Only an owned PostgreSQL copy whose database was
    // actually created is dropped.
    if (mOwned && mServer.backend() == Backend::Postgres && !mServerText.isEmpty() && mPendingTemplate.isEmpty())
        dropPostgresDatabase(mServerText);
}

// Each call opens a new connection under the installation's SQL login.
std::unique_ptr<Connection> TestInstallation::openData(const QString &login, const QString &applicationName) const
{
    made();
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dataConnection(mServer, env.dataDatabase, env.dictionaryDatabase);
    p.user = mSettings.sqlLogin;
    p.clientLogin = login;
    p.applicationName = applicationName;
    return Connection::open(p);
}

std::unique_ptr<Connection> TestInstallation::openDictionary() const
{
    made();
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dictionaryConnection(mServer, env.dataDatabase, env.dictionaryDatabase);
    p.user = mSettings.sqlLogin;
    p.clientLogin = QStringLiteral("ADMIN");
    // The dictionary connection always logs in as ADMIN under a fixed application name.
    p.applicationName = QStringLiteral("KOLMARI-DD 1");
    return Connection::open(p);
}

std::unique_ptr<Connection> TestInstallation::openConfig() const
{
    made();
    ConnectionParams p = NamedDatabases::configConnection(mServer);
    p.user = mSettings.sqlLogin;
    return Connection::open(p);
}

// Returns one cached connection, opened on first use. prepared() and the destructor reset it.
Connection &TestInstallation::data()
{
    made();
    if (!mData)
        mData = openData();
    return *mData;
}
