// The statements a piece of the program ran, caught by the connection's
// statement observer, run again raw through sqlite3 or libpq: the same texts
// with their named parameters turned positional, the same values, each
// distinct text prepared once (in the first run, before any clock). What the
// benchmarks set beside the program's own run when they ask "the same
// statements, raw". QtPair and QtRunner run them through QtSql, the Qt peer.
#pragma once

#include "BenchSupport.h"

#include "common/Decimal.h"
#include "common/db/Connection.h"
#include "common/db/NamedDatabases.h"
#include "common/install/Installation.h"
#include "common/session/SessionState.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cctype>
#include <functional>
#include <map>
#include <vector>

namespace RawReplay {

inline void quietNotice(void *, const char *) {}

// libpq on `server`, its notices (a DROP ... IF EXISTS that skipped) kept
// off the figures.
inline PGconn *quietPg(const QString &server)
{
    PGconn *c = BenchSupport::rawPg(server);
    PQsetNoticeProcessor(c, quietNotice, nullptr);
    return c;
}

// A value as the C APIs bind it: NULL, a whole number, or text.
struct Value
{
    enum class Kind { Null, Whole, Text } kind = Kind::Null;
    qint64 whole = 0;
    QByteArray text;
    // A fresh unique id at each run (a column that refuses the same value
    // twice, as the outbox's IDENTIFICADOR).
    bool fresh = false;
};

struct Statement
{
    QByteArray sql; // positional: ?NNN on SQLite, $N on PostgreSQL
    std::vector<Value> values;
    // Which of the recorded connections ran it (the Recorder's tag).
    int tag = 0;
    // The text as the program ran it.
    QString text;
};

// The rows of a statement's result as text, when asked for.
using Rows = std::vector<std::vector<QByteArray>>;

inline Value valueOf(const QVariant &v)
{
    Value out;
    if (!v.isValid() || v.isNull())
        return out;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        out.kind = Value::Kind::Whole;
        out.whole = v.toLongLong();
        return out;
    case QMetaType::QDateTime:
        out.kind = Value::Kind::Text;
        out.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        return out;
    case QMetaType::QDate:
        out.kind = Value::Kind::Text;
        out.text = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        return out;
    default:
        break;
    }
    out.kind = Value::Kind::Text;
    if (const std::optional<Decimal> d = Decimal::fromVariant(v); d && v.metaType().id() != QMetaType::QString)
        out.text = d->toString().toLatin1();
    else
        out.text = v.toString().toUtf8();
    return out;
}

// `sql` with its :NAME parameters positional, and their values from
// `params` in placeholder order (a name met twice takes one number).
inline Statement positional(const QString &sql, const SqlParams &params, bool postgres,
                            const QStringList &freshNames = {})
{
    Statement st;
    QString out;
    QHash<QString, int> numbers;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n - 1 : end;
            out += sql.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n - 1 : end;
            out += sql.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        const bool startsName = c == QLatin1Char(':') && i + 1 < n &&
                                (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_')) &&
                                (i == 0 || sql.at(i - 1) != QLatin1Char(':'));
        if (!startsName) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
            ++j;
        const QString name = sql.mid(i + 1, j - i - 1).toUpper();
        int number = numbers.value(name, 0);
        if (number == 0) {
            number = int(numbers.size()) + 1;
            numbers.insert(name, number);
            Value v = valueOf(params.value(name));
            v.fresh = freshNames.contains(name);
            st.values.push_back(v);
        }
        out += (postgres ? QStringLiteral("$") : QStringLiteral("?")) + QString::number(number);
        i = j - 1;
    }
    st.sql = out.toUtf8();
    return st;
}

// Catches what the connections run between start() and stop(), in the
// order they run it, each statement tagged with its connection's tag.
class Recorder
{
public:
    explicit Recorder(QStringList freshNames = {}) : mFresh(std::move(freshNames)) {}
    ~Recorder() { stop(); }
    void watch(Connection &connection, int tag) { mWatched.push_back({&connection, tag}); }
    void start()
    {
        for (const auto &[connection, tag] : mWatched) {
            Connection *c = connection;
            const int t = tag;
            c->setStatementObserver([this, c, t](const QString &sql, const SqlParams &params) {
                Statement st = positional(sql, params, c->backend() == Backend::Postgres, mFresh);
                st.tag = t;
                st.text = sql;
                mStatements.push_back(std::move(st));
            });
        }
    }
    void stop()
    {
        for (const auto &[connection, tag] : mWatched)
            connection->setStatementObserver({});
    }
    std::vector<Statement> &statements() { return mStatements; }
    // The statements of one connection, those `keep` accepts.
    std::vector<Statement> of(int tag, const std::function<bool(const Statement &)> &keep = {}) const
    {
        std::vector<Statement> list;
        for (const Statement &s : mStatements)
            if (s.tag == tag && (!keep || keep(s)))
                list.push_back(s);
        return list;
    }

private:
    QStringList mFresh;
    std::vector<std::pair<Connection *, int>> mWatched;
    std::vector<Statement> mStatements;
};

// Transaction control, which the contenders run themselves.
inline bool isControl(const Statement &s)
{
    const QString head = s.text.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    return head == QLatin1String("BEGIN") || head == QLatin1String("COMMIT") || head == QLatin1String("ROLLBACK") ||
           head == QLatin1String("SAVEPOINT") || head == QLatin1String("RELEASE") || head == QLatin1String("END");
}

// Runs the statements on a sqlite3 handle, each text prepared at its first
// run and kept.
class SqliteRunner
{
public:
    explicit SqliteRunner(sqlite3 *db) : mDb(db) {}
    ~SqliteRunner()
    {
        for (auto &[sql, st] : mPrepared)
            sqlite3_finalize(st);
    }
    void run(const std::vector<Statement> &statements)
    {
        for (const Statement &s : statements)
            run(s);
    }
    void run(const Statement &s, Rows *rows = nullptr)
    {
        auto it = mPrepared.find(s.sql);
        if (it == mPrepared.end())
            it = mPrepared.emplace(s.sql, BenchSupport::sqlitePrepare(mDb, s.sql.constData())).first;
        sqlite3_stmt *st = it->second;
        std::vector<QByteArray> fresh;
        fresh.reserve(s.values.size());
        for (std::size_t v = 0; v < s.values.size(); ++v) {
            const Value &value = s.values[v];
            const int at = int(v) + 1;
            if (value.fresh) {
                fresh.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1());
                sqlite3_bind_text(st, at, fresh.back().constData(), int(fresh.back().size()), SQLITE_STATIC);
            } else if (value.kind == Value::Kind::Null) {
                sqlite3_bind_null(st, at);
            } else if (value.kind == Value::Kind::Whole) {
                sqlite3_bind_int64(st, at, value.whole);
            } else {
                sqlite3_bind_text(st, at, value.text.constData(), int(value.text.size()), SQLITE_STATIC);
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (rows)
                rows->emplace_back();
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                if (rows)
                    rows->back().emplace_back(text, sqlite3_column_bytes(st, c));
            }
        }
        if (rc != SQLITE_DONE)
            qFatal("sqlite3: %s in %s", sqlite3_errmsg(mDb), s.sql.constData());
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }

private:
    sqlite3 *mDb;
    std::map<QByteArray, sqlite3_stmt *> mPrepared;
};

// Runs the statements through libpq: data statements prepared at their
// first run and kept, the others (DDL, transaction control) sent as they
// are.
class PgRunner
{
public:
    explicit PgRunner(PGconn *c) : mConn(c) {}
    void run(const std::vector<Statement> &statements)
    {
        for (const Statement &s : statements)
            run(s);
    }
    void run(const Statement &s, Rows *rows = nullptr)
    {
        std::vector<QByteArray> texts;
        std::vector<const char *> values;
        texts.reserve(s.values.size());
        for (const Value &value : s.values) {
            if (value.fresh)
                texts.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1());
            else if (value.kind == Value::Kind::Whole)
                texts.push_back(QByteArray::number(value.whole));
            else
                texts.push_back(value.text);
            values.push_back(value.kind == Value::Kind::Null && !value.fresh ? nullptr : texts.back().constData());
        }
        PGresult *r;
        const QByteArray head = s.sql.trimmed().left(8).toUpper();
        const bool plain = !(head.startsWith("SELECT") || head.startsWith("INSERT") || head.startsWith("UPDATE") ||
                             head.startsWith("DELETE") || head.startsWith("WITH"));
        if (plain && values.empty()) {
            r = PQexec(mConn, s.sql.constData());
        } else {
            auto it = mNames.find(s.sql);
            if (it == mNames.end()) {
                const QByteArray name = "replay" + QByteArray::number(int(mNames.size()));
                BenchSupport::pgPrepare(mConn, name.constData(), s.sql.constData(), int(values.size()));
                it = mNames.emplace(s.sql, name).first;
            }
            r = PQexecPrepared(mConn, it->second.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
        }
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("libpq: %s in %s", PQerrorMessage(mConn), s.sql.constData());
        if (rows) {
            for (int i = 0; i < PQntuples(r); ++i) {
                rows->emplace_back();
                for (int c = 0; c < PQnfields(r); ++c)
                    rows->back().emplace_back(PQgetvalue(r, i, c), PQgetlength(r, i, c));
            }
        }
        PQclear(r);
    }

private:
    PGconn *mConn;
    std::map<QByteArray, QByteArray> mNames;
};

// Raw sessions on the data and the dictionary database of `server`, set up
// as the program's are (the named databases attached, the schemas on the
// path), for the statements a RawReplay::Recorder caught.
struct RawPair
{
    sqlite3 *data = nullptr;
    sqlite3 *dictionary = nullptr;
    PGconn *pgData = nullptr;
    PGconn *pgDictionary = nullptr;

    RawPair(const QString &server, SessionState &session)
    {
        const EnvironmentSpec env;
        const ServerAddress a = ServerAddress::parse(server);
        if (a.backend() == Backend::Postgres) {
            pgData = quietPg(server);
            pgDictionary = quietPg(server);
            const QByteArray path = "SET search_path = " +
                                    session.dicionario->schemaOf(env.dictionaryDatabase).toLatin1() + ", " +
                                    session.dados->schemaOf(env.dataDatabase).toLatin1() + ", public";
            BenchSupport::pgExec(pgDictionary, path.constData());
            return;
        }
        data = BenchSupport::rawSqlite(server);
        sqlite3_open_v2(a.databaseFile(env.dictionaryDatabase).toUtf8().constData(), &dictionary,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(dictionary, 5000);
        for (sqlite3 *db : {data, dictionary}) {
            for (const QString &name : {NamedDatabases::kLogData, NamedDatabases::kLogDictionary,
                                        NamedDatabases::kLocalDictionary, NamedDatabases::kConfig}) {
                if (!QFile::exists(a.databaseFile(name)))
                    continue;
                BenchSupport::sqliteExec(
                    db, QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(a.databaseFile(name), name).toUtf8().constData());
            }
        }
        // Each commit waits for the disk as the program's sessions' do.
        BenchSupport::runPragmas(data, BenchSupport::durabilityOf(*session.dados, {env.dataDatabase, NamedDatabases::kLogData}));
        BenchSupport::runPragmas(dictionary, BenchSupport::durabilityOf(*session.dicionario, {env.dictionaryDatabase}));
    }
    ~RawPair()
    {
        for (sqlite3 *db : {data, dictionary})
            if (db)
                sqlite3_close_v2(db);
        for (PGconn *c : {pgData, pgDictionary})
            if (c)
                PQfinish(c);
    }
    bool postgres() const { return pgData != nullptr; }
    void begin()
    {
        // Deferred, as the program's: an immediate one would lock every
        // attached file, the execution log's too.
        if (data)
            BenchSupport::sqliteExec(data, "BEGIN");
        else
            BenchSupport::pgExec(pgData, "BEGIN");
    }
    void commit()
    {
        if (data)
            BenchSupport::sqliteExec(data, "COMMIT");
        else
            BenchSupport::pgExec(pgData, "COMMIT");
    }
};

// A new, empty database `name` on the PostgreSQL server of `server` (one
// made by an earlier run is dropped first), as a server text.
inline QString freshPgDatabase(const QString &server, const QString &name)
{
    const ServerAddress a = ServerAddress::parse(server);
    PGconn *c = quietPg(server);
    BenchSupport::pgExec(c, ("DROP DATABASE IF EXISTS " + name.toLatin1() + " WITH (FORCE)").constData());
    BenchSupport::pgExec(c, ("CREATE DATABASE " + name.toLatin1()).constData());
    PQfinish(c);
    return QStringLiteral("pg://%1@%2:%3/%4").arg(a.user(), a.host()).arg(a.port()).arg(name);
}

// Runs recorded statements on one raw session, whichever its API.
struct RawRunner
{
    std::unique_ptr<RawReplay::SqliteRunner> lite;
    std::unique_ptr<RawReplay::PgRunner> pg;
    RawRunner(sqlite3 *db, PGconn *c)
    {
        if (db)
            lite = std::make_unique<RawReplay::SqliteRunner>(db);
        else
            pg = std::make_unique<RawReplay::PgRunner>(c);
    }
    void run(const std::vector<RawReplay::Statement> &statements)
    {
        for (const RawReplay::Statement &s : statements)
            run(s);
    }
    void run(const RawReplay::Statement &s, RawReplay::Rows *rows = nullptr)
    {
        if (lite)
            lite->run(s, rows);
        else
            pg->run(s, rows);
    }
};

// The same raw sessions through QtSql (the Qt peer), set up as RawPair's:
// the named databases attached and the program's durability on SQLite, the
// schemas on the path on PostgreSQL.
struct QtPair
{
    QSqlDatabase data;
    QSqlDatabase dictionary;

    QtPair(const QString &server, SessionState &session)
    {
        const EnvironmentSpec env;
        const ServerAddress a = ServerAddress::parse(server);
        if (a.backend() == Backend::Postgres) {
            data = open(server, QStringLiteral("talvenor, public"));
            dictionary = open(server, session.dicionario->schemaOf(env.dictionaryDatabase) + QStringLiteral(", ") +
                                          session.dados->schemaOf(env.dataDatabase) + QStringLiteral(", public"));
            return;
        }
        data = openSqlite(a.databaseFile(QStringLiteral("TALVENOR")), a);
        dictionary = openSqlite(a.databaseFile(env.dictionaryDatabase), a);
        exec(data, BenchSupport::durabilityOf(*session.dados, {env.dataDatabase, NamedDatabases::kLogData}));
        exec(dictionary, BenchSupport::durabilityOf(*session.dicionario, {env.dictionaryDatabase}));
    }
    bool postgres() const { return data.driverName() == QLatin1String("QPSQL"); }

    // A QtSql session on the PostgreSQL `server` with `path` as its search
    // path, its notices kept off the figures.
    static QSqlDatabase open(const QString &server, const QString &path)
    {
        QSqlDatabase db = BenchSupport::qtPg(server, nextName(), path);
        const QVariant handle = db.driver()->handle();
        if (qstrcmp(handle.typeName(), "PGconn*") == 0)
            PQsetNoticeProcessor(*static_cast<PGconn *const *>(handle.data()), quietNotice, nullptr);
        return db;
    }

private:
    static QString nextName()
    {
        static int made = 0;
        return QStringLiteral("replay-qt-%1").arg(++made);
    }
    static QSqlDatabase openSqlite(const QString &file, const ServerAddress &a)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nextName());
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            qFatal("QtSql open: %s", qPrintable(db.lastError().text()));
        QStringList setUp{QStringLiteral("PRAGMA foreign_keys = ON")};
        for (const QString &name : {NamedDatabases::kLogData, NamedDatabases::kLogDictionary,
                                    NamedDatabases::kLocalDictionary, NamedDatabases::kConfig})
            if (QFile::exists(a.databaseFile(name)))
                setUp << QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(a.databaseFile(name), name);
        exec(db, setUp);
        return db;
    }
    static void exec(QSqlDatabase &db, const QStringList &statements)
    {
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                qFatal("QtSql: %s in %s", qPrintable(q.lastError().text()), qPrintable(sql));
        }
    }
};

// Runs the statements through QtSql: each text with values prepared at its
// first run and kept (its numbered placeholders made Qt's '?', a number met
// twice bound twice), the others run as they are.
class QtRunner
{
public:
    explicit QtRunner(QSqlDatabase db) : mDb(std::move(db)) {}
    void run(const std::vector<Statement> &statements)
    {
        for (const Statement &s : statements)
            run(s);
    }
    void run(const Statement &s, Rows *rows = nullptr)
    {
        auto it = mPrepared.find(s.sql);
        if (it == mPrepared.end()) {
            Prepared p{QSqlQuery(mDb), {}, {}};
            p.query.setForwardOnly(true);
            p.text = placeholders(s.sql, &p.order);
            if (!s.values.empty() && !p.query.prepare(p.text))
                qFatal("QtSql prepare: %s in %s", qPrintable(p.query.lastError().text()), s.sql.constData());
            it = mPrepared.emplace(s.sql, std::move(p)).first;
        }
        Prepared &p = it->second;
        bool ok;
        if (s.values.empty()) {
            ok = p.query.exec(p.text);
        } else {
            std::vector<QVariant> bound;
            bound.reserve(s.values.size());
            for (const Value &value : s.values) {
                if (value.fresh)
                    bound.push_back(QUuid::createUuid().toString(QUuid::WithoutBraces));
                else if (value.kind == Value::Kind::Whole)
                    bound.push_back(value.whole);
                else if (value.kind == Value::Kind::Text)
                    bound.push_back(QString::fromUtf8(value.text));
                else
                    bound.push_back(QVariant());
            }
            for (qsizetype i = 0; i < p.order.size(); ++i)
                p.query.bindValue(int(i), bound.at(p.order.at(i) - 1));
            ok = p.query.exec();
        }
        if (!ok)
            qFatal("QtSql: %s in %s", qPrintable(p.query.lastError().text()), s.sql.constData());
        while (p.query.next()) {
            if (!rows)
                continue;
            rows->emplace_back();
            for (int c = 0; c < p.query.record().count(); ++c)
                rows->back().push_back(p.query.value(c).toString().toUtf8());
        }
        p.query.finish();
    }

private:
    struct Prepared
    {
        QSqlQuery query;
        QString text;
        // The value number of each '?', in order.
        QList<int> order;
    };
    // `sql` with each ?N or $N outside quotes made '?', the numbers kept.
    static QString placeholders(const QByteArray &sql, QList<int> *order)
    {
        QByteArray out;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            const char c = sql.at(i);
            if (c == '\'' || c == '"') {
                const qsizetype end = sql.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? sql.size() - 1 : end;
                out += sql.mid(i, stop - i + 1);
                i = stop;
                continue;
            }
            if ((c == '?' || c == '$') && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql.at(i + 1)))) {
                qsizetype j = i + 1;
                while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql.at(j))))
                    ++j;
                order->append(sql.mid(i + 1, j - i - 1).toInt());
                out += '?';
                i = j - 1;
                continue;
            }
            out += c;
        }
        return QString::fromUtf8(out);
    }

    QSqlDatabase mDb;
    std::map<QByteArray, Prepared> mPrepared;
};

} // namespace RawReplay
