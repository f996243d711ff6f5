// The main window over a real session: the group bar's rights, the users
// entry, favourites and the activation steps after a login, on both backends.

#include "TestInstallation.h"

#include "app/shell/GroupBarTable.h"
#include "dialogs/ChildActivation.h"
#include "dialogs/ErrorReporter.h"
#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/TFAlterar_Senha.h"
#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WindowCatalogue.h"
#include "common/install/PasswordDigest.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// The module windows the group bar opens: class and child name.
const QList<std::pair<QString, QString>> kModuleWindows = {
    {QStringLiteral("TFFuncoes"), QStringLiteral("FFUNCOES")},
    {QStringLiteral("TFFuncoes_Cons"), QStringLiteral("FFUNCOES_CONS")},
    {QStringLiteral("TFFuncoes_Relat"), QStringLiteral("FFUNCOES_RELAT")},
    {QStringLiteral("TFCRM"), QStringLiteral("FCRM")},
    {QStringLiteral("TFProjetos"), QStringLiteral("FPROJETOS")},
    {QStringLiteral("TFWorkflw"), QStringLiteral("FWORKFLW")},
    {QStringLiteral("TFFuncoes_Cubos"), QStringLiteral("FFUNCOES_CUBOS")},
    {QStringLiteral("TFFuncoes_Paineis"), QStringLiteral("FFUNCOES_PAINEIS")},
    {QStringLiteral("TFTabelas"), QStringLiteral("FTABELAS")},
    {QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS")},
    {QStringLiteral("TFVerLog"), QStringLiteral("FVERLOG")},
    {QStringLiteral("TFLocks"), QStringLiteral("FLOCKS")},
};

// A session logged in as MARIA with the given rights.
struct Session
{
    // Declared before menu, so menu is destroyed first and never outlives the installation its
    // session data was opened from.
    std::unique_ptr<TestInstallation> inst;
    TFMenu menu;
    QStringList created;
    // Every message that reaches ErrorReporter while this session lives, in arrival order; a
    // refused click adds one entry here instead of a dialog.
    QStringList errors;

    // Builds MARIA's USUARIOS row as user 7, then points the menu's session at it, registers the
    // window factories and shows the menu; every Session test starts from this state.
    explicit Session(std::unique_ptr<TestInstallation> installation, const QStringList &rights,
                     const QString &dashboard = {})
        : inst(std::move(installation))
    {
        QString columns = QStringLiteral("USUARIO, LOGIN, DASHBOARD");
        QString values = QStringLiteral(":U, :L, :D");
        // Each right becomes one more column set to 'S': rights {"ERP", "CRM"} give columns
        // "USUARIO, LOGIN, DASHBOARD, ERP, CRM" and values ":U, :L, :D, 'S', 'S'".
        for (const QString &r : rights) {
            columns += QStringLiteral(", ") + r;
            values += QStringLiteral(", 'S'");
        }
        // An empty dashboard binds a null QVariant, so DASHBOARD stays NULL rather than holding an
        // empty string.
        inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (%1) VALUES (%2)").arg(columns, values),
                             {{QStringLiteral("U"), 7}, {QStringLiteral("L"), QStringLiteral("MARIA")},
                              {QStringLiteral("D"), dashboard.isEmpty() ? QVariant() : QVariant(dashboard)}});
        menu.session().dados = inst->openData(QStringLiteral("MARIA"));
        menu.session().options.setEdit(1, QStringLiteral("MARIA"));
        // The login opens the user row.
        menu.openUserRow();
        // The handler captures this, so the destructor clears it again; a later error would
        // otherwise be appended to a destroyed Session.
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
        // The program's own windows, then stand-ins in place of the runners and
        // modules: each names itself the way the real one does and records
        // its creation.
        registerProgramWindows(menu.factory());
        // Registers a factory for className that builds a plain QWidget, takes its object name and
        // title from name(request), and appends that name to created before handing the widget
        // back.
        const auto standIn = [this](const QString &className, std::function<QString(const OpenRequest &)> name) {
            menu.factory().add(className, [this, name](const OpenRequest &r, WindowShell &) {
                auto *w = new QWidget;
                w->setObjectName(name(r));
                w->setWindowTitle(w->objectName());
                created << w->objectName();
                return w;
            });
        };
        // Each runner class joins its prefix to the request's current object code: TFExecute
        // opening CLIENTES yields FORM_CLIENTES, the name the favourite and grant tests look for.
        const QList<std::pair<QString, QString>> runners = {
            {QStringLiteral("TFExecute"), QStringLiteral("FORM_")},
            {QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_")},
            {QStringLiteral("TFExecute_Relat"), QStringLiteral("RELAT_")},
            {QStringLiteral("TFExecute_Painel"), QStringLiteral("PAINEL_")},
        };
        for (const auto &[className, prefix] : runners)
            standIn(className, [prefix = prefix](const OpenRequest &r) { return prefix + r.currentObjectCode; });
        for (const auto &[className, windowName] : kModuleWindows)
            standIn(className, [windowName = windowName](const OpenRequest &) { return windowName; });
        standIn(QStringLiteral("TFLembretes"), [](const OpenRequest &) { return QStringLiteral("FLEMBRETES"); });
        // A fixed size keeps sizes predictable (the ERP entry's child height is derived from it),
        // and showing the menu lets the group lists become visible for clickEntry.
        menu.resize(1000, 700);
        menu.show();
    }
    // Clears the handler so errors raised after this session ends are not written into freed
    // memory.
    ~Session() { ErrorReporter::setHandler({}); }

    // Selects the group, waits until its list is actually visible, then sends a real left click to
    // the item's centre on the list's viewport, so the menu reacts as it does to a user's click.
    void clickEntry(int group, int row)
    {
        menu.RzGroupBar1->setCurrentIndex(group);
        QListWidget *list = menu.RzGroupBar1->group(group);
        QTRY_VERIFY(list->isVisible());
        QListWidgetItem *item = list->item(row);
        QVERIFY(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    // A grant row of MARIA's: TIPO as the favourites number the kinds.
    void grant(int tipo, const QString &code)
    {
        // Maps TIPO to the grant table and its code column; only kinds 1, 2, 3 and 5 have one, and
        // every call in this file passes one of those.
        static const QHash<int, std::pair<QString, QString>> tables = {
            {1, {QStringLiteral("USUARIOS_FORMULARIOS"), QStringLiteral("FORMULARIO")}},
            {2, {QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA")}},
            {3, {QStringLiteral("USUARIOS_RELATORIOS"), QStringLiteral("RELATORIO")}},
            {5, {QStringLiteral("USUARIOS_CUBOS"), QStringLiteral("CUBO")}}};
        // value() returns a copy; binding it to const auto& keeps that temporary alive for the
        // rest of the function.
        const auto &[table, column] = tables.value(tipo);
        // User 7 matches the USUARIOS row the constructor inserts for MARIA.
        inst->data().execute(QStringLiteral("INSERT INTO %1 (USUARIO, %2) VALUES (7, :C)").arg(table, column),
                             {{QStringLiteral("C"), code}});
    }

    void addFavourite(int tipo, const QString &nome, const QString &titulo)
    {
        // TIPO is stored as given, so favourites of kinds with no grant table or runner (4 and 12
        // in favourites()) can be set up too.
        inst->data().execute(QStringLiteral("INSERT INTO FAVORITOS (USUARIO, TIPO, NOME, TITULO) VALUES (7, :T, :N, :TI)"),
                             {{QStringLiteral("T"), tipo}, {QStringLiteral("N"), nome},
                              {QStringLiteral("TI"), titulo}});
    }
};

// A child window counting the activations it takes as its own.
class ActivationCounter : public QWidget
{
public:
    // Reset by the test before it switches windows, since opening a child already counts
    // activations.
    int activations = 0;

protected:
    bool event(QEvent *e) override
    {
        // Counts only the WindowActivate events ChildActivation::isOwn accepts for this widget;
        // every event, counted or not, still goes on to QWidget.
        if (e->type() == QEvent::WindowActivate && ChildActivation::isOwn(this))
            ++activations;
        return QWidget::event(e);
    }
};

// Linear search returning the first entry whose class name matches, or -1; an empty name finds the
// first entry with no class, which usersEntry relies on.
int indexOfEntry(const QString &className)
{
    const QList<GroupBarEntry> &all = GroupBarTable::entries();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).className == className)
            return i;
    }
    return -1;
}

// The row is the number of earlier table entries sharing the group: with Erp entries at indices 0,
// 2 and 4, index 4 gives row 2. entryIndex must be valid, as at() is called with it.
int rowInGroup(int entryIndex)
{
    const GroupBarEntry &e = GroupBarTable::entries().at(entryIndex);
    int row = 0;
    for (int i = 0; i < entryIndex; ++i)
        row += GroupBarTable::entries().at(i).group == e.group;
    return row;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: every test below runs once per backend row that TestInstallation adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void groupBarRights_data();
    void groupBarRights();
    void openEntryIsOnlyShown();
    void erpEntrySetsChildHeightEvenWhenRefused();
    void usersEntry();
    void favourites();
    void favouriteOfARemovedGrant_data();
    void favouriteOfARemovedGrant();
    void activationOncePerLogin();
    void windowList();
    void childActivation();
};

// One row per entry needing no right; otherwise a granted row with just that right and a refused
// row with all the others, so each column is checked from both sides.
void TestMainWindow::groupBarRights_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<QString>("window"); // empty: "Acesso Restrito..."
    QTest::addColumn<bool>("tab");
    struct Entry
    {
        const char *name;
        int group;
        int row;
        const char *right; // empty: none needed
        const char *window;
        bool tab;
    };
    const Entry entries[] = {
        {"ERP 1", GroupBarTable::Erp, 0, "ERP", "FFUNCOES", true},
        {"ERP 2", GroupBarTable::Erp, 1, "CONSULTAS", "FFUNCOES_CONS", true},
        {"ERP 3", GroupBarTable::Erp, 2, "RELATORIOS", "FFUNCOES_RELAT", true},
        {"CRM 1", GroupBarTable::Crm, 0, "CRM", "FCRM", false},
        {"Projetos 1", GroupBarTable::Projetos, 0, "", "FPROJETOS", false},
        {"Workflow 1", GroupBarTable::Workflow, 0, "WORKFLOW", "FWORKFLW", false},
        {"BI 1", GroupBarTable::Bi, 0, "CUBOS", "FFUNCOES_CUBOS", true},
        {"BI 2", GroupBarTable::Bi, 1, "", "FFUNCOES_PAINEIS", true},
        {"Ferramentas 1", GroupBarTable::Ferramentas, 0, "BANCO_DADOS", "FTABELAS", false},
        {"Ferramentas 2", GroupBarTable::Ferramentas, 1, "FERRAMENTAS", "FFORMULARIOS", false},
        {"Ferramentas 4", GroupBarTable::Ferramentas, 3, "BANCO_DADOS", "FVERLOG", false},
        {"Ferramentas 5", GroupBarTable::Ferramentas, 4, "BANCO_DADOS", "FLOCKS", false},
    };
    // Every right but the one asked for: a wrong column in the table refuses.
    const QStringList allRights = {"ERP", "CONSULTAS", "RELATORIOS", "CRM", "WORKFLOW", "CUBOS", "BANCO_DADOS",
                                   "FERRAMENTAS", "USUARIOS"};
    for (const Entry &e : entries) {
        const QString right = QString::fromLatin1(e.right);
        if (right.isEmpty()) {
            QTest::addRow("%s, no right needed", e.name) << e.group << e.row << QStringList() << e.window << e.tab;
            continue;
        }
        QTest::addRow("%s granted", e.name) << e.group << e.row << QStringList{right} << e.window << e.tab;
        // The refused row holds every other right: "ERP 2 refused" has all but CONSULTAS, so a
        // check of the wrong column would find 'S' and open the window.
        QStringList others = allRights;
        others.removeAll(right);
        // An empty window marks the refused case for groupBarRights; tab is passed along but only
        // read when granted.
        QTest::addRow("%s refused", e.name) << e.group << e.row << others << "" << e.tab;
    }
}

// Granted: no errors, exactly the expected window created and findable by name, and a tab only for
// entries marked as tabbed. Refused: the single restricted-access message and nothing created.
void TestMainWindow::groupBarRights()
{
    QFETCH(int, group);
    QFETCH(int, row);
    QFETCH(QStringList, rights);
    QFETCH(QString, window);
    QFETCH(bool, tab);
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), rights);
    s.clickEntry(group, row);
    if (!window.isEmpty()) {
        QCOMPARE(s.errors, QStringList());
        QCOMPARE(s.created, QStringList{window});
        QVERIFY(s.menu.FindChildByName(window));
        QCOMPARE(s.menu.AdvMDITabSet1->count(), tab ? 1 : 0);
    } else {
        QCOMPARE(s.errors, QStringList{QStringLiteral("Acesso Restrito...")});
        QVERIFY(s.created.isEmpty());
    }
}

// A second click on an entry whose window is open must not build another: the minimised window is
// only restored, so created keeps one name.
void TestMainWindow::openEntryIsOnlyShown()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {QStringLiteral("CONSULTAS")});
    const int index = indexOfEntry(QStringLiteral("TFFuncoes_Cons"));
    s.clickEntry(GroupBarTable::Erp, rowInGroup(index));
    s.menu.mdiArea()->subWindowList().first()->showMinimized();
    s.clickEntry(GroupBarTable::Erp, rowInGroup(index));
    QCOMPARE(s.created.size(), 1);
    QVERIFY(!s.menu.mdiArea()->subWindowList().first()->isMinimized());
    // Closing the window removes its tab.
    s.menu.mdiArea()->subWindowList().first()->close();
    // Polls the event loop until the tab count reaches 0 after the close.
    QTRY_COMPARE(s.menu.AdvMDITabSet1->count(), 0);
}

// childHeight is zeroed first so the comparison proves the refused click still wrote it; with the
// 700-pixel height set in Session it becomes 700 - 95 = 605.
void TestMainWindow::erpEntrySetsChildHeightEvenWhenRefused()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
    s.menu.session().childHeight = 0;
    s.clickEntry(GroupBarTable::Erp, 0);
    QCOMPARE(s.errors, QStringList{QStringLiteral("Acesso Restrito...")});
    QCOMPARE(s.menu.session().childHeight, s.menu.height() - 95);
}

void TestMainWindow::usersEntry()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {QStringLiteral("USUARIOS")});
    const int index = indexOfEntry(QString()); // the users entry has no class of its own
    QCOMPARE(GroupBarTable::entries().at(index).special, GroupBarEntry::Special::Users);
    const int row = rowInGroup(index);

    // With automatic login the users entry refuses with its own message and opens nothing.
    s.menu.session().automaticLogin = true;
    s.clickEntry(GroupBarTable::Ferramentas, row);
    QCOMPARE(s.errors, QStringList{GroupBarTable::autoLoginUsersMessage()});
    QVERIFY(s.created.isEmpty());

    s.errors.clear();
    s.menu.session().automaticLogin = false;
    // Two clicks but one FORM_USUARIOS: the second only shows the form already open.
    s.clickEntry(GroupBarTable::Ferramentas, row);
    s.clickEntry(GroupBarTable::Ferramentas, row);
    QCOMPARE(s.created, QStringList{QStringLiteral("FORM_USUARIOS")});

    // Without the right: the program's own password change, its fields
    // cleared at every use.
    s.menu.session().user.clear();
    // Removes the USUARIOS right from every row, so the entry falls back to the password change
    // dialog.
    s.inst->data().execute(QStringLiteral("UPDATE USUARIOS SET USUARIOS = 'N'"));
    QStringList shown;
    // Both hooks record their text in shown instead of opening a box, so the modal loop of the
    // dialog is the only one to drive.
    LoginMessages::information = [&shown](QWidget *, const QString &text) { shown << text; };
    LoginMessages::error = LoginMessages::information;
    const QString salt = s.inst->settings().passwordSalt;
    s.menu.session().settings = s.inst->settings();
    // Stores the digest of Antiga#1 with the installation's salt, the current password the first
    // round types.
    s.inst->data().execute(QStringLiteral("UPDATE USUARIOS SET SENHA = :S WHERE LOGIN = 'MARIA'"),
                           {{QStringLiteral("S"), passwordDigest(QStringLiteral("Antiga#1"), salt)}});
    // The field must be empty before typing; this is how the test checks that the dialog clears
    // its fields each time it is shown.
    const auto fill = [](QWidget *d, const char *name, const QString &text) {
        auto *edit = d->findChild<QLineEdit *>(QString::fromLatin1(name));
        QVERIFY(edit && edit->text().isEmpty());
        QTest::keyClicks(edit, text);
    };
    int dialogs = 0;
    // Round one changes Antiga#1 to Nova#2, round two Nova#2 to Nova#3; current is chosen while
    // dialogs is 0 or 1, before that round's dialog opens.
    for (const QString &password : {QStringLiteral("Nova#2"), QStringLiteral("Nova#3")}) {
        const QString current = dialogs == 0 ? QStringLiteral("Antiga#1") : QStringLiteral("Nova#2");
        // Queued before the click, so it fires inside the dialog's modal event loop, when the
        // dialog is the active modal widget; dialogs and fill are captured by reference, the two
        // passwords by value.
        QTimer::singleShot(0, [&, password, current] {
            QWidget *d = QApplication::activeModalWidget();
            QVERIFY(qobject_cast<TFAlterar_Senha *>(d));
            ++dialogs;
            fill(d, "Edit1", current);
            fill(d, "Edit2", password);
            fill(d, "Edit3", password);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Confirmar")), Qt::LeftButton);
        });
        s.clickEntry(GroupBarTable::Ferramentas, row);
    }
    QCOMPARE(dialogs, 2);
    QCOMPARE(s.errors, QStringList());
    QCOMPARE(shown, (QStringList{QStringLiteral("Senha Alterada com Sucesso..."),
                                 QStringLiteral("Senha Alterada com Sucesso...")}));
    // The stored digest must equal Nova#3's with the same salt, so both changes were saved in
    // order.
    QCOMPARE(s.inst->data().selectValue(QStringLiteral("SELECT SENHA FROM USUARIOS WHERE LOGIN = 'MARIA'")).toByteArray(),
             passwordDigest(QStringLiteral("Nova#3"), salt));
    // One TFAlterar_Senha child after two uses: the same dialog is reused rather than built again.
    QCOMPARE(s.menu.findChildren<TFAlterar_Senha *>().size(), 1);
}

// Five favourites of kinds 1, 2, 3, 4 and 12, but grants only for the first three; all five are
// listed, and clicking every row opens only the three granted objects.
void TestMainWindow::favourites()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
    s.addFavourite(1, QStringLiteral("CLIENTES"), QStringLiteral("Clientes"));
    s.addFavourite(2, QStringLiteral("VENDAS"), QStringLiteral("Vendas do Mês"));
    s.addFavourite(3, QStringLiteral("ESTOQUE"), QStringLiteral("Estoque"));
    s.addFavourite(4, QStringLiteral("X"), QStringLiteral("Outro tipo"));
    s.addFavourite(12, QStringLiteral("Y"), QStringLiteral("Tipo doze"));
    s.grant(1, QStringLiteral("CLIENTES"));
    s.grant(2, QStringLiteral("VENDAS"));
    s.grant(3, QStringLiteral("ESTOQUE"));
    s.menu.loadFavourites();
    QCOMPARE(s.menu.favourites().size(), 5);
    // Row 1 holds the title of the second favourite added.
    QCOMPARE(s.menu.RzGroupBar1->group(GroupBarTable::Favoritos)->item(1)->text(), QStringLiteral("Vendas do Mês"));

    for (int row = 0; row < 5; ++row)
        s.clickEntry(GroupBarTable::Favoritos, row);
    QCOMPARE(s.created, (QStringList{QStringLiteral("FORM_CLIENTES"), QStringLiteral("CONS_VENDAS"),
                                     QStringLiteral("RELAT_ESTOQUE")}));

    // An open window is only shown; a closed one is opened again.
    s.clickEntry(GroupBarTable::Favoritos, 0);
    QCOMPARE(s.created.size(), 3);
    delete s.menu.FindChildByName(QStringLiteral("FORM_CLIENTES"))->parentWidget();
    s.clickEntry(GroupBarTable::Favoritos, 0);
    QCOMPARE(s.created.size(), 4);
    QCOMPARE(s.created.last(), QStringLiteral("FORM_CLIENTES"));
}

// Each row names the grant table revoke clears for its kind; the cube kind needs the
// TFExecute_Cube factory the test adds itself.
void TestMainWindow::favouriteOfARemovedGrant_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("revoke");
    QTest::newRow("form") << 1 << QStringLiteral("CLIENTES") << QStringLiteral("FORM_CLIENTES")
                          << QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = 7");
    QTest::newRow("query") << 2 << QStringLiteral("VENDAS") << QStringLiteral("CONS_VENDAS")
                           << QStringLiteral("DELETE FROM USUARIOS_CONSULTAS WHERE USUARIO = 7");
    QTest::newRow("report") << 3 << QStringLiteral("ESTOQUE") << QStringLiteral("RELAT_ESTOQUE")
                            << QStringLiteral("DELETE FROM USUARIOS_RELATORIOS WHERE USUARIO = 7");
    QTest::newRow("cube") << 5 << QStringLiteral("GIRO") << QStringLiteral("CUBO_GIRO")
                          << QStringLiteral("DELETE FROM USUARIOS_CUBOS WHERE USUARIO = 7");
}

// A favourite opens its object while the grant lasts; once the grant is
// removed it refuses, though the favourite stays.
void TestMainWindow::favouriteOfARemovedGrant()
{
    QFETCH(int, tipo);
    QFETCH(QString, code);
    QFETCH(QString, window);
    QFETCH(QString, revoke);
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
    s.menu.factory().add(QStringLiteral("TFExecute_Cube"), [&s](const OpenRequest &r, WindowShell &) {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("CUBO_") + r.currentObjectCode);
        s.created << w->objectName();
        return w;
    });
    s.addFavourite(tipo, code, QStringLiteral("Favorito"));
    s.grant(tipo, code);
    s.menu.loadFavourites();

    s.clickEntry(GroupBarTable::Favoritos, 0);
    QCOMPARE(s.errors, QStringList());
    QCOMPARE(s.created, QStringList{window});
    // The window is deleted so the second click cannot just show it and must pass the grant check
    // again.
    delete s.menu.FindChildByName(window)->parentWidget();

    s.inst->data().execute(revoke);
    s.clickEntry(GroupBarTable::Favoritos, 0);
    // The favourite path refuses with "Acesso Negado...", unlike the group bar's "Acesso
    // Restrito...", and the favourite itself stays listed.
    QCOMPARE(s.errors, QStringList{QStringLiteral("Acesso Negado...")});
    QCOMPARE(s.created, QStringList{window});
    QVERIFY(!s.menu.FindChildByName(window));
    QCOMPARE(s.menu.favourites().size(), 1);
}

// Dashboard VENDAS, edit option 10 naming PEDIDOS with a grant for it, and a login result of 1:
// one activation opens the reminders, the form PEDIDOS and the VENDAS panel, in that order.
void TestMainWindow::activationOncePerLogin()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {}, QStringLiteral("VENDAS"));
    s.addFavourite(1, QStringLiteral("CLIENTES"), QStringLiteral("Clientes"));
    s.grant(1, QStringLiteral("PEDIDOS"));
    s.menu.session().options.setEdit(10, QStringLiteral("PEDIDOS"));
    s.menu.setLoginResult(1);
    s.menu.runActivation();
    QCOMPARE(s.created, (QStringList{QStringLiteral("FLEMBRETES"), QStringLiteral("FORM_PEDIDOS"),
                                     QStringLiteral("PAINEL_VENDAS")}));
    QCOMPARE(s.menu.favourites().size(), 1);
    QCOMPARE(s.menu.AdvMDITabSet1->count(), 1);

    // Every closing dialog re-activates the main window: nothing runs again,
    // and a window the user resized keeps its size.
    s.menu.resize(640, 480);
    for (int i = 0; i < 3; ++i)
        s.menu.runActivation();
    QCOMPARE(s.created.size(), 3);
    QCOMPARE(s.menu.size(), QSize(640, 480));
    QCOMPARE(s.menu.favourites().size(), 1);

    // A new login runs the login's steps again; open windows are only shown.
    s.addFavourite(2, QStringLiteral("VENDAS"), QStringLiteral("Vendas"));
    s.menu.setLoginResult(1);
    s.menu.runActivation();
    QCOMPARE(s.created.size(), 3);
    QCOMPARE(s.menu.favourites().size(), 2);
    // The VENDAS panel is registered once: the second login showed it again rather than opening
    // another.
    QCOMPARE(s.menu.registry().matching(QStringLiteral("PAINEL_VENDAS")).size(), 1);
}

// Only windows handed to addWindowItem appear under Janelas; clicking that entry brings its window
// forward over the active one, and deleting the window's frame drops the entry.
void TestMainWindow::windowList()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
    s.grant(1, QStringLiteral("CLIENTES"));
    s.grant(1, QStringLiteral("PRODUTOS"));
    QWidget *form = s.menu.openRunner(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("CLIENTES"));
    s.menu.addWindowItem(QStringLiteral("Cadastro de Clientes"), form);
    QWidget *other = s.menu.openRunner(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PRODUTOS"));
    QListWidget *list = s.menu.RzGroupBar1->group(GroupBarTable::Janelas);
    QCOMPARE(list->count(), 1);
    s.menu.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(other->parentWidget()));
    s.clickEntry(GroupBarTable::Janelas, 0);
    QCOMPARE(s.menu.mdiArea()->activeSubWindow()->widget(), form);
    delete form->parentWidget();
    QCOMPARE(list->count(), 0);
}

void TestMainWindow::childActivation()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
    s.menu.factory().add(QStringLiteral("TFContador"), [](const OpenRequest &r, WindowShell &) {
        auto *w = new ActivationCounter;
        w->setObjectName(r.windowName);
        return w;
    });
    // static_cast relies on the TFContador factory above building an ActivationCounter; a null
    // result stays null and is caught by the QVERIFY below.
    const auto open = [&](const char *name) {
        return static_cast<ActivationCounter *>(s.menu.open(OpenRequest::forWindow(
            QStringLiteral("TFContador"), QString::fromLatin1(name), OpenRequest::Mode::Child)));
    };
    ActivationCounter *first = open("PRIMEIRA");
    ActivationCounter *second = open("SEGUNDA");
    QVERIFY(first && second);
    // Each child sits in a QMdiSubWindow, the object the MDI area activates and deletes.
    const auto frame = [](QWidget *w) { return qobject_cast<QMdiSubWindow *>(w->parentWidget()); };

    // Switching children activates the one brought forward, and only it.
    first->activations = second->activations = 0;
    s.menu.mdiArea()->setActiveSubWindow(frame(first));
    QCOMPARE(first->activations, 1);
    QCOMPARE(second->activations, 0);
    s.menu.mdiArea()->setActiveSubWindow(frame(second));
    QCOMPARE(first->activations, 1);
    QCOMPARE(second->activations, 1);

    // The main window coming back to the front (after a message box)
    // reaches every child: only the active one acts, and stays in front.
    QEvent back(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&s.menu, &back);
    QCOMPARE(first->activations, 1);
    QCOMPARE(second->activations, 2);
    QCOMPARE(s.menu.mdiArea()->activeSubWindow(), frame(second));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
