// Start to the login window drawn (offscreen), beside a minimal Qt dialog
// program: each is launched as a child that ends at its window's first
// paint, in interleaved rounds, and the medians are compared. Also the
// shared libraries each loads.
//
// Usage: bench_startup [--runs N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

QTextStream out(stdout);

double launch(const QString &program, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s did not reach its window: %s", qPrintable(program), p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e6;
}

int libraries(const QString &program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished();
    return static_cast<int>(ldd.readAllStandardOutput().trimmed().split('\n').size());
}

// The machine's load over the last minute: the figures are only comparable
// beside it.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0)
                                          : QStringLiteral("?");
}

// The value below which `share` of the runs fall: the median at 0.5, the
// spread of the middle half between 0.25 and 0.75.
double quantile(std::vector<double> v, double share)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(share * static_cast<double>(v.size() - 1) + 0.5)];
}

QString figure(const std::vector<double> &v)
{
    return QStringLiteral("%1 ms (middle half %2-%3)")
        .arg(quantile(v, 0.5), 0, 'f', 1)
        .arg(quantile(v, 0.25), 0, 'f', 1)
        .arg(quantile(v, 0.75), 0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    const int runs = at >= 0 ? args.value(at + 1).toInt() : 21;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString program = dir + QStringLiteral("/start_program");
    const QString minimal = dir + QStringLiteral("/start_minimal_dialog");

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TALVENOR_HOME"), home.filePath(QStringLiteral("home")));
    // The first start creates the embedded installation; it is not timed.
    launch(program, env);
    launch(minimal, env);

    const QString loadBefore = loadAverage();
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(launch(program, env));
        theirs.push_back(launch(minimal, env));
    }
    // The ratio of the medians, and the ratios of the runs paired as they
    // ran, which cancel the machine's load that both shared.
    std::vector<double> paired;
    for (size_t i = 0; i < ours.size(); ++i)
        paired.push_back(ours[i] / theirs[i]);
    out << "start to the login window drawn (offscreen), median of " << runs << " interleaved runs: program "
        << figure(ours) << ", " << libraries(program) << " shared libraries; minimal Qt dialog " << figure(theirs)
        << ", " << libraries(minimal) << " shared libraries; ratio of the medians "
        << QString::number(quantile(ours, 0.5) / quantile(theirs, 0.5), 'f', 2) << ", of paired runs "
        << QString::number(quantile(paired, 0.5), 'f', 2) << " (middle half "
        << QString::number(quantile(paired, 0.25), 'f', 2) << "-" << QString::number(quantile(paired, 0.75), 'f', 2)
        << "); load average " << loadBefore << " before, " << loadAverage() << " after" << Qt::endl;
    return 0;
}
