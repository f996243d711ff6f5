// Opening a window by request, with a shell of the test's own and no main
// window: what the opener asks reaches the window, an open window is only
// shown, where the window goes by mode, a window opening another, and the
// message for a window nobody has registered.

#include "TestUser.h"

#include "common/Errors.h"
#include "common/session/OpenRequest.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

#include <QTest>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(OpenRequest::Mode)

namespace {

// A window as a runner would be: it keeps the request it was built from and
// the shell it was opened in.
class FakeWindow : public QObject
{
public:
    FakeWindow(const OpenRequest &r, WindowShell &s) : request(r), shell(&s) {}
    OpenRequest request;
    WindowShell *shell;
};

// The shell a main window would be, over a plain list of children.
class FakeShell : public WindowShell
{
public:
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }

    bool ShowChildByName(const QString &name) override
    {
        bool any = false;
        for (const auto &child : children) {
            if (child->objectName().toUpper() == name.toUpper()) {
                shown << child->objectName();
                any = true;
            }
        }
        return any;
    }
    QObject *FindChildByName(const QString &name) override
    {
        QObject *last = nullptr;
        for (const auto &child : children) {
            if (child->objectName().toUpper() == name.toUpper())
                last = child.get();
        }
        return last;
    }
    void FreeChildByName(const QString &name) override
    {
        std::erase_if(children, [&](const auto &c) { return c->objectName().toUpper() == name.toUpper(); });
    }
    void addChild(QObject *window, bool tab) override
    {
        children.emplace_back(window);
        tabs << tab;
    }
    QString statusText(int panel) const override { return mStatus.value(panel); }
    void setStatusText(int panel, const QString &text) override { mStatus.insert(panel, text); }

    std::vector<std::unique_ptr<QObject>> children;
    QList<bool> tabs;
    QStringList shown;

private:
    SessionState mSession;
    WindowFactory mFactory;
    QHash<int, QString> mStatus;
};

} // namespace

class TestWindowOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void requestReachesTheWindow();
    void openWindowIsOnlyShown();
    void placedByMode_data();
    void placedByMode();
    void windowOpensAnotherThroughItsShell();
    void missingWindowNamesItself();
    void grantsDecideWhatOpens();

private:
    std::unique_ptr<FakeShell> mShell;
    int mCreated = 0;
};

void TestWindowOpening::init()
{
    mShell = std::make_unique<FakeShell>();
    mCreated = 0;
    // The menu right opens every object; grantsDecideWhatOpens takes it away.
    TestUser::load(mShell->session().user, 1, {QStringLiteral("MENU")});
    // A form window names itself "FORM_" + its code, as the real one does.
    mShell->factory().add(QStringLiteral("TFExecute"), [this](const OpenRequest &r, WindowShell &shell) {
        ++mCreated;
        auto *w = new FakeWindow(r, shell);
        w->setObjectName(QStringLiteral("FORM_") + r.currentObjectCode);
        return w;
    });
}

void TestWindowOpening::requestReachesTheWindow()
{
    QObject drillSource;
    auto parentConnection = reinterpret_cast<Connection *>(quintptr(0x1000));
    OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"),
                                           QStringLiteral("Pedidos"));
    r.recordKeyToOpen = 41;
    r.recordKeyToEdit = 42;
    r.linkFieldName = QStringLiteral("CLIENTE");
    r.linkFieldValue = 1234;
    r.crmAction = 7;
    r.crmEntity = 8;
    r.setParamValue(3, QStringLiteral("2026-12-01"));
    r.setParamName(3, QStringLiteral("DATA_INICIAL"));
    r.reportShowPreview = QLatin1Char('N');
    r.reportToPdf = QLatin1Char('S');
    r.cloneConnection = false;
    r.sharedConnection = parentConnection;
    r.ediImportFile = QStringLiteral("/tmp/edi/pedido.txt");
    r.drillDownSource = &drillSource;

    QObject *opened = mShell->open(r);
    auto *w = dynamic_cast<FakeWindow *>(opened);
    QVERIFY(w);
    QCOMPARE(w->shell, mShell.get());
    const OpenRequest &got = w->request;
    QCOMPARE(got.className, QStringLiteral("TFExecute"));
    QCOMPARE(got.windowName, QStringLiteral("FORM_PEDIDOS"));
    QCOMPARE(got.currentObjectCode, QStringLiteral("Pedidos"));
    QCOMPARE(got.recordKeyToOpen, 41);
    QCOMPARE(got.recordKeyToEdit, 42);
    QCOMPARE(got.linkFieldName, QStringLiteral("CLIENTE"));
    QCOMPARE(got.linkFieldValue, 1234);
    QCOMPARE(got.crmAction, 7);
    QCOMPARE(got.crmEntity, 8);
    QCOMPARE(got.paramValue(3), QStringLiteral("2026-12-01"));
    QCOMPARE(got.paramName(3), QStringLiteral("DATA_INICIAL"));
    QCOMPARE(got.paramValue(1), QString());
    QCOMPARE(got.reportShowPreview, QLatin1Char('N'));
    QCOMPARE(got.reportToPdf, QLatin1Char('S'));
    QVERIFY(!got.cloneConnection);
    QVERIFY(got.sharedConnection == parentConnection);
    QCOMPARE(got.ediImportFile, QStringLiteral("/tmp/edi/pedido.txt"));
    QCOMPARE(got.drillDownSource.data(), &drillSource);
    QCOMPARE(mShell->children.size(), std::size_t(1));
    QCOMPARE(mShell->children.front().get(), opened);
}

void TestWindowOpening::openWindowIsOnlyShown()
{
    const OpenRequest r =
        OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("CLIENTES"));
    QObject *first = mShell->open(r);
    QCOMPARE(mShell->shown, QStringList());

    // Whatever the caller's letter case.
    const OpenRequest again =
        OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("form_"), QStringLiteral("clientes"));
    QCOMPARE(mShell->open(again), first);
    QCOMPARE(mCreated, 1);
    QCOMPARE(mShell->shown, QStringList{QStringLiteral("FORM_CLIENTES")});
    QCOMPARE(mShell->children.size(), std::size_t(1));

    // A request without a window name always makes a new window.
    OpenRequest unnamed = r;
    unnamed.windowName.clear();
    QVERIFY(mShell->open(unnamed) != first);
    QCOMPARE(mCreated, 2);

    // Once freed, the name opens a new window.
    mShell->FreeChildByName(QStringLiteral("FORM_CLIENTES"));
    QVERIFY(mShell->children.empty());
    QVERIFY(mShell->open(r));
    QCOMPARE(mCreated, 3);
}

void TestWindowOpening::placedByMode_data()
{
    QTest::addColumn<OpenRequest::Mode>("mode");
    QTest::addColumn<bool>("child");
    QTest::addColumn<bool>("tab");
    QTest::newRow("child") << OpenRequest::Mode::Child << true << false;
    QTest::newRow("tab") << OpenRequest::Mode::Tab << true << true;
    QTest::newRow("detached") << OpenRequest::Mode::Detached << false << false;
}

void TestWindowOpening::placedByMode()
{
    QFETCH(OpenRequest::Mode, mode);
    QFETCH(bool, child);
    QFETCH(bool, tab);
    const OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"),
                                                 QStringLiteral("PRODUTOS"), mode);
    std::unique_ptr<QObject> owned(mShell->open(r));
    QVERIFY(owned);
    QCOMPARE(mShell->children.size(), std::size_t(child ? 1 : 0));
    if (child) {
        QCOMPARE(mShell->tabs, QList<bool>{tab});
        // The shell owns its children.
        (void)owned.release();
    }
}

void TestWindowOpening::windowOpensAnotherThroughItsShell()
{
    // A customer window that opens the customer's orders as a nested form
    // on its own connection, knowing neither the form class nor the shell.
    auto parentConnection = reinterpret_cast<Connection *>(quintptr(0x2000));
    std::unique_ptr<QObject> nested;
    mShell->factory().add(QStringLiteral("TFCRM"), [&](const OpenRequest &r, WindowShell &shell) {
        auto *w = new FakeWindow(r, shell);
        w->setObjectName(QStringLiteral("FCRM"));
        OpenRequest orders = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"),
                                                    QStringLiteral("PEDIDOS"), OpenRequest::Mode::Detached);
        orders.linkFieldName = QStringLiteral("CLIENTE");
        orders.linkFieldValue = r.crmEntity;
        orders.cloneConnection = false;
        orders.sharedConnection = parentConnection;
        nested.reset(shell.open(orders));
        return w;
    });
    OpenRequest crm = OpenRequest::forWindow(QStringLiteral("TFCRM"), QStringLiteral("FCRM"));
    crm.crmEntity = 99;
    QVERIFY(mShell->open(crm));
    auto *orders = dynamic_cast<FakeWindow *>(nested.get());
    QVERIFY(orders);
    QCOMPARE(orders->objectName(), QStringLiteral("FORM_PEDIDOS"));
    QCOMPARE(orders->request.linkFieldValue, 99);
    QVERIFY(orders->request.sharedConnection == parentConnection);
    // Only the CRM window became a child; the nested form is its opener's.
    QCOMPARE(mShell->children.size(), std::size_t(1));
    QCOMPARE(mShell->children.front()->objectName(), QStringLiteral("FCRM"));
}

void TestWindowOpening::missingWindowNamesItself()
{
    try {
        mShell->open(OpenRequest::forWindow(QStringLiteral("TFLembretes"), QStringLiteral("FLEMBRETES")));
        QFAIL("an unregistered window opened");
    } catch (const UserError &e) {
        // The user knows the window by what it does, not by its class.
        QCOMPARE(e.message(),
                 QStringLiteral("A janela \"Lembretes\" ainda não está disponível nesta versão do TALVENOR..."));
    }
    QVERIFY(mShell->children.empty());
    const QList<std::pair<QString, QString>> named = {
        {QStringLiteral("TFFormularios"), QStringLiteral("A janela \"Desenvolvimento de Interface\" ainda não está disponível nesta versão do TALVENOR...")},
        {QStringLiteral("TFGED"), QStringLiteral("A janela \"GED\" ainda não está disponível nesta versão do TALVENOR...")},
        {QStringLiteral("TFXYZ"), QStringLiteral("Esta janela ainda não está disponível nesta versão do TALVENOR...")},
    };
    for (const auto &[className, message] : named)
        QCOMPARE(WindowFactory::missingMessage(className), message);
}

// Without the menu right and without a data connection to read a grant
// from, no granted object opens, not even one already open; a request whose
// opener's right stands for the grant, and a window of no granted kind, do.
void TestWindowOpening::grantsDecideWhatOpens()
{
    TestUser::load(mShell->session().user, 7, {QStringLiteral("ERP")});
    mShell->factory().add(QStringLiteral("TFModulo"), [](const OpenRequest &, WindowShell &) { return new QObject; });
    for (const char *className : {"TFExecute", "TFExecute_Cons", "TFExecute_Relat", "TFExecute_Cube", "TFExecute_Painel"}) {
        try {
            mShell->open(OpenRequest::forObject(QString::fromLatin1(className), QStringLiteral("X_"), QStringLiteral("A")));
            QFAIL(className);
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("Acesso Negado..."));
        }
    }
    QCOMPARE(mCreated, 0);
    QVERIFY(mShell->open(OpenRequest::forWindow(QStringLiteral("TFModulo"))));

    OpenRequest own = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("USUARIOS"));
    own.grantRequired = false;
    QVERIFY(mShell->open(own));
    QCOMPARE(mCreated, 1);
    try {
        mShell->open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("USUARIOS")));
        QFAIL("an open window was shown without a grant");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Acesso Negado..."));
    }
    QCOMPARE(mShell->shown, QStringList());
}

QTEST_GUILESS_MAIN(TestWindowOpening)
#include "tst_windowopening.moc"
