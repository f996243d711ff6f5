// Measures Conectar plus Confirmar (no update published) on a fresh
// embedded installation: the configuration connection, the environment
// list, the session's connections and the user validation.
//
// Usage: bench_login [--runs N]

#include "app/login/LoginService.h"
#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"
#include "common/install/PasswordDigest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

int main(int argc, char **argv)
{
    // A core application is enough here, because login needs no widgets.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    // 200 runs unless --runs is given.
    const int runs = at >= 0 ? args.value(at + 1).toInt() : 200;

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("home"));
    // Each bench run works on a fresh embedded installation in a temporary folder, whose settings
    // supply the SQL login and password salt.
    const Installation::Result installed = Installation::install(root);
    const InstallationSettings settings = InstallationSettings::load(root);
    {
        const EnvironmentSpec env;
        ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(installed.server), env.dataDatabase,
                                                            env.dictionaryDatabase);
        p.user = settings.sqlLogin;
        auto data = Connection::open(p);
        // The password is stored as a digest with the installation's salt, so confirm can match
        // the plain password given below.
        data->execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, SENHA, ATIVO) VALUES (2, 'MARIA', :S, 'S')"),
                      {{QStringLiteral("S"), passwordDigest(QStringLiteral("Forte#1"), settings.passwordSalt)}});
    }

    QList<double> times;
    // Each run builds a new session and login service before the timer starts, so only connect and
    // confirm are timed.
    for (int i = 0; i < runs; ++i) {
        SessionState session;
        session.installRoot = root;
        session.settings = settings;
        session.options.setEdit(3, installed.server);
        LoginService login(session, {});
        QElapsedTimer t;
        t.start();
        login.connect();
        // Any outcome other than LoggedIn aborts, so the times only cover successful logins.
        if (login.confirm(0, QStringLiteral("MARIA"), QStringLiteral("Forte#1")) != LoginService::Outcome::LoggedIn)
            qFatal("login failed");
        times << t.nsecsElapsed() / 1e6;
    }
    // After sorting, for 200 runs the median is index 100, p90 is index 180 and the maximum is the
    // last entry, index 199.
    std::sort(times.begin(), times.end());
    QTextStream(stdout) << QStringLiteral("Conectar + Confirmar, embedded, %1 runs: median %2 ms, p90 %3 ms, max %4 ms\n")
                               .arg(runs)
                               .arg(times.at(times.size() / 2), 0, 'f', 2)
                               .arg(times.at(times.size() * 9 / 10), 0, 'f', 2)
                               .arg(times.last(), 0, 'f', 2);
    return 0;
}
