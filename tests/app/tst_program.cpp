// The program starts on the embedded default installation, creating it the
// first time and reusing it after, shows its main window and stops cleanly.

#include "app/start/DemoContent.h"
#include "app/ui/start/Program.h"
#include "app/ui/shell/TFMenu.h"
#include "common/install/Installation.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsCreatesAndReusesTheInstallation();
    void commandLine();
};

namespace {

// Runs the program until its main window is up, then closes it.
int runOnce(const Program::Options &options, QString *title)
{
    QTimer::singleShot(50, [title] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<TFMenu *>(w); menu && menu->isVisible()) {
                *title = menu->windowTitle();
                menu->close();
            }
        }
    });
    return Program::run(*qApp, options);
}

} // namespace

void TestProgram::startsCreatesAndReusesTheInstallation()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("talvenor"));
    const Program::Options options =
        Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home"), home, QStringLiteral("WEB")});
    QCOMPARE(options.arguments, QStringList{QStringLiteral("WEB")});

    QString title;
    QCOMPARE(runOnce(options, &title), 0);
    QCOMPARE(title, QStringLiteral("TALVENOR"));
    const QString salt = InstallationSettings::load(home).passwordSalt;
    QVERIFY(QFile::exists(Installation::embeddedServer(home) + QStringLiteral("/QMZ_CONFIG.db")));
    // The first start brought the demonstration shop with it.
    QVERIFY(!DemoContent::document().isEmpty());
    QVERIFY(!DemoContent::installInto(home, Installation::embeddedServer(home)));

    title.clear();
    QCOMPARE(runOnce(options, &title), 0);
    QCOMPARE(title, QStringLiteral("TALVENOR"));
    QCOMPARE(InstallationSettings::load(home).passwordSalt, salt);
}

void TestProgram::commandLine()
{
    try {
        Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home")});
        QFAIL("--home without a folder accepted");
    } catch (const UserError &) {
    }
    const Program::Options o = Program::parse({QStringLiteral("talvenor"), QStringLiteral("AUTO"),
                                               QStringLiteral("--install"), QStringLiteral("pg://h/d"),
                                               QStringLiteral("srv")});
    QCOMPARE(o.installServer, QStringLiteral("pg://h/d"));
    QCOMPARE(o.arguments, (QStringList{QStringLiteral("AUTO"), QStringLiteral("srv")}));
    QVERIFY(Program::runsWithoutWindows(o));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
