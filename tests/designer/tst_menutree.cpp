// The menu trees: what an ordinary user and an editor see, the editing
// commands, loops in the stored tree and the favourites.

#include "TestInstallation.h"

#include "dialogs/ErrorReporter.h"
#include "designer/MenuTree.h"
#include "designer/ui/TFFuncoes.h"

#include <QMenu>
#include <QTest>
#include <QTreeWidget>

// Each slot runs once for every global data row that initTestCase_data adds, so each check is
// repeated on every backend that TestInstallation::addBackendRows registers.
class TestMenuTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void grantedItemsAndTheirGroups();
    void editorSeesEverythingAndOrderingPerKind();
    void editing();
    void movesThatLoopAreRefused();
    void favouritesAreAddedOnce();
    void arrangeKeepsLoopsAndOrphansVisible();
    void windowOfAnOrdinaryUser();
    void windowOfAnEditor_data();
    void windowOfAnEditor();
    void editorCommandsInTheWindow();
};

namespace {

// This is the only user who gets grants in the fixture, so kUser + 1 serves as a user with no
// grants at all.
constexpr qint64 kUser = 5;

// Members are destroyed in reverse order of declaration, so the data connection is closed before
// the installation that it was opened from is torn down.
struct Fixture
{
    std::unique_ptr<TestInstallation> inst;
    std::unique_ptr<Connection> data;
    QString schema;

    // TIPO is always stored as 1. A missing parent, an empty EXECUCAO or an empty ORDENACAO is
    // written as SQL NULL. The tests treat a row without EXECUCAO as a group that opens nothing.
    void row(const QString &table, qint64 registro, std::optional<qint64> parent, const QString &descricao,
             const QString &execucao = {}, const QString &ordenacao = {})
    {
        // The schema and table names are spliced into the SQL text because identifiers cannot be
        // bound. All values go through named parameters.
        data->execute(QStringLiteral("INSERT INTO %1.%2 (REGISTRO, REGISTRO_PAI, DESCRICAO, EXECUCAO, TIPO, ORDENACAO) "
                                     "VALUES (:R, :P, :D, :E, 1, :O)")
                          .arg(schema, table),
                      {{QStringLiteral("R"), registro},
                       {QStringLiteral("P"), parent ? QVariant(*parent) : QVariant()},
                       {QStringLiteral("D"), descricao},
                       {QStringLiteral("E"), execucao.isEmpty() ? QVariant() : QVariant(execucao)},
                       {QStringLiteral("O"), ordenacao.isEmpty() ? QVariant() : QVariant(ordenacao)}});
    }

    // The grant is always made for kUser. Only the grant table and its code column change, so one
    // helper serves both the forms grants and the queries grants.
    void grant(const QString &table, const QString &column, const QString &code)
    {
        data->execute(QStringLiteral("INSERT INTO %1 (USUARIO, %2) VALUES (:U, :C)").arg(table, column),
                      {{QStringLiteral("U"), kUser}, {QStringLiteral("C"), code}});
    }
};

// Cadastros > Clientes > Pessoas > {Clientes PF, Clientes PJ}; Cadastros >
// Produtos; Vendas > Pedidos; and two items whose parents point at each other.
std::unique_ptr<Fixture> fixture(std::unique_ptr<TestInstallation> inst)
{
    auto f = std::make_unique<Fixture>();
    f->inst = std::move(inst);
    f->data = f->inst->openData();
    // The menu tables live in the dictionary database's schema, but they are reached through the
    // data connection. For that reason every query in these tests qualifies them with f->schema.
    f->schema = f->data->schemaOf(f->inst->environment().dictionaryDatabase);
    const QString menu = QStringLiteral("MENU");
    // The installation's own group is not this tree's.
    f->data->execute(QStringLiteral("DELETE FROM %1.MENU").arg(f->schema));
    f->row(menu, 1, std::nullopt, QStringLiteral("Cadastros"));
    f->row(menu, 2, 1, QStringLiteral("Clientes"));
    f->row(menu, 3, 2, QStringLiteral("Pessoas"));
    f->row(menu, 4, 3, QStringLiteral("Clientes PF"), QStringLiteral("CLI_PF"));
    f->row(menu, 5, 3, QStringLiteral("Clientes PJ"), QStringLiteral("CLI_PJ"));
    f->row(menu, 6, 1, QStringLiteral("Produtos"), QStringLiteral("PRODUTOS"));
    f->row(menu, 7, std::nullopt, QStringLiteral("Vendas"));
    f->row(menu, 8, 7, QStringLiteral("Pedidos"), QStringLiteral("PEDIDOS"));
    // Rows 9 and 10 name each other as parent. Neither of them is reachable from a row with a NULL
    // parent, which makes this the stored loop the tests exercise.
    f->row(menu, 9, 10, QStringLiteral("Laço A"));
    f->row(menu, 10, 9, QStringLiteral("Laço B"), QStringLiteral("LACO"));
    const QString grants = QStringLiteral("USUARIOS_FORMULARIOS");
    // The grants name CLI_PF (row 4) and LACO (row 10). With their groups, an ordinary user loads
    // 6 rows: 4, its ancestors 3, 2 and 1, then 10 and its parent 9, whose own parent 10 is
    // already in the set.
    f->grant(grants, QStringLiteral("FORMULARIO"), QStringLiteral("CLI_PF"));
    f->grant(grants, QStringLiteral("FORMULARIO"), QStringLiteral("LACO"));
    // A grant that no item names adds nothing.
    f->grant(grants, QStringLiteral("FORMULARIO"), QStringLiteral("NENHUM"));
    return f;
}

QStringList captions(const QList<MenuNode> &nodes)
{
    QStringList out;
    for (const MenuNode &n : nodes)
        out << QString(n.depth * 2, QLatin1Char(' ')) + n.item.descricao;
    return out;
}

} // namespace

void TestMenuTree::grantedItemsAndTheirGroups()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    // The last argument set to false gives the ordinary-user view, which loads only granted items
    // and the groups above them.
    MenuTree tree(*f->data, f->schema, MenuKind::Forms, kUser, false);
    const QList<MenuItem> items = tree.load();
    QCOMPARE(items.size(), 6);
    // Laço A and Laço B come out at depth 0. Their loop has no root to hang under, yet they still
    // appear.
    QCOMPARE(captions(MenuTree::arrange(items, tree.info().sortsByDescription)),
             (QStringList{QStringLiteral("Cadastros"), QStringLiteral("  Clientes"), QStringLiteral("    Pessoas"),
                          QStringLiteral("      Clientes PF"), QStringLiteral("Laço A"), QStringLiteral("Laço B")}));

    // Another user, without grants, sees nothing.
    QVERIFY(MenuTree(*f->data, f->schema, MenuKind::Forms, kUser + 1, false).load().isEmpty());
    // An ordinary user edits nothing.
    QVERIFY_THROWS_EXCEPTION(UserError, tree.addGroup(QStringLiteral("Novo")));
    // The message itself is checked here, which QVERIFY_THROWS_EXCEPTION above cannot do.
    try {
        tree.remove(4);
        QFAIL("removed");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Acesso Restrito..."));
    }
}

void TestMenuTree::editorSeesEverythingAndOrderingPerKind()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    // An editor loads all 10 fixture rows whether or not grants exist, including the rows that
    // have no grant and the looped pair.
    const QList<MenuItem> all = MenuTree(*f->data, f->schema, MenuKind::Forms, kUser, true).load();
    QCOMPARE(all.size(), 10);
    // The form tree gives ORDENACAO or, when empty, the description.
    QCOMPARE(all.first().ordenacao, all.first().descricao);

    // MENU_CONS is the queries tree. Its one row has the explicit ordering Z1, so the two views
    // below can be compared.
    f->row(QStringLiteral("MENU_CONS"), 40, std::nullopt, QStringLiteral("Vendas do Mês"), QStringLiteral("VENDAS_MES"),
           QStringLiteral("Z1"));
    f->grant(QStringLiteral("USUARIOS_CONSULTAS"), QStringLiteral("CONSULTA"), QStringLiteral("VENDAS_MES"));
    // The same row is loaded twice. The editor view reports the stored Z1, while the ordinary view
    // reports REGISTRO 40 as text, together with the granted EXECUCAO.
    const QList<MenuItem> editor = MenuTree(*f->data, f->schema, MenuKind::Queries, kUser, true).load();
    const QList<MenuItem> plain = MenuTree(*f->data, f->schema, MenuKind::Queries, kUser, false).load();
    QCOMPARE(editor.size(), 1);
    QCOMPARE(editor.first().ordenacao, QStringLiteral("Z1"));
    QCOMPARE(plain.size(), 1);
    QCOMPARE(plain.first().ordenacao, QStringLiteral("40"));
    QCOMPARE(plain.first().execucao, QStringLiteral("VENDAS_MES"));
}

void TestMenuTree::editing()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    MenuTree tree(*f->data, f->schema, MenuKind::Forms, kUser, true);
    // The fixture's keys end at 10, so the new group is expected at 11 and its sub-group at 12.
    QCOMPARE(tree.addGroup(QStringLiteral("Financeiro")), 11);
    QCOMPARE(tree.addSubGroup(11, QStringLiteral("Contas")), 12);
    tree.setDescription(12, QStringLiteral("Contas a Pagar"));
    tree.setOrdering(12, QStringLiteral("A1"));
    // This moves Produtos (6) from under Cadastros to under Vendas (7).
    tree.move(6, 7);
    tree.remove(5);

    QHash<qint64, MenuItem> byKey;
    for (const MenuItem &item : tree.load())
        byKey.insert(item.registro, item);
    // The count is the 10 fixture rows, plus the 2 that were added, minus the removed row 5,
    // giving 11.
    QCOMPARE(byKey.size(), 11);
    QVERIFY(!byKey.value(11).parent);
    QVERIFY(byKey.value(11).isGroup());
    QCOMPARE(byKey.value(11).tipo, 1);
    QCOMPARE(byKey.value(12).parent, std::optional<qint64>(11));
    QCOMPARE(byKey.value(12).descricao, QStringLiteral("Contas a Pagar"));
    QCOMPARE(byKey.value(12).ordenacao, QStringLiteral("A1"));
    QCOMPARE(byKey.value(6).parent, std::optional<qint64>(7));
    QVERIFY(!byKey.contains(5));
}

void TestMenuTree::movesThatLoopAreRefused()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    MenuTree tree(*f->data, f->schema, MenuKind::Forms, kUser, true);
    // Each target is inside item 1's own branch: 1 is the item itself, 3 is its grandchild, and 4
    // sits under 3. Every one of these moves must raise the cycle message.
    for (const qint64 target : {qint64(1), qint64(4), qint64(3)}) {
        try {
            tree.move(1, target);
            QFAIL("a group moved into its own branch");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), MenuTree::cycleMessage());
        }
    }
    // A move into a stored loop that does not contain the item is allowed.
    tree.move(8, 9);
    // Passing nullopt moves the item to the top level.
    tree.move(3, std::nullopt);
    QHash<qint64, MenuItem> byKey;
    for (const MenuItem &item : tree.load())
        byKey.insert(item.registro, item);
    QCOMPARE(byKey.value(1).parent, std::nullopt);
    QCOMPARE(byKey.value(8).parent, std::optional<qint64>(9));
    QCOMPARE(byKey.value(3).parent, std::nullopt);
}

void TestMenuTree::favouritesAreAddedOnce()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    MenuTree tree(*f->data, f->schema, MenuKind::Forms, kUser, true);
    // The item is built by hand with only a key, a caption and an object code. An addFavourite
    // call needs no loaded tree row.
    MenuItem item;
    item.registro = 8;
    item.descricao = QStringLiteral("Pedidos");
    item.execucao = QStringLiteral("PEDIDOS");
    QVERIFY(tree.addFavourite(item));
    // The same item a second time returns false, and no second FAVORITOS row is written.
    QVERIFY(!tree.addFavourite(item));
    MenuItem group;
    group.descricao = QStringLiteral("Vendas");
    // Without EXECUCAO the entry is a group, so it is refused.
    QVERIFY(!tree.addFavourite(group));
    // The dashboards tree refuses favourites, while the reports tree accepts the same item. Its
    // row is stored with TIPO 3, against TIPO 1 for forms.
    QVERIFY(!MenuTree(*f->data, f->schema, MenuKind::Dashboards, kUser, true).addFavourite(item));
    QVERIFY(MenuTree(*f->data, f->schema, MenuKind::Reports, kUser, true).addFavourite(item));

    const RowSet rows = f->data->select(
        QStringLiteral("SELECT TIPO, NOME, TITULO FROM FAVORITOS WHERE USUARIO = :U ORDER BY TIPO"), {{QStringLiteral("U"), kUser}});
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toInt(), 1);
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("PEDIDOS"));
    QCOMPARE(rows.value(0, 2).toString(), QStringLiteral("Pedidos"));
    QCOMPARE(rows.value(1, 0).toInt(), 3);
}

void TestMenuTree::arrangeKeepsLoopsAndOrphansVisible()
{
    // arrange is static and works on plain MenuItem values, so this case needs no installation.
    auto item = [](qint64 r, std::optional<qint64> p, const QString &d) {
        MenuItem i;
        i.registro = r;
        i.parent = p;
        i.descricao = d;
        return i;
    };
    // Row 4 names a parent, 99, that is not in the list, and row 5 names itself as parent. Both
    // must still appear at depth 0.
    const QList<MenuItem> items = {item(1, std::nullopt, QStringLiteral("B")), item(2, 1, QStringLiteral("Z")),
                                   item(3, 1, QStringLiteral("A")), item(4, 99, QStringLiteral("Órfão")),
                                   item(5, 5, QStringLiteral("Si mesmo")), item(6, std::nullopt, QStringLiteral("A"))};
    // With sorting, each level is ordered by description: the root A (6) comes before B (1), and
    // B's children Z and A come out as A, Z.
    QCOMPARE(captions(MenuTree::arrange(items, true)),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("  A"), QStringLiteral("  Z"),
                          QStringLiteral("Órfão"), QStringLiteral("Si mesmo")}));
    // Without sorting, each level keeps the order of the rows.
    QCOMPARE(captions(MenuTree::arrange(items, false)),
             (QStringList{QStringLiteral("B"), QStringLiteral("  Z"), QStringLiteral("  A"), QStringLiteral("Órfão"),
                          QStringLiteral("Si mesmo"), QStringLiteral("A")}));
}

void TestMenuTree::windowOfAnOrdinaryUser()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    QList<MenuItem> opened;
    TFFuncoes::Hooks hooks;
    // The hook records what the window asks to open, so the test can check both groups and items
    // without opening anything real.
    hooks.openItem = [&](const MenuItem &item) { opened << item; };
    TFFuncoes window(std::make_unique<MenuTree>(*f->data, f->schema, MenuKind::Forms, kUser, false), hooks);
    QCOMPARE(window.objectName(), QStringLiteral("FFUNCOES"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Funções"));
    // An ordinary user gets no popup menu at all.
    QVERIFY(!window.popupMenu());
    QTreeWidget *tree = window.treeWidget();
    // The three roots are Cadastros and the two loop members. Vendas is absent because nothing
    // under it is granted.
    QCOMPARE(tree->topLevelItemCount(), 3);
    // The tree starts collapsed until expandAll is called.
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    window.expandAll();
    QVERIFY(tree->topLevelItem(0)->isExpanded());

    // A group opens nothing; an item opens its object.
    tree->setCurrentItem(window.itemOf(3));
    window.openCurrent();
    QVERIFY(opened.isEmpty());
    tree->setCurrentItem(window.itemOf(4));
    // The Return key takes the same path as openCurrent.
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().execucao, QStringLiteral("CLI_PF"));
    // Delete does nothing for him.
    QTest::keyClick(tree, Qt::Key_Delete);
    QVERIFY(window.itemOf(4));
}

void TestMenuTree::windowOfAnEditor_data()
{
    // Separators are not listed. Each row gives the popup captions in order for one kind, and
    // dashboards have no favourites entry, which matches the refusal in favouritesAreAddedOnce.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("entries");
    const QString group = QStringLiteral("Adicionar Grupo");
    const QString sub = QStringLiteral("Adicionar Sub-Grupo");
    const QString description = QStringLiteral("Editar Descrição do Item");
    const QString development = QStringLiteral("Desenvolvimento");
    QTest::newRow("forms") << int(MenuKind::Forms)
                           << QStringList{QStringLiteral("Adicionar em Favoritos"), group, sub, description,
                                          QStringLiteral("Editar Ordem do Item"), QStringLiteral("Atualizar Ordem"),
                                          development};
    QTest::newRow("reports") << int(MenuKind::Reports)
                             << QStringList{QStringLiteral("Adicionar em Favirotos"), group, sub, description,
                                            QStringLiteral("Atualizar Ordem"), development};
    QTest::newRow("cubes") << int(MenuKind::Cubes)
                           << QStringList{QStringLiteral("Adicionar em Favoritos"), group, sub, description,
                                          QStringLiteral("Atualizar Lista"), development};
    QTest::newRow("dashboards") << int(MenuKind::Dashboards)
                                << QStringList{group, sub, description, QStringLiteral("Atualizar Ordem"), development};
}

void TestMenuTree::windowOfAnEditor()
{
    QFETCH(int, kind);
    QFETCH(QStringList, entries);
    TEST_INSTALLATION(inst);
    auto data = inst->openData();
    // No fixture rows are written here, because the popup's entries depend only on the kind and
    // the editor flag. Passing {} leaves every hook empty.
    TFFuncoes window(std::make_unique<MenuTree>(*data, data->schemaOf(inst->environment().dictionaryDatabase),
                                                MenuKind(kind), kUser, true),
                     {});
    QVERIFY(window.popupMenu());
    QStringList captions;
    for (const QAction *a : window.popupMenu()->actions()) {
        if (!a->isSeparator())
            captions << a->text();
    }
    QCOMPARE(captions, entries);
}

void TestMenuTree::editorCommandsInTheWindow()
{
    TEST_INSTALLATION(inst);
    auto f = fixture(std::move(inst));
    // answers is a queue for the prompt hook. Once it is empty the hook returns nullopt, which the
    // window treats as a cancelled prompt.
    QStringList answers;
    QList<QString> favourites;
    QStringList reported;
    // Refused commands are reported through this global handler instead of escaping the window. It
    // captures locals, so it is reset at the end of the test.
    ErrorReporter::setHandler([&](const UserError &e) { reported << e.message(); });
    TFFuncoes::Hooks hooks;
    hooks.prompt = [&](const QString &, const QString &, const QString &) -> std::optional<QString> {
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    };
    // Always answering yes lets the Delete key below go through without a dialog.
    hooks.confirm = [](const QString &) { return true; };
    hooks.favouriteAdded = [&](int type, const QString &code, const QString &) { favourites << QString::number(type) + code; };
    TFFuncoes window(std::make_unique<MenuTree>(*f->data, f->schema, MenuKind::Forms, kUser, true), hooks);
    QTreeWidget *tree = window.treeWidget();
    // An editor also sees Vendas, so there is a fourth root besides the three that an ordinary
    // user gets.
    QCOMPARE(tree->topLevelItemCount(), 4); // Cadastros, Laço A, Laço B, Vendas

    answers << QStringLiteral("Financeiro");
    // The prompt's answer becomes the new group 11, and the window selects it.
    window.addGroup();
    QVERIFY(window.itemOf(11));
    QCOMPARE(window.currentItem()->descricao, QStringLiteral("Financeiro"));
    // Cancelled: no nameless group.
    window.addGroup();
    QVERIFY(!window.itemOf(12));

    tree->setCurrentItem(window.itemOf(8));
    window.addFavourite();
    // The second add fails, so favouriteAdded fires only once, giving type 1 with code PEDIDOS.
    window.addFavourite();
    QCOMPARE(favourites, QStringList{QStringLiteral("1PEDIDOS")});

    // A move into the item's own branch is refused and changes nothing.
    window.moveItem(1, 4);
    QCOMPARE(reported, QStringList{MenuTree::cycleMessage()});
    QCOMPARE(window.itemOf(1)->parent(), nullptr);
    window.moveItem(8, 11);
    QCOMPARE(window.itemOf(8)->parent(), window.itemOf(11));

    tree->setCurrentItem(window.itemOf(8));
    // With confirm always true, the Delete key removes row 8 from both the tree and the window.
    QTest::keyClick(tree, Qt::Key_Delete);
    QVERIFY(!window.itemOf(8));
    ErrorReporter::setHandler({});
}

QTEST_MAIN(TestMenuTree)
#include "tst_menutree.moc"
