/*
 * Carries the login window's work from start to an open session, reporting through LoginUi.
 * activate() prepares the options and either logs in automatically or calls connect(), which opens
 * the configuration database with the first working password and fills mEnvironments. confirm() or
 * confirmWeb() then pick an environment, may self-update, and call openSession(), which fills the
 * shared SessionState with its connections and ends in validateUser(). confirm() needs a prior
 * connect(), and openSession() reuses mConfigPassword for the data login. changePassword() works
 * on a session already open.
 */
#include "app/login/LoginService.h"

#include "app/login/UpdateInstaller.h"
#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"
#include "common/install/PasswordDigest.h"
#include "common/db/StatementRunner.h"
#include "common/TypedText.h"
#include "engine/integration/IntegrationEngine.h"
#include "engine/integration/StoreStockSender.h"
#include "engine/records/SaveSenders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <optional>
#include <pwd.h>
#include <unistd.h>

// Filled from the build's version macro; confirm() compares it with the published version.
const QString LoginService::kVersion = QStringLiteral(TALVENOR_VERSION);
const QString LoginService::kCannotConnect = QStringLiteral("Nao Foi Possivel Conectar ao Servidor de Banco de Dados...");
const QString LoginService::kInvalidLogin = QStringLiteral("Login ou Senha Inválida...");
const QString LoginService::kValidationFailed = QStringLiteral("Erro na Tentativa de Validar o Usuário e Senha");
const QString LoginService::kInvalidWebId = QStringLiteral("ID Inválido...");
const QString LoginService::kWeakPasswordReason =
    QStringLiteral("Sua Senha é Igual ao Login ou Contém a Palavra MUDAR e Precisa Ser Trocada.\n"
                   "Depois da Troca, Entre Novamente com a Nova Senha...");

namespace {

// The APLICATIVO value whose packages selfUpdate() fetches.
const QString kUpdateApplication = QStringLiteral("QMZ");

// Prefers a DatabaseError's driver text when it has any, so the user sees the server's own words.
// Any other error gives its message.
QString driverText(const UserError &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e); db && !db->driverMessage().isEmpty())
        return db->driverMessage();
    return e.message();
}

// The parts of a version, or nothing when it is not digits and dots.
std::optional<QStringList> versionParts(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    for (const QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            if (!c.isDigit() || c.unicode() > 0x7F)
                return std::nullopt;
        }
    }
    return parts;
}

// The first part compares as a whole number: leading zeros go, then the shorter is smaller, so
// "007" against "10" gives -1. Later parts compare as decimal fractions, right-padded with zeros
// to one width: "5" against "10" becomes "50" against "10", giving 1. With equal widths of ASCII
// digits, QString::compare gives the numeric order.
int compareDigits(QString a, QString b, bool fraction)
{
    if (fraction) {
        const qsizetype width = std::max(a.size(), b.size());
        a = a.leftJustified(width, QLatin1Char('0'));
        b = b.leftJustified(width, QLatin1Char('0'));
    } else {
        while (a.size() > 1 && a.startsWith(QLatin1Char('0')))
            a.remove(0, 1);
        while (b.size() > 1 && b.startsWith(QLatin1Char('0')))
            b.remove(0, 1);
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

} // namespace

// mUi falls back to the object's own mNoUi, so no later call checks for a null ui.
LoginService::LoginService(SessionState &session, QStringList arguments, LoginUi *ui)
    : mSession(session), mArguments(std::move(arguments)), mStart(StartArguments::parse(mArguments)), mUi(ui ? ui : &mNoUi),
      mExecutable(QCoreApplication::applicationFilePath()), mAccountName(processAccountName())
{
}

QString LoginService::processAccountName()
{
    // The real user of the process, as the system knows it; $USER is the
    // caller's to set and proves nothing.
    const passwd *entry = ::getpwuid(::getuid());
    // Empty when the system has no entry for the user id.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

bool LoginService::isWeakPassword(const QString &login, const QString &password)
{
    // Equality with the login is exact, but MUDAR is found in any case, so "Mudar123" is weak.
    return password == login || password.toUpper().contains(QLatin1String("MUDAR"));
}

// Missing parts count as zero. "2.1" and "2.10" are equal, since 1 and 10 pad to 10 and 10. "2.1"
// is above "2.05" (10 against 05), and "3.0" is above "2.9" by its first part.
int LoginService::compareVersions(const QString &a, const QString &b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    // A version we cannot read never triggers an update.
    if (!pa || !pb)
        return 0;
    const qsizetype n = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString x = pa->value(i, QStringLiteral("0"));
        const QString y = pb->value(i, QStringLiteral("0"));
        if (const int c = compareDigits(x, y, i > 0))
            return c;
    }
    return 0;
}

void LoginService::deleteFirstMatch(const QString &folder, const QString &mask)
{
    // Sorted by name, hidden and system files included. Only the first match is removed, and a
    // failed removal is ignored.
    const QStringList found =
        QDir(folder).entryList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (!found.isEmpty())
        QFile::remove(QDir(folder).filePath(found.first()));
}

// Example: a geometry at left 10, top 20, 800 by 600 gives 2*10+800-140 = 680 wide and
// 2*20+600-135 = 505 high. A negative result becomes 0.
void LoginService::setChildSize(SessionState &session, const QRect &g)
{
    session.childWidth = static_cast<quint16>(std::max(0, 2 * g.left() + g.width() - 140));
    session.childHeight = static_cast<quint16>(std::max(0, 2 * g.top() + g.height() - 135));
}

void LoginService::activate()
{
    SessionOptions &options = mSession.options;
    if (!mSession.installRoot.isEmpty())
        QDir().mkpath(mSession.installRoot);

    QFile fixed(QDir(mSession.installRoot).filePath(QStringLiteral("qmz.fix")));
    // The empty-root test keeps QDir("") from resolving to the working folder. The file's first
    // line goes to edit 12 and marks the company read-only.
    if (!mSession.installRoot.isEmpty() && fixed.open(QIODevice::ReadOnly | QIODevice::Text)) {
        options.setEdit(12, QTextStream(&fixed).readLine());
        mFixedCompanyReadOnly = true;
    }

    const QString programFolder = QFileInfo(mExecutable).absolutePath();
    // At most one file per mask is removed from the executable's folder on each activation.
    for (const char *mask : {"QMZ*OLD*", "KOLMARI*OLD*", "KOLMARI*SUPORTE*", "SUPORTE*KOLMARI*"})
        deleteFirstMatch(programFolder, QString::fromLatin1(mask));

    // Set after the file, so a company given at start wins over it.
    if (mStart.fixedCompany)
        options.setEdit(12, mStart.company);

    mUi->progress(0);
    mUi->status(QStringLiteral(" Lendo Configurações..."));

    // A first start has just made the embedded installation: it is the
    // server a new user means.
    if (options.server().isEmpty() && !mSession.installRoot.isEmpty()) {
        const QString embedded = Installation::embeddedServer(mSession.installRoot);
        // Only taken when the embedded configuration database file exists, so a root without one
        // leaves the server blank.
        if (QFileInfo::exists(ServerAddress::parse(embedded).databaseFile(NamedDatabases::kConfig)))
            options.setEdit(3, embedded);
    }

    // Automatic login runs only on the first activation. Later activations of an automatic or web
    // start connect to nothing.
    const bool first = mFirstActivation;
    mFirstActivation = false;
    if (first && mStart.automatic && mSession.settings.automaticLogin) {
        options.setEdit(1, mAccountName);
        options.setEdit(3, mStart.autoServer);
        mCredentialsReadOnly = true;
        mSession.automaticLogin = true;
        // Restricted to environments of the start's database. confirm(0) takes the first by
        // DESCRICAO with no password, which validateUser() does not check for an automatic login.
        connect({{QStringLiteral("BANCO_DE_DADOS"), mStart.autoDatabase}});
        confirm(0, mAccountName, QString());
    } else if (!options.server().isEmpty() && !mStart.automatic && !mStart.web) {
        connect();
    }
    mUi->status(QString());
}

void LoginService::connect()
{
    connect({});
}

void LoginService::connect(const QList<std::pair<QString, QString>> &restriction)
{
    // Cleared first, so a failed connect leaves no configuration and no environments, and
    // confirm() then refuses.
    mConfig.reset();
    mEnvironments.clear();
    const ServerAddress server = ServerAddress::parse(mSession.options.server());

    ConnectionParams params = NamedDatabases::configConnection(server);
    params.user = mSession.settings.sqlLogin;
    params.clientLogin = mSession.options.login();
    params.applicationName = QStringLiteral("TALVENOR");
    const QStringList passwords = Installation::passwordCandidates(mSession.settings);
    // Candidates are tried in order. An open error, or a server lacking ACESSOS, moves on to the
    // next; the first that passes is kept along with its password for openSession().
    for (const QString &password : passwords) {
        params.password = password;
        try {
            auto config = Connection::open(params);
            // A server without the configuration tables is no installation.
            if (!config->tableExists(NamedDatabases::kConfig, QStringLiteral("ACESSOS")))
                continue;
            mConfig = std::move(config);
            mConfigPassword = password;
            break;
        } catch (const UserError &) {
        }
    }
    if (!mConfig)
        throw UserError(kCannotConnect);

    // VERSAO is the same subquery on every row, the highest published version, carried with each
    // environment.
    QString sql = QStringLiteral("SELECT DESCRICAO, SERVIDOR, BANCO_DE_DADOS, DICIONARIO, REMOTO_SERVIDOR, "
                                 "REMOTO_BANCO_DE_DADOS, REMOTO_DICIONARIO, "
                                 "(SELECT MAX(VERSAO) FROM VERSAO_PUBLICADA) AS VERSAO FROM ACESSOS");
    SqlParams values;
    QStringList conditions;
    // Column names are joined into the text and their values bound: {SERVIDOR, x} adds "SERVIDOR =
    // :SERVIDOR". Every call here passes fixed names.
    for (const auto &[column, value] : restriction) {
        conditions << column + QStringLiteral(" = :") + column;
        values.set(column, value);
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY DESCRICAO");
    const RowSet rows = mConfig->select(sql, values);
    // Environment positions follow this DESCRICAO order, which is the index confirm() takes.
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        auto text = [&](const char *column) { return rows.value(i, QString::fromLatin1(column)).toString(); };
        mEnvironments.append({text("DESCRICAO"), text("SERVIDOR"), text("BANCO_DE_DADOS"), text("DICIONARIO"),
                              text("REMOTO_SERVIDOR"), text("REMOTO_BANCO_DE_DADOS"), text("REMOTO_DICIONARIO"),
                              text("VERSAO")});
    }
}

// The ID is matched as BANCO_DE_DADOS on the given server. No match means the ID is not valid
// there, and a match logs in to the first such environment.
LoginService::Outcome LoginService::confirmWeb(const QString &server, const QString &id, const QString &login,
                                               const QString &password)
{
    TypedText::requireCredentials(login, password);
    TypedText::require(id, QStringLiteral("O ID"));
    mSession.options.setEdit(3, server);
    connect({{QStringLiteral("SERVIDOR"), server}, {QStringLiteral("BANCO_DE_DADOS"), id}});
    if (mEnvironments.isEmpty())
        throw UserError(kInvalidWebId);
    return confirm(0, login, password);
}

LoginService::Outcome LoginService::confirm(int index, const QString &login, const QString &password)
{
    TypedText::requireCredentials(login, password);
    // An index is only valid against the list from the last connect().
    if (!mConfig || index < 0 || index >= mEnvironments.size())
        throw UserError(QStringLiteral("Nenhum Ambiente Selecionado..."));
    const Environment env = mEnvironments.at(index);
    mSession.options.setEdit(1, login);

    mUi->progress(1);
    // Updates only when this build is older than the published version. A missing or failed
    // package returns false, and the login goes on with this build.
    if (compareVersions(kVersion, env.publishedVersion) < 0 && selfUpdate(env.publishedVersion)) {
        mLoginResult = 2;
        return Outcome::Updated;
    }

    try {
        openSession(env, login, password);
    } catch (...) {
        dropSession();
        mUi->status(QString());
        mUi->progress(0);
        throw;
    }

    // The session stays open, since changePassword() needs s.dados and the loaded user. The robot
    // address and status bar wait for the next login.
    if (!mSession.automaticLogin && isWeakPassword(login, password)) {
        // The user logs in again after the change: nothing is half done.
        mUi->progress(0);
        mUi->passwordChangeRequired();
        return Outcome::PasswordChangeRequired;
    }
    readRobotAddress();
    fillStatusBar(login);
    mLoginResult = 1;
    return Outcome::LoggedIn;
}

// Takes the newest package of the version by REGISTRO. No package closes the wait silently, and a
// UserError during install is shown as a warning; both return false.
bool LoginService::selfUpdate(const QString &publishedVersion)
{
    mUi->waitShow(QStringLiteral("Atualizando Versão - Baixado Pacote"));
    try {
        const RowSet rows = mConfig->select(
            QStringLiteral("SELECT PACOTE, ASSINATURA FROM PACOTES WHERE APLICATIVO = :APLICATIVO AND VERSAO = :VERSAO "
                           "ORDER BY REGISTRO DESC")
                + mConfig->dialect().limit(1),
            {{QStringLiteral("APLICATIVO"), kUpdateApplication}, {QStringLiteral("VERSAO"), publishedVersion}});
        if (rows.isEmpty()) {
            mUi->waitClose();
            return false;
        }
        mUi->waitShow(QStringLiteral("Atualizando Versão - Descompactando Pacote"));
        UpdateInstaller(mSession.installRoot, mExecutable, mSession.settings.updatePublicKey, kVersion)
            .install(rows.value(0, 0).toByteArray(), rows.value(0, 1).toByteArray());
        mUi->waitShow(QStringLiteral("Atualizando Versão - Finalizando"));
    } catch (const UserError &e) {
        mUi->waitClose();
        mUi->warn(e.message());
        return false;
    }
    mUi->newVersionInstalled();
    mUi->waitClose();
    return true;
}

// Tries the session's password, then the installation's fallback. The first that opens is written
// to usedPassword when one is given; the result is null when both fail.
std::unique_ptr<Connection> LoginService::openRemoteData(const QString &login, QString *usedPassword) const
{
    ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(mSession.remoteServer),
                                                        mSession.remoteDataDatabase,
                                                        mSession.remoteDictionaryDatabase);
    p.user = mSession.dbLogin;
    p.applicationName = mSession.dataApplicationName();
    p.clientLogin = login;
    for (const QString &password : {mSession.dbPassword, mSession.settings.remoteFallbackPassword}) {
        p.password = password;
        try {
            auto c = Connection::open(p);
            if (usedPassword)
                *usedPassword = password;
            return c;
        } catch (const UserError &) {
        }
    }
    return nullptr;
}

// Reads the server and databases from the session, so openSession() must fill them first.
ConnectionParams LoginService::dataParams(const SessionState &s, const QString &login)
{
    ConnectionParams p =
        NamedDatabases::dataConnection(ServerAddress::parse(s.serverName), s.dataDatabase, s.dictionaryDatabase);
    p.user = s.dbLogin;
    p.password = s.dbPassword;
    p.applicationName = s.dataApplicationName();
    p.clientLogin = login;
    return p;
}

void LoginService::openSession(const Environment &env, const QString &login, const QString &password)
{
    SessionState &s = mSession;
    // Session fields are set before any connection, since dataParams() and the remote opens read
    // them. The data login reuses the password that opened the configuration database.
    s.sessionId = SessionState::makeSessionId(QDateTime::currentDateTime());
    s.remoteServer = env.remoteServer;
    s.remoteDataDatabase = env.remoteDataDatabase;
    s.remoteDictionaryDatabase = env.remoteDictionaryDatabase;
    s.serverName = env.server;
    s.dataDatabase = env.dataDatabase;
    s.dictionaryDatabase = env.dictionaryDatabase;
    s.dbLogin = s.settings.sqlLogin;
    s.dbPassword = mConfigPassword;
    const bool remote = !s.remoteServer.isEmpty();

    mUi->status(QStringLiteral(" Conectando ao Servidor..."));
    mUi->progress(3);
    // Old connections are reset before each open, so a failure never leaves the previous
    // environment's connection in place.
    s.dados.reset();
    try {
        s.dados = Connection::open(dataParams(s, login));
        s.configureExecutionLog();
        // The execution log and the outbox start only once the data connection is open, since the
        // drainer works on it.
        startOutbox(s, login);
    } catch (const UserError &e) {
        // Another program's lock is no failure of the server: the user waits
        // and tries again.
        if (const auto *db = dynamic_cast<const DatabaseError *>(&e); db && db->kind() == DbErrorKind::Busy)
            throw;
        // Other failures name the server, database and login, with the driver's text at the end.
        throw UserError(QStringLiteral("Não Foi Possível Acessar o Servidor ") + s.serverName
                        + QStringLiteral(" Banco de Dados:") + s.dataDatabase + QStringLiteral(" Usuário:")
                        + s.dbLogin + QStringLiteral(" Mensagem:") + driverText(e));
    }

    QString remotePassword;
    if (remote) {
        mUi->status(QStringLiteral(" Conectando ao Servidor Remoto..."));
        mUi->progress(4);
        s.dadosRemoto.reset();
        try {
            // A thrown error counts as no connection, and the message then names the remote server
            // and database.
            s.dadosRemoto = openRemoteData(login, &remotePassword);
        } catch (const UserError &) {
        }
        if (!s.dadosRemoto)
            throw UserError(QStringLiteral("Não Foi Possível Acessar o Servidor Remoto ") + s.remoteServer
                            + QStringLiteral(" Banco de Dados:") + s.remoteDataDatabase
                            + QStringLiteral(" Usuário:") + s.dbLogin);
    }

    // Its failure reaches the user as the connection gave it: the system's
    // sentence first, the driver's text after it.
    auto openDictionary = [&](const QString &server, const QString &database, const QString &sibling,
                              const QString &dbPassword) {
        // The sibling is the data database of the same server, passed along with the dictionary
        // database.
        ConnectionParams p = NamedDatabases::dictionaryConnection(ServerAddress::parse(server), sibling, database);
        p.user = s.dbLogin;
        p.password = dbPassword;
        p.applicationName = s.dictionaryApplicationName();
        p.clientLogin = login;
        return Connection::open(p);
    };
    mUi->status(QStringLiteral(" Conectando ao Dicionário..."));
    mUi->progress(5);
    s.dicionario.reset();
    // No wrapping here: a dictionary failure reaches confirm() as Connection::open threw it.
    s.dicionario = openDictionary(s.serverName, s.dictionaryDatabase, s.dataDatabase, s.dbPassword);

    s.localCompany = 0;
    if (remote) {
        try {
            // A missing or unreadable EMPRESA_LOCAL leaves the company at 0.
            s.localCompany = s.dados->selectValue(QStringLiteral("SELECT EMPRESA FROM EMPRESA_LOCAL")).toLongLong();
        } catch (const UserError &) {
        }
        mUi->status(QStringLiteral(" Conectando ao Dicionário Remoto..."));
        mUi->progress(6);
        s.dicionarioRemoto.reset();
        // The remote dictionary uses the password that opened the remote data, which may be the
        // fallback.
        s.dicionarioRemoto =
            openDictionary(s.remoteServer, s.remoteDictionaryDatabase, s.remoteDataDatabase, remotePassword);
        try {
            // Reads the LOOKUP_USUARIOS routine from the local dictionary and runs it on the local
            // data with the version, login and local company. An empty routine or any failure
            // becomes one message.
            const QVariant routine = s.dicionario->selectValue(
                QStringLiteral("SELECT INSTRUCOES FROM ")
                    + s.dicionario->dialect().qualified(NamedDatabases::kLocalDictionary, QStringLiteral("INSTRUCOES_SQL"))
                    + QStringLiteral(" WHERE SQL = 'LOOKUP_USUARIOS'"));
            if (routine.toString().trimmed().isEmpty())
                throw UserError(QString());
            StatementRunner runner(*s.dados);
            runner.setSessionVariables({QString(), kVersion, login, s.localCompany});
            runner.run(routine.toString());
        } catch (const UserError &) {
            throw UserError(QStringLiteral("Não Foi Possível Validar o Usuário"));
        }
    }
    mUi->status(QString());
    // The user is checked last, after every connection is open.
    validateUser(login, password);
}

void LoginService::validateUser(const QString &login, const QString &password)
{
    SqlParams params{{QStringLiteral("LOGIN"), login}};
    QString sql = QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = :LOGIN AND ATIVO = 'S'");
    // An automatic login has no password to check. Otherwise the salted digest is compared, never
    // the typed text.
    if (!mSession.automaticLogin) {
        sql += QStringLiteral(" AND SENHA = :SENHA");
        params.set(QStringLiteral("SENHA"), passwordDigest(password, mSession.settings.passwordSalt));
    }
    // Several rows may share a login and password: the lowest user wins.
    sql += QStringLiteral(" ORDER BY USUARIO");
    RowSet rows;
    try {
        rows = mSession.dados->select(sql, params);
    } catch (const UserError &) {
        // A query failure replaces the driver's text with one fixed message.
        throw UserError(kValidationFailed);
    }
    mSession.user.load(rows);
    // A user id of 0 after loading counts as no match, and the user is cleared before the error.
    if (mSession.user.userId() == 0) {
        mSession.user.clear();
        throw UserError(kInvalidLogin);
    }
}

void LoginService::readRobotAddress()
{
    try {
        // Read from PARAMETROS; any error keeps the previous port and address.
        const RowSet rows = mSession.dados->select(QStringLiteral("SELECT NFE_PORTA , NFE_IP FROM PARAMETROS"));
        mSession.robotPort = rows.value(0, 0).toInt();
        mSession.robotAddress = rows.value(0, 1).toString();
    } catch (const UserError &) {
    }
}

void LoginService::fillStatusBar(const QString &login)
{
    const QFileInfo program(mExecutable);
    // The executable's modification time is shown as its build time, empty when the file cannot be
    // found.
    const QString built = program.exists() ? program.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                           : QString();
    mUi->fillStatusBar({kVersion, QStringLiteral("Executável: ") + built, QString(), QStringLiteral("Usuário:") + login,
                        mSession.serverName, mSession.dataDatabase, mSession.dictionaryDatabase},
                       QStringLiteral("TALVENOR ") + kVersion + QLatin1Char(' '));
}

void LoginService::startOutbox(SessionState &s, const QString &login)
{
    // The old drainer goes before the new one is made, and every sender is registered before
    // start().
    s.outbox.reset();
    s.outbox = std::make_unique<OutboxDrainer>(*s.dados, s.dataApplicationName());
    s.outbox->registerSender(IntegrationEngine::kStoreStockKind,
                             std::make_shared<StoreStockSender>(s.settings.storeTimeoutSeconds, &s.executionLog));
    SaveSenders::registerWith(s, login);
    // Captures the session by reference; the session owns the drainer, so it outlives every call.
    s.outbox->message = [&s](const QString &line) { s.executionLog.logMessage(QStringLiteral("0"), line); };
    s.outbox->start();
}

void LoginService::dropSession()
{
    // The outbox goes first, since it works on the data connection reset below.
    mSession.outbox.reset();
    mSession.user.clear();
    mSession.dados.reset();
    mSession.dicionario.reset();
    mSession.dadosRemoto.reset();
    mSession.dicionarioRemoto.reset();
    mSession.localCompany = 0;
}

// Steps run in order: reach the central server, check the current password, vet the new one,
// change the central row, then the local one. A local failure after a central change is retried or
// undone from the saved digests.
void LoginService::changePassword(const QString &current, const QString &newPassword, const QString &validation)
{
    TypedText::require(current, QStringLiteral("A Senha Atual"));
    TypedText::require(newPassword, QStringLiteral("A Nova Senha"));
    SessionState &s = mSession;
    const QString login = s.options.login();
    const QString &salt = s.settings.passwordSalt;
    const bool remote = !s.remoteServer.isEmpty();

    if (remote) {
        auto alive = [&] {
            try {
                // The comma yields true only when SELECT 1 returns without throwing. A missing
                // connection or an error counts as dead.
                return s.dadosRemoto && (s.dadosRemoto->selectValue(QStringLiteral("SELECT 1")), true);
            } catch (const UserError &) {
                return false;
            }
        };
        mUi->waitShow(QString());
        // Loops until the connection answers, a reconnect succeeds or the user declines. Declining
        // without a connection ends in the error below.
        while (!alive()) {
            mUi->waitShow(QStringLiteral("Conectando ao Servidor"));
            s.dadosRemoto = openRemoteData(login, nullptr);
            if (s.dadosRemoto)
                break;
            if (!mUi->askRetry(QStringLiteral("Não Foi Possível Acessar o Servidor Central Por Falta de Conexão "
                                              "da Internet, Tentar Novamente ?")))
                break;
        }
        mUi->waitClose();
        if (!s.dadosRemoto)
            throw UserError(QStringLiteral("Tente Novamente Mais Tarde e se o Problema Persistir Entre em Contato "
                                           "com o Suporte Técnico..."));
    }

    RowSet found;
    try {
        // The current password is checked on the local data by its salted digest.
        found = s.dados->select(QStringLiteral("SELECT USUARIO FROM USUARIOS WHERE LOGIN = :LOGIN AND SENHA = :SENHA"),
                                {{QStringLiteral("LOGIN"), login},
                                 {QStringLiteral("SENHA"), passwordDigest(current, salt)}});
    } catch (const UserError &) {
        throw UserError(kValidationFailed);
    }
    if (found.isEmpty())
        throw UserError(QStringLiteral("Senha atual Inválida..."));
    // Also refused when no user is loaded in the session.
    if (s.user.userId() == 0)
        throw UserError(QStringLiteral("Senha Inválida..."));
    // A new password of spaces only is refused here.
    if (newPassword.trimmed().isEmpty())
        throw UserError(QStringLiteral("Favor informar a nova senha"));
    if (newPassword != validation)
        throw UserError(QStringLiteral("Nova Senha e Validação Não Podem ser Diferentes..."));
    // A new password the login would call weak again would ask for a
    // change at every login.
    if (isWeakPassword(login, newPassword))
        throw UserError(QStringLiteral("A Nova Senha Não Pode Ser Igual ao Login Nem Conter a Palavra MUDAR..."));

    const QString update = QStringLiteral("UPDATE USUARIOS SET SENHA = :SENHA WHERE LOGIN = :LOGIN");
    // Both servers get the same digest of the new password under the same salt.
    const SqlParams changed{{QStringLiteral("LOGIN"), login}, {QStringLiteral("SENHA"), passwordDigest(newPassword, salt)}};

    // The central row changes first; its old digests are kept so that a
    // local failure can put them back and the old password stays valid.
    RowSet centralBefore;
    if (remote) {
        try {
            // Selects the login's rows and their old digests before the change. Of these
            // parameters the statement uses only LOGIN.
            centralBefore = s.dadosRemoto->select(
                QStringLiteral("SELECT USUARIO, SENHA FROM USUARIOS WHERE LOGIN = :LOGIN"), changed);
            Transaction t(*s.dadosRemoto);
            s.dadosRemoto->execute(update, changed);
            t.commit();
        } catch (const UserError &e) {
            throw UserError(QStringLiteral("Erro na Atualiação da Senha no Servidor Central - ") + driverText(e));
        }
    }

    // Each local failure asks whether to retry. Declining restores the central digests, so the old
    // password still holds on both servers.
    for (;;) {
        try {
            Transaction t(*s.dados);
            s.dados->execute(update, changed);
            t.commit();
            return;
        } catch (const UserError &e) {
            const QString reason = driverText(e);
            // Without a central server there is nothing to undo, so the error goes straight up.
            if (!remote)
                throw UserError(QStringLiteral("Erro na Atualização da Senha - ") + reason);
            if (mUi->askRetry(QStringLiteral("A Senha Foi Alterada no Servidor Central mas Não no Banco Local (%1). "
                                             "Tentar Novamente ?")
                                  .arg(reason)))
                continue;
            try {
                Transaction t(*s.dadosRemoto);
                // Puts back each saved digest by its USUARIO, inside one transaction.
                for (qsizetype i = 0; i < centralBefore.rowCount(); ++i)
                    s.dadosRemoto->execute(
                        QStringLiteral("UPDATE USUARIOS SET SENHA = :SENHA WHERE USUARIO = :USUARIO"),
                        {{QStringLiteral("USUARIO"), centralBefore.value(i, 0)},
                         {QStringLiteral("SENHA"), centralBefore.value(i, 1)}});
                t.commit();
            } catch (const UserError &) {
                // If undoing fails the two servers differ, and the message says the new password
                // holds only centrally.
                throw UserError(QStringLiteral("A Nova Senha Vale Apenas no Servidor Central; a Senha Local Não Foi "
                                               "Alterada - ")
                                + reason);
            }
            // Undone: neither server keeps the new password.
            throw UserError(QStringLiteral("A Senha Não Foi Alterada - ") + reason);
        }
    }
}
