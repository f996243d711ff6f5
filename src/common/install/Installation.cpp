#include "common/install/Installation.h"

#include "common/session/CurrentUser.h"
#include "common/db/NamedDatabases.h"
#include "common/install/PasswordDigest.h"
#include "common/schema/SchemaCatalogue.h"

#include <QDir>
#include <QStandardPaths>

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
    QStringList columns = {QStringLiteral("USUARIO"), QStringLiteral("LOGIN"), QStringLiteral("SENHA"),
                           QStringLiteral("NOME"), QStringLiteral("ATIVO")};
    SqlParams params{{QStringLiteral("USUARIO"), 1},
                     {QStringLiteral("LOGIN"), QStringLiteral("ADMIN")},
                     {QStringLiteral("SENHA"), passwordDigest(settings.adminInitialPassword, settings.passwordSalt)},
                     {QStringLiteral("NOME"), QStringLiteral("Administrador")},
                     {QStringLiteral("ATIVO"), QStringLiteral("S")}};
    for (const QString &right : CurrentUser::rightColumns()) {
        columns << right;
        params.set(right, QStringLiteral("S"));
    }
    QStringList names;
    for (const QString &column : std::as_const(columns))
        names << QLatin1Char(':') + column;
    c.execute(QStringLiteral("INSERT INTO USUARIOS (%1) VALUES (%2)")
                  .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
              params);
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
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const InstallationSettings settings = InstallationSettings::loadOrCreate(root, &result.createdSettings);

    const ServerAddress server = ServerAddress::parse(serverText.isEmpty() ? embeddedServer(root) : serverText);
    // A password typed in the address is used to connect, never stored or shown.
    result.server = server.displayText();
    if (server.backend() == Backend::Sqlite && !QDir().mkpath(server.folder()))
        throw UserError(QStringLiteral("Não Foi Possível Criar a Pasta %1...").arg(server.folder()));

    const QStringList passwords = passwordCandidates(settings);
    const SchemaCatalogue &catalogue = SchemaCatalogue::standard();

    ConnectionParams configParams = NamedDatabases::configConnection(server);
    configParams.user = settings.sqlLogin;
    configParams.createMissing = true;
    configParams.applicationName = QStringLiteral("TALVENOR-INSTALACAO");
    std::unique_ptr<Connection> config = openTrying(configParams, passwords);
    // Every named database of the installation lives in this one server
    // database, so the functions are made once, here.
    SchemaCatalogue::ensureCompatibilityFunctions(*config);
    catalogue.upgrade(*config, SchemaRole::Config, NamedDatabases::kConfig);
    {
        Transaction t(*config);
        const SqlParams env{{QStringLiteral("DESCRICAO"), environment.description},
                            {QStringLiteral("SERVIDOR"), result.server},
                            {QStringLiteral("BANCO"), environment.dataDatabase.toUpper()},
                            {QStringLiteral("DICIONARIO"), environment.dictionaryDatabase.toUpper()}};
        const qint64 existing =
            config->selectValue(QStringLiteral("SELECT count(*) FROM ACESSOS WHERE upper(BANCO_DE_DADOS) = :BANCO"), env)
                .toLongLong();
        if (existing == 0) {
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
    }
    config.reset();

    ConnectionParams dataParams =
        NamedDatabases::dataConnection(server, environment.dataDatabase, environment.dictionaryDatabase);
    dataParams.user = settings.sqlLogin;
    dataParams.createMissing = true;
    dataParams.applicationName = configParams.applicationName;
    std::unique_ptr<Connection> data = openTrying(dataParams, passwords);
    catalogue.upgrade(*data, SchemaRole::Data, environment.dataDatabase.toUpper());
    catalogue.upgrade(*data, SchemaRole::Dictionary, environment.dictionaryDatabase.toUpper());
    catalogue.upgrade(*data, SchemaRole::LogData, NamedDatabases::kLogData);
    catalogue.upgrade(*data, SchemaRole::LogDictionary, NamedDatabases::kLogDictionary);
    catalogue.upgrade(*data, SchemaRole::LocalDictionary, NamedDatabases::kLocalDictionary);

    Transaction t(*data);
    if (data->selectValue(QStringLiteral("SELECT count(*) FROM USUARIOS")).toLongLong() == 0) {
        insertAdmin(*data, settings);
        result.createdAdmin = true;
    }
    t.commit();
    return result;
}
