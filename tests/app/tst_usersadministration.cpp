// A new installation manages its users with the program's own windows: the
// administrator opens "Usuários" from the group bar, creates a user and
// grants him one form through the real form window; the user logs in with
// his login as password, must change it, then opens the granted form from
// his menu and is refused another. The forms come with every installation
// (no demonstration shop here), also to one made before they existed. Both
// backends.

#include "DemoMenuSession.h"
#include "LoginTestSetup.h"
#include "TestInstallation.h"

#include "app/shell/GroupBarTable.h"
#include "dialogs/ErrorReporter.h"
#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/login/TFAlterar_Senha.h"
#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WindowCatalogue.h"
#include "common/db/NamedDatabases.h"
#include "common/install/PasswordDigest.h"
#include "common/schema/AdministrationForms.h"
#include "designer/ui/TFFuncoes.h"
#include "engine/ui/TFExecute.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

QStringList shown;

// A missing child is fatal to the whole run: the function has to return a pointer, and every
// caller uses it at once.
template<typename T>
T *child(QWidget *w, const QString &name)
{
    T *found = w->findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Selects everything first so the keys replace the old content, then presses Tab so the field
// loses focus the way it would after real typing.
void type(QWidget *edit, const QString &text)
{
    auto *line = qobject_cast<QLineEdit *>(edit);
    QVERIFY2(line, "not a line edit");
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Tab);
}

// Selects the group, waits (with QTRY's default timeout) until its list is shown, then clicks the
// centre of the first entry whose tooltip equals the caption; fails the test when there is none.
void clickEntry(TFMenu &menu, int group, const QString &caption)
{
    menu.RzGroupBar1->setCurrentIndex(group);
    QListWidget *list = menu.RzGroupBar1->group(group);
    QTRY_VERIFY(list->isVisible());
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->toolTip() == caption) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no entry ") + caption));
}

// The captions of a tree's items, depth first, indented by level.
QStringList captions(QTreeWidget *tree)
{
    // Expanded first so that visualItemRect later finds every item on screen; the walk itself
    // reads children either way.
    tree->expandAll();
    QStringList out;
    // A std::function, so the lambda can call itself; each level adds two spaces, as in
    // "Administração" followed by "  Empresa Local".
    std::function<void(QTreeWidgetItem *, const QString &)> walk = [&](QTreeWidgetItem *item, const QString &indent) {
        out << indent + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), indent + QStringLiteral("  "));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), QString());
    return out;
}

QTreeWidgetItem *itemCaptioned(QTreeWidget *tree, const QString &caption)
{
    // MatchRecursive searches every level, not only the top; the first match is returned, or null
    // when there is none.
    const QList<QTreeWidgetItem *> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestUsersAdministration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void initTestCase();
    void init();
    // Drops the handler after each test, since it captures a local list that no longer exists once
    // that test returns.
    void cleanup() { ErrorReporter::setHandler({}); }

    void adminCreatesAUserWhoLogsIn();
    void formsOfAnOlderInstallation();
    void userManagersAreGrantedOnce();
};

void TestUsersAdministration::initTestCase()
{
    LoginTestSetup::start(shown);
}

void TestUsersAdministration::init()
{
    shown.clear();
    // Clears remembered settings so no login or server from an earlier test prefills the windows.
    QSettings().clear();
}

void TestUsersAdministration::adminCreatesAUserWhoLogsIn()
{
    TEST_INSTALLATION(inst);
    QStringList errors;
    // User errors are collected rather than shown, and checked empty after each step, so a failure
    // prints the messages.
    ErrorReporter::setHandler([&](const UserError &e) { errors << e.message(); });
    {
        // Scoped so the administrator's menu and form are destroyed before the rows are read back
        // and the new user logs in.
        TFMenu menu;
        DemoMenuSession::logIn(menu, *inst, QStringLiteral("ADMIN"));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));

        // The administrator's own menu group, with the three forms.
        clickEntry(menu, GroupBarTable::Erp, QStringLiteral("Formulários"));
        auto *tree = qobject_cast<TFFuncoes *>(menu.FindChildByName(QStringLiteral("FFUNCOES")));
        QVERIFY(tree);
        QCOMPARE(captions(tree->treeWidget()),
                 (QStringList{QStringLiteral("Administração"), QStringLiteral("  Empresa Local"),
                              QStringLiteral("  Parâmetros do Sistema"), QStringLiteral("  Usuários")}));

        // The users entry of the group bar opens the form.
        clickEntry(menu, GroupBarTable::Ferramentas, QStringLiteral("Usuários"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        auto *form = qobject_cast<TFExecute *>(menu.FindChildByName(QStringLiteral("FORM_USUARIOS")));
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("Usuários"));

        // The form's first tool button begins the edit that the typed fields fill; SpeedButton3
        // below ends it, after which no operation may remain pending.
        QTest::mouseClick(form->toolButton(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        type(form->control(QStringLiteral("EDT10_USUARIO")), QStringLiteral("2"));
        type(form->control(QStringLiteral("EDT10_LOGIN")), QStringLiteral("JOAO"));
        type(form->control(QStringLiteral("EDT10_NOME")), QStringLiteral("Joao da Silva"));
        auto *erp = qobject_cast<QCheckBox *>(form->control(QStringLiteral("CHK10_ERP")));
        QVERIFY(erp);
        QVERIFY(!erp->isChecked());
        // Clicked near the left edge, vertically centred, so the press lands on the box itself.
        QTest::mouseClick(erp, Qt::LeftButton, {}, QPoint(6, erp->height() / 2));
        QVERIFY(erp->isChecked());

        // One grant: the local company's form, to browse and change.
        // The grid's own Insert key is not on this branch, so the row is
        // appended on the grid's dataset, as Insert does.
        Dataset &grants = form->session().model().dataSet(1);
        QCOMPARE(grants.table(), QStringLiteral("USUARIOS_FORMULARIOS"));
        grants.append();
        grants.fieldByName(QStringLiteral("FORMULARIO")).setValue(QStringLiteral("EMPRESA_LOCAL"));
        // Only these three rights are set; EXCLUSAO is left alone and is read back as N below.
        for (const char *right : {"INCLUSAO", "ALTERACAO", "NAVEGACAO"})
            grants.fieldByName(QString::fromLatin1(right)).setValue(QStringLiteral("S"));
        QTest::mouseClick(form->toolButton(QStringLiteral("SpeedButton3")), Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QVERIFY(!form->session().operationPending());
    }

    // Read back on a connection of its own: the row, its first password (the
    // login) and the one grant.
    auto check = inst->openData();
    // Read on a connection opened just for the check, so only what the form saved is seen.
    const RowSet user = check->select(QStringLiteral("SELECT USUARIO, NOME, ERP, USUARIOS, SENHA FROM USUARIOS "
                                                     "WHERE LOGIN = 'JOAO'"));
    QCOMPARE(user.rowCount(), 1);
    QCOMPARE(user.value(0, 0).toInt(), 2);
    QCOMPARE(user.value(0, 1).toString(), QStringLiteral("Joao da Silva"));
    QCOMPARE(user.value(0, 2).toString(), QStringLiteral("S"));
    // USUARIOS N means no user-management right; the last step of this test relies on it.
    QCOMPARE(user.value(0, 3).toString(), QStringLiteral("N"));
    // The first password is the digest of the login under the installation salt, which is why the
    // new user logs in with his login as password.
    QCOMPARE(user.value(0, 4).toByteArray(), passwordDigest(QStringLiteral("JOAO"), inst->settings().passwordSalt));
    const RowSet granted = check->select(QStringLiteral("SELECT FORMULARIO, INCLUSAO, EXCLUSAO FROM USUARIOS_FORMULARIOS "
                                                        "WHERE USUARIO = 2"));
    QCOMPARE(granted.rowCount(), 1);
    QCOMPARE(granted.value(0, 0).toString(), QStringLiteral("EMPRESA_LOCAL"));
    QCOMPARE(granted.value(0, 1).toString(), QStringLiteral("S"));
    QCOMPARE(granted.value(0, 2).toString(), QStringLiteral("N"));

    // JOAO logs in with his login as password: he must change it first.
    TFMenu menu;
    SessionState &session = menu.session();
    session.installRoot = inst->root();
    session.settings = inst->settings();
    {
        // No arguments: the desktop login, which needs the server typed and confirmed first.
        TFAcesso login(session, {});
        login.show();
        type(child<QLineEdit>(&login, QStringLiteral("Edit3")), inst->server().text());
        QTest::mouseClick(child<QPushButton>(&login, QStringLiteral("cxButton3")), Qt::LeftButton);
        type(child<QLineEdit>(&login, QStringLiteral("Edit1")), QStringLiteral("JOAO"));
        type(child<QLineEdit>(&login, QStringLiteral("Edit2")), QStringLiteral("JOAO"));
        bool changed = false;
        // The password-change dialog opens modally inside the cxButton2 click, so it is answered
        // from a timer that waits until it is active.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget *d = QApplication::activeModalWidget();
            QVERIFY(qobject_cast<TFAlterar_Senha *>(d));
            type(child<QLineEdit>(d, QStringLiteral("Edit1")), QStringLiteral("JOAO"));
            type(child<QLineEdit>(d, QStringLiteral("Edit2")), QStringLiteral("Nova#Joao1"));
            type(child<QLineEdit>(d, QStringLiteral("Edit3")), QStringLiteral("Nova#Joao1"));
            QTest::mouseClick(child<QPushButton>(d, QStringLiteral("Confirmar")), Qt::LeftButton);
            changed = true;
        });
        QTest::mouseClick(child<QPushButton>(&login, QStringLiteral("cxButton2")), Qt::LeftButton);
        QVERIFY(changed);
        // The only message is the success notice; loginResult 2 means the login itself is not done
        // yet, so the new password is typed and confirmed again.
        QCOMPARE(shown, QStringList{QStringLiteral("Senha Alterada com Sucesso...")});
        QCOMPARE(login.loginResult(), 2);
        type(child<QLineEdit>(&login, QStringLiteral("Edit2")), QStringLiteral("Nova#Joao1"));
        QTest::mouseClick(child<QPushButton>(&login, QStringLiteral("cxButton2")), Qt::LeftButton);
        QCOMPARE(login.loginResult(), 1);
    }
    QCOMPARE(session.user.userId(), 2);

    // His menu holds the granted form alone, which opens; another is refused.
    registerProgramWindows(menu.factory());
    menu.resize(1200, 800);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    clickEntry(menu, GroupBarTable::Erp, QStringLiteral("Formulários"));
    auto *tree = qobject_cast<TFFuncoes *>(menu.FindChildByName(QStringLiteral("FFUNCOES")));
    QVERIFY(tree);
    QTreeWidget *widget = tree->treeWidget();
    QCOMPARE(captions(widget), (QStringList{QStringLiteral("Administração"), QStringLiteral("  Empresa Local")}));
    const QRect rect = widget->visualItemRect(itemCaptioned(widget, QStringLiteral("Empresa Local")));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, rect.center());
    // A single click selects the item; the double click opens it.
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QVERIFY(qobject_cast<TFExecute *>(menu.FindChildByName(QStringLiteral("FORM_EMPRESA_LOCAL"))));

    try {
        // Opening an ungranted form must throw UserError with the denial message; QFAIL catches
        // the case where it returns normally.
        menu.open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PARAMETROS")));
        QFAIL("a form without a grant opened");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Acesso Negado..."));
    }
    QVERIFY(!menu.FindChildByName(QStringLiteral("FORM_PARAMETROS")));
    // Without the USUARIOS right his users entry is the password change.
    QCOMPARE(errors, QStringList());
}

// An installation made before the forms existed: its dictionary lacks them
// until the next start upgrades it, and then has them and their menu.
void TestUsersAdministration::formsOfAnOlderInstallation()
{
    TEST_INSTALLATION(inst);
    auto dictionary = inst->openDictionary();
    // Each query is a count(*), read as an int.
    const auto count = [&](const QString &sql) { return dictionary->selectValue(sql).toInt(); };
    const QString forms = QStringLiteral("SELECT count(*) FROM FORMULARIOS WHERE FORMULARIO IN "
                                         "('USUARIOS', 'PARAMETROS', 'EMPRESA_LOCAL')");
    const QString items = QStringLiteral("SELECT count(*) FROM MENU WHERE EXECUCAO IN "
                                         "('USUARIOS', 'PARAMETROS', 'EMPRESA_LOCAL')");
    // A fresh installation already holds the three forms and one menu item for each.
    QCOMPARE(count(forms), 3);
    QCOMPARE(count(items), 3);
    // Back to the dictionary as the previous version left it.
    for (const char *sql : {"DELETE FROM CAMPOS_VISOES", "DELETE FROM VISOES", "DELETE FROM FORMULARIOS",
                            "DELETE FROM CAMPOS", "DELETE FROM TABELAS_DETAIL", "DELETE FROM TABELAS",
                            "DELETE FROM MENU", "UPDATE VERSAO_ESQUEMA SET VERSAO = 8"})
        dictionary->execute(QString::fromLatin1(sql));
    // After the deletions and the version set back, none of the three forms is left.
    QCOMPARE(count(forms), 0);

    // Running the installation again sees the older version and upgrades: the forms, their menu
    // items, seven detail tables of USUARIOS, eight views and one Administração group with no
    // execution come back.
    Installation::install(inst->root(), inst->serverText(), inst->environment());
    QCOMPARE(count(forms), 3);
    QCOMPARE(count(items), 3);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM TABELAS_DETAIL WHERE TABELA = 'USUARIOS'")), 7);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM VISOES WHERE FORMULARIO = 'USUARIOS'")), 8);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM MENU WHERE DESCRICAO = 'Administração' AND EXECUCAO IS NULL")),
             1);

    // A form an installation made its own is kept as it is.
    dictionary->execute(QStringLiteral("UPDATE FORMULARIOS SET DESCRICAO = 'Cadastro de Operadores' "
                                       "WHERE FORMULARIO = 'USUARIOS'"));
    // Second round: one form renamed, another deleted, the version set back; the upgrade must
    // restore the deleted one and keep the renamed description.
    dictionary->execute(QStringLiteral("DELETE FROM FORMULARIOS WHERE FORMULARIO = 'PARAMETROS'"));
    dictionary->execute(QStringLiteral("UPDATE VERSAO_ESQUEMA SET VERSAO = 8"));
    Installation::install(inst->root(), inst->serverText(), inst->environment());
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT DESCRICAO FROM FORMULARIOS WHERE FORMULARIO = 'USUARIOS'"))
                 .toString(),
             QStringLiteral("Cadastro de Operadores"));
    QCOMPARE(count(forms), 3);
    QCOMPARE(count(items), 3);
}

// Who may manage users gets the three forms at the upgrade; a grant he
// already holds stays as it was, and nobody else gets one.
void TestUsersAdministration::userManagersAreGrantedOnce()
{
    TEST_INSTALLATION(inst);
    Connection &data = inst->data();
    // User 5 holds the USUARIOS right, user 6 does not; user 5 already has PARAMETROS, with
    // INCLUSAO N.
    data.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, USUARIOS) VALUES (5, 'GERENTE', 'S')"));
    data.execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN) VALUES (6, 'CAIXA')"));
    data.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO) "
                                "VALUES (5, 'PARAMETROS', 'N')"));
    const QString schema = data.schemaOf(inst->environment().dataDatabase.toUpper());
    // Called twice: the second call must add nothing, so every user-form pair appears once.
    AdministrationForms::grantToUserManagers(data, schema);
    AdministrationForms::grantToUserManagers(data, schema);
    // Ordered by user and form, so the list compares in a fixed order.
    const RowSet rows = data.select(QStringLiteral("SELECT USUARIO, FORMULARIO, INCLUSAO, EDI_EXPORT "
                                                   "FROM USUARIOS_FORMULARIOS ORDER BY USUARIO, FORMULARIO"));
    QStringList seen;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(rows.value(r, 0).toString(), rows.value(r, 1).toString(), rows.value(r, 2).toString(),
                         rows.value(r, 3).toString());
    // User 1, which this test did not insert, and user 5 get the missing forms with S; user 5
    // keeps PARAMETROS with N in both columns, and user 6 gets nothing.
    QCOMPARE(seen, (QStringList{QStringLiteral("1 EMPRESA_LOCAL S S"), QStringLiteral("1 PARAMETROS S S"),
                                QStringLiteral("1 USUARIOS S S"), QStringLiteral("5 EMPRESA_LOCAL S S"),
                                QStringLiteral("5 PARAMETROS N N"), QStringLiteral("5 USUARIOS S S")}));
}

QTEST_MAIN(TestUsersAdministration)
#include "tst_usersadministration.moc"
