// A user opens a business window as he would: the group bar's "ERP" entry
// opens his menu tree, a double click on an item opens the form window, a
// second one only brings it back, and its statement trace opens the
// program's trace window. A newcomer's first order in the
// demonstration shop: clean views, and totals right in the order, its query
// and its report once an item is added. The program's own windows and
// registrations, the demonstration shop, on both backends.

#include "ContextMenu.h"
#include "DemoMenuSession.h"
#include "TestInstallation.h"

#include "app/shell/GroupBarTable.h"
#include "dialogs/ErrorReporter.h"
#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/TFMenu.h"
#include "designer/ui/TFEditor_SQL.h"
#include "designer/ui/TFFMExpress.h"
#include "designer/ui/TFFuncoes.h"
#include "engine/ui/QsciHeaders.h"
#include "engine/ui/SqlEditor.h"
#include "engine/ui/DataGrid.h"
#include "common/Decimal.h"
#include "common/dataset/DatasetModel.h"
#include "common/db/StatementRunner.h"
#include "engine/ui/TFExecute.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// Every slot runs once per backend row that initTestCase_data adds, because QtTest repeats each
// test function for each global data row.
class TestFormFromMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adds the backend rows as global data, so the whole suite runs against each backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Runs after each test function. Every test installs a handler that captures its local
    // `errors` list by reference, so the handler must be cleared before that list goes out of
    // scope.
    void cleanup() { ErrorReporter::setHandler({}); }
    void openAFormFromTheMenu();
    void demoOrderAsANewcomerSeesIt();
    void aWindowClosingItselfTakesItsFrame();
    void ruleEditedFromTheDefinitionMap();
};

namespace {

// Matches the entry by its tooltip, not its visible text. Returns nullptr when no entry in the
// group matches, and the callers check that with QVERIFY.
QListWidgetItem *entryNamed(GroupBar *bar, int group, const QString &caption)
{
    // `group` is one of the GroupBarTable indexes, such as Erp or Janelas.
    QListWidget *list = bar->group(group);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->toolTip() == caption)
            return list->item(i);
    }
    return nullptr;
}

// The demonstration installed and ADMIN logged into its main window, the
// errors reported kept in `errors`.
bool startDemoAsAdmin(TestInstallation &inst, TFMenu &menu, QStringList &errors)
{
    // On a failed install it returns before any handler is set, so the caller's QVERIFY fails with
    // no error list attached.
    if (!DemoMenuSession::installDemo(inst))
        return false;
    // The handler keeps a reference to the caller's list, so the list must outlive the test.
    // cleanup clears the handler afterwards.
    ErrorReporter::setHandler([&errors](const UserError &e) { errors << e.message(); });
    DemoMenuSession::logIn(menu, inst, QStringLiteral("ADMIN"));
    // The result only says whether the main window got exposed. The login itself is judged by the
    // errors collected.
    return QTest::qWaitForWindowExposed(&menu);
}

} // namespace

void TestFormFromMenu::openAFormFromTheMenu()
{
    TEST_INSTALLATION(inst);
    // The demonstration is installed first, so the user and grant rows below go into its tables.
    QVERIFY(DemoMenuSession::installDemo(*inst));
    // MARIA may use the ERP menu and holds one grant: the orders.
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, ERP) VALUES (7, 'MARIA', 'S')"));
    // This one grant row is why the tree later holds exactly one group with one item.
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (7, 'PEDIDOS')"));

    QStringList errors;
    // The handler is set before the menu is built, so errors raised during the login are collected
    // too.
    ErrorReporter::setHandler([&](const UserError &e) { errors << e.message(); });
    TFMenu menu;
    DemoMenuSession::logIn(menu, *inst, QStringLiteral("MARIA"));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // The group bar's "Formulários" opens the form tree.
    QListWidgetItem *forms = entryNamed(menu.RzGroupBar1, GroupBarTable::Erp, QStringLiteral("Formulários"));
    QVERIFY(forms);
    QListWidget *erp = menu.RzGroupBar1->group(GroupBarTable::Erp);
    // Clicks the centre of the entry's visual rectangle. A single click on a group-bar entry is
    // enough to open the tree.
    QTest::mouseClick(erp->viewport(), Qt::LeftButton, {}, erp->visualItemRect(forms).center());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // qobject_cast gives null when the child named "FFUNCOES" is missing or of another type, and
    // QVERIFY catches both cases.
    auto *tree = qobject_cast<TFFuncoes *>(menu.FindChildByName(QStringLiteral("FFUNCOES")));
    QVERIFY(tree);

    // Only the granted item and its group.
    QTreeWidget *widget = tree->treeWidget();
    // The single top-level node is the group that holds the granted form. Groups without a granted
    // item do not appear.
    QCOMPARE(widget->topLevelItemCount(), 1);
    QCOMPARE(widget->topLevelItem(0)->text(0), QStringLiteral("Vendas"));
    // Expands the tree so that the child rows are laid out and have a visual rectangle to click.
    widget->expandAll();
    QTreeWidgetItem *orders = widget->topLevelItem(0)->child(0);
    QCOMPARE(orders->text(0), QStringLiteral("Pedidos de Venda"));

    // The rectangle is computed once and reused for the second double click further down.
    const QRect rect = widget->visualItemRect(orders);
    // A single click selects the item first. The double click then opens it.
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
    // Its statement trace: "Ativar" shows the program's trace window and
    // switches the trace on, "Desativar" only switches it off.
    form->PopupMenu1->findChild<QAction *>(QStringLiteral("Ativar1"))->trigger();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QVERIFY(form->session().debugActive);
    QVERIFY(menu.FindChildByName(QStringLiteral("FDebug")));
    form->PopupMenu1->findChild<QAction *>(QStringLiteral("Desativar1"))->trigger();
    QVERIFY(!form->session().debugActive);
    // The trace window is still found after "Desativar", because only the session flag changes.
    QVERIFY(menu.FindChildByName(QStringLiteral("FDebug")));

    // Opened again from the tree: the same window comes back.
    QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, rect.center());
    int formWindows = 0;
    // Counts the MDI frames whose widget carries the form's object name. A count of 2 would mean
    // the form was opened twice.
    for (QMdiSubWindow *sub : menu.mdiArea()->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("FORM_PEDIDOS"))
            ++formWindows;
    }
    QCOMPARE(formWindows, 1);
    // Listed under "Janelas" while it is open.
    QListWidget *windows = menu.RzGroupBar1->group(GroupBarTable::Janelas);
    // The "Janelas" group lists the open windows by title.
    QCOMPARE(windows->count(), 1);
    QCOMPARE(windows->item(0)->text(), QStringLiteral("Pedidos de Venda"));
    // Closes the MDI frame, which is the form's parent widget, rather than the form itself.
    QVERIFY(form->parentWidget()->close());
    // QTRY polls because the list is only updated after the close has gone through the event loop.
    QTRY_COMPARE(windows->count(), 0);
    QVERIFY(!menu.FindChildByName(QStringLiteral("FORM_PEDIDOS")));
}

void TestFormFromMenu::demoOrderAsANewcomerSeesIt()
{
    TEST_INSTALLATION(inst);
    QStringList errors;
    TFMenu menu;
    QVERIFY(startDemoAsAdmin(*inst, menu, errors));
    // Builds a request for the TFExecute window class with the object code to open. It returns
    // null when the opened widget is not a TFExecute.
    const auto openForm = [&](const QString &code) {
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFExecute"));
        request.currentObjectCode = code;
        return qobject_cast<TFExecute *>(menu.open(request));
    };

    // A number the table gives is not marked as one to fill in.
    TFExecute *clients = openForm(QStringLiteral("CLIENTES"));
    QVERIFY2(clients, qPrintable(errors.join(QLatin1Char('\n'))));
    // Without " *": the CLIENTE value comes from the table. NOME carries " *" as a field to fill
    // in.
    QCOMPARE(qobject_cast<QLabel *>(clients->control(QStringLiteral("LBL10_CLIENTE")))->text(), QStringLiteral("Cliente"));
    QCOMPARE(qobject_cast<QLabel *>(clients->control(QStringLiteral("LBL10_NOME")))->text(), QStringLiteral("Nome *"));
    QVERIFY(clients->parentWidget()->close());

    // The items show neither their link to the order nor a title twice.
    TFExecute *orders = openForm(QStringLiteral("PEDIDOS"));
    QVERIFY2(orders, qPrintable(errors.join(QLatin1Char('\n'))));
    DataGrid *grid = orders->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    QStringList titles;
    // Only the visible columns are collected, so a hidden link column is left out of the six
    // expected titles.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("Item"), QStringLiteral("Produto"), QStringLiteral("Descrição"),
                                  QStringLiteral("Quantidade"), QStringLiteral("Preço"), QStringLiteral("Total")}));

    // Order 1 (2 × 8,90 + 59,90) gets two frames at 249,00, typed in the grid.
    QTest::mouseClick(orders->toolButton(QStringLiteral("SpeedButton4")), Qt::LeftButton);
    // After this click, the master's first field must read 1, meaning order 1 is current.
    QCOMPARE(orders->session().model().masterDataSet().field(0).asInteger(), 1);
    QTest::mouseClick(orders->toolButton(QStringLiteral("SpeedButton8")), Qt::LeftButton);
    // The grid needs focus for the Insert key to reach it and start a new item row.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Insert);
    // The dataset at index 1 is the one the items grid edits, as its Insert state right after the
    // key press shows.
    Dataset &items = orders->session().model().dataSet(1);
    QCOMPARE(items.state(), DatasetState::Insert);
    const auto typeInCell = [&](const QString &field, const QString &text) {
        // Moves the grid's current cell to the row being inserted and to the column bound to
        // `field`.
        grid->setCurrentIndex(grid->model()->index(items.currentRow(), grid->datasetModel()->columnOfField(field)));
        QString rest = text;
        // If the grid itself still has focus, no cell editor is open. The first character typed
        // opens the editor with that character, and the rest is typed into it.
        if (QApplication::focusWidget() == grid) {
            QTest::keyClick(grid, text.at(0).toLatin1());
            rest = text.mid(1);
        } else {
            // Otherwise an editor already has focus. Ctrl+A selects its text, so the typed text
            // replaces it instead of appending.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        }
        QTest::keyClicks(QApplication::focusWidget(), rest);
        // Tab leaves the cell and commits its value. This is what makes the price and the total
        // appear in the row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    };
    // Finds the product by this code. After the quantity of 2, the price must read 249.00 and the
    // total 2 × 249.00 = 498.00.
    typeInCell(QStringLiteral("PRODUTO"), QStringLiteral("7891000300307"));
    typeInCell(QStringLiteral("QUANTIDADE"), QStringLiteral("2"));
    // parsePlain's result is dereferenced, so the literal must parse.
    QCOMPARE(items.fieldByName(QStringLiteral("PRECO")).asDecimal(), *Decimal::parsePlain(u"249.00"));
    QCOMPARE(items.fieldByName(QStringLiteral("TOTAL")).asDecimal(), *Decimal::parsePlain(u"498.00"));
    QTest::mouseClick(orders->toolButton(QStringLiteral("SpeedButton3")), Qt::LeftButton);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // After this click no errors may have been reported and no operation may still be pending,
    // which means the row was stored.
    QVERIFY(!orders->session().operationPending());
    // The order already held 2 × 8,90 + 59,90 = 77,70. Adding 498,00 gives 575,70, shown with a
    // comma as the decimal separator.
    QCOMPARE(qobject_cast<QLineEdit *>(orders->control(QStringLiteral("EDT10_TOTAL")))->text(), QStringLiteral("575,70"));

    // The order, its query and its report read the new total elsewhere.
    std::unique_ptr<Connection> reader = inst->openData();
    const Decimal expected = *Decimal::parsePlain(u"575.70");
    // The value is rounded to two places, so the comparison does not depend on the scale the
    // backend stores.
    QCOMPARE(Decimal::fromVariant(reader->selectValue(QStringLiteral("SELECT TOTAL FROM PEDIDOS WHERE PEDIDO = 1")))
                 ->rounded(2),
             expected);
    auto dictionary = inst->openDictionary();
    // The date range is wide enough to include order 1 whatever date it was given.
    const SqlParams dates{{QStringLiteral("DATA_INI"), QDate(2000, 1, 1)}, {QStringLiteral("DATA_FIM"), QDate(2100, 1, 1)}};
    SqlParams queryParams = dates;
    // The query also filters on CLIENTE = 1, while the report takes only the two dates.
    queryParams.set(QStringLiteral("CLIENTE"), QStringLiteral("1"));
    for (const auto &[sql, params] :
         {std::pair{QStringLiteral("SELECT SQL FROM CONSULTAS WHERE CONSULTA = 'VENDAS_CLIENTE'"), queryParams},
          std::pair{QStringLiteral("SELECT SQL FROM RELATORIOS WHERE RELATORIO = 'PEDIDOS_CLIENTE'"), dates}}) {
        // The statement text is read from the dictionary, then run against the data connection
        // with the matching parameters.
        const RowSet rows = StatementRunner(*reader).run(dictionary->selectValue(sql).toString(), params);
        bool found = false;
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            // Rows of other orders are skipped. Every row for order 1 must carry the new total.
            if (Decimal::fromVariant(rows.value(i, QStringLiteral("PEDIDO")))->toInt64() != 1)
                continue;
            found = true;
            QCOMPARE(Decimal::fromVariant(rows.value(i, QStringLiteral("TOTAL")))->rounded(2), expected);
        }
        // If order 1 never appears, the failure message names the lookup that produced the
        // statement.
        QVERIFY2(found, qPrintable(sql));
    }
    QVERIFY(orders->parentWidget()->close());
}

void TestFormFromMenu::aWindowClosingItselfTakesItsFrame()
{
    TEST_INSTALLATION(inst);
    QStringList errors;
    TFMenu menu;
    QVERIFY(startDemoAsAdmin(*inst, menu, errors));
    QListWidget *windows = menu.RzGroupBar1->group(GroupBarTable::Janelas);
    // Lists the object name of each frame's widget, or "(vazio)" for a frame without one, so a
    // frame left empty would still show in the list.
    const auto frames = [&] {
        QStringList names;
        for (QMdiSubWindow *sub : menu.mdiArea()->subWindowList())
            names << (sub->widget() ? sub->widget()->objectName() : QStringLiteral("(vazio)"));
        return names;
    };

    OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFExecute"));
    request.currentObjectCode = QStringLiteral("CLIENTES");
    // QPointer turns null once the form is deleted, and that is what QTRY_VERIFY(!clients) waits
    // for.
    QPointer<TFExecute> clients = qobject_cast<TFExecute *>(menu.open(request));
    QVERIFY2(clients, qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(frames(), QStringList{QStringLiteral("FORM_CLIENTES")});

    // A close the window refuses (an insert under way) keeps window and frame.
    for (QAction *a : clients->PopupMenu1->findChild<QMenu *>(QStringLiteral("Operaes1"))->actions()) {
        if (a->text() == QLatin1String("Incluir"))
            a->trigger();
    }
    QVERIFY(clients->session().operationPending());
    // With an insert pending, the close is refused, returns false and reports exactly one error.
    QVERIFY(!clients->close());
    QCOMPARE(errors.size(), 1);
    // A short wait lets any queued deletion run before the frame list is checked.
    QTest::qWait(20);
    QCOMPARE(frames(), QStringList{QStringLiteral("FORM_CLIENTES")});
    QVERIFY(clients->isVisible());

    // Closed by itself once nothing is pending: no empty frame is left.
    clients->records().cancelConfirmed();
    QVERIFY(clients->close());
    QTRY_COMPARE(frames(), QStringList());
    QTRY_VERIFY(!clients);
    QCOMPARE(windows->count(), 0);

    // The same for a module window's own "Sair".
    auto *crm = qobject_cast<QWidget *>(menu.open(OpenRequest::forWindow(QStringLiteral("TFCRM"))));
    QVERIFY2(crm, qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(frames(), QStringList{crm->objectName()});
    QPushButton *leave = nullptr;
    // Takes the last visible button captioned "Sair" among the window's children.
    for (QPushButton *b : crm->findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("Sair") && b->isVisible())
            leave = b;
    }
    QVERIFY(leave);
    QTest::mouseClick(leave, Qt::LeftButton);
    QTRY_COMPARE(frames(), QStringList());
    // Still one error, the refusal from earlier. Leaving through "Sair" reports nothing.
    QCOMPARE(errors.size(), 1);
}

// A developer maps the shop's order form from the main window's
// "Desenvolvimento" (a right click on its title), opens a field's validation, changes it and confirms.
void TestFormFromMenu::ruleEditedFromTheDefinitionMap()
{
    TEST_INSTALLATION(inst);
    QVERIFY(DemoMenuSession::installDemo(*inst));
    // This user is only given the FERRAMENTAS flag, and is the one logged in below.
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, FERRAMENTAS) VALUES (8, 'ANA', 'S')"));
    auto dictionary = inst->openDictionary();
    // Takes the first table among the form's views by ORDEM. The value is trimmed because the
    // stored text may carry padding.
    const QString table = dictionary
                              ->selectValue(QStringLiteral("SELECT TABELA FROM VISOES WHERE FORMULARIO = 'PEDIDOS' "
                                                           "ORDER BY ORDEM"))
                              .toString()
                              .trimmed();
    QVERIFY(!table.isEmpty());
    // The first field of that table by ORDEM is the one whose validation gets edited.
    const QString field = dictionary
                              ->selectValue(QStringLiteral("SELECT CAMPO FROM CAMPOS WHERE TABELA = :T ORDER BY ORDEM"),
                                            {{QStringLiteral("T"), table}})
                              .toString()
                              .trimmed();
    // Sets a known starting text, ending in CRLF, that the editor must show exactly as stored.
    dictionary->execute(QStringLiteral("UPDATE CAMPOS SET SQL_VALIDACAO = 'SELECT 1\r\n' WHERE TABELA = :T AND CAMPO = :C"),
                        {{QStringLiteral("T"), table}, {QStringLiteral("C"), field}});
    QStringList errors;
    ErrorReporter::setHandler([&](const UserError &e) { errors << e.message(); });
    TFMenu menu;
    DemoMenuSession::logIn(menu, *inst, QStringLiteral("ANA"));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // The title's right-click menu.
    QCOMPARE(ContextMenu::rightClickAndChoose(menu.Label3, menu.Label3->rect().center(), QStringLiteral("Desenvolvimento")),
             (QStringList{QStringLiteral("Desenvolvimento"), QStringLiteral("Gravar"), QStringLiteral("Parar de Gravar")}));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    auto *map = qobject_cast<TFFMExpress *>(menu.FindChildByName(QStringLiteral("FFMEXPRESS")));
    QVERIFY(map);
    // A zero-delay timer fires once the event loop runs, which happens inside the modal input
    // dialog the next click opens. It fills in "PEDIDOS" and accepts, and without it the click
    // would not return.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QInputDialog *>(w); dialog && dialog->isVisible()) {
                dialog->setTextValue(QStringLiteral("PEDIDOS"));
                dialog->accept();
            }
        }
    });
    QTest::mouseClick(map->SpeedButton1, Qt::LeftButton);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QString name;
    // Looks for the map button whose target is the "CV" mode for the chosen table and field.
    for (const MapButton &b : map->buttons()) {
        if (b.target.mode == QLatin1String("CV") && b.target.table == table && b.target.field == field)
            name = b.name;
    }
    QVERIFY(!name.isEmpty());
    QTest::mouseClick(map->mapButton(name), Qt::LeftButton);
    auto *editor = menu.findChild<TFEditor_SQL *>();
    QVERIFY(editor);
    QCOMPARE(editor->Memo->toPlainText(), QStringLiteral("SELECT 1\r\n"));
    // Moves the caret to the end of the document, so the typed text follows the existing "SELECT
    // 1\r\n".
    editor->Memo->scintilla()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(editor->Memo->scintilla(), QStringLiteral("WHERE 1 = 1"));
    // Ctrl+G confirms the edit. The editor then closes, which the QTRY_VERIFY waits for.
    QTest::keyClick(editor->Memo->scintilla(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QTRY_VERIFY(!menu.findChild<TFEditor_SQL *>());
    // The stored text is the old text with the typed line appended.
    QCOMPARE(dictionary->selectValue(QStringLiteral("SELECT SQL_VALIDACAO FROM CAMPOS WHERE TABELA = :T AND CAMPO = :C"),
                                     {{QStringLiteral("T"), table}, {QStringLiteral("C"), field}})
                 .toString(),
             QStringLiteral("SELECT 1\r\nWHERE 1 = 1"));
}

QTEST_MAIN(TestFormFromMenu)
#include "tst_formfrommenu.moc"
