// The main window over a real session: the group bar's rights, the users
// entry, favourites and the activation steps after a login, on both backends.

#include "TestInstallation.h"

#include "app/ui/shell/GroupBar.h"
#include "app/shell/GroupBarTable.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/dialogs/ErrorReporter.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>

namespace {

// A session logged in as MARIA with the given rights.
struct Session
{
    std::unique_ptr<TestInstallation> inst;
    TFMenu menu;
    QStringList created;
    QStringList errors;

    explicit Session(std::unique_ptr<TestInstallation> installation, const QStringList &rights,
                     const QString &dashboard = {})
        : inst(std::move(installation))
    {
        QString columns = QStringLiteral("USUARIO, LOGIN, DASHBOARD");
        QString values = QStringLiteral(":U, :L, :D");
        for (const QString &r : rights) {
            columns += QStringLiteral(", ") + r;
            values += QStringLiteral(", 'S'");
        }
        inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (%1) VALUES (%2)").arg(columns, values),
                             {{QStringLiteral("U"), 7}, {QStringLiteral("L"), QStringLiteral("MARIA")},
                              {QStringLiteral("D"), dashboard.isEmpty() ? QVariant() : QVariant(dashboard)}});
        menu.session().dados = inst->openData(QStringLiteral("MARIA"));
        menu.session().options.setEdit(1, QStringLiteral("MARIA"));
        // The login opens the user row.
        menu.openUserRow();
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
        // Stand-ins for the windows of later parts: each names itself the way
        // the real one does and records its creation.
        const QList<std::pair<QString, QString>> windows = {
            {QStringLiteral("TFExecute"), QStringLiteral("FORM_")},
            {QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_")},
            {QStringLiteral("TFExecute_Relat"), QStringLiteral("RELAT_")},
            {QStringLiteral("TFExecute_Painel"), QStringLiteral("PAINEL_")},
        };
        for (const auto &[className, prefix] : windows) {
            menu.factory().add(className, [this, prefix](const OpenRequest &r, WindowShell &) {
                auto *w = new QWidget;
                w->setObjectName(prefix + r.currentObjectCode);
                w->setWindowTitle(w->objectName());
                created << w->objectName();
                return w;
            });
        }
        for (const GroupBarEntry &e : GroupBarTable::entries()) {
            if (e.className.isEmpty())
                continue;
            menu.factory().add(e.className, [this, e](const OpenRequest &, WindowShell &) {
                auto *w = new QWidget;
                w->setObjectName(e.windowName);
                w->setWindowTitle(e.hint);
                created << e.windowName;
                return w;
            });
        }
        menu.factory().add(QStringLiteral("TFLembretes"), [this](const OpenRequest &, WindowShell &) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("FLEMBRETES"));
            created << w->objectName();
            return w;
        });
        menu.resize(1000, 700);
        menu.show();
    }
    ~Session() { ErrorReporter::setHandler({}); }

    void clickEntry(int group, int row)
    {
        menu.RzGroupBar1->setCurrentIndex(group);
        QListWidget *list = menu.RzGroupBar1->group(group);
        QTRY_VERIFY(list->isVisible());
        QListWidgetItem *item = list->item(row);
        QVERIFY(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }

    void addFavourite(int tipo, const QString &nome, const QString &titulo)
    {
        inst->data().execute(QStringLiteral("INSERT INTO FAVORITOS (USUARIO, TIPO, NOME, TITULO) VALUES (7, :T, :N, :TI)"),
                             {{QStringLiteral("T"), tipo}, {QStringLiteral("N"), nome},
                              {QStringLiteral("TI"), titulo}});
    }
};

int indexOfEntry(const QString &className)
{
    const QList<GroupBarEntry> &all = GroupBarTable::entries();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).className == className)
            return i;
    }
    return -1;
}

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
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void groupBarRights_data();
    void groupBarRights();
    void openEntryIsOnlyShown();
    void erpEntrySetsChildHeightEvenWhenRefused();
    void usersEntry();
    void favourites();
    void activationOncePerLogin();
    void windowList();
};

void TestMainWindow::groupBarRights_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("tab");
    const QList<GroupBarEntry> &all = GroupBarTable::entries();
    for (const GroupBarEntry &e : all) {
        if (e.className.isEmpty())
            continue;
        const QString group = GroupBarTable::groups().at(e.group);
        if (e.rightColumn.isEmpty()) {
            QTest::addRow("%s %s, no right needed", qPrintable(group), qPrintable(e.className))
                << e.className << QStringList() << true << e.tab;
            continue;
        }
        QTest::addRow("%s %s granted", qPrintable(group), qPrintable(e.className))
            << e.className << QStringList{e.rightColumn} << true << e.tab;
        QTest::addRow("%s %s refused", qPrintable(group), qPrintable(e.className))
            << e.className << QStringList() << false << e.tab;
    }
}

void TestMainWindow::groupBarRights()
{
    QFETCH(QString, className);
    QFETCH(QStringList, rights);
    QFETCH(bool, opens);
    QFETCH(bool, tab);
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), rights);
    const int index = indexOfEntry(className);
    const GroupBarEntry &e = GroupBarTable::entries().at(index);
    s.clickEntry(e.group, rowInGroup(index));
    if (opens) {
        QCOMPARE(s.errors, QStringList());
        QCOMPARE(s.created, QStringList{e.windowName});
        QVERIFY(s.menu.FindChildByName(e.windowName));
        QCOMPARE(s.menu.AdvMDITabSet1->count(), tab ? 1 : 0);
    } else {
        QCOMPARE(s.errors, QStringList{QStringLiteral("Acesso Restrito...")});
        QVERIFY(s.created.isEmpty());
    }
}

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
    QTRY_COMPARE(s.menu.AdvMDITabSet1->count(), 0);
}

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

    s.menu.session().automaticLogin = true;
    s.clickEntry(GroupBarTable::Ferramentas, row);
    QCOMPARE(s.errors, QStringList{GroupBarTable::autoLoginUsersMessage()});
    QVERIFY(s.created.isEmpty());

    s.errors.clear();
    s.menu.session().automaticLogin = false;
    s.clickEntry(GroupBarTable::Ferramentas, row);
    s.clickEntry(GroupBarTable::Ferramentas, row);
    QCOMPARE(s.created, QStringList{QStringLiteral("FORM_USUARIOS")});

    // Without the right: the password change, through its own window.
    s.menu.session().user.clear();
    s.inst->data().execute(QStringLiteral("UPDATE USUARIOS SET USUARIOS = 'N'"));
    int passwordDialogs = 0;
    s.menu.factory().add(QStringLiteral("TFAlterar_Senha"),
                         [&passwordDialogs](const OpenRequest &, WindowShell &) -> QObject * {
        ++passwordDialogs;
        return nullptr;
    });
    s.clickEntry(GroupBarTable::Ferramentas, row);
    QCOMPARE(passwordDialogs, 1);
    QCOMPARE(s.errors, QStringList());
}

void TestMainWindow::favourites()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
    s.addFavourite(1, QStringLiteral("CLIENTES"), QStringLiteral("Clientes"));
    s.addFavourite(2, QStringLiteral("VENDAS"), QStringLiteral("Vendas do Mês"));
    s.addFavourite(3, QStringLiteral("ESTOQUE"), QStringLiteral("Estoque"));
    s.addFavourite(4, QStringLiteral("X"), QStringLiteral("Outro tipo"));
    s.addFavourite(12, QStringLiteral("Y"), QStringLiteral("Tipo doze"));
    s.menu.loadFavourites();
    QCOMPARE(s.menu.favourites().size(), 5);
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

void TestMainWindow::activationOncePerLogin()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {}, QStringLiteral("VENDAS"));
    s.addFavourite(1, QStringLiteral("CLIENTES"), QStringLiteral("Clientes"));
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
    QCOMPARE(s.menu.registry().matching(QStringLiteral("PAINEL_VENDAS")).size(), 1);
}

void TestMainWindow::windowList()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst), {});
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

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
