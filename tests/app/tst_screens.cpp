// The main window on screens of two sizes, side by side, as the offscreen
// platform can fake them: after a login it fills the screen it is on
// without being activated (no window manager), module windows fill the
// area right of the group bar, and the status bar's panels show their whole
// texts on a 1024-pixel screen.

#include "app/ui/shell/TFMenu.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class TestScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindowFillsItsScreen_data();
    void mainWindowFillsItsScreen();
    void statusBarShowsWholeTexts();
};

namespace {

QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    qFatal("no screen %s", qPrintable(name));
}

// A main window on `screen` whose login succeeded, shown and never
// activated.
void showLoggedIn(TFMenu &menu, QScreen *screen)
{
    menu.move(screen->geometry().topLeft() + QPoint(40, 40));
    menu.setLoginResult(1);
    menu.show();
}

} // namespace

void TestScreens::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
}

void TestScreens::mainWindowFillsItsScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("1600x1000") << QStringLiteral("grande") << QRect(0, 0, 1600, 1000);
    QTest::newRow("1024x768") << QStringLiteral("pequena") << QRect(1600, 0, 1024, 768);
}

void TestScreens::mainWindowFillsItsScreen()
{
    QFETCH(QString, screen);
    QFETCH(QRect, expected);
    TFMenu menu;
    showLoggedIn(menu, screenNamed(screen));
    QTRY_COMPARE(menu.geometry(), expected);
    const SessionState &session = menu.session();
    // The group bar and the top bar take less than 300 and 200 pixels.
    QVERIFY2(session.childWidth > expected.width() - 300, qPrintable(QString::number(session.childWidth)));
    QVERIFY2(session.childHeight > expected.height() - 200, qPrintable(QString::number(session.childHeight)));

    // A module window opens at the area's corner and fills it.
    auto *module = new QWidget;
    module->setObjectName(QStringLiteral("FTABELAS"));
    menu.addChild(module, false);
    auto *sub = qobject_cast<QMdiSubWindow *>(module->parentWidget());
    QVERIFY(sub);
    const QSize area = menu.mdiArea()->viewport()->size();
    QCOMPARE(sub->geometry(), QRect(1, 1, area.width() - 2, area.height() - 2));
    // The area is the window's client area right of the group bar.
    QVERIFY(menu.mdiArea()->mapTo(&menu, QPoint(area.width(), 0)).x() >= expected.width() - 2);
}

void TestScreens::statusBarShowsWholeTexts()
{
    TFMenu menu;
    SessionState &s = menu.session();
    s.serverName = QStringLiteral("/home/maria.aparecida/.local/share/talvenor/dados");
    s.dataDatabase = QStringLiteral("TALVENOR");
    s.dictionaryDatabase = QStringLiteral("TALVENOR_DIC");
    s.options.setEdit(1, QStringLiteral("MARIA.APARECIDA"));
    showLoggedIn(menu, screenNamed(QStringLiteral("pequena")));
    QTRY_COMPARE(menu.width(), 1024);
    menu.fillStatusBar();
    QCOMPARE(menu.panel(4)->text(), s.serverName);
    QTRY_VERIFY(menu.panel(6)->isVisible());
    QCoreApplication::processEvents();
    for (int i = 0; i < 7; ++i) {
        const QLabel *panel = menu.panel(i);
        const int needed = panel->fontMetrics().horizontalAdvance(panel->text());
        QVERIFY2(panel->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("panel %1 \"%2\": %3 < %4")
                                .arg(i).arg(panel->text()).arg(panel->contentsRect().width()).arg(needed)));
        QVERIFY(panel->mapTo(&menu, QPoint(panel->width(), 0)).x() <= menu.width());
    }
}

int main(int argc, char **argv)
{
    // Two screens the platform reports side by side.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("telas.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("no screen configuration");
    file.write(R"({"windowFrameMargins": false, "screens": [
        {"name": "grande", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "pequena", "x": 1600, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
