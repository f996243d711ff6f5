#include "common/log/ExecutionLog.h"

#include "common/NamedDatabases.h"
#include "common/SessionState.h"
#include "common/StatementRunner.h"

namespace {

// Widths of the log's text columns; a longer value is cut rather than
// losing the row.
constexpr int kUserWidth = 50;
constexpr int kKindWidth = 1;
constexpr int kFunctionWidth = 50;
constexpr int kPlaceWidth = 100;

// CHAVE is a number; a window without a row passes "0".
QVariant keyValue(const QString &key)
{
    bool ok = false;
    const qlonglong value = key.trimmed().toLongLong(&ok);
    return QVariant::fromValue(ok ? value : 0LL);
}

QString logReference(const QString &message, qint64 handle)
{
    return message + QStringLiteral(" Log SQL:") + QString::number(handle);
}

} // namespace

const QString &ExecutionLog::successMessage()
{
    static const QString text = QStringLiteral("SQL Executada com Sucesso");
    return text;
}

ExecutionLog::ExecutionLog(SessionState &session) : mSession(session), mRestUntil(0) {}

ExecutionLog::~ExecutionLog() = default;

SqlRedaction ExecutionLog::redaction() const
{
    return SqlRedaction(mSession.settings.passwordSalt);
}

QString ExecutionLog::login() const
{
    return mSession.options.login().left(kUserWidth);
}

QString ExecutionLog::table(const QString &name) const
{
    return mConnection->schemaOf(NamedDatabases::kLogData) + QLatin1Char('.') + name;
}

Connection *ExecutionLog::connection()
{
    if (!mRestUntil.hasExpired())
        return nullptr;
    if (mConnection || !mSession.dados)
        return mConnection.get();
    ConnectionParams params = mSession.dados->params();
    params.database = NamedDatabases::kLogData;
    params.attached.clear();
    params.createMissing = false;
    params.logWriter = true;
    params.busyTimeoutMs = mTiming.lockWaitMs;
    try {
        // Opened, not cloned: the SQL trace follows the work, not the log.
        mConnection = Connection::open(params);
    } catch (const UserError &) {
        mRestUntil.setRemainingTime(mTiming.retryOpenMs);
    }
    return mConnection.get();
}

bool ExecutionLog::write(const std::function<void(Connection &)> &write)
{
    Connection *c = connection();
    if (!c)
        return false;
    try {
        write(*c);
        return true;
    } catch (const DatabaseError &e) {
        if (e.kind() == DbErrorKind::Busy) {
            mRestUntil.setRemainingTime(mTiming.restAfterLockMs);
        } else if (e.kind() == DbErrorKind::ConnectionFailed) {
            mRestUntil.setRemainingTime(mTiming.retryOpenMs);
            mConnection.reset();
        }
    } catch (const UserError &) {
    }
    return false;
}

qint64 ExecutionLog::BeginSqlLog(const QString &key, const QString &kind, const QString &sqlText,
                                 const QString &place, const QString &functionName)
{
    SqlLogEntry entry;
    entry.key = key;
    entry.kind = kind;
    entry.sql = sqlText;
    entry.place = place;
    entry.functionName = functionName;
    return BeginSqlLog(entry);
}

qint64 ExecutionLog::BeginSqlLog(const SqlLogEntry &entry)
{
    const SqlRedaction rules = redaction();
    const bool secret = rules.isSecret(entry.sql, entry.params, entry.secret);
    qint64 spid = entry.spid;
    if (spid == 0 && mSession.dados)
        spid = mSession.dados->serverProcessId();
    qint64 handle = 0;
    write([&](Connection &c) {
        const QString sql = QStringLiteral("INSERT INTO %1 (CHAVE, SPID, TIPO, FUNCAO, LOCAL, SQL, INICIO) "
                                           "VALUES (:CHAVE, :SPID, :TIPO, :FUNCAO, :LOCAL, :SQL, %2)")
                                .arg(table(QStringLiteral("EXECUCOES_SQL")), c.dialect().currentTimestamp())
                            + c.dialect().returning(QStringLiteral("REGISTRO"));
        handle = c.selectValue(sql, {{QStringLiteral("CHAVE"), keyValue(entry.key)},
                                     {QStringLiteral("SPID"), QVariant::fromValue(static_cast<qlonglong>(spid))},
                                     {QStringLiteral("TIPO"), entry.kind.left(kKindWidth)},
                                     {QStringLiteral("FUNCAO"), entry.functionName.left(kFunctionWidth)},
                                     {QStringLiteral("LOCAL"), entry.place.left(kPlaceWidth)},
                                     {QStringLiteral("SQL"), rules.loggedText(entry.sql, entry.params, secret)}})
                     .toLongLong();
    });
    if (handle == 0)
        return 0;
    mSession.sqlLogRecord = QString::number(handle);
    if (secret)
        mSecretRows.insert(handle, entry.params);
    return handle;
}

QString ExecutionLog::failureText(qint64 handle, const QString &message) const
{
    auto it = mSecretRows.constFind(handle);
    return it == mSecretRows.constEnd() ? message : redaction().scrubbed(message, *it);
}

void ExecutionLog::EndSqlLog(qint64 handle, const QString &message)
{
    if (handle == 0)
        return;
    const QString text = failureText(handle, message);
    mSecretRows.remove(handle);
    write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE %1 SET FIM = %2, MENSAGEM = :MENSAGEM WHERE REGISTRO = :REGISTRO")
                      .arg(table(QStringLiteral("EXECUCOES_SQL")), c.dialect().currentTimestamp()),
                  {{QStringLiteral("MENSAGEM"), text},
                   {QStringLiteral("REGISTRO"), QVariant::fromValue(static_cast<qlonglong>(handle))}});
    });
}

QString ExecutionLog::SqlLogRecord() const
{
    return mSession.sqlLogRecord;
}

RowSet ExecutionLog::runLogged(StatementRunner &runner, SqlLogEntry entry)
{
    if (entry.spid == 0)
        entry.spid = runner.connection().serverProcessId();
    const qint64 handle = BeginSqlLog(entry);
    const SqlRedaction rules = redaction();
    const bool secret = rules.isSecret(entry.sql, entry.params, entry.secret);
    auto cleaned = [&](const QString &text) { return secret ? rules.scrubbed(text, entry.params) : text; };
    try {
        RowSet result = runner.run(entry.sql, entry.params);
        EndSqlLog(handle, successMessage());
        return result;
    } catch (const DatabaseError &e) {
        const QString message = cleaned(e.message());
        const QString driver = cleaned(e.driverMessage());
        EndSqlLog(handle, message);
        throw DatabaseError(e.kind(), logReference(message, handle), e.nativeCode(), driver);
    } catch (const UserError &e) {
        const QString message = cleaned(e.message());
        EndSqlLog(handle, message);
        throw UserError(logReference(message, handle));
    } catch (const SilentAbort &) {
        EndSqlLog(handle, QString());
        throw;
    } catch (const std::exception &e) {
        const QString message = cleaned(QString::fromLocal8Bit(e.what()));
        EndSqlLog(handle, message);
        throw UserError(logReference(message, handle));
    }
}

QString ExecutionLog::openExecution(const QString &kind, const QString &functionCode, qint64 spid)
{
    qint64 key = 0;
    write([&](Connection &c) {
        const QString sql = QStringLiteral("INSERT INTO %1 (INICIO, USUARIO, TIPO, FUNCAO, SPID) "
                                           "VALUES (%2, :USUARIO, :TIPO, :FUNCAO, :SPID)")
                                .arg(table(QStringLiteral("EXECUCOES_FUNCOES")), c.dialect().currentTimestamp())
                            + c.dialect().returning(QStringLiteral("REGISTRO"));
        key = c.selectValue(sql, {{QStringLiteral("USUARIO"), login()},
                                  {QStringLiteral("TIPO"), kind.left(kKindWidth)},
                                  {QStringLiteral("FUNCAO"), functionCode.left(kFunctionWidth)},
                                  {QStringLiteral("SPID"), QVariant::fromValue(static_cast<qlonglong>(spid))}})
                  .toLongLong();
    });
    return QString::number(key);
}

void ExecutionLog::closeExecution(const QString &executionKey)
{
    const QVariant key = keyValue(executionKey);
    if (key.toLongLong() == 0)
        return;
    write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE %1 SET FIM = %2 WHERE REGISTRO = :REGISTRO")
                      .arg(table(QStringLiteral("EXECUCOES_FUNCOES")), c.dialect().currentTimestamp()),
                  {{QStringLiteral("REGISTRO"), key}});
    });
}

void ExecutionLog::logMessage(const QString &executionKey, const QString &message)
{
    write([&](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO %1 (CHAVE, MENSAGEM, USUARIO) VALUES (:CHAVE, :MENSAGEM, :USUARIO)")
                      .arg(table(QStringLiteral("EXECUCOES_MENSAGENS"))),
                  {{QStringLiteral("CHAVE"), keyValue(executionKey)},
                   {QStringLiteral("MENSAGEM"), message},
                   {QStringLiteral("USUARIO"), login()}});
    });
}
