// A user opens a business window as he would: the group bar's "ERP" entry
// opens his menu tree, a double click on an item opens the form window, a
// second one only brings it back. The program's own windows and
// registrations, the demonstration shop, on both backends.

#include "DemoMenuSession.h"
#include "TestInstallation.h"

#include "app/shell/GroupBarTable.h"
#include "app/ui/dialogs/ErrorReporter.h"
#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/TFMenu.h"
#include "designer/ui/TFFuncoes.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFExecute.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeWidget>

class TestFormFromMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void openAFormFromTheMenu();
};

namespace {

QListWidgetItem *entryNamed(GroupBar *bar, int group, const QString &caption)
{
    QListWidget *list = bar->group(group);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->toolTip() == caption)
            return list->item(i);
    }
    return nullptr;
}

} // namespace

void TestFormFromMenu::openAFormFromTheMenu()
{
    TEST_INSTALLATION(inst);
    QVERIFY(DemoMenuSession::installDemo(*inst));
    // MARIA may use the ERP menu and holds one grant: the orders.
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, ERP) VALUES (7, 'MARIA', 'S')"));
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (7, 'PEDIDOS')"));

    QStringList errors;
    ErrorReporter::setHandler([&](const UserError &e) { errors << e.message(); });
    TFMenu menu;
    DemoMenuSession::logIn(menu, *inst, QStringLiteral("MARIA"));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // The group bar's "Formulários" opens the form tree.
    QListWidgetItem *forms = entryNamed(menu.RzGroupBar1, GroupBarTable::Erp, QStringLiteral("Formulários"));
    QVERIFY(forms);
    QListWidget *erp = menu.RzGroupBar1->group(GroupBarTable::Erp);
    QTest::mouseClick(erp->viewport(), Qt::LeftButton, {}, erp->visualItemRect(forms).center());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    auto *tree = qobject_cast<TFFuncoes *>(menu.FindChildByName(QStringLiteral("FFUNCOES")));
    QVERIFY(tree);

    // Only the granted item and its group.
    QTreeWidget *widget = tree->treeWidget();
    QCOMPARE(widget->topLevelItemCount(), 1);
    QCOMPARE(widget->topLevelItem(0)->text(0), QStringLiteral("Vendas"));
    widget->expandAll();
    QTreeWidgetItem *orders = widget->topLevelItem(0)->child(0);
    QCOMPARE(orders->text(0), QStringLiteral("Pedidos de Venda"));

    const QRect rect = widget->visualItemRect(orders);
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    auto *form = qobject_cast<TFExecute *>(menu.FindChildByName(QStringLiteral("FORM_PEDIDOS")));
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Pedidos de Venda"));
    // It browses: the items of the master's record in their grid.
    DataGrid *items = form->grid(QStringLiteral("DBGrid20"));
    QVERIFY(items && items->model());
    QVERIFY(qobject_cast<QLineEdit *>(form->control(QStringLiteral("EDT10_CLIENTE"))));

    // Opened again from the tree: the same window comes back.
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, rect.center());
    int formWindows = 0;
    for (QMdiSubWindow *sub : menu.mdiArea()->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("FORM_PEDIDOS"))
            ++formWindows;
    }
    QCOMPARE(formWindows, 1);
    // Listed under "Janelas" while it is open.
    QListWidget *windows = menu.RzGroupBar1->group(GroupBarTable::Janelas);
    QCOMPARE(windows->count(), 1);
    QCOMPARE(windows->item(0)->text(), QStringLiteral("Pedidos de Venda"));
    QVERIFY(form->parentWidget()->close());
    QTRY_COMPARE(windows->count(), 0);
    QVERIFY(!menu.FindChildByName(QStringLiteral("FORM_PEDIDOS")));
}

QTEST_MAIN(TestFormFromMenu)
#include "tst_formfrommenu.moc"
