// The form window offscreen: the controls it generates, its three modes,
// the record view bound to the master, the commands, and closing.

#include "SampleSession.h"

#include "dialogs/ErrorReporter.h"
#include "common/session/SessionState.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QSignalSpy>
#include <QToolButton>

// Drives the form window (TFExecute) offscreen once per backend row that initTestCase_data adds.
// Each test builds a fresh installation and session through Env, opens the window from an
// OpenRequest, and checks the generated controls, panels, menus and commands. The request's fields
// choose the mode: a bare form code browses, recordKeyToOpen shows one record for reading, and
// linkFieldName with linkFieldValue opens in link mode. Env collects every UserError message in
// its reported list, and cleanup resets the handler after each test so that a later report never
// reaches an Env that is already gone. Most tests close the window themselves and check close's
// result, because close can be refused while an operation is pending.
class TestFormWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In Qt Test, global data makes every test function below run once for each backend row that
    // TestInstallation::addBackendRows adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // The handler set by Env captures that Env's this pointer, so it must be dropped once the
    // test's stack-allocated Env has been destroyed.
    void cleanup() { ErrorReporter::setHandler({}); }
    void browseWindow();
    void viewWindow();
    void linkWindowRefusesToCloseWhilePending();
    void failedOpeningLeavesNoWindow();
    void splitterHeightIsKept();
    void datesShowWhole_data();
    void datesShowWhole();
};

namespace {

struct Env : SampleSession
{
    // Every UserError message, in the order reported; tests compare it against the exact list they
    // expect, so any unexpected report fails them.
    QStringList reported;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        // The handler captures this and is valid only while this Env lives; cleanup resets it
        // after each test.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
    }

    // Builds the window for the request, gives it a fixed 900x700 so layout and geometry checks
    // see the same room on every backend, shows it, and hands ownership to the caller; create
    // throwing UserError propagates out, as failedOpeningLeavesNoWindow relies on.
    std::unique_ptr<TFExecute> open(OpenRequest opening)
    {
        std::unique_ptr<TFExecute> w(TFExecute::create(session, opening));
        w->resize(900, 700);
        w->show();
        return w;
    }
};

// A browse-mode request for the PEDIDOS form; callers add a record key or link fields to reach the
// other two modes.
OpenRequest orders()
{
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("PEDIDOS");
    return o;
}

} // namespace

void TestFormWindow::browseWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open(orders());
    // Geometry and visibility checks below are only meaningful once the window has been exposed
    // and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->objectName(), QStringLiteral("FORM_PEDIDOS"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Pedidos de Venda"));
    // Panel3 shown while Panel9 and Panel13 are hidden is how browse mode is recognised here;
    // viewWindow and the link test check the other two panels.
    QVERIFY(w->Panel3->isVisible());
    QVERIFY(!w->Panel9->isVisible());
    QVERIFY(!w->Panel13->isVisible());

    // The master's record view and the items' tab.
    QVERIFY(qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE"))));
    QVERIFY(w->control(QStringLiteral("LBL10_CLIENTE")));
    QVERIFY(qobject_cast<QLineEdit *>(w->control(QStringLiteral("LKP10_CLIENTE"))));
    QVERIFY(w->control(QStringLiteral("BTN10_CLIENTE")));
    QVERIFY(w->MasterSplitter);
    QCOMPARE(w->PageControl->count(), 1);
    QCOMPARE(w->PageControl->tabText(0), QStringLiteral("F1-Itens"));
    QCOMPARE(w->PageControl->widget(0)->objectName(), QStringLiteral("Sheet20"));
    QVERIFY(w->PageControl->widget(0)->findChild<QScrollArea *>(QStringLiteral("Scroll20")));
    DataGrid *items = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(items);
    QVERIFY(items->model());
    QCOMPARE(w->Fichas.size(), 1);
    // The lookup button sits right of its description, never over it.
    QVERIFY(w->control(QStringLiteral("BTN10_CLIENTE"))->geometry().left() >=
            w->control(QStringLiteral("LKP10_CLIENTE"))->geometry().right());

    // One function and one auxiliary query, as buttons and menu items.
    QCOMPARE(w->Panel22->findChildren<QToolButton *>().size(), 2);
    QVERIFY(w->Panel22->isVisible());
    QCOMPARE(w->Funes1->actions().size(), 1);
    QCOMPARE(w->Funes1->actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    QCOMPARE(w->CAuxiliares->actions().first()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    // Triggering the Ctrl+F1 menu action must emit functionRequested exactly once, carrying
    // function number 1.
    QSignalSpy functions(w.get(), &TFExecute::functionRequested);
    w->Funes1->actions().first()->trigger();
    QCOMPARE(functions.count(), 1);
    QCOMPARE(functions.first().first().toInt(), 1);

    // "Ficha 1" shows the items; "Ficha 2" does not exist.
    QList<QAction *> fichas;
    auto *fichario = w->PopupMenu1->findChild<QMenu *>(QStringLiteral("Fichrio1"));
    QVERIFY(fichario);
    QCOMPARE(fichario->title(), QStringLiteral("Fichário"));
    for (QAction *a : fichario->actions()) {
        // Keeps the detail's own entry "Itens" and any "Ficha" entries, skipping the menu's other
        // actions, so fichas[0] is the items sheet and fichas[1] the absent second one.
        if (a->text() == QLatin1String("Itens") || a->text().startsWith(QLatin1String("Ficha")))
            fichas << a;
    }
    QCOMPARE(fichas.first()->text(), QStringLiteral("Itens"));
    QVERIFY(fichas.first()->isVisible());
    QVERIFY(!fichas[1]->isVisible());
    // Asking for a sheet that does not exist leaves the tab control on page 0 instead of moving or
    // failing.
    w->SelectFicha(2);
    QCOMPARE(w->PageControl->currentIndex(), 0);
    QVERIFY(w->close());
}

void TestFormWindow::datesShowWhole_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("shape"); // of the text a new record shows
    // A date-time field 7 pixels wide in the dictionary, and a date field;
    // both default to GETDATE().
    QTest::newRow("H") << QStringLiteral("CLIENTES") << QStringLiteral("EDT10_CADASTRO")
                       << QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$");
    QTest::newRow("D") << QStringLiteral("PEDIDOS") << QStringLiteral("EDT10_DATA")
                       << QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$");
}

void TestFormWindow::datesShowWhole()
{
    QFETCH(QString, form);
    QFETCH(QString, edit);
    QFETCH(QString, shape);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    SessionState &session = env.session;
    // Loads user 1 and grants INCLUSAO on the form under test, so that clicking Incluir can put
    // the window into mode 'I'.
    session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO) "
                                          "VALUES (1, :F, 'S')"),
                           {{QStringLiteral("F"), form}});
    OpenRequest opening;
    opening.currentObjectCode = form;
    auto w = env.open(opening);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Incluir, as the user presses it.
    QTest::mouseClick(w->toolButton(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    auto *field = qobject_cast<QLineEdit *>(w->control(edit));
    QVERIFY(field);
    // QTRY polls, since the GETDATE() default may reach the edit only after the click has
    // returned.
    QTRY_VERIFY(!field->text().isEmpty());
    QVERIFY2(QRegularExpression(shape).match(field->text()).hasMatch(), qPrintable(field->text()));
    // Wider than its text, frame and margins included.
    const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 6;
    QVERIFY2(field->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(field->width()).arg(needed)));
    // Opening and including must raise no UserError; any message is printed on failure.
    QVERIFY2(env.reported.isEmpty(), qPrintable(env.reported.join(QLatin1Char('\n'))));
}

void TestFormWindow::viewWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    OpenRequest o = orders();
    // A record key to open switches to the reading mode: Panel13 shown, Panel3 hidden, and edits
    // read-only.
    o.recordKeyToOpen = 2;
    auto w = env.open(o);
    QVERIFY(!w->Panel3->isVisible());
    QVERIFY(w->Panel13->isVisible());
    auto *client = qobject_cast<QLineEdit *>(w->control(QStringLiteral("EDT10_CLIENTE")));
    QCOMPARE(client->text(), QStringLiteral("2"));
    QVERIFY(client->isReadOnly());
    // Functions are hidden in a record shown for reading.
    QCOMPARE(w->Funes1->actions().size(), 0);
    QCOMPARE(w->CAuxiliares->actions().size(), 1);
    QVERIFY(w->close());
}

void TestFormWindow::linkWindowRefusesToCloseWhilePending()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    OpenRequest o = orders();
    // Linking on CLIENTE = 1 opens the window in link mode, recognised by Panel9.
    o.linkFieldName = QStringLiteral("CLIENTE");
    o.linkFieldValue = 1;
    auto w = env.open(o);
    QVERIFY(w->Panel9->isVisible());
    QVERIFY(!w->Panel3->isVisible());
    // Link mode hides the items grid's first two columns.
    DataGrid *items = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(items->isColumnHidden(0) && items->isColumnHidden(1));
    // The link opening leaves an operation pending, so close returns false, the window stays
    // visible, and exactly one refusal message is reported.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(env.reported, QStringList{QStringLiteral("Existe Operação Pendente, Portanto não é Possível Fechar o Formulário...")});
    // Cancelling the master's pending record and setting the operation to 'N' clears the pending
    // state, after which close is accepted.
    w->session().model().masterDataSet().cancel();
    w->session().setOperation(QLatin1Char('N'), false);
    QVERIFY(w->close());
    // The log is flushed first so that the closed window's execution of PEDIDOS has been written
    // before unfinished executions (FIM IS NULL) are counted.
    env.session.executionLog.flush();
    QCOMPARE(env.session.dados
                 ->selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES "
                                              "WHERE FUNCAO = 'PEDIDOS' AND FIM IS NULL"))
                 .toInt(),
             0);
}

void TestFormWindow::failedOpeningLeavesNoWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    OpenRequest o;
    o.currentObjectCode = QStringLiteral("NAO_EXISTE");
    // An unknown form code makes create throw UserError before any window is returned to the test.
    QVERIFY_THROWS_EXCEPTION(UserError, TFExecute::create(env.session, o));
    // After the throw, no TFExecute may remain among the application's widgets.
    for (QWidget *w : QApplication::allWidgets())
        QVERIFY(!qobject_cast<TFExecute *>(w));
}

void TestFormWindow::splitterHeightIsKept()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open(orders());
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The height is read back from ScrollMaster rather than taken from the 180 requested, because
    // the splitter may adjust the sizes it is given.
    w->MasterSplitter->setSizes({180, 400});
    const int height = w->ScrollMaster->height();
    QVERIFY(w->close());
    // Closing the window stores the header height in FORMULARIOS.FORM_SPLITTER for PEDIDOS.
    QCOMPARE(env.session.dicionario
                 ->selectValue(QStringLiteral("SELECT FORM_SPLITTER FROM FORMULARIOS WHERE FORMULARIO = 'PEDIDOS'"))
                 .toInt(),
             height);

    // The next opening shows the header at that height, whatever the
    // window's own height: the detail tabs take the rest.
    w.reset();
    // The first window has already been destroyed, so only the stored FORM_SPLITTER can carry the
    // height over to this opening.
    auto again = env.open(orders());
    // A further resize to the same 900x700 must leave the header at the stored height.
    again->resize(900, 700);
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(again->ScrollMaster->height(), height);
}

QTEST_MAIN(TestFormWindow)
#include "tst_formwindow.moc"
