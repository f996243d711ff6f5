// The main window without a database: the child-window registry, the key
// translation, the exit and support buttons, web mode, the command line and
// the order of the windows made at start.

#include "app/ui/shell/ChildRegistry.h"
#include "app/ui/shell/KeyTranslator.h"
#include "app/ui/start/Program.h"
#include "app/start/StartArguments.h"
#include "app/shell/SupportLauncher.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WebDelivery.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

namespace {

// Records every key press it receives, Tab included.
class KeyRecorder : public QWidget
{
public:
    // Each press is stored as its key code and its text, in arrival order; the keys test expects
    // exactly one entry, so a translated key must replace the press rather than add a second one.
    QList<std::pair<int, QString>> keys;

protected:
    // Presses are caught in event() and not in keyPressEvent(), because QWidget::event consumes
    // Tab for focus moves before keyPressEvent would see it. Returning true ends the handling, so
    // nothing else reacts to the press.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(e);
            keys << std::make_pair(k->key(), k->text());
            return true;
        }
        return QWidget::event(e);
    }
};

// The object name goes on the inner widget, not on the sub-window, and the registry tests look
// children up by that name. The area owns the new widget through its sub-window, and sub->widget()
// gives the named widget back.
QMdiSubWindow *addNamed(QMdiArea &area, const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    QMdiSubWindow *sub = area.addSubWindow(w);
    // Sub-windows are shown explicitly, so every test starts from visible children before hiding
    // or minimizing some of them.
    sub->show();
    return sub;
}

// Answers the next TFConfirme with `how` once it is on screen.
void answerConfirmation(const QString &how)
{
    // The zero-delay timer fires only once the confirmation's own event loop is running, so it
    // must be queued before the click that opens the dialog. "Sim" presses yes, "Não" presses no,
    // and any other string closes the dialog the way a window close would.
    QTimer::singleShot(0, [how] {
        TFConfirme &d = SharedDialogs::get<TFConfirme>();
        if (how == QStringLiteral("Sim"))
            d.btnSim->click();
        else if (how == QStringLiteral("Não"))
            d.btnNao->click();
        else
            d.close();
    });
}

} // namespace

// Each test that needs the main window builds its own TFMenu, and errors the code reports are
// collected into a list instead of being shown.
class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void registryWithoutChildren();
    void registryShowsEveryMatchIgnoringCase();
    void registryFindsTheLastInCreationOrder();
    void registryFreesEachChildOnce();
    void keys_data();
    void keys();
    void exitAnswers_data();
    void exitAnswers();
    void confirmationClosedGivesCancel();
    void confirmationCentredOnItsWindow_data();
    void confirmationCentredOnItsWindow();
    void minimizeRefusedInWebMode();
    void supportProgram_data();
    void supportProgram();
    void browserSizeAnswer();
    void windowsSendFilesToTheBrowser();
    void webOutputPath_data();
    void webOutputPath();
    void startArguments_data();
    void startArguments();
    void startOrderAndLoginSeam();
    void cancelledLoginEndsAtFirstActivation();
    void agentPassNeverReenters();
    void missingWindowNamesItself();
    void invalidWindowSizeReportedOnce();

private:
    // Holds the messages the ErrorReporter handler receives during one test function; init()
    // empties it, so each comparison sees only that test's errors.
    QStringList mErrors;
};

// QtTest runs this before every test function, so the handler is always installed and the list
// always starts empty.
void TestShell::init()
{
    mErrors.clear();
    ErrorReporter::setHandler([this](const UserError &e) { mErrors << e.message(); });
}

// On an empty area, a show returns false, a find returns null, and a free must return without
// touching anything.
void TestShell::registryWithoutChildren()
{
    QMdiArea area;
    ChildRegistry registry(&area);
    QVERIFY(!registry.ShowChildByName(QStringLiteral("FORM_X")));
    QVERIFY(!registry.FindChildByName(QStringLiteral("FORM_X")));
    registry.FreeChildByName(QStringLiteral("FORM_X"));
}

// Two children whose names differ only in case must both be brought back, each from its own hidden
// state, while a child with another name is left as it was.
void TestShell::registryShowsEveryMatchIgnoringCase()
{
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    ChildRegistry registry(&area);
    QMdiSubWindow *a = addNamed(area, QStringLiteral("form_Clientes"));
    QMdiSubWindow *b = addNamed(area, QStringLiteral("FORM_CLIENTES"));
    QMdiSubWindow *other = addNamed(area, QStringLiteral("FORM_PRODUTOS"));
    // Hidden and minimized are two different states, and ShowChildByName must undo both of them.
    a->hide();
    b->showMinimized();
    QVERIFY(registry.ShowChildByName(QStringLiteral("FORM_CLIENTES")));
    QVERIFY(a->isVisible());
    QVERIFY(!b->isMinimized());
    QVERIFY(other->isVisible());
    // The lookup is by name without regard to case, so a query in mixed case still finds both
    // children.
    QCOMPARE(registry.matching(QStringLiteral("Form_Clientes")).size(), 2);
}

void TestShell::registryFindsTheLastInCreationOrder()
{
    QMdiArea area;
    ChildRegistry registry(&area);
    addNamed(area, QStringLiteral("CONS_1"));
    QMdiSubWindow *second = addNamed(area, QStringLiteral("cons_1"));
    addNamed(area, QStringLiteral("CONS_2"));
    // Activation order must not matter.
    area.setActiveSubWindow(area.subWindowList().first());
    // Both "CONS_1" and "cons_1" match. The second one created wins even though the first is the
    // active one, which shows that creation order decides the result, not activation order.
    QCOMPARE(registry.FindChildByName(QStringLiteral("CONS_1")), second->widget());
}

// Three children share one name. Destroying the first deletes the second as well, so the registry
// must still reach each widget exactly once: the count ends at 3, and only the differently named
// RELAT_10 remains in the area.
void TestShell::registryFreesEachChildOnce()
{
    QMdiArea area;
    ChildRegistry registry(&area);
    int destroyed = 0;
    QList<QMdiSubWindow *> subs;
    for (int i = 0; i < 3; ++i) {
        subs << addNamed(area, QStringLiteral("RELAT_9"));
        // The count comes from the inner widgets' destroyed signals; the sub-window itself is not
        // counted.
        connect(subs.last()->widget(), &QObject::destroyed, [&destroyed] { ++destroyed; });
    }
    // A child whose destruction takes a sibling with it.
    connect(subs.first(), &QObject::destroyed, subs.at(1), [&subs] { delete subs.at(1); });
    addNamed(area, QStringLiteral("RELAT_10"));
    registry.FreeChildByName(QStringLiteral("relat_9"));
    QCOMPARE(destroyed, 3);
    QCOMPARE(area.subWindowList().size(), 1);
}

// The swap column sets option checkbox 1, and paused sets keyTranslationPaused. By the rows: a
// keypad period always becomes a comma, and a main-keyboard period never changes. With the option
// on, Tab and Return trade places, and keypad Enter becomes Tab. While translation is paused,
// every key passes through unchanged.
void TestShell::keys_data()
{
    QTest::addColumn<bool>("swap");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expectedKey");
    QTest::addColumn<QString>("expectedText");
    // The modifier is stored as an int because the column is declared as int; keys() casts it back
    // to Qt::KeyboardModifiers.
    const int keypad = int(Qt::KeypadModifier);
    QTest::newRow("keypad decimal, option off") << false << false << int(Qt::Key_Period) << keypad
                                                << int(Qt::Key_Comma) << QStringLiteral(",");
    QTest::newRow("keypad decimal, option on") << true << false << int(Qt::Key_Period) << keypad
                                               << int(Qt::Key_Comma) << QStringLiteral(",");
    QTest::newRow("keypad delete, Num Lock off") << false << false << int(Qt::Key_Delete) << keypad
                                                 << int(Qt::Key_Delete) << QString();
    QTest::newRow("keypad comma, Num Lock on") << false << false << int(Qt::Key_Comma) << keypad
                                               << int(Qt::Key_Comma) << QStringLiteral(",");
    QTest::newRow("main period untouched") << true << false << int(Qt::Key_Period) << 0 << int(Qt::Key_Period)
                                           << QStringLiteral(".");
    QTest::newRow("tab, option off") << false << false << int(Qt::Key_Tab) << 0 << int(Qt::Key_Tab)
                                     << QStringLiteral("\t");
    QTest::newRow("enter, option off") << false << false << int(Qt::Key_Return) << 0 << int(Qt::Key_Return)
                                       << QStringLiteral("\r");
    QTest::newRow("tab, option on") << true << false << int(Qt::Key_Tab) << 0 << int(Qt::Key_Return)
                                    << QStringLiteral("\r");
    QTest::newRow("enter, option on") << true << false << int(Qt::Key_Return) << 0 << int(Qt::Key_Tab)
                                      << QStringLiteral("\t");
    QTest::newRow("keypad enter, option on") << true << false << int(Qt::Key_Enter) << keypad << int(Qt::Key_Tab)
                                             << QStringLiteral("\t");
    QTest::newRow("paused: decimal") << true << true << int(Qt::Key_Period) << keypad << int(Qt::Key_Period)
                                     << QStringLiteral(".");
    QTest::newRow("paused: tab") << true << true << int(Qt::Key_Tab) << 0 << int(Qt::Key_Tab)
                                 << QStringLiteral("\t");
}

// The translator is installed on the whole application, so it sees each key event before the
// recorder does.
void TestShell::keys()
{
    QFETCH(bool, swap);
    QFETCH(bool, paused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expectedKey);
    QFETCH(QString, expectedText);
    SessionState session;
    session.options.setCheckBox(1, swap);
    session.keyTranslationPaused = paused;
    KeyTranslator translator(session);
    qApp->installEventFilter(&translator);
    KeyRecorder recorder;
    recorder.setFocusPolicy(Qt::StrongFocus);
    QTest::keyClick(&recorder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The filter is removed before the checks, because a failing QCOMPARE returns at once and
    // would otherwise leave the filter active for later tests.
    qApp->removeEventFilter(&translator);
    QCOMPARE(recorder.keys.size(), 1);
    QCOMPARE(recorder.keys.first().first, expectedKey);
    QCOMPARE(recorder.keys.first().second, expectedText);
}

// "fechar" is neither "Sim" nor "Não", so answerConfirmation closes the dialog, and the expected
// result is that the program ends.
void TestShell::exitAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Sim") << QStringLiteral("Sim") << true;
    QTest::newRow("Não") << QStringLiteral("Não") << false;
    // Closing the confirmation is not a "No": the program ends.
    QTest::newRow("Alt+F4") << QStringLiteral("fechar") << true;
}

// The click blocks inside the confirmation's event loop until the queued answer arrives.
// Afterwards the shared dialog still holds the text it showed, so that text can be checked after
// the menu has closed.
void TestShell::exitAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    TFMenu menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    answerConfirmation(answer);
    menu.btnSair->click();
    QCOMPARE(!menu.isVisible(), closes);
    QCOMPARE(SharedDialogs::get<TFConfirme>().Label1->text(),
             QStringLiteral("Confirme o Fechamento do Sistema\nDados Pendentes de Confirmação Serão Perdidos..."));
}

// A close and an Escape press both yield Cancel, and only the yes button yields Yes. All three
// questions use the same shared dialog.
void TestShell::confirmationClosedGivesCancel()
{
    QTimer::singleShot(0, [] { SharedDialogs::get<TFConfirme>().close(); });
    QCOMPARE(TFConfirme::ask(QStringLiteral("Confirme a exclusão")), int(QMessageBox::Cancel));
    QTimer::singleShot(0, [] { QTest::keyClick(&SharedDialogs::get<TFConfirme>(), Qt::Key_Escape); });
    QCOMPARE(TFConfirme::ask(QStringLiteral("Confirme a exclusão")), int(QMessageBox::Cancel));
    QTimer::singleShot(0, [] { SharedDialogs::get<TFConfirme>().btnSim->click(); });
    QCOMPARE(TFConfirme::ask(QStringLiteral("Confirme a exclusão")), int(QMessageBox::Yes));
}

void TestShell::confirmationCentredOnItsWindow_data()
{
    QTest::addColumn<bool>("exitButton"); // else a delete asked by a window inside the main window
    QTest::addColumn<QRect>("window");    // the asking window, in global coordinates
    // Centre of the asking window: (60+350, 60+230) = (410, 290).
    QTest::newRow("exit: the main window") << true << QRect(60, 60, 700, 460);
    // Centre of the asking window: (250+220, 250+130) = (470, 380), which differs from the main
    // window's centre (400, 300) in this row; that difference shows the dialog follows the
    // sub-window and not the main window.
    QTest::newRow("grid delete: its MDI child") << false << QRect(250, 250, 440, 260);
}

void TestShell::confirmationCentredOnItsWindow()
{
    QFETCH(bool, exitButton);
    QFETCH(QRect, window);
    TFMenu menu;
    menu.setGeometry(exitButton ? window : QRect(20, 20, 760, 560));
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // With no window manager, the requested geometry must hold exactly, otherwise the centre
    // comparison below would measure against the wrong rectangle.
    QCOMPARE(menu.geometry(), exitButton ? window : QRect(20, 20, 760, 560));
    QRect shownAt;
    // The geometry is read while the dialog is on screen, and the answer "No" leaves the main
    // window open.
    const auto answerNo = [&shownAt] {
        TFConfirme &d = SharedDialogs::get<TFConfirme>();
        shownAt = d.geometry();
        d.btnNao->click();
    };
    if (exitButton) {
        QTimer::singleShot(0, answerNo);
        menu.btnSair->click();
    } else {
        // A form's grid inside the main window asks to delete its row.
        auto *form = new QWidget;
        auto *grid = new QPushButton(QStringLiteral("grade"), form);
        QMdiSubWindow *sub = menu.mdiArea()->addSubWindow(form);
        sub->show();
        // The sub-window's geometry is relative to the viewport, so the global rectangle is
        // shifted by the viewport's global origin. With the viewport at (x0, y0), the sub-window's
        // top-left goes to (250-x0, 250-y0).
        const QPoint areaOrigin = menu.mdiArea()->viewport()->mapToGlobal(QPoint(0, 0));
        sub->setGeometry(QRect(window.topLeft() - areaOrigin, window.size()));
        // This confirms the placement before the question is asked, so a failure in the centring
        // check cannot come from a misplaced sub-window.
        QCOMPARE(QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size()), window);
        QTimer::singleShot(0, answerNo);
        // The grid, a widget inside the sub-window, is passed as the asking widget; the dialog
        // must centre on the sub-window that contains it.
        QCOMPARE(TFConfirme::ask(QStringLiteral("Confirme a Exclusão do Registro"), grid), int(QMessageBox::No));
    }
    // An empty rectangle would mean the queued answer never ran.
    QVERIFY(!shownAt.isEmpty());
    QVERIFY2((shownAt.center() - window.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("dialog at %1,%2 %3x%4")
                            .arg(shownAt.x()).arg(shownAt.y()).arg(shownAt.width()).arg(shownAt.height())));
}

void TestShell::minimizeRefusedInWebMode()
{
    TFMenu menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.setWebMode(true);
    menu.btnMinimizar->click();
    QVERIFY(!menu.isMinimized());
    menu.setWebMode(false);
    menu.btnMinimizar->click();
    // Minimizing may take effect later than the click, so the check retries until it holds.
    QTRY_VERIFY(menu.isMinimized());
}

// Only the last row starts the program. The ../ row writes a real executable both inside the root
// and in its parent, so the refusal comes from the path leaving the root and not from a missing
// file.
void TestShell::supportProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("starts");
    QTest::newRow("not set") << QString() << false << false;
    QTest::newRow("missing file") << QStringLiteral("suporte.sh") << false << false;
    QTest::newRow("outside the root") << QStringLiteral("../suporte.sh") << true << false;
    QTest::newRow("absolute") << QStringLiteral("/bin/true") << false << false;
    QTest::newRow("present") << QStringLiteral("suporte.sh") << true << true;
}

void TestShell::supportProgram()
{
    QFETCH(QString, program);
    QFETCH(bool, executable);
    QFETCH(bool, starts);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("raiz"));
    QDir().mkpath(root);
    if (executable) {
        // The file is created under the program's base name, so "../suporte.sh" also produces
        // suporte.sh inside the root.
        QFile f(QDir(root).filePath(QFileInfo(program).fileName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The copy in the root's parent is the file "../suporte.sh" resolves to.
        QFile::copy(f.fileName(), dir.filePath(QStringLiteral("suporte.sh")));
    }
    TFMenu menu;
    menu.session().installRoot = root;
    menu.session().settings.supportProgram = program;
    menu.btnSuporte1->click();
    // A start counts as successful exactly when no error was reported.
    QCOMPARE(mErrors.isEmpty(), starts);
    if (!starts)
        QCOMPARE(mErrors, QStringList{SupportLauncher::failureMessage()});
}

void TestShell::browserSizeAnswer()
{
    TFMenu menu;
    auto delivery = std::make_shared<NullWebDelivery>();
    menu.setWebDelivery(delivery);
    menu.resize(900, 600);
    // The browser is told a size 16 pixels smaller in each direction; after resize(900, 600) that
    // is 884x584.
    QCOMPARE(delivery->browserSize(), QSize(menu.width() - 16, menu.height() - 16));
}

void TestShell::windowsSendFilesToTheBrowser()
{
    // Keeps the name and the bytes it was handed.
    struct Recording : NullWebDelivery
    {
        // The bytes are read during the call, because after deliverToBrowser returns, the session
        // folder must hold no files.
        void download(const QString &localFile, const QString &name) override
        {
            QFile f(localFile);
            if (f.open(QIODevice::ReadOnly))
                handed << name + QLatin1Char('=') + QFileInfo(localFile).fileName() + QLatin1Char('=')
                              + QString::fromLatin1(f.readAll());
        }
        QStringList handed;
    };
    QTemporaryDir root;
    TFMenu menu;
    menu.session().installRoot = root.path();
    menu.session().options.setEdit(1, QStringLiteral("MARIA"));
    auto delivery = std::make_shared<Recording>();
    menu.setWebDelivery(delivery);
    // The calls go through the WindowShell reference, so the base interface is what gets checked.
    WindowShell &shell = menu;
    QVERIFY(!shell.isWebMode());
    menu.setWebMode(true);
    QVERIFY(shell.isWebMode());
    QVERIFY(shell.deliverToBrowser(
        QStringLiteral("xlsx"),
        [](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("planilha");
        },
        QStringLiteral("Vendas.xlsx")));
    // The delivered file name is built from the login in option edit 1 and the extension:
    // "arquivo_MARIA.xlsx".
    QCOMPARE(delivery->handed, QStringList{QStringLiteral("Vendas.xlsx=arquivo_MARIA.xlsx=planilha")});
    // Nothing stays behind in the session's folder.
    QCOMPARE(QDir(delivery->sessionFolder(root.path())).entryList(QDir::Files), QStringList());
}

// By the rows: in the login, dots, slashes, spaces and "ã" each become "_", and an empty login
// becomes a single "_". The slash is dropped from the extension, and the extension is lower-cased.
// For example, "../../etc/x" gives six underscores and then "etc_x", placed after "arquivo_".
void TestShell::webOutputPath_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("MARIA") << QStringLiteral("pdf")
                           << QStringLiteral("/t/arquivo_MARIA.pdf");
    QTest::newRow("path in the login") << QStringLiteral("../../etc/x") << QStringLiteral("xls")
                                       << QStringLiteral("/t/arquivo_______etc_x.xls");
    QTest::newRow("empty login") << QString() << QStringLiteral("p/df") << QStringLiteral("/t/arquivo__.pdf");
    QTest::newRow("space, upper-case extension") << QStringLiteral("../../etc/x y") << QStringLiteral("XLSX")
                                                 << QStringLiteral("/t/arquivo_______etc_x_y.xlsx");
    QTest::newRow("accented login") << QStringLiteral("joão") << QStringLiteral("pdf")
                                    << QStringLiteral("/t/arquivo_jo_o.pdf");
}

void TestShell::webOutputPath()
{
    QFETCH(QString, login);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(WebDelivery::outputPath(QStringLiteral("/t"), login, extension), expected);
}

// The first word chooses the mode. For WEB the third word, when present, is webId. AUTO sets
// automatic. For EMPRESA_FIXA the second word is the company.
void TestShell::startArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("webId");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("company");
    QTest::newRow("none") << QStringList() << false << QString() << false << QString();
    QTest::newRow("web with id") << QStringList{QStringLiteral("WEB"), QStringLiteral("srv"), QStringLiteral("42")}
                                 << true << QStringLiteral("42") << false << QString();
    QTest::newRow("web without id") << QStringList{QStringLiteral("WEB"), QStringLiteral("srv")} << true << QString()
                                    << false << QString();
    QTest::newRow("auto") << QStringList{QStringLiteral("AUTO"), QStringLiteral("srv"), QStringLiteral("db")}
                          << false << QString() << true << QString();
    QTest::newRow("fixed company") << QStringList{QStringLiteral("EMPRESA_FIXA"), QStringLiteral("3")} << false
                                   << QString() << false << QStringLiteral("3");
}

void TestShell::startArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, web);
    QFETCH(QString, webId);
    QFETCH(bool, automatic);
    QFETCH(QString, company);
    const StartArguments a = StartArguments::parse(arguments);
    QCOMPARE(a.web, web);
    QCOMPARE(a.webId, webId);
    QCOMPARE(a.automatic, automatic);
    QCOMPARE(a.company, company);
}

// The launcher stub replaces the real login: it records the arguments, puts a user in option edit
// 1 and reports success. The observer records the names of the windows made at start, in order.
void TestShell::startOrderAndLoginSeam()
{
    QTemporaryDir dir;
    Program::Options options =
        Program::parse({QStringLiteral("talvenor"), QStringLiteral("--home"), dir.path(), QStringLiteral("WEB"),
                        QStringLiteral("srv"), QStringLiteral("77")});
    QStringList made;
    Program::setStartObserver([&made](const QString &name, QWidget *) { made << name; });
    StartArguments seen;
    Program::setLoginLauncher([&seen](TFMenu &menu, const StartArguments &a) {
        seen = a;
        menu.session().options.setEdit(1, QStringLiteral("MARIA"));
        return 1;
    });
    TFMenu menu;
    // The pool's thread limit is saved before start, so the check can show it is restored
    // afterwards.
    const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
    Program::start(menu, options);
    // Both hooks are program-wide, so they are reset at once to keep them out of later tests.
    Program::setStartObserver({});
    Program::setLoginLauncher({});
    // Painting may use every thread again once the start is over.
    QCOMPARE(QThreadPool::globalInstance()->maxThreadCount(), poolThreads);
    QCOMPARE(made, (QStringList{QStringLiteral("TFErro"), QStringLiteral("TFTRP"), QStringLiteral("TFRTRP"),
                                QStringLiteral("TFTRPObjetos"), QStringLiteral("TFTarefa"), QStringLiteral("TFImpressoras"),
                                QStringLiteral("TFFamilias_Produtos_Encartes"),
                                QStringLiteral("TFFamilias_Produtos_Progressivo")}));
    QVERIFY(seen.web);
    QCOMPARE(seen.webId, QStringLiteral("77"));
    QVERIFY(menu.isWebMode());
    QCOMPARE(menu.loginResult(), 1);
    QCOMPARE(menu.panel(3)->text(), QStringLiteral("Usuário:MARIA"));
    // The label holds the program name, the version and a trailing space.
    QCOMPARE(menu.Label3->text(), QStringLiteral("TALVENOR ") + QStringLiteral(TALVENOR_VERSION) + QLatin1Char(' '));
}

void TestShell::cancelledLoginEndsAtFirstActivation()
{
    TFMenu menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // Any login result other than 1 is expected to hide the window at the first activation; this
    // test uses 2.
    menu.setLoginResult(2);
    menu.runActivation();
    QVERIFY(!menu.isVisible());
}

void TestShell::agentPassNeverReenters()
{
    TFMenu menu;
    int passes = 0;
    bool timerOnDuringPass = true;
    // The pass calls runEdiAgentPass from inside itself, imitating a nested event loop. A passes
    // count of 1 shows that the nested call did nothing.
    menu.setEdiAgentPass([&] {
        ++passes;
        timerOnDuringPass = menu.Timer1->isActive();
        // A pass that presses Save shows dialogs; their event loop may fire
        // the timer or re-activate the main window.
        menu.runEdiAgentPass();
    });
    // With option checkbox 4 set, the activation runs the agent pass.
    menu.session().options.setCheckBox(4, true);
    menu.setLoginResult(1);
    menu.runActivation();
    QCOMPARE(passes, 1);
    QVERIFY(!timerOnDuringPass);
    QVERIFY(menu.Timer1->isActive());
    // An interval of 60000 ms is the programmed value "1" in minutes, matching the message below.
    QCOMPARE(menu.Timer1->interval(), 60000);
    QCOMPARE(menu.session().options.agentInterval(), QStringLiteral("1"));
    QVERIFY(menu.MSG_Agente->isVisibleTo(&menu));
    QCOMPARE(menu.MSG_Agente->toPlainText(),
             QStringLiteral("AGENTE DE EDI INICIADO...\n\nIntervalo Programado: 1 Minutos\n\n"));
    // A second activation does not start the pass again.
    menu.runActivation();
    QCOMPARE(passes, 1);
}

void TestShell::missingWindowNamesItself()
{
    TFMenu menu;
    menu.session().user.load(RowSet());
    menu.btnLembretes->click();
    // The error names the missing window class, TFLembretes.
    QCOMPARE(mErrors, QStringList{WindowFactory::missingMessage(QStringLiteral("TFLembretes"))});
}

void TestShell::invalidWindowSizeReportedOnce()
{
    TFMenu menu;
    // The value ends in the letter O, not a zero, so it is not an integer.
    menu.session().options.setEdit(8, QStringLiteral("80O"));
    menu.session().options.setEdit(9, QStringLiteral("600"));
    menu.session().options.setCheckBox(7, true);
    menu.setLoginResult(1);
    // Three activations report the invalid size only once.
    for (int i = 0; i < 3; ++i)
        menu.runActivation();
    QCOMPARE(mErrors, QStringList{QStringLiteral("A largura e a altura da janela devem ser números inteiros...")});
    // The steps after the size still ran.
    QVERIFY(menu.Timer2->isActive());
    QVERIFY(menu.MSG_Agente->toPlainText().startsWith(QStringLiteral("AGENTE DE E-MAIL INICIADO...")));

    TFMenu sized;
    sized.session().options.setEdit(8, QStringLiteral("700"));
    // Spaces around the number are accepted, and the window is sized to 700x500.
    sized.session().options.setEdit(9, QStringLiteral(" 500 "));
    sized.setLoginResult(1);
    sized.runActivation();
    QCOMPARE(sized.size(), QSize(700, 500));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
