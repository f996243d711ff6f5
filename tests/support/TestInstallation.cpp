#include "TestInstallation.h"

#include "common/db/NamedDatabases.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTest>

namespace {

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

InstallationTemplate *&templateFor(Backend backend)
{
    static InstallationTemplate *templates[2] = {nullptr, nullptr};
    return templates[backend == Backend::Postgres ? 1 : 0];
}

void dropTemplates()
{
    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        InstallationTemplate *&t = templateFor(backend);
        if (t && backend == Backend::Postgres)
            TestInstallation::dropPostgresDatabase(t->server);
        delete t;
        t = nullptr;
    }
}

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

QString TestInstallation::createPostgresDatabase(const QString &templateServer)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("tlv_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1))
                             .arg(QRandomGenerator::global()->bounded(1000000));
    auto admin = openPostgresAdmin();
    if (templateServer.isEmpty())
        admin->execute(QStringLiteral("CREATE DATABASE ") + name);
    else
        admin->execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY")
                           .arg(name, ServerAddress::parse(templateServer).database()));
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

    InstallationTemplate *&tmpl = templateFor(backend);
    if (!tmpl) {
        auto made = std::make_unique<InstallationTemplate>();
        if (!made->dir.isValid())
            qFatal("no temporary folder");
        made->root = made->dir.path() + QStringLiteral("/home");
        const QString server = backend == Backend::Postgres ? createPostgresDatabase() : QString();
        made->server = Installation::install(made->root, server).server;
        if (!templateFor(Backend::Sqlite) && !templateFor(Backend::Postgres))
            qAddPostRoutine(dropTemplates);
        tmpl = made.release();
    }

    copyFolder(tmpl->root, t->mRoot);
    t->mServerText = backend == Backend::Postgres
                         ? ServerAddress::parse(createPostgresDatabase(tmpl->server)).displayText()
                         : ServerAddress::parse(Installation::embeddedServer(t->mRoot)).displayText();
    t->mServer = ServerAddress::parse(t->mServerText);
    t->mSettings = InstallationSettings::load(t->mRoot);
    // The environment's row names the server it was installed on.
    t->openConfig()->execute(QStringLiteral("UPDATE ACESSOS SET SERVIDOR = :S"), {{QStringLiteral("S"), t->mServerText}});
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
