/*
 * Turns the server text a user types into an SQLite folder or a PostgreSQL address, and refuses
 * anything else with one message. parse() fills the fields once; displayText() and databaseFile()
 * only read them.
 */
#include "common/db/ServerAddress.h"

#include "common/Errors.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace {

UserError invalidServer(const QString &text)
{
    return UserError(QStringLiteral("Servidor Inválido: \"%1\". Informe a pasta da instalação local "
                                    "ou um endereço PostgreSQL como pg://usuario@servidor:5432/banco...")
                         .arg(text));
}

} // namespace

ServerAddress ServerAddress::parse(const QString &input)
{
    const QString text = input.trimmed();
    ServerAddress a;
    // The trimmed text is what operator== compares and what displayText() returns.
    a.mText = text;
    if (text.isEmpty())
        throw invalidServer(text);

    if (text.startsWith(QLatin1String("pg://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(text, QUrl::StrictMode);
        // The path's leading slash is dropped: '/sales' gives 'sales', while '' or '/a/b' is
        // refused below.
        const QString database = url.path().mid(1);
        if (!url.isValid() || url.host().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/')))
            throw invalidServer(text);
        a.mBackend = Backend::Postgres;
        a.mHost = url.host();
        a.mPort = url.port(5432);
        a.mUser = url.userName();
        a.mPassword = url.password();
        a.mDatabase = database;
        QStringList options;
        // Query items become space-separated keywords: '?sslmode=require&connect_timeout=5' gives
        // 'sslmode=require connect_timeout=5'.
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto &item : items)
            options << item.first + QLatin1Char('=') + item.second;
        a.mOptions = options.join(QLatin1Char(' '));
        return a;
    }

    QString folder = text;
    // mid(7) drops the seven letters of the prefix.
    if (folder.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        folder = folder.mid(7);
    // A folder is an absolute path (or a home-relative one); a bare word such
    // as a Windows server name is not taken for a folder by accident.
    if (folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    // Text that still holds '://' is refused even when it passes as an absolute path.
    if (!QDir::isAbsolutePath(folder) || folder.contains(QLatin1String("://")))
        throw invalidServer(text);
    a.mBackend = Backend::Sqlite;
    a.mFolder = QDir::cleanPath(folder);
    return a;
}

QString ServerAddress::displayText() const
{
    if (mPassword.isEmpty())
        return mText;
    // Only a PostgreSQL URL can hold a password, so the text is rebuilt without it only in that
    // case.
    QUrl url(mText);
    url.setPassword(QString());
    return url.toString();
}

QString ServerAddress::databaseFile(const QString &name) const
{
    // Folder /data and name 'sales' give /data/SALES.db.
    return mFolder + QLatin1Char('/') + name.toUpper() + QLatin1String(".db");
}
