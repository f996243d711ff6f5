#include "TestInstallation.h"

#include "common/db/NamedDatabases.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

namespace {

QString pgAdminServer()
{
    return qEnvironmentVariable("TALVENOR_TEST_PG");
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

QString TestInstallation::createPostgresDatabase()
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("tlv_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1))
                             .arg(QRandomGenerator::global()->bounded(1000000));
    auto admin = openPostgresAdmin();
    admin->execute(QStringLiteral("CREATE DATABASE ") + name);
    const ServerAddress base = ServerAddress::parse(pgAdminServer());
    QString user = base.user().isEmpty() ? QString() : base.user() + QLatin1Char('@');
    return QStringLiteral("pg://%1%2:%3/%4").arg(user, base.host()).arg(base.port()).arg(name);
}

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
    std::unique_ptr<TestInstallation> t(new TestInstallation);
    if (!t->mDir.isValid())
        qFatal("no temporary folder");
    t->mRoot = t->mDir.path() + QStringLiteral("/home");
    if (backend == Backend::Postgres)
        t->mServerText = createPostgresDatabase();
    const Installation::Result result = Installation::install(t->mRoot, t->mServerText);
    t->mServerText = result.server;
    t->mServer = ServerAddress::parse(result.server);
    t->mSettings = InstallationSettings::load(t->mRoot);
    return t;
}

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
    if (mOwned && mServer.backend() == Backend::Postgres && !mServerText.isEmpty())
        dropPostgresDatabase(mServerText);
}

std::unique_ptr<Connection> TestInstallation::openData(const QString &login, const QString &applicationName) const
{
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dataConnection(mServer, env.dataDatabase, env.dictionaryDatabase);
    p.user = mSettings.sqlLogin;
    p.clientLogin = login;
    p.applicationName = applicationName;
    return Connection::open(p);
}

std::unique_ptr<Connection> TestInstallation::openDictionary() const
{
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dictionaryConnection(mServer, env.dataDatabase, env.dictionaryDatabase);
    p.user = mSettings.sqlLogin;
    p.clientLogin = QStringLiteral("ADMIN");
    p.applicationName = QStringLiteral("KOLMARI-DD 1");
    return Connection::open(p);
}

std::unique_ptr<Connection> TestInstallation::openConfig() const
{
    ConnectionParams p = NamedDatabases::configConnection(mServer);
    p.user = mSettings.sqlLogin;
    return Connection::open(p);
}

Connection &TestInstallation::data()
{
    if (!mData)
        mData = openData();
    return *mData;
}
