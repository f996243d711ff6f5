// The reminders window through the real main window offscreen, on both
// backends: made at the first activation and docked at the right of the
// main window's area, the notes written from its grid (an empty new row and
// an emptied note change nothing), copied, handed over and deleted from its
// popup, and a note being typed saved when the user goes elsewhere.
#include "PerBackend.h"

#include "app/ui/shell/TFMenu.h"
#include "app/ui/shell/WindowCatalogue.h"
#include "dialogs/ErrorReporter.h"
#include "modules/ReminderStore.h"
#include "modules/ui/TFLembretes.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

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
    void elsewhere()
    {
        menu.open(OpenRequest::forWindow(QStringLiteral("TFOutra"), QStringLiteral("OUTRA"), OpenRequest::Mode::Child));
    }

    // The reminders button, pressed while another window is in front.
    void showReminders()
    {
        elsewhere();
        menu.remindersClicked();
    }

    TFLembretes *window() { return qobject_cast<TFLembretes *>(menu.FindChildByName(QStringLiteral("FLEMBRETES"))); }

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
    void placement_data();
    void placement();
    void madeOnceAndDockedAtTheRight();
    void notesWrittenFromTheGrid();
    void copiedHandedOverAndDeleted();
    void typingThenGoingElsewhereSaves();
};

void TestReminders::placement_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QRect>("window");
    QTest::newRow("1024 x 768") << QSize(1024, 768) << QRect(821, 34, 200, 672);
    QTest::newRow("1920 x 1040") << QSize(1920, 1040) << QRect(1717, 34, 200, 944);
    QTest::newRow("lower than the margins") << QSize(300, 50) << QRect(97, 34, 200, 0);
}

void TestReminders::placement()
{
    QFETCH(QSize, area);
    QFETCH(QRect, window);
    QCOMPARE(TFLembretes::placement(area), window);
}

void TestReminders::madeOnceAndDockedAtTheRight()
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
    // Every activation re-reads the list and docks the window.
    env.menu.runActivation();
    env.showReminders();
    QCOMPARE(env.window(), w);
    QCOMPARE(env.menu.registry().matching(QStringLiteral("FLEMBRETES")).size(), 1);
    auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(frame);
    QVERIFY(frame->windowFlags() & Qt::FramelessWindowHint);
    const QSize area = env.menu.mdiArea()->viewport()->size();
    QCOMPARE(frame->geometry(), QRect(area.width() - 203, 34, 200, area.height() - 96));
    env.inst->data().execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (7, 'Pagar o aluguel')"));
    env.inst->data().execute(QStringLiteral("INSERT INTO LEMBRETES (USUARIO, DESCRICAO) VALUES (8, 'De outro')"));
    env.showReminders();
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Pagar o aluguel"), QString()}));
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
    env.showReminders();
    TFLembretes *w = env.window();
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Inventário"), QString()}));
    // A copy to oneself: two equal notes.
    w->Grid->setCurrentCell(0, 0);
    Env::choose(w->Copiar, QStringLiteral("Maria Souza"));
    QCOMPARE(Env::shown(w), (QStringList{QStringLiteral("Inventário"), QStringLiteral("Inventário"), QString()}));
    Env::choose(w->Copiar, QStringLiteral("João Lima"));
    QCOMPARE(env.notesOf(8), QStringList{QStringLiteral("Inventário")});
    // "Deletar" at once, nothing asked.
    w->Grid->setCurrentCell(1, 0);
    QVERIFY(!w->PopupMenu1->actions().isEmpty());
    Env::choose(w->PopupMenu1, QStringLiteral("Deletar"));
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
    env.showReminders();
    TFLembretes *w = env.window();
    QVERIFY(Env::type(w, 0, QStringLiteral("Conferir o caixa")));
    QCOMPARE(env.notesOf(7), QStringList());
    env.elsewhere();
    QTRY_COMPARE(env.notesOf(7), QStringList{QStringLiteral("Conferir o caixa")});
    QTRY_COMPARE(Env::shown(w), (QStringList{QStringLiteral("Conferir o caixa"), QString()}));
    QCOMPARE(env.errors, QStringList());
}

QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
