// What a user types where it becomes part of a query, offscreen on both
// backends, as a table over the places and the texts: the record finder's
// filter bar, a query window's parameter and its grid's filter row. A
// control character (a NUL, which the PostgreSQL client would take as the
// end of the text, a tab, a line break) or a text too long for any value
// is refused with a message naming the place, before any SQL: the finder
// keeps its list, the query does not run, the filter row keeps its filter.

#include "../SampleQueries.h"
#include "PerBackend.h"
#include "SampleSession.h"

#include "dialogs/ErrorReporter.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFConsulta.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/ui/TFExecute_Cons.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Registers the engine and runner windows so open() can build TFExecute_Cons. Each added child is
// owned through windows and shown once.
class Shell : public WindowShell
{
public:
    explicit Shell(SessionState &s) : mSession(s)
    {
        registerEngineWindows(mFactory);
        registerRunnerWindows(mFactory);
    }
    // Members are destroyed in reverse order, so windows would outlive mFactory and mSession.
    // Clearing here destroys the children while both still exist.
    ~Shell() override { windows.clear(); }
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    bool ShowChildByName(const QString &) override { return false; }
    QObject *FindChildByName(const QString &) override { return nullptr; }
    void FreeChildByName(const QString &) override {}
    void addChild(QObject *window, bool) override
    {
        // A window added twice would otherwise be owned twice by windows and deleted twice.
        for (const auto &w : windows) {
            if (w.get() == window)
                return;
        }
        windows.emplace_back(window);
        // Every child handed over is assumed to be a widget.
        static_cast<QWidget *>(window)->show();
    }
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}

    std::vector<std::unique_ptr<QObject>> windows;

private:
    SessionState &mSession;
    WindowFactory mFactory;
};

// Setting every PEDIDOS date to 2024-03-01 puts all orders inside the range that starts at the
// "01/01/2024" the tests type into DATA_INI.
struct Env : SampleSession
{
    QStringList reported;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &d = *session.dados;
        d.execute(QStringLiteral("UPDATE PEDIDOS SET DATA = :D"), {{QStringLiteral("D"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))}});
        SampleQueries::writeSales(*session.dicionario);
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
        session.childWidth = 900;
        session.childHeight = 700;
        // The finder lists the clients' code and name.
        TFConsulta finder(session);
        finder.start(QStringLiteral("CLIENTES"), {}, false);
        // Checking the second list item and saving stores the finder's column choice. Later
        // finders on CLIENTES then list code and name, with the name in FilterBar[1].
        finder.CheckListBox1->item(1)->setCheckState(Qt::Checked);
        QTest::mouseClick(finder.btnSalvar, Qt::LeftButton);
    }
    ~Env() { session.executionLog.flush(); }

    void watch()
    {
        reported.clear();
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
    }
};

// Kept across all data rows and cleared only in cleanupTestCase, so each backend's Env is built
// once rather than per row.
PerBackend<Env> environments;

// A row's expected message is the place's subject followed by one of these endings, e.g. "O Filtro
// de Nome" + kControl.
const QString kControl = QStringLiteral(" Contém Caracteres de Controle, que Não São Aceitos...");
const QString kTooLong = QStringLiteral(" Excede o Tamanho Máximo de 255 Caracteres...");

} // namespace

class TestTypedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void cleanupTestCase() { environments.clear(); }
    void refusedBeforeAnySql_data();
    void refusedBeforeAnySql();
    void ordinaryTextsStillServe();
};

// Crosses 3 places with 6 texts into 18 rows named "place, text", e.g. "query parameter, DEL". The
// DEL and 100000-character texts probe just past the ASCII controls and far past the 255 limit.
void TestTypedText::refusedBeforeAnySql_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const struct
    {
        const char *name;
        QString text;
        QString ending;
    } texts[] = {
        {"NUL", QStringLiteral("An") + QChar(0) + QStringLiteral("x"), kControl},
        {"tab", QStringLiteral("An\ta"), kControl},
        {"line break", QStringLiteral("An\r\na"), kControl},
        {"DEL", QStringLiteral("An") + QChar(0x7f), kControl},
        {"256 characters", QString(256, QLatin1Char('a')), kTooLong},
        {"100000 characters", QString(100000, QLatin1Char('a')), kTooLong},
    };
    const struct
    {
        const char *place;
        const char *subject;
    } places[] = {
        {"finder filter", "O Filtro de Nome"},
        {"query parameter", "O Parâmetro Cliente"},
        {"query filter row", "O Filtro de Cliente"},
    };
    for (const auto &p : places) {
        for (const auto &t : texts) {
            QTest::addRow("%s, %s", p.place, t.name)
                << QString::fromLatin1(p.place) << t.text << QString::fromUtf8(p.subject) + t.ending;
        }
    }
}

void TestTypedText::refusedBeforeAnySql()
{
    QFETCH(QString, place);
    QFETCH(QString, text);
    QFETCH(QString, message);
    PER_BACKEND(env, environments);

    if (place == QLatin1String("finder filter")) {
        TFConsulta finder(env->session);
        finder.start(QStringLiteral("CLIENTES"), {}, false);
        finder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finder));
        // Both clients are listed before the filter, so an unchanged count of 2 afterwards shows
        // no filtered query ran.
        QCOMPARE(finder.DBGrid1->model()->rowCount(), 2);
        // Watching starts only after the finder is set up, so earlier messages cannot satisfy the
        // comparison.
        env->watch();
        // Pasted: keys never type a control character.
        finder.FilterBar[1]->insert(text);
        QCOMPARE(env->reported, QStringList{message});
        QCOMPARE(finder.DBGrid1->model()->rowCount(), 2);
        return;
    }

    Shell shell(env->session);
    auto *w = qobject_cast<TFExecute_Cons *>(
        shell.open(OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), QStringLiteral("VENDAS"))));
    QVERIFY(w);
    // A valid DATA_INI leaves CLIENTE as the only offending value.
    QTest::keyClicks(w->editor(QStringLiteral("DATA_INI")), QStringLiteral("01/01/2024"));
    QLineEdit *client = w->editor(QStringLiteral("CLIENTE"));
    env->watch();
    if (place == QLatin1String("query parameter")) {
        client->insert(text);
        // SpeedButton7 runs the query. When refused, the page stays on the parameters tab and the
        // grid never builds its columns.
        w->SpeedButton7->trigger();
        QCOMPARE(env->reported, QStringList{message});
        QCOMPARE(w->PageControl->currentWidget(), w->PageControl->widget(0));
        QVERIFY(!w->grid().columnsBuilt());
        return;
    }
    // Client "0" is a valid parameter that yields 2 grouped rows. The filter row can then be
    // tested against a grid that already ran.
    QTest::keyClicks(client, QStringLiteral("0"));
    w->SpeedButton7->trigger();
    QCOMPARE(env->reported, QStringList());
    QueryGrid &g = w->grid();
    const int groups = g.rowCount();
    QCOMPARE(groups, 2);
    // A refused filter text empties the cell and leaves the grid's filter empty and its row count
    // unchanged.
    w->FilterBar->item(0, 0)->setText(text);
    QCOMPARE(env->reported, QStringList{message});
    QCOMPARE(w->FilterBar->item(0, 0)->text(), QString());
    QCOMPARE(g.filterText(0), QString());
    QCOMPARE(g.rowCount(), groups);
}

// Accents, quotes and texts at the limit go through every place.
void TestTypedText::ordinaryTextsStillServe()
{
    PER_BACKEND(env, environments);
    env->watch();
    TFConsulta finder(env->session);
    finder.start(QStringLiteral("CLIENTES"), {}, false);
    finder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finder));
    finder.FilterBar[1]->insert(QStringLiteral("Bru"));
    QCOMPARE(finder.DBGrid1->model()->rowCount(), 1);
    finder.FilterBar[1]->setText(QString(255, QLatin1Char('a')));
    QCOMPARE(finder.DBGrid1->model()->rowCount(), 0);
    finder.FilterBar[1]->setText(QStringLiteral("D'Ávila"));
    QCOMPARE(finder.DBGrid1->model()->rowCount(), 0);
    QCOMPARE(env->reported, QStringList());

    Shell shell(env->session);
    auto *w = qobject_cast<TFExecute_Cons *>(
        shell.open(OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), QStringLiteral("VENDAS"))));
    QVERIFY(w);
    QTest::keyClicks(w->editor(QStringLiteral("DATA_INI")), QStringLiteral("01/01/2024"));
    QTest::keyClicks(w->editor(QStringLiteral("CLIENTE")), QStringLiteral("2"));
    // Client "2" yields a single row, and the filter text "bru" reaches the grid exactly as typed.
    w->SpeedButton7->trigger();
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(w->grid().rowCount(), 1);
    w->FilterBar->item(0, 0)->setText(QStringLiteral("bru"));
    QCOMPARE(w->grid().filterText(0), QStringLiteral("bru"));
    QCOMPARE(env->reported, QStringList());
}

QTEST_MAIN(TestTypedText)
#include "tst_typedtext.moc"
