// A fresh installation for a test, on SQLite or PostgreSQL.
//
// Database tests declare initTestCase_data() { TestInstallation::addBackendRows(); }
// so that every test function runs once per backend, and start with
//   TEST_INSTALLATION(inst);
// which skips the PostgreSQL row when the test command started no server
// (and fails it when TALVENOR_REQUIRE_PG is set, as in CI).
//
// The PostgreSQL server comes from TALVENOR_TEST_PG
// (pg://user@host:port/maintenance-database); each installation gets a new
// database there, dropped when the installation goes.
#pragma once

#include "common/db/Connection.h"
#include "common/install/Installation.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class TestInstallation
{
public:
    static void addBackendRows();
    // The global row's backend; skips or fails the PostgreSQL row when no server is there.
    static std::unique_ptr<TestInstallation> forCurrentBackend();
    static std::unique_ptr<TestInstallation> create(Backend backend);
    // A copy of an installation that `prepare` filled once per test program
    // and backend (on a new installation, closing every connection it
    // opened), kept under `name` for the copies after it: a fixture's
    // tables made once instead of in every test.
    static std::unique_ptr<TestInstallation> prepared(Backend backend, const QString &name,
                                                      const std::function<void(TestInstallation &)> &prepare);
    static bool postgresAvailable();
    // The installation another process made at `root` on `server`, for a
    // child process of a test; it is left in place when this object goes.
    static std::unique_ptr<TestInstallation> openExisting(const QString &root, const QString &server);

    ~TestInstallation();

    Backend backend() const { return mServer.backend(); }
    const QString &root() const
    {
        mTouched = true;
        return mRoot;
    }
    const ServerAddress &server() const
    {
        made();
        return mServer;
    }
    const QString &serverText() const
    {
        made();
        return mServerText;
    }
    const InstallationSettings &settings() const { return mSettings; }
    EnvironmentSpec environment() const { return {}; }

    // New connections with the session set-up.
    std::unique_ptr<Connection> openData(const QString &login = QStringLiteral("ADMIN"),
                                         const QString &applicationName = QStringLiteral("KOLMARI-DB 1")) const;
    std::unique_ptr<Connection> openDictionary() const;
    std::unique_ptr<Connection> openConfig() const;

    // One shared data connection, opened on first use.
    Connection &data();
    // Nothing has been opened on it since it was made: it is exactly its template.
    bool untouched() const { return !mTouched; }

    // An empty PostgreSQL database for tests that install by themselves, or
    // a copy of the one at templateServer; returns its server text.
    static QString createPostgresDatabase(const QString &templateServer = QString(), const QString &name = QString());
    static void dropPostgresDatabase(const QString &server);
    // A session on the PostgreSQL server's maintenance database.
    static std::unique_ptr<Connection> openPostgresAdmin();

private:
    TestInstallation() = default;

    QTemporaryDir mDir;
    QString mRoot;
    QString mServerText;
    ServerAddress mServer;
    InstallationSettings mSettings;
    std::unique_ptr<Connection> mData;
    bool mOwned = true;
    mutable bool mTouched = false;
    // A PostgreSQL copy's database is made from this template when the
    // installation is first used: a copy nobody uses costs nothing.
    mutable QString mPendingTemplate;
    void made() const;
    void nameServerInEnvironment() const;

    static std::unique_ptr<TestInstallation> copyOf(Backend backend, const QString &name);
};

// Starts a database test: a fresh installation on the row's backend, or a
// skip when that backend is not available here.
#define TEST_INSTALLATION(var)                                                                                         \
    auto var = TestInstallation::forCurrentBackend();                                                                  \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");
