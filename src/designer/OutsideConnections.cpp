/*
 * Opens the session's central and package connections on demand and keeps them on the
 * SessionState. openOutside checks the two settings, fills ConnectionParams from them and the
 * session's login, opens the connection, and turns a DatabaseError into a UserError naming the
 * database and address. The package connection passes PackageSchema::prepare() before it is stored
 * in session.dbtrp. reopenPackages drops the held connection first and allows a missing database
 * to be created.
 */
#include "designer/OutsideConnections.h"

#include "common/Errors.h"
#include "common/db/Connection.h"
#include "common/session/SessionState.h"
#include "designer/PackageSchema.h"

namespace {

constexpr int kPackageLockWaitMs = 20000;

std::unique_ptr<Connection> openOutside(SessionState &session, const QString &serverSetting, const QString &server,
                                        const QString &databaseSetting, const QString &database, int lockWaitMs,
                                        bool createMissing = false)
{
    if (server.trimmed().isEmpty())
        throw UserError(QStringLiteral("O Servidor Não Está Configurado (%1 nas Configurações da Instalação)...")
                            .arg(serverSetting));
    if (database.trimmed().isEmpty())
        throw UserError(QStringLiteral("O Banco de Dados Não Está Configurado (%1 nas Configurações da Instalação)...")
                            .arg(databaseSetting));
    ConnectionParams p;
    p.server = ServerAddress::parse(server.trimmed());
    p.database = database.trimmed();
    p.user = session.dbLogin;
    p.password = session.dbPassword;
    p.applicationName = session.dictionaryApplicationName();
    p.clientLogin = session.options.login();
    p.busyTimeoutMs = lockWaitMs;
    p.createMissing = createMissing;
    try {
        auto connection = Connection::open(p);
        // On Postgres the wait also becomes lock_timeout, in milliseconds; a wait of zero or less
        // skips the statement.
        if (connection->backend() == Backend::Postgres && lockWaitMs > 0)
            connection->execute(QStringLiteral("SET lock_timeout = %1").arg(lockWaitMs));
        return connection;
    } catch (const DatabaseError &) {
        throw UserError(QStringLiteral("Não Foi Possível Conectar ao Banco de Dados %1 em %2...")
                            .arg(p.database, p.server.displayText()));
    }
}

} // namespace

namespace OutsideConnections {

Connection &central(SessionState &session)
{
    // Opened only while session.servidor is empty, with a lock wait of 5000 ms.
    if (!session.servidor)
        session.servidor = openOutside(session, QStringLiteral("CentralServer"), session.settings.centralServer,
                                       QStringLiteral("CentralDatabase"), session.settings.centralDatabase, 5000);
    return *session.servidor;
}

namespace {

Connection &openPackages(SessionState &session, bool createMissing)
{
    auto connection = openOutside(session, QStringLiteral("PackageServer"), session.settings.packageServer,
                                  QStringLiteral("PackageDatabase"), session.settings.packageDatabase, kPackageLockWaitMs,
                                  createMissing);
    // prepare() runs before the move, so if it throws, the new connection dies with the local
    // pointer and session.dbtrp stays empty.
    PackageSchema::prepare(*connection);
    session.dbtrp = std::move(connection);
    return *session.dbtrp;
}

} // namespace

Connection &packages(SessionState &session)
{
    if (!session.dbtrp)
        return openPackages(session, false);
    return *session.dbtrp;
}

Connection &reopenPackages(SessionState &session)
{
    // The old connection is closed before the new one opens; if reopening fails, the session is
    // left with no package connection.
    session.dbtrp.reset();
    return openPackages(session, true);
}

} // namespace OutsideConnections
