// The reminders window through the real main window offscreen, on both
// backends: made at the first activation as a panel at the right of the MDI
// area (children laid out beside it, its button hiding and showing it), the
// notes written from its grid (an empty new row and an emptied note change
// nothing), copied, handed over and deleted from its popup, a note being
// typed saved when the user goes elsewhere, and the keys typed into another
// window (the object designer's search) staying there when the main window
// comes back to the front.
#include "ContextMenu.h"
#include "DemoMenuSession.h"
#include "PerBackend.h"

#include "app/shell/GroupBarTable.h"
#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WindowCatalogue.h"
#include "designer/ui/FormDefinitionsPage.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "modules/ReminderStore.h"
#include "modules/ui/TFLembretes.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// MARIA (7) logged in; JOAO (8) and ANA (9) are her colleagues.
struct Env
{
    std::unique_ptr<TestInstallation> inst;
    TFMenu menu;
    QStringList errors;

    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        for (const auto &[id, login, name] : {std::tuple{7, "MARIA", "Maria Souza"}, std::tuple{8, "JOAO", "João Lima"},
                                              std::tuple{9, "ANA", "Ana Prado"}})
            inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, NOME) VALUES (:U, :L, :N)"),
                                 {{QStringLiteral("U"), id}, {QStringLiteral("L"), QString::fromLatin1(login)},
                                  {QStringLiteral("N"), QString::fromUtf8(name)}});
        menu.session().dados = inst->openData(QStringLiteral("MARIA"));
        menu.session().options.setEdit(1, QStringLiteral("MARIA"));
        menu.openUserRow();
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
        registerProgramWindows(menu.factory());
        menu.factory().add(QStringLiteral("TFOutra"), [](const OpenRequest &r, WindowShell &) {
            auto *w = new QWidget;
            w->setObjectName(r.windowName);
            return w;
        });
        menu.resize(1000, 700);
        menu.show();
        menu.setLoginResult(1);
        menu.runActivation();
    }
    ~Env() { ErrorReporter::setHandler({}); }

    // Another window of the program comes forward.
    QWidget *elsewhere()
    {
        return qobject_cast<QWidget *>(
            menu.open(OpenRequest::forWindow(QStringLiteral("TFOutra"), QStringLiteral("OUTRA"), OpenRequest::Mode::Child)));
    }

    // The main window comes back to the front (after a message box).
    void backToTheFront()
    {
        QEvent back(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&menu, &back);
    }

    TFLembretes *window() { return qobject_cast<TFLembretes *>(menu.reminders()); }

    QStringList notesOf(qint64 user)
    {
        QStringList out;
        for (const Reminder &r : ReminderStore(*menu.session().dados, user).list())
            out << r.descricao;
        return out;
    }

    static QStringList shown(const TFLembretes *w)
    {
        QStringList out;
        for (int i = 0; i < w->Grid->rowCount(); ++i)
            out << (w->Grid->item(i, 0) ? w->Grid->item(i, 0)->text() : QStringLiteral("<sem item>"));
        return out;
    }

    // Types `text` into row `row`'s editor, replacing what it held; the
    // editor stays open.
    static QLineEdit *type(TFLembretes *w, int row, const QString &text)
    {
        QCoreApplication::sendPostedEvents();
        w->Grid->setCurrentCell(row, 0);
        w->Grid->editItem(w->Grid->item(row, 0));
        QLineEdit *editor = w->editor();
        if (!editor)
            return nullptr;
        editor->selectAll();
        editor->del();
        // As typed (keyClicks knows no accented letters).
        editor->insert(text);
        return editor;
    }

    // Types `text` into row `row` and presses Enter.
    static void write(TFLembretes *w, int row, const QString &text)
    {
        QLineEdit *editor = type(w, row, text);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits, then the list is read again: each a posted
        // event of its own.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    static void choose(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                QApplication::processEvents();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no entry ") + text));
    }
};

} // namespace

class TestReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void madeOnceBesideTheArea();
    void notesWrittenFromTheGrid();
    void copiedHandedOverAndDeleted();
    void typingThenGoingElsewhereSaves();
    void keysStayInTheUsersWindow();
};

namespace {

// Where `w` lies in the main window.
QRect placeIn(const QWidget *w, const QWidget *menu)
{
    return QRect(w->mapTo(menu, QPoint(0, 0)), w->size());
}

} // namespace

void TestReminders::madeOnceBesideTheArea()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFLembretes *w = env.window();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Lembretes"));
    QVERIFY(w->Grid->horizontalHeader()->isHidden());
    QCOMPARE(Env::shown(w), QStringList{QString()});
    // The users as the submenus list them, by name.
    const QStringList users{QStringLiteral("Administrador"), QStringLiteral("Ana Prado"), QStringLiteral("João Lima"),
                            QStringLiteral("Maria Souza")};
    for (QMenu *m : {w->Copiar, w->Transferir}) {
        QStringList names;
        for (QAction *a : m->actions())
            names << a->text();
        QCOMPARE(names, users);
    }
    // Never one of the area's children: it stands at the right of the
    // area, 200 wide, 3 from the main window's edge, as high as the area.
    QCOMPARE(env.menu.mdiArea()->subWindowList().size(), 0);
    QVERIFY(w->isVisible());
    const QRect area = placeIn(env.menu.mdiArea(), &env.menu);
    const QRect notes = placeIn(w->Grid, &env.menu);
    QCOMPARE(notes.left(), area.right() + 1);
    QCOMPARE(notes.width(), 200);
    QCOMPARE(env.menu.centralWidget()->width() - (notes.right() + 1), 3);
    QCOMPARE(notes.top(), area.top());
    QCOMPARE(notes.height(), area.height());
    // A module window fills the area beside the notes.
    QWidget *other = env.elsewhere();
    QWidget *frame = other->parentWidget();
    QCOMPARE(frame->geometry(), QRect(1, 1, env.menu.mdiArea()->viewport()->width() - 2,
                                      env.menu.mdiArea()->viewport()->height() - 2));

    // Every activation re-reads the list; nothing makes a second panel.
    env.menu.runActivation();
    env.inst->data().execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (7, 'Pagar o aluguel')"));
    env.inst->data().execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (8, 'De outro')"));
    env.backToTheFront();
    QCOMPARE(env.window(), w);
    QCOMPARE(env.menu.findChildren<TFLembretes *>().size(), 1);
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Pagar o aluguel"), QString()}));
    QCOMPARE(env.menu.mdiArea()->activeSubWindow(), frame);

    // The button hides the panel and gives its room to the area and to the
    // window that filled it; pressed again, the panel is back beside them.
    const int narrow = area.width();
    env.menu.btnLembretes->click();
    QVERIFY(!w->isVisible());
    QCOMPARE(env.menu.mdiArea()->width(), narrow + 203);
    QCOMPARE(frame->width(), env.menu.mdiArea()->viewport()->width() - 2);
    env.menu.btnLembretes->click();
    QVERIFY(w->isVisible());
    QCOMPARE(env.menu.mdiArea()->width(), narrow);
    QCOMPARE(frame->width(), env.menu.mdiArea()->viewport()->width() - 2);
    QCOMPARE(env.errors, QStringList());
}

void TestReminders::notesWrittenFromTheGrid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFLembretes *w = env.window();
    QVERIFY(w);
    // An empty new row is dropped without a word.
    Env::write(w, 0, QString());
    QCOMPARE(env.notesOf(7), QStringList());
    Env::write(w, 0, QStringLiteral("Ligar para o fornecedor"));
    QTRY_COMPARE(Env::shown(w), (QStringList{QStringLiteral("Ligar para o fornecedor"), QString()}));
    QCOMPARE(env.notesOf(7), QStringList{QStringLiteral("Ligar para o fornecedor")});
    // Emptied by editing: the old text stays.
    Env::write(w, 0, QString());
    QTRY_COMPARE(Env::shown(w), (QStringList{QStringLiteral("Ligar para o fornecedor"), QString()}));
    QCOMPARE(env.notesOf(7), QStringList{QStringLiteral("Ligar para o fornecedor")});
    Env::write(w, 0, QStringLiteral("Ligar amanhã"));
    QTRY_COMPARE(env.notesOf(7), QStringList{QStringLiteral("Ligar amanhã")});
    // The editor takes 255 characters at most.
    Env::write(w, 1, QString(300, QLatin1Char('x')));
    QTRY_COMPARE(env.notesOf(7), (QStringList{QStringLiteral("Ligar amanhã"), QString(255, QLatin1Char('x'))}));
    QCOMPARE(env.errors, QStringList());
}

void TestReminders::copiedHandedOverAndDeleted()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.inst->data().execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (7, 'Inventário')"));
    env.backToTheFront();
    TFLembretes *w = env.window();
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Inventário"), QString()}));
    // A copy to oneself: two equal notes.
    w->Grid->setCurrentCell(0, 0);
    Env::choose(w->Copiar, QStringLiteral("Maria Souza"));
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Inventário"), QStringLiteral("Inventário"), QString()}));
    Env::choose(w->Copiar, QStringLiteral("João Lima"));
    QCOMPARE(env.notesOf(8), QStringList{QStringLiteral("Inventário")});
    // "Deletar" at once, nothing asked: a right click on the note.
    w->Grid->setCurrentCell(1, 0);
    QCOMPARE(ContextMenu::rightClickAndChoose(w->Grid->viewport(), w->Grid->visualItemRect(w->Grid->item(1, 0)).center(),
                                              QStringLiteral("Deletar")),
             (QStringList{QStringLiteral("Copiar"), QStringLiteral("Transferir"), QStringLiteral("Deletar")}));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Inventário"), QString()}));
    // Handing over the last note empties the list; Ana has it.
    w->Grid->setCurrentCell(0, 0);
    Env::choose(w->Transferir, QStringLiteral("Ana Prado"));
    QCOMPARE(Env::shown(w), QStringList{QString()});
    QCOMPARE(env.notesOf(7), QStringList());
    QCOMPARE(env.notesOf(9), QStringList{QStringLiteral("Inventário")});
    // On the empty row the popup does nothing.
    Env::choose(w->PopupMenu1, QStringLiteral("Deletar"));
    Env::choose(w->Copiar, QStringLiteral("João Lima"));
    QCOMPARE(env.notesOf(8), QStringList{QStringLiteral("Inventário")});
    QCOMPARE(env.errors, QStringList());
}

void TestReminders::typingThenGoingElsewhereSaves()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFLembretes *w = env.window();
    QVERIFY(Env::type(w, 0, QStringLiteral("Conferir o caixa")));
    QCOMPARE(env.notesOf(7), QStringList());
    env.elsewhere();
    QTRY_COMPARE(env.notesOf(7), QStringList{QStringLiteral("Conferir o caixa")});
    QTRY_COMPARE(Env::shown(w), (QStringList{QStringLiteral("Conferir o caixa"), QString()}));
    QCOMPARE(env.errors, QStringList());
}

// The object designer opened from the group bar, its search box clicked:
// the main window leaving the front and coming back leaves the designer
// active and its search box focused, so "PED" and Enter search the forms
// and write no note.
void TestReminders::keysStayInTheUsersWindow()
{
    TEST_INSTALLATION(inst);
    QVERIFY(DemoMenuSession::installDemo(*inst));
    inst->data().execute(QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, NOME, FERRAMENTAS) "
                                        "VALUES (7, 'MARIA', 'Maria Souza', 'S')"));
    QStringList errors;
    ErrorReporter::setHandler([&](const UserError &e) { errors << e.message(); });
    TFMenu menu;
    DemoMenuSession::logIn(menu, *inst, QStringLiteral("MARIA"));
    menu.setLoginResult(1);
    menu.runActivation();
    QVERIFY(QTest::qWaitForWindowActive(&menu));
    QVERIFY(menu.reminders());

    menu.RzGroupBar1->setCurrentIndex(GroupBarTable::Ferramentas);
    QListWidget *tools = menu.RzGroupBar1->group(GroupBarTable::Ferramentas);
    QTRY_VERIFY(tools->isVisible());
    QTest::mouseClick(tools->viewport(), Qt::LeftButton, {}, tools->visualItemRect(tools->item(1)).center());
    auto *designer = qobject_cast<TFFormularios *>(menu.FindChildByName(QStringLiteral("FFORMULARIOS")));
    QVERIFY2(designer, qPrintable(errors.join(QLatin1Char('\n'))));
    QMdiSubWindow *frame = menu.mdiArea()->activeSubWindow();
    QCOMPARE(frame->widget(), designer);
    // The area lies left of the notes. The designer is wider than the
    // area on this small screen: its page bar at the right is scrolled to,
    // and then shows its whole width.
    QMdiArea *area = menu.mdiArea();
    QVERIFY(placeIn(area, &menu).right() < placeIn(menu.reminders(), &menu).left());
    QVERIFY(frame->width() > area->viewport()->width());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    const int barLeft = designer->GroupBar->mapTo(area->viewport(), QPoint(0, 0)).x();
    QVERIFY(barLeft >= 0);
    QVERIFY(barLeft + designer->GroupBar->width() <= area->viewport()->width());
    area->horizontalScrollBar()->setValue(0);

    auto *forms = static_cast<FormDefinitionsPage *>(designer->page(DesignerPage::Forms));
    QTest::mouseClick(forms->FormSearch, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), forms->FormSearch);
    // Another program comes to the front, then the user comes back.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    menu.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&menu));
    QCoreApplication::processEvents();
    QCOMPARE(menu.mdiArea()->activeSubWindow(), frame);

    // Typed as the keyboard types: into whatever has the focus.
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("PED"));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QCOMPARE(forms->FormSearch->text(), QStringLiteral("PED"));
    QStringList listed;
    for (int r = 0; r < forms->FormList->model()->rowCount(); ++r)
        listed << forms->FormList->model()->index(r, 0).data().toString();
    QCOMPARE(listed, QStringList{QStringLiteral("PEDIDOS")});
    QCOMPARE(menu.mdiArea()->activeSubWindow(), frame);
    QCOMPARE(inst->data().selectValue(QStringLiteral("SELECT COUNT(*) FROM LEMBRETES")).toInt(), 0);
    QCOMPARE(errors, QStringList());
    ErrorReporter::setHandler({});
}

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
