// The runners' shared window offscreen, on both backends: its name, title
// and "Janelas" entry, the generated page against its plan, the lookup
// buttons (single and multiple, and through the window factory), the
// editors' colours, "Localizar EAN", the unattended start and the execution
// row closed with the window.

#include "../SampleQueries.h"
#include "SampleSession.h"

#include "dialogs/ErrorReporter.h"
#include "common/log/ExecutionKeyProperty.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "runners/ui/RunnerWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

class TestRunnerWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows make every test function below run once per row, so each test runs once per
    // backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Each Env installs a handler that captures itself. Clearing it after every test keeps a later
    // error from reaching an Env that no longer exists.
    void cleanup() { ErrorReporter::setHandler({}); }
    void startUpAndPage();
    void lookupButtons();
    void finderThroughTheWindowFactory();
    void editorColours();
    void findEan();
    void unattendedStartBuildsNoPage();
    void closingStampsTheExecutionRow();
};

namespace {

// Exists only to re-export bindEditors, so startUpAndPage can call it directly and inspect the
// parameters the editors produce.
class Runner : public RunnerWindow
{
public:
    Runner(std::unique_ptr<RunnerSession> s, const OpenRequest &r, WindowShell *shell)
        : RunnerWindow(std::move(s), r, shell, nullptr)
    {
    }
    using RunnerWindow::bindEditors;
};

// Minimal shell. It records each "Janelas" entry as "objectName=caption" in entries. It finds,
// shows and keeps no children. mFactory is public so a test can register its own windows before
// opening the runner.
class Shell : public WindowShell
{
public:
    explicit Shell(SessionState &s) : mSession(s) {}
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    bool ShowChildByName(const QString &) override { return false; }
    QObject *FindChildByName(const QString &) override { return nullptr; }
    void FreeChildByName(const QString &) override {}
    void addChild(QObject *, bool) override {}
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}
    void addWindowEntry(QObject *window, const QString &caption) override
    {
        // For the sales query this yields "CONS_VENDAS=Vendas por Cliente", the single entry
        // startUpAndPage expects.
        entries << window->objectName() + QLatin1Char('=') + caption;
    }
    QStringList entries;
    WindowFactory mFactory;

private:
    SessionState &mSession;
};

// The base class builds the session before shell, which keeps a reference to it. Every UserError
// message reported while the Env lives is appended to reported.
struct Env : SampleSession
{
    Shell shell{session};
    QStringList reported;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        SampleQueries::writeSales(*session.dicionario);
        // Makes PRODUTO of VENDAS a lookup on #PRODUTOS. The tests rely on it being a read-only
        // multiple selection that shows "Selecione...".
        SampleQueries::param(*session.dicionario, QStringLiteral("VENDAS"), 30, QStringLiteral("PRODUTO"),
                             QStringLiteral("Produtos"), 20, QStringLiteral("#PRODUTOS"));
        // startUpAndPage expects the child geometry to come out as QRect(1, 1, 700, 500) from
        // these sizes.
        session.childWidth = 700;
        session.childHeight = 500;
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
    }
    // Runs before the base SampleSession is destroyed, so pending log rows are written while the
    // session's connections still exist.
    ~Env() { session.executionLog.flush(); }

    // A default OpenRequest names no parameter values, so the window starts interactively and
    // builds its parameter page. unattendedStartBuildsNoPage passes one that does.
    std::unique_ptr<Runner> open(OpenRequest r = {})
    {
        auto w = std::make_unique<Runner>(
            RunnerSession::open(session, RunnerPolicy::of(RunnerKind::Query), QStringLiteral("VENDAS")), r, &shell);
        // Showing the window is needed for the focus-driven tests (colours, EAN) to get focus at
        // all.
        w->show();
        return w;
    }
};

} // namespace

void TestRunnerWindow::startUpAndPage()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QCOMPARE(w->objectName(), QStringLiteral("CONS_VENDAS"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Vendas por Cliente"));
    QCOMPARE(w->geometry(), QRect(1, 1, 700, 500));
    QCOMPARE(env.shell.entries, QStringList{QStringLiteral("CONS_VENDAS=Vendas por Cliente")});
    // A key other than "0" shows an execution row was registered when the window opened.
    // closingStampsTheExecutionRow reads that row back.
    QVERIFY(ExecutionKeyProperty::of(w.get()) != QLatin1String("0"));
    QCOMPARE(w->PageControl->tabText(0), QStringLiteral("Parâmetros"));

    // Every planned part is where the plan puts it.
    QCOMPARE(w->pagePlan().size(), 3);
    // The plan drives the check. Each planned parameter must have an editor with the planned
    // geometry, read-only flag and text. A button must exist exactly when planned, with the
    // planned geometry and tooltip.
    for (const PlannedParameter &p : w->pagePlan()) {
        QLineEdit *e = w->editor(p.name);
        QVERIFY(e);
        QCOMPARE(e->objectName(), p.name);
        QCOMPARE(e->geometry(), p.editor);
        QCOMPARE(e->isReadOnly(), p.readOnly);
        QCOMPARE(e->text(), p.text);
        QCOMPARE(w->lookupButton(p.name) != nullptr, p.hasButton);
        if (p.hasButton) {
            QCOMPARE(w->lookupButton(p.name)->geometry(), p.button);
            QCOMPARE(w->lookupButton(p.name)->toolTip(), p.hint);
        }
    }
    QCOMPARE(w->editor(QStringLiteral("DATA_INI"))->width(), 100);
    QCOMPARE(w->editor(QStringLiteral("PRODUTO"))->text(), QStringLiteral("Selecione..."));
    QVERIFY(!w->lookupButton(QStringLiteral("DATA_INI")));

    w->editor(QStringLiteral("DATA_INI"))->setText(QStringLiteral("01/02/2024"));
    w->editor(QStringLiteral("CLIENTE"))->setText(QStringLiteral("2"));
    // The date text is read day first: "01/02/2024" binds as QDate(2024, 2, 1). CLIENTE stays the
    // string "2". PRODUTO, still showing its "Selecione..." placeholder, is not bound at all.
    const SqlParams params = w->bindEditors(w->session().storedSql());
    QCOMPARE(params.value(QStringLiteral("DATA_INI")), QVariant(QDate(2024, 2, 1)));
    QCOMPARE(params.value(QStringLiteral("CLIENTE")), QVariant(QStringLiteral("2")));
    QVERIFY(!params.contains(QStringLiteral("PRODUTO")));
}

void TestRunnerWindow::lookupButtons()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QStringList asked;
    // Records each lookup asked for, with " S" for a multiple selection and " N" for a single one,
    // and always answers key "2".
    w->prompts().pickRecord = [&](const QString &lookup, bool multiple) {
        asked << lookup + (multiple ? QStringLiteral(" S") : QStringLiteral(" N"));
        return PickedRecord{QStringLiteral("2")};
    };
    QTest::mouseClick(w->lookupButton(QStringLiteral("CLIENTE")), Qt::LeftButton);
    QCOMPARE(w->editor(QStringLiteral("CLIENTE"))->text(), QStringLiteral("2"));
    // The multiple lookup on PRODUTO does reach the picker, but its editor keeps the placeholder
    // instead of taking the key.
    QTest::mouseClick(w->lookupButton(QStringLiteral("PRODUTO")), Qt::LeftButton);
    QCOMPARE(w->editor(QStringLiteral("PRODUTO"))->text(), QStringLiteral("Selecione..."));
    QCOMPARE(asked, (QStringList{QStringLiteral("CLIENTES N"), QStringLiteral("PRODUTOS S")}));
    // A lookup whose table the dictionary lacks opens no finder.
    env.session.dicionario->execute(QStringLiteral("DELETE FROM TABELAS WHERE TABELA = 'PRODUTOS'"));
    asked.clear();
    // With the PRODUTOS row gone from TABELAS, the click only reports the missing table and never
    // calls pickRecord.
    QTest::mouseClick(w->lookupButton(QStringLiteral("PRODUTO")), Qt::LeftButton);
    QCOMPARE(env.reported, QStringList{QStringLiteral("A Tabela PRODUTOS do Parâmetro PRODUTO Não Existe no Dicionário...")});
    QVERIFY(asked.isEmpty());
    // Nothing chosen: the editor is emptied.
    w->prompts().pickRecord = [](const QString &, bool) { return PickedRecord{}; };
    // An empty PickedRecord clears the editor rather than leaving the previous "2".
    QTest::mouseClick(w->lookupButton(QStringLiteral("CLIENTE")), Qt::LeftButton);
    QCOMPARE(w->editor(QStringLiteral("CLIENTE"))->text(), QString());
}

namespace {

// The record finder as the window factory hands it over: a finished
// dialog holding its answer.
class FakeFinder : public QObject
{
public:
    // Answers key "1" only for a single selection (param 1 "N") and leaves SelectedKey empty
    // otherwise. The runner reads the choice from that property on the object the factory returns.
    explicit FakeFinder(const OpenRequest &r)
    {
        setProperty("SelectedKey", r.paramValue(1) == QLatin1String("N") ? QStringLiteral("1") : QString());
        request = r;
    }
    OpenRequest request;
};

} // namespace

// No pickRecord stub is set here, so the click must go through the factory's "TFConsulta"
// registration. The request carries the lookup table as the object code and SELECAO_MULTIPLA as
// its first parameter.
void TestRunnerWindow::finderThroughTheWindowFactory()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QStringList created;
    env.shell.mFactory.add(QStringLiteral("TFConsulta"), [&](const OpenRequest &r, WindowShell &) -> QObject * {
        created << r.currentObjectCode + QLatin1Char(' ') + r.paramName(1) + QLatin1Char('=') + r.paramValue(1);
        return new FakeFinder(r);
    });
    auto w = env.open();
    QTest::mouseClick(w->lookupButton(QStringLiteral("CLIENTE")), Qt::LeftButton);
    QCOMPARE(w->editor(QStringLiteral("CLIENTE"))->text(), QStringLiteral("1"));
    QCOMPARE(created, QStringList{QStringLiteral("CLIENTES SELECAO_MULTIPLA=N")});
    QVERIFY(env.reported.isEmpty());
}

// Offscreen, focus only arrives after the window is made active and the focus event is processed,
// hence setActiveWindow and the QTRY waits. A focused editor takes the tooltip base colour and
// returns to the application's base colour when focus leaves.
void TestRunnerWindow::editorColours()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    QApplication::setActiveWindow(w.get());
    QLineEdit *e = w->editor(QStringLiteral("CLIENTE"));
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());
    QCOMPARE(e->palette().color(QPalette::Base), e->palette().color(QPalette::ToolTipBase));
    w->editor(QStringLiteral("DATA_INI"))->setFocus();
    QTRY_VERIFY(!e->hasFocus());
    QCOMPARE(e->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

void TestRunnerWindow::findEan()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The EAN table lives in the data connection, not the dictionary. Its single row maps "789" to
    // "P-1".
    env.session.dados->execute(QStringLiteral("CREATE TABLE PRODUTOS_EAN (EAN VARCHAR(20), PRODUTO VARCHAR(20))"));
    env.session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('789', 'P-1')"));
    auto w = env.open();
    QApplication::setActiveWindow(w.get());
    QString typed = QStringLiteral("789");
    QStringList asked;
    // Replaces the input dialog: it records title/prompt and returns whatever typed holds at call
    // time, so later steps change the answer by reassigning typed.
    w->prompts().input = [&](const QString &title, const QString &prompt, const QString &) -> std::optional<QString> {
        asked << title + QLatin1Char('/') + prompt;
        return typed;
    };
    QLineEdit *client = w->editor(QStringLiteral("CLIENTE"));
    client->setFocus();
    QTRY_VERIFY(client->hasFocus());
    // Acts on the focused editor, writing there the product found for the typed EAN.
    w->FindEanProduct();
    QCOMPARE(client->text(), QStringLiteral("P-1"));
    QCOMPARE(asked, QStringList{QStringLiteral("Localizar EAN/Informe o EAN")});

    typed = QStringLiteral("000");
    client->setText(QStringLiteral("x"));
    // An unknown EAN throws UserError instead of reporting it, and the focused editor keeps its
    // text.
    QVERIFY_THROWS_EXCEPTION(UserError, w->FindEanProduct());
    QCOMPARE(client->text(), QStringLiteral("x"));
    // A read-only editor (the multiple selection) is never written.
    typed = QStringLiteral("789");
    QLineEdit *products = w->editor(QStringLiteral("PRODUTO"));
    products->setFocus();
    QTRY_VERIFY(products->hasFocus());
    w->FindEanProduct();
    QCOMPARE(products->text(), QStringLiteral("Selecione..."));
}

// A request that already gives DATA_INI a value makes the start unattended. No page plan and no
// editors are built.
void TestRunnerWindow::unattendedStartBuildsNoPage()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    OpenRequest r;
    r.setParamName(1, QStringLiteral("DATA_INI"));
    r.setParamValue(1, QStringLiteral("01/01/2024"));
    auto w = env.open(r);
    QVERIFY(w->isUnattended());
    QVERIFY(w->pagePlan().isEmpty());
    QVERIFY(!w->editor(QStringLiteral("DATA_INI")));
}

void TestRunnerWindow::closingStampsTheExecutionRow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open();
    const QString key = ExecutionKeyProperty::of(w.get());
    // Closing must succeed and stamp FIM on the execution row keyed by the window's execution key.
    // The flush pushes the pending log write to the table before the select reads it.
    QVERIFY(w->close());
    env.session.executionLog.flush();
    QVERIFY(!env.session.dados
                 ->selectValue(QStringLiteral("SELECT FIM FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES WHERE REGISTRO = :K"),
                               {{QStringLiteral("K"), key.toLongLong()}})
                 .isNull());
}

QTEST_MAIN(TestRunnerWindow)
#include "tst_runnerwindow.moc"
