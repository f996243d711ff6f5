// Measures the construction of the main window together with the dialogs
// the program makes at start (offscreen), as a user waits for it after the
// program starts.
//
// Usage: bench_mainwindow [--runs N] [--screenshot FILE.png]
// With --screenshot the main window of a simulated login on a new embedded
// installation (status bar, favourites) is written to FILE.png.

#include "app/ui/shell/GroupBar.h"
#include "app/shell/GroupBarTable.h"
#include "app/ui/start/Program.h"
#include "app/ui/shell/TFMenu.h"
#include "common/install/Installation.h"
#include "common/db/NamedDatabases.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// Times how long a TFMenu takes to go from construction through Program::start to its first show
// and one pass of events, offscreen, over a number of runs, and prints the median, minimum and
// maximum in milliseconds. With --screenshot it instead installs into a temporary directory, seeds
// three favourites for the ADMIN user, starts the window through a substituted login launcher and
// saves a grab of it. Both paths share this stdout stream, and Program::setUpApplication runs on
// the application before either.
QTextStream out(stdout);

void screenshot(const QString &file)
{
    // The directory holds the whole installation and is removed when it goes out of scope, after
    // the image has been saved.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("talvenor"));
    Installation::install(root);
    const EnvironmentSpec env;
    ConnectionParams p = NamedDatabases::dataConnection(ServerAddress::parse(Installation::embeddedServer(root)),
                                                        env.dataDatabase, env.dictionaryDatabase);
    p.applicationName = QStringLiteral("KOLMARI-DB 1");
    p.clientLogin = QStringLiteral("ADMIN");
    auto data = Connection::open(p);
    // The user's key is looked up by login, so the favourites go under the ADMIN row whatever key
    // the installation gave it.
    const qint64 user = data->selectValue(QStringLiteral("SELECT USUARIO FROM USUARIOS WHERE LOGIN = 'ADMIN'")).toLongLong();
    const QList<std::pair<int, QString>> favourites = {
        {1, QStringLiteral("Cadastro de Clientes")}, {2, QStringLiteral("Vendas do Mês")},
        {3, QStringLiteral("Posição de Estoque")}};
    // Each favourite's name is X followed by its type: type 2 gives X2.
    for (const auto &[tipo, titulo] : favourites)
        data->execute(QStringLiteral("INSERT INTO FAVORITOS (USUARIO, TIPO, NOME, TITULO) VALUES (:U, :T, :N, :TI)"),
                      {{QStringLiteral("U"), user}, {QStringLiteral("T"), tipo},
                       {QStringLiteral("N"), QStringLiteral("X%1").arg(tipo)}, {QStringLiteral("TI"), titulo}});

    TFMenu menu;
    Program::Options options;
    options.home = root;
    // The launcher stands in for the login: when called it moves the connection opened above into
    // the session, leaving data empty, and fills in the user and database names.
    Program::setLoginLauncher([&](TFMenu &m, const StartArguments &) {
        SessionState &s = m.session();
        s.dados = std::move(data);
        s.options.setEdit(1, QStringLiteral("ADMIN"));
        s.serverName = Installation::embeddedServer(root);
        s.dataDatabase = env.dataDatabase;
        s.dictionaryDatabase = env.dictionaryDatabase;
        m.openUserRow();
        return 1;
    });
    Program::start(menu, options);
    menu.resize(1280, 800);
    menu.show();
    menu.runActivation();
    // The size is set again after runActivation so the grabbed image is 1280 by 800 whatever
    // activation did to the geometry.
    menu.resize(1280, 800);
    menu.RzGroupBar1->setCurrentIndex(GroupBarTable::Erp);
    // Pending events are processed so the group bar's page change is painted before the grab.
    QApplication::processEvents();
    menu.grab().save(file);
    out << "screenshot: " << file << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen is forced only when QT_QPA_PLATFORM is unset or empty, and it has to be set before
    // QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Program::setUpApplication(app);
    int runs = 30;
    QString shot;
    const QStringList args = app.arguments();
    // The loop stops one short of the end because each option takes its value from the next
    // argument, so a trailing option with no value is ignored; --runs text that isn't a number
    // gives 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--screenshot"))
            shot = args.at(i + 1);
    }
    if (!shot.isEmpty()) {
        screenshot(shot);
        return 0;
    }

    QTemporaryDir dir;
    Program::Options options;
    options.home = dir.path();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        // The timer is read inside the block, so destroying the window falls outside the figure.
        QElapsedTimer t;
        t.start();
        {
            TFMenu menu;
            Program::start(menu, options);
            menu.show();
            QApplication::processEvents();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        // Events left by the window's destruction are drained outside the clock, so they don't
        // land in the next run's figure.
        QApplication::processEvents();
    }
    // Sorting puts the median in the middle slot: for 30 runs that is ms[15], the upper of the two
    // middle values.
    std::sort(ms.begin(), ms.end());
    out << "main window + start dialogs, " << runs << " runs: median " << QString::number(ms[ms.size() / 2], 'f', 1)
        << " ms, min " << QString::number(ms.front(), 'f', 1) << " ms, max " << QString::number(ms.back(), 'f', 1)
        << " ms" << Qt::endl;
    return 0;
}
