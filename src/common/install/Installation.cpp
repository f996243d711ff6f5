#include "common/install/Installation.h"

#include "common/session/CurrentUser.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlInsert.h"
#include "common/install/PasswordDigest.h"
#include "common/schema/AdministrationForms.h"
#include "common/schema/SchemaCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::unique_ptr<Connection> openTrying(ConnectionParams params, const QStringList &passwords)
{
    std::optional<DatabaseError> last;
    for (const QString &password : passwords) {
        params.password = password;
        try {
            return Connection::open(params);
        } catch (const DatabaseError &e) {
            last = e;
        }
    }
    throw *last;
}

void insertAdmin(Connection &c, const InstallationSettings &settings)
{
    SqlParams params{{QStringLiteral("USUARIO"), 1},
                     {QStringLiteral("LOGIN"), QStringLiteral("ADMIN")},
                     {QStringLiteral("SENHA"), passwordDigest(settings.adminInitialPassword, settings.passwordSalt)},
                     {QStringLiteral("NOME"), QStringLiteral("Administrador")},
                     {QStringLiteral("ATIVO"), QStringLiteral("S")}};
    for (const QString &right : CurrentUser::rightColumns())
        params.set(right, QStringLiteral("S"));
    c.execute(SqlInsert::named(QStringLiteral("USUARIOS"), params), params);
}

// Any number; the same in every program that installs.
constexpr qint64 kInstallLockKey = 0x54414C56454E4F52; // "TALVENOR"

// Held while an installation is created or upgraded. The kernel drops it
// with the process, so a program killed half-way leaves no stale lock.
class InstallLock
{
public:
    explicit InstallLock(const QString &root)
    {
        const QString path = QDir(root).filePath(QStringLiteral("talvenor.lock"));
        mFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mFd < 0)
            throw UserError(QStringLiteral("Não Foi Possível Criar o Arquivo %1: %2...")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        while (::flock(mFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(mFd);
                throw UserError(QStringLiteral("Não Foi Possível Bloquear o Arquivo %1: %2...")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(error))));
            }
        }
    }
    ~InstallLock() { ::close(mFd); }
    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

private:
    int mFd = -1;
};

void setOwnerOnly(const QString &path, bool folder)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | (folder ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
}

} // namespace

QString Installation::defaultRoot()
{
    return QDir::homePath() + QStringLiteral("/.local/share/talvenor");
}

QString Installation::embeddedServer(const QString &root)
{
    return QDir(root).absoluteFilePath(QStringLiteral("dados"));
}

QStringList Installation::passwordCandidates(const InstallationSettings &settings)
{
    QStringList candidates = settings.configPasswords;
    candidates.removeAll(QString());
    // Last, no password at all: the server may trust the local account.
    candidates << QString();
    return candidates;
}

Installation::Result Installation::install(const QString &root, const QString &serverText,
                                           const EnvironmentSpec &environment)
{
    Result result;
    if (!QDir().mkpath(root))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(root));
    setOwnerOnly(root, true);
    // Programs started together on one install root wait here for the first
    // one, and then find its work done.
    const InstallLock rootLock(root);
    const InstallationSettings settings = InstallationSettings::loadOrCreate(root, &result.createdSettings);

    const ServerAddress server = ServerAddress::parse(serverText.isEmpty() ? embeddedServer(root) : serverText);
    // A password typed in the address is used to connect, never stored or shown.
    result.server = server.displayText();
    const bool sqlite = server.backend() == Backend::Sqlite;
    if (sqlite) {
        if (!QDir().mkpath(server.folder()))
            throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(server.folder()));
        // The databases hold password digests.
        setOwnerOnly(server.folder(), true);
    }

    const QStringList passwords = passwordCandidates(settings);
    const SchemaCatalogue &catalogue = SchemaCatalogue::standard();
    const QString applicationName = QStringLiteral("TALVENOR-INSTALACAO");

    // Installations from other install roots may share one PostgreSQL
    // database; they are serialised by the server itself.
    std::unique_ptr<Connection> serverLock;
    if (!sqlite) {
        ConnectionParams lockParams;
        lockParams.server = server;
        lockParams.database = QStringLiteral("PUBLIC");
        lockParams.user = settings.sqlLogin;
        lockParams.applicationName = applicationName;
        serverLock = openTrying(lockParams, passwords);
        serverLock->selectValue(QStringLiteral("SELECT pg_advisory_lock(:K)"), {{QStringLiteral("K"), kInstallLockKey}});
    }

    ConnectionParams configParams = NamedDatabases::configConnection(server);
    configParams.user = settings.sqlLogin;
    // An existing configuration database is never made anew, whatever its state.
    configParams.createMissing = !sqlite || !QFileInfo::exists(server.databaseFile(NamedDatabases::kConfig));
    configParams.applicationName = applicationName;
    std::unique_ptr<Connection> config = openTrying(configParams, passwords);
    // Every named database of the installation lives in this one server
    // database, so the functions are made once, here.
    SchemaCatalogue::ensureCompatibilityFunctions(*config);
    catalogue.upgrade(*config, SchemaRole::Config, NamedDatabases::kConfig);
    const SqlParams env{{QStringLiteral("DESCRICAO"), environment.description},
                        {QStringLiteral("SERVIDOR"), result.server},
                        {QStringLiteral("BANCO"), environment.dataDatabase.toUpper()},
                        {QStringLiteral("DICIONARIO"), environment.dictionaryDatabase.toUpper()}};
    // The environment is registered last, once its databases are complete: a
    // registered environment whose database is missing or empty is damaged
    // and refused, never replaced by a new one with a new ADMIN.
    const bool registered =
        config->selectValue(QStringLiteral("SELECT count(*) FROM ACESSOS WHERE upper(BANCO_DE_DADOS) = :BANCO"), env)
            .toLongLong()
        > 0;

    ConnectionParams dataParams =
        NamedDatabases::dataConnection(server, environment.dataDatabase, environment.dictionaryDatabase);
    dataParams.user = settings.sqlLogin;
    dataParams.createMissing = !registered;
    dataParams.applicationName = applicationName;
    {
        std::unique_ptr<Connection> data = openTrying(dataParams, passwords);
        catalogue.upgrade(*data, SchemaRole::Data, environment.dataDatabase.toUpper());
        catalogue.upgrade(*data, SchemaRole::Dictionary, environment.dictionaryDatabase.toUpper());
        catalogue.upgrade(*data, SchemaRole::LogData, NamedDatabases::kLogData);
        catalogue.upgrade(*data, SchemaRole::LogDictionary, NamedDatabases::kLogDictionary);
        catalogue.upgrade(*data, SchemaRole::LocalDictionary, NamedDatabases::kLocalDictionary);

        Transaction t(*data);
        if (data->selectValue(QStringLiteral("SELECT count(*) FROM USUARIOS")).toLongLong() == 0) {
            insertAdmin(*data, settings);
            // The upgrade granted the forms to the user managers there were:
            // none in a new installation, so its administrator is granted here.
            AdministrationForms::grantToUserManagers(*data, data->schemaOf(environment.dataDatabase.toUpper()));
            result.createdAdmin = true;
        }
        t.commit();
    }

    Transaction t(*config);
    if (!registered) {
        config->execute(QStringLiteral("INSERT INTO ACESSOS (DESCRICAO, SERVIDOR, BANCO_DE_DADOS, DICIONARIO, "
                                       "REMOTO_SERVIDOR, REMOTO_BANCO_DE_DADOS, REMOTO_DICIONARIO) "
                                       "VALUES (:DESCRICAO, :SERVIDOR, :BANCO, :DICIONARIO, '', '', '')"),
                        env);
        result.createdEnvironment = true;
    }
    if (config->selectValue(QStringLiteral("SELECT count(*) FROM VERSAO_PUBLICADA")).toLongLong() == 0)
        config->execute(QStringLiteral("INSERT INTO VERSAO_PUBLICADA (VERSAO) VALUES (:V)"),
                        {{QStringLiteral("V"), QStringLiteral(TALVENOR_VERSION)}});
    t.commit();

    if (sqlite) {
        QStringList names = dataParams.attached;
        names << dataParams.database << NamedDatabases::kConfig;
        for (const QString &name : std::as_const(names))
            setOwnerOnly(server.databaseFile(name), false);
    }
    return result;
}
