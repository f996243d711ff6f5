// What the benchmarks share: the program's data connection to a server, a
// raw QtSql connection (the Qt peer) and a C-API session (sqlite3 or libpq,
// the limit) on the same database for the side-by-side figures, and rounds
// of several measurements taken in turn, reported by their medians.
#pragma once

#include "common/Decimal.h"
#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"
#include "common/dictionary/FormDef.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <QSqlError>
#include <QSqlQuery>

#include <QElapsedTimer>
#include <QFile>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace BenchSupport {

// A session connection of the bench to the environment's data or
// dictionary database.
inline std::unique_ptr<Connection> openSession(const QString &server, bool dictionary)
{
    const EnvironmentSpec env;
    const ServerAddress address = ServerAddress::parse(server);
    ConnectionParams p = dictionary
                             ? NamedDatabases::dictionaryConnection(address, env.dataDatabase, env.dictionaryDatabase)
                             : NamedDatabases::dataConnection(address, env.dataDatabase, env.dictionaryDatabase);
    p.user = QStringLiteral("KOLMARI");
    if (!dictionary)
        p.applicationName = QStringLiteral("KOLMARI-DB bench");
    p.clientLogin = QStringLiteral("BENCH");
    return Connection::open(p);
}

inline std::unique_ptr<Connection> openData(const QString &server)
{
    return openSession(server, false);
}

inline std::unique_ptr<Connection> openDictionary(const QString &server)
{
    return openSession(server, true);
}

// The session a logged-in window works with: the install root and its
// settings, the login `login` and both connections of the environment.
inline void openWindowSession(SessionState &session, const QString &root, const QString &server,
                              const QString &login = QStringLiteral("BENCH"))
{
    session.installRoot = root;
    session.settings = InstallationSettings::load(root);
    session.options.setEdit(1, login);
    session.dados = openData(server);
    session.dicionario = openDictionary(server);
}

// A shell that only holds the session, for windows measured alone: they
// ask it for nothing else.
class BenchShell final : public WindowShell
{
public:
    explicit BenchShell(SessionState &session) : mSession(session) {}
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    bool ShowChildByName(const QString &) override { return false; }
    QObject *FindChildByName(const QString &) override { return nullptr; }
    void FreeChildByName(const QString &) override {}
    void addChild(QObject *, bool) override {}
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}

private:
    SessionState &mSession;
    WindowFactory mFactory;
};

// A QtSql session named `name` on the PostgreSQL `server`, `path` its
// search path.
inline QSqlDatabase qtPg(const QString &server, const QString &name, const QString &path)
{
    const ServerAddress a = ServerAddress::parse(server);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(a.host());
    db.setPort(a.port());
    db.setUserName(a.user());
    db.setPassword(a.password());
    db.setDatabaseName(a.database());
    if (!db.open())
        qFatal("raw open failed: %s", qPrintable(db.lastError().text()));
    QSqlQuery(db).exec(QStringLiteral("SET search_path = ") + path);
    return db;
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
    return qtPg(server, QStringLiteral("raw-pg"), QStringLiteral("talvenor, public"));
}

// A view of `table` showing every one of its fields.
inline ViewDef formView(int ordem, int tipo, const TableDef &table)
{
    ViewDef view;
    view.ordem = ordem;
    view.tipo = tipo;
    view.tabela = table.tabela;
    view.descricao = table.descricao;
    for (const FieldDef &f : table.fields) {
        ViewFieldDef vf;
        vf.field = f;
        vf.visivel = QStringLiteral("S");
        view.fields << vf;
    }
    return view;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The sqlite3 C API on the installation's data file, set up as the program
// sets up its own sessions (WAL, foreign keys, busy timeout).
inline sqlite3 *rawSqlite(const QString &server)
{
    const ServerAddress a = ServerAddress::parse(server);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(a.databaseFile(QStringLiteral("TALVENOR")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        qFatal("sqlite3 open failed");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

inline void sqliteExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("sqlite3: %s", sqlite3_errmsg(db));
}

inline sqlite3_stmt *sqlitePrepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        qFatal("sqlite3 prepare: %s", sqlite3_errmsg(db));
    return st;
}

// libpq on the installation's database, its schema first on the path.
inline PGconn *rawPg(const QString &server)
{
    const ServerAddress a = ServerAddress::parse(server);
    const QByteArray host = a.host().toUtf8(), port = QByteArray::number(a.port()), db = a.database().toUtf8(),
                     user = a.user().toUtf8(), password = a.password().toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(),
                            password.constData(), nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK)
        qFatal("libpq connect: %s", PQerrorMessage(c));
    PQclear(PQexec(c, "SET search_path = talvenor, public"));
    return c;
}

inline void pgExec(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        qFatal("libpq: %s", PQerrorMessage(c));
    PQclear(r);
}

inline void pgPrepare(PGconn *c, const char *name, const char *sql, int params)
{
    PGresult *r = PQprepare(c, name, sql, params, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        qFatal("libpq prepare: %s", PQerrorMessage(c));
    PQclear(r);
}

// Runs `sql` through the C API (sqlite3 or libpq) and reads every value of
// every row as text into Qt values, as a grid's model would hold them.
inline std::function<void()> fetchAllRaw(const QString &server, const QByteArray &sql)
{
    if (ServerAddress::parse(server).backend() == Backend::Sqlite) {
        sqlite3 *db = rawSqlite(server);
        return [db, sql] {
            sqlite3_stmt *st = sqlitePrepare(db, sql.constData());
            std::vector<QVariantList> rows;
            while (sqlite3_step(st) == SQLITE_ROW) {
                QVariantList row;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    row << (sqlite3_column_type(st, i) == SQLITE_NULL
                                ? QVariant()
                                : QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)))));
                rows.push_back(row);
            }
            sqlite3_finalize(st);
        };
    }
    PGconn *c = rawPg(server);
    return [c, sql] {
        PGresult *r = PQexec(c, sql.constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq: %s", PQerrorMessage(c));
        std::vector<QVariantList> rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            QVariantList row;
            for (int j = 0; j < PQnfields(r); ++j)
                row << (PQgetisnull(r, i, j) ? QVariant() : QVariant(QString::fromUtf8(PQgetvalue(r, i, j))));
            rows.push_back(row);
        }
        PQclear(r);
    };
}

// The integers 0 .. :N - 1 as column I of a FROM clause, on either
// backend, for writing a benchmark's rows in one statement.
inline QString integerSeries(bool pg)
{
    return pg ? QStringLiteral("generate_series(0, :N - 1) AS G(I)")
              : QStringLiteral("(WITH RECURSIVE S(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM S "
                               "WHERE I + 1 < :N) SELECT I FROM S)");
}

inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The values of the rows the benchmarks write, built before any clock: the
// Qt forms and the texts and numbers the C APIs bind.
struct RowInputs
{
    std::vector<QString> names;
    std::vector<Decimal> amounts;
    std::vector<QDateTime> dates;
    std::vector<QByteArray> nameTexts, amountTexts, dateTexts;
    std::vector<double> amountValues;

    explicit RowInputs(int rows)
    {
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            names.push_back(QStringLiteral("Cliente %1").arg(i));
            amounts.push_back(Decimal::fromMantissa(i * 137LL, 2));
            dates.push_back(start.addSecs(i));
            nameTexts.push_back(names.back().toUtf8());
            amountTexts.push_back(amounts.back().toString().toLatin1());
            amountValues.push_back(amounts.back().toDouble());
            dateTexts.push_back(dates.back().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1());
        }
    }
    size_t size() const { return names.size(); }
};

// One contender of a side-by-side figure: `prepare` runs before the clock
// (emptying a table, opening a model), `work` is what is timed.
struct Contender
{
    QString name;
    std::function<void()> prepare;
    std::function<void()> work;
};

// Runs every contender once per round, in turn, for `rounds` rounds, and
// returns each one's median in ms, so that a drift of the machine falls on
// all of them alike.
inline std::vector<double> interleaved(const std::vector<Contender> &contenders, int rounds)
{
    std::vector<std::vector<double>> times(contenders.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            if (contenders[i].prepare)
                contenders[i].prepare();
            times[i].push_back(timeMs(contenders[i].work));
        }
    }
    std::vector<double> medians;
    for (const auto &t : times)
        medians.push_back(median(t));
    return medians;
}

// The machine's load average over 1, 5 and 15 minutes, printed beside each
// figure: absolute times are only as good as the machine was quiet.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// What the last contender of a figure, the one its ratios are taken
// against, ran beside the program. A ratio against the C API means most
// when the C API ran the very statements the program ran; when it ran
// other work (one statement where the program reads in blocks, rows
// written by other means) or the figure has no C-API side at all, the
// reader must be told so beside the ratio.
class Baseline
{
public:
    // The same statement texts with the same values, in the program's order.
    static Baseline sameStatements(const QString &note = {})
    {
        return Baseline(note.isEmpty() ? QStringLiteral("the same statements")
                                       : QStringLiteral("the same statements (%1)").arg(note));
    }
    // The C API, running what `how` says instead of the program's statements.
    static Baseline otherStatements(const QString &how) { return Baseline(QStringLiteral("other work (%1)").arg(how)); }
    // No C API: the ratios are against `what`.
    static Baseline notTheCApi(const QString &what) { return Baseline(QStringLiteral("none; ratios against ") + what); }
    // A figure written before its C-API side was described.
    static Baseline unstated() { return Baseline(QStringLiteral("not stated")); }

    const QString &text() const { return mText; }

private:
    explicit Baseline(QString text) : mText(std::move(text)) {}
    QString mText;
};

// What every ratio is printed beside: the load average as the figure ends
// and what its C-API side ran, " [load 3.10 2.95 2.80; C API: the same
// statements]".
inline QString conditions(const Baseline &baseline)
{
    return QStringLiteral(" [load %1; C API: %2]").arg(loadAverage(), baseline.text());
}

// "name 12.3 ms (1.00x)" for each contender, the ratio against the last one
// (the C-API limit), then the figure's conditions().
inline QString sideBySide(const std::vector<Contender> &contenders, const std::vector<double> &ms,
                          const Baseline &baseline = Baseline::unstated())
{
    QStringList parts;
    for (size_t i = 0; i < contenders.size(); ++i)
        parts << QStringLiteral("%1 %2 ms (%3x)")
                     .arg(contenders[i].name)
                     .arg(ms[i], 0, 'f', 1)
                     .arg(ms[i] / ms.back(), 0, 'f', 2);
    return parts.join(QStringLiteral(", ")) + conditions(baseline);
}

// The durability the program's session `program` commits with on each of
// `databases` (SQLite's synchronous level), as the statements that give a
// raw session the same: a C-API side that waits for the disk more or less
// often than the program would make either look faster than it is. The raw
// session must attach the databases under the program's names.
inline QStringList durabilityOf(Connection &program, const QStringList &databases)
{
    QStringList pragmas;
    for (const QString &name : databases) {
        const QString schema = program.schemaOf(name);
        pragmas << QStringLiteral("PRAGMA %1.synchronous = %2")
                       .arg(schema)
                       .arg(program.selectValue(QStringLiteral("PRAGMA %1.synchronous").arg(schema)).toInt());
    }
    return pragmas;
}

inline void runPragmas(sqlite3 *raw, const QStringList &pragmas)
{
    for (const QString &p : pragmas)
        sqliteExec(raw, p.toUtf8().constData());
}

// The value after `flag` on the command line, or `fallback` when the flag
// is absent or is the last word.
inline QString textOption(const QStringList &args, const QString &flag, const QString &fallback = QString())
{
    const qsizetype at = args.indexOf(flag);
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// The same as a count, at least 1.
inline int countOption(const QStringList &args, const QString &flag, int fallback)
{
    const QString text = textOption(args, flag);
    return text.isEmpty() ? fallback : qMax(1, text.toInt());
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
