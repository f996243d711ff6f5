// What the benchmarks share: the program's data connection to a server, a
// raw QtSql connection to the same database for the side-by-side figures,
// and the median of repeated runs.
#pragma once

#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace BenchSupport {

inline std::unique_ptr<Connection> openData(const QString &server)
{
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(server), env.dataDatabase,
                                                        env.dictionaryDatabase);
    p.user = QStringLiteral("KOLMARI");
    p.applicationName = QStringLiteral("KOLMARI-DB bench");
    p.clientLogin = QStringLiteral("BENCH");
    return Connection::open(p);
}

inline QSqlDatabase rawDatabase(const QString &server)
{
    const ServerAddress a = ServerAddress::parse(server);
    if (a.backend() == Backend::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-sqlite"));
        db.setDatabaseName(a.databaseFile(QStringLiteral("TALVENOR")));
        if (!db.open())
            qFatal("raw open failed");
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("raw-pg"));
    db.setHostName(a.host());
    db.setPort(a.port());
    db.setUserName(a.user());
    db.setPassword(a.password());
    db.setDatabaseName(a.database());
    if (!db.open())
        qFatal("raw open failed: %s", qPrintable(db.lastError().text()));
    QSqlQuery(db).exec(QStringLiteral("SET search_path = talvenor, public"));
    return db;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What one benchmark measures on one installation: its label ("SQLite",
// "PostgreSQL"), install root and server text, and the count asked for.
using BackendWork = std::function<void(const QString &label, const QString &root, const QString &server, int count)>;

// The command line every benchmark shares: `--pg URL` adds a run on that
// existing PostgreSQL database (an installation is created in it),
// `--pg-only` skips the embedded one, and `countFlag N` sets the count.
// Returns the process's exit code.
inline int onEachBackend(const QStringList &args, const QString &countFlag, int count, const BackendWork &work)
{
    QString pg;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pg"))
            pg = args[++i];
        else if (args[i] == countFlag)
            count = args[++i].toInt();
    }
    try {
        if (!args.contains(QLatin1String("--pg-only"))) {
            QTemporaryDir dir;
            const QString root = dir.filePath(QStringLiteral("home"));
            work(QStringLiteral("SQLite"), root, Installation::install(root).server, count);
        }
        if (!pg.isEmpty()) {
            QTemporaryDir root;
            work(QStringLiteral("PostgreSQL"), root.path(), Installation::install(root.path(), pg).server, count);
        }
    } catch (const UserError &e) {
        QTextStream(stdout) << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace BenchSupport
