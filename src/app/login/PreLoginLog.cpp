/*
 * Sends an error raised before the session has its execution log to the environment's
 * EXECUCOES_MENSAGENS table, or else appends it to a per-account file. write tries the database
 * first and turns to the file only when that path returns false. It swallows every exception, so
 * callers never see one. Both paths read the SessionState fields (server, data database, install
 * root, typed login) when they are called, so the message follows whatever environment the session
 * holds at that moment.
 */
#include "app/login/PreLoginLog.h"

#include "app/login/LoginService.h"
#include "common/db/NamedDatabases.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>

namespace {

// The width of EXECUCOES_MENSAGENS.USUARIO.
constexpr int kUserWidth = 50;

} // namespace

QString PreLoginLog::filePath(const QString &installRoot, const QString &account)
{
    // For example, root /opt/x and account user1 give /opt/x/log/user1.log.
    return QDir(installRoot).filePath(QStringLiteral("log/") + account + QStringLiteral(".log"));
}

void PreLoginLog::write(const QString &message) noexcept
{
    try {
        // The file is used only when the database path reports false; anything thrown by either
        // path ends in the empty catch, which keeps the noexcept promise.
        if (!writeToEnvironment(message))
            writeToFile(message);
    } catch (...) {
    }
}

bool PreLoginLog::writeToEnvironment(const QString &message) const
{
    const SessionState &s = mSession;
    // Without a server or a data database there is no environment to reach, so the message goes to
    // the file.
    if (s.serverName.isEmpty() || s.dataDatabase.isEmpty())
        return false;
    try {
        ConnectionParams p = LoginService::dataParams(s, s.options.login());
        // Logging must never create a database, so an environment whose database is missing fails
        // here instead.
        p.createMissing = false;
        const std::unique_ptr<Connection> c = Connection::open(p);
        // Key 0 marks a message with no execution, and the login is cut to the column width; a
        // 60-character login stores its first 50.
        c->execute(QStringLiteral("INSERT INTO %1 (CHAVE, MENSAGEM, USUARIO) VALUES (0, :MENSAGEM, :USUARIO)")
                       .arg(c->dialect().qualified(NamedDatabases::kLogData, QStringLiteral("EXECUCOES_MENSAGENS"))),
                   {{QStringLiteral("MENSAGEM"), message},
                    {QStringLiteral("USUARIO"), s.options.login().left(kUserWidth)}});
        return true;
    } catch (const UserError &) {
        // A UserError from opening or inserting means the environment did not take the message;
        // false sends it to the file.
        return false;
    }
}

void PreLoginLog::writeToFile(const QString &message) const
{
    // With no install root there is no file to write either, so the message is lost.
    if (mSession.installRoot.isEmpty())
        return;
    const QString path = filePath(mSession.installRoot, LoginService::processAccountName());
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    // The folder is limited to its owner, and the file below to owner read and write, so only that
    // account reads its log.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Runs of CR and LF become one space so each message stays one line; "a\r\nb" is written as "a
    // b".
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\t')
                         + mSession.options.login() + QLatin1Char('\t') + QString(message).replace(lineBreaks, QStringLiteral(" "))
                         + QLatin1Char('\n');
    file.write(line.toUtf8());
}
