// The log viewers' statements on both backends: each page read over its
// period with bound filters (a quote included), newest first, the
// statements' whole seconds, the row count of the record log and the record
// log itself; and what a double click on the data log opens.

#include "TestInstallation.h"
#include "TestUser.h"

#include "app/diagnostics/LogDrillDown.h"
#include "app/diagnostics/LogQueryBuilder.h"
#include "app/diagnostics/LogRowsModel.h"
#include "common/Errors.h"
#include "common/session/OpenRequest.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"

#include <QTest>

#include <memory>
#include <vector>

// QFETCH and QTest data columns need these types registered as metatypes.
Q_DECLARE_METATYPE(LogPage)
Q_DECLARE_METATYPE(LogDrillDown::Outcome)

class TestLogQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test function runs once for each backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void pageQuery_data();
    void pageQuery();
    void statementSeconds();
    void defaultPeriodIsTheLastDay();
    void rowCount_data();
    void rowCount();
    void recordHistory();
    void drillDown_data();
    void drillDown();
};

namespace {

// Every table is given the same five rows, keyed 1 to 5, at these times
// around kNow; rows 3 and 4 share an instant.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0));
// Offsets from kNow: two days before, three hours before, one hour before twice, and one hour
// after. A one-day period ending at kNow therefore holds rows 2, 3 and 4 but not 1 or 5.
const QList<QDateTime> kTimes = {kNow.addDays(-2), kNow.addSecs(-3 * 3600), kNow.addSecs(-3600),
                                 kNow.addSecs(-3600), kNow.addSecs(3600)};
// Rows 3 and 5 belong to a user whose name contains a quote, so the tests can show that filters
// are bound rather than pasted into the SQL.
const QStringList kUsers = {QStringLiteral("ADMIN"), QStringLiteral("ADMIN"), QStringLiteral("O'BRIEN"),
                            QStringLiteral("ADMIN"), QStringLiteral("O'BRIEN")};

// One log table: its key column, the time column its period filters on, and optional user and
// chave columns.
struct Fill
{
    QString table;
    QString key;
    QString period;
    QString user;     // empty: the table has none
    QString chave;    // empty: the table has none; holds the row's key
};

// EXECUCOES uses CHAVE as its key and its user column is NUSR. EXECUCOES_SQL has no user column,
// and its CHAVE links each row to the execution with the same key.
const QList<Fill> kFills = {
    {QStringLiteral("QMZ_LOG_DADOS.LOG_DADOS"), QStringLiteral("REGISTRO"), QStringLiteral("DATA"),
     QStringLiteral("USUARIO"), QStringLiteral("CHAVE")},
    {QStringLiteral("QMZ_LOG_DICIONARIO.LOG_DICIONARIO"), QStringLiteral("REGISTRO"), QStringLiteral("DATA"),
     QStringLiteral("USUARIO"), {}},
    {QStringLiteral("QMZ_LOG_DADOS.EXECUCOES"), QStringLiteral("CHAVE"), QStringLiteral("DATA"),
     QStringLiteral("NUSR"), {}},
    {QStringLiteral("QMZ_LOG_DADOS.EXECUCOES_FUNCOES"), QStringLiteral("REGISTRO"), QStringLiteral("INICIO"),
     QStringLiteral("USUARIO"), {}},
    {QStringLiteral("QMZ_LOG_DADOS.EXECUCOES_MENSAGENS"), QStringLiteral("REGISTRO"), QStringLiteral("DATA"),
     QStringLiteral("USUARIO"), QStringLiteral("CHAVE")},
    {QStringLiteral("QMZ_LOG_DADOS.EXECUCOES_SQL"), QStringLiteral("REGISTRO"), QStringLiteral("DATA"), {},
     QStringLiteral("CHAVE")},
};

void fillLogs(Connection &c)
{
    for (const Fill &f : kFills) {
        for (int k = 1; k <= 5; ++k) {
            // Column names and placeholders are extended in step, so each :K, :P, :U and :C stays
            // paired with its value in p.
            QStringList columns{f.key, f.period};
            QStringList values{QStringLiteral(":K"), QStringLiteral(":P")};
            SqlParams p{{QStringLiteral("K"), k}, {QStringLiteral("P"), kTimes.at(k - 1)}};
            if (!f.user.isEmpty()) {
                columns << f.user;
                values << QStringLiteral(":U");
                p.set(QStringLiteral("U"), kUsers.at(k - 1));
            }
            // When chave is the key column itself, as in EXECUCOES, it is already listed, and
            // naming it twice would break the INSERT.
            if (!f.chave.isEmpty() && f.chave != f.key) {
                columns << f.chave;
                values << QStringLiteral(":C");
                p.set(QStringLiteral("C"), k);
            }
            // Only table and column names are spliced into the text; every value goes in as a
            // bound parameter.
            c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(f.table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
                      p);
        }
    }
}

// Runs the built statement with its parameters and returns the key column in row order, so each
// comparison checks both which rows come back and their order.
QList<qlonglong> keysOf(Connection &c, const LogQuery &q, const QString &keyColumn)
{
    QList<qlonglong> keys;
    const RowSet rows = c.select(q.sql, q.params);
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        keys << rows.value(r, keyColumn).toLongLong();
    return keys;
}

// A shell over a plain list of children, with a form window that only
// keeps the request it was opened with.
class FakeShell : public WindowShell
{
public:
    FakeShell()
    {
        // The menu right opens every form: grants are not what is tested here.
        TestUser::load(mSession.user, 1, {QStringLiteral("MENU")});
        // The TFExecute entry records each OpenRequest and returns a bare QObject named after the
        // requested window. drillDown then finds that object by name among children.
        mFactory.add(QStringLiteral("TFExecute"), [this](const OpenRequest &r, WindowShell &) -> QObject * {
            opened.push_back(r);
            auto *w = new QObject;
            w->setObjectName(r.windowName);
            return w;
        });
    }
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    // Shows a child only if one with that name exists, and records the name so a test can see that
    // an open window was reused.
    bool ShowChildByName(const QString &name) override
    {
        const bool any = FindChildByName(name) != nullptr;
        if (any)
            shown << name;
        return any;
    }
    QObject *FindChildByName(const QString &name) override
    {
        // Both names are compared upper-cased, which is why "pedidos" still finds FORM_PEDIDOS.
        for (const auto &child : children) {
            if (child->objectName().toUpper() == name.toUpper())
                return child.get();
        }
        return nullptr;
    }
    void FreeChildByName(const QString &) override {}
    // The shell takes ownership: the unique_ptr deletes the window along with the shell. The bool
    // is ignored.
    void addChild(QObject *window, bool) override { children.emplace_back(window); }
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}

    std::vector<std::unique_ptr<QObject>> children;
    std::vector<OpenRequest> opened;
    QStringList shown;

private:
    SessionState mSession;
    WindowFactory mFactory;
};

} // namespace

void TestLogQueries::pageQuery_data()
{
    QTest::addColumn<LogPage>("page");
    QTest::addColumn<int>("fromSecs");
    QTest::addColumn<int>("toSecs");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QList<qlonglong>>("keys");

    const int day = -24 * 3600;
    using L = QList<qlonglong>;
    const QString quoted = QStringLiteral("O'BRIEN");
    // One day back to kNow holds rows 2, 3 and 4, newest first. Rows 3 and 4 share an instant and
    // come out as 4 then 3.
    QTest::newRow("dados, last day") << LogPage::Dados << day << 0 << QStringList() << L{4, 3, 2};
    QTest::newRow("dados, user with a quote") << LogPage::Dados << day << 0 << QStringList{quoted} << L{3};
    // Filters of only spaces, or empty, are ignored.
    QTest::newRow("dados, blank filters") << LogPage::Dados << day << 0 << QStringList{QStringLiteral("  "), {}}
                                          << L{4, 3, 2};
    // From three hours to one hour back: row 2 sits exactly on the lower bound and rows 3 and 4 on
    // the upper, and all three are kept.
    QTest::newRow("dados, both bounds inclusive")
        << LogPage::Dados << -3 * 3600 << -3600 << QStringList() << L{4, 3, 2};
    // Three days back to two hours ahead covers all five rows.
    QTest::newRow("dados, wide period") << LogPage::Dados << 3 * day << 2 * 3600 << QStringList() << L{5, 4, 3, 2, 1};
    QTest::newRow("dados, nothing matches") << LogPage::Dados << day << 0 << QStringList{QStringLiteral("NINGUEM")}
                                            << L{};
    QTest::newRow("dicionario, last day") << LogPage::Dicionario << day << 0 << QStringList() << L{4, 3, 2};
    QTest::newRow("dicionario, user") << LogPage::Dicionario << day << 0 << QStringList{quoted} << L{3};
    // Filters are positional for each page. For Execucoes and Sql the user is the third entry; for
    // Mensagens the key is first and the user second.
    QTest::newRow("execucoes, system user") << LogPage::Execucoes << day << 0 << QStringList{{}, {}, quoted} << L{3};
    QTest::newRow("execucoes, wide period") << LogPage::Execucoes << 3 * day << 2 * 3600 << QStringList()
                                            << L{5, 4, 3, 2, 1};
    QTest::newRow("funcoes, by start") << LogPage::Funcoes << day << 0 << QStringList() << L{4, 3, 2};
    QTest::newRow("funcoes, user") << LogPage::Funcoes << day << 0 << QStringList{QStringLiteral("ADMIN")} << L{4, 2};
    QTest::newRow("mensagens, key") << LogPage::Mensagens << day << 0 << QStringList{QStringLiteral("4")} << L{4};
    QTest::newRow("mensagens, user") << LogPage::Mensagens << day << 0 << QStringList{{}, quoted} << L{3};
    // The key filter is trimmed, so " 2 " matches key 2.
    QTest::newRow("sql, key") << LogPage::Sql << day << 0 << QStringList{QStringLiteral(" 2 ")} << L{2};
    // The statement's user is its execution row's.
    QTest::newRow("sql, user of the execution") << LogPage::Sql << day << 0 << QStringList{{}, {}, quoted} << L{3};
    // SQL row k is linked to execution k, and executions 3 and 5 belong to the quoted user, so
    // over the wide period the result is 5, 3.
    QTest::newRow("sql, wide period, user") << LogPage::Sql << 3 * day << 2 * 3600 << QStringList{{}, {}, quoted}
                                            << L{5, 3};
}

void TestLogQueries::pageQuery()
{
    QFETCH(LogPage, page);
    QFETCH(int, fromSecs);
    QFETCH(int, toSecs);
    QFETCH(QStringList, filters);
    QFETCH(QList<qlonglong>, keys);
    TEST_INSTALLATION(inst);
    fillLogs(inst->data());
    const LogQuery q = LogQueryBuilder::build(inst->data().dialect(), page, kNow.addSecs(fromSecs),
                                              kNow.addSecs(toSecs), filters);
    // No trimmed filter text may appear in the statement; each value, quote included, must reach
    // the database as a bound parameter.
    for (const QString &f : filters) {
        if (!f.trimmed().isEmpty())
            QVERIFY2(!q.sql.contains(f.trimmed()), qPrintable(q.sql));
    }
    // Each page names its own key column; EXECUCOES, for example, is read by CHAVE.
    QCOMPARE(keysOf(inst->data(), q, LogQueryBuilder::page(page).keyColumn), keys);
}

void TestLogQueries::statementSeconds()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // 2.999 s, still running, 59.5 s.
    const QList<std::pair<int, qint64>> runs = {{2, 2999}, {3, -1}, {4, 59500}};
    for (const auto &[key, ms] : runs) {
        const QDateTime start = kNow.addSecs(-60);
        c.execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.EXECUCOES_SQL (REGISTRO, CHAVE, DATA, INICIO, FIM) "
                                 "VALUES (:K, 1, :D, :I, :F)"),
                  {{QStringLiteral("K"), key},
                   {QStringLiteral("D"), kNow.addSecs(-key)},
                   {QStringLiteral("I"), start},
                   {QStringLiteral("F"), ms < 0 ? QVariant() : QVariant(start.addMSecs(ms))}});
    }
    const LogQuery q = LogQueryBuilder::build(c.dialect(), LogPage::Sql, kNow.addDays(-1), kNow);
    const RowSet rows = c.select(q.sql, q.params);
    QCOMPARE(int(rows.rowCount()), 3);
    QCOMPARE(rows.value(0, QStringLiteral("REGISTRO")).toInt(), 2);
    // TEMPO truncates to whole seconds: 2999 ms gives 2 and 59500 ms gives 59, not 3 or 60. A NULL
    // FIM gives a NULL TEMPO.
    QCOMPARE(rows.value(0, QStringLiteral("TEMPO")).toLongLong(), 2);
    QCOMPARE(rows.value(1, QStringLiteral("REGISTRO")).toInt(), 3);
    QVERIFY(rows.value(1, QStringLiteral("TEMPO")).isNull());
    QCOMPARE(rows.value(2, QStringLiteral("TEMPO")).toLongLong(), 59);

    // The grid shows them as read.
    LogRowsModel model(LogQueryBuilder::page(LogPage::Sql).columns);
    model.setQuery(c, q);
    QCOMPARE(model.rowCount(), 3);
    // Column 9, headed Tempo, shows the null time as empty text. Column 7 shows INICIO, kNow less
    // 60 seconds, as day/month/year hours:minutes:seconds.
    QCOMPARE(model.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Tempo"));
    QCOMPARE(model.data(model.index(0, 9)).toString(), QStringLiteral("2"));
    QCOMPARE(model.data(model.index(1, 9)).toString(), QString());
    QCOMPARE(model.data(model.index(0, 7)).toString(), QStringLiteral("10/03/2026 11:59:00"));
    // The grid is read-only.
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

void TestLogQueries::defaultPeriodIsTheLastDay()
{
    // The default period starts exactly 24 hours before the given moment and ends at it.
    const auto [from, to] = LogQueryBuilder::defaultPeriod(kNow);
    QCOMPARE(from, QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
    QCOMPARE(to, kNow);
}

void TestLogQueries::rowCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rows"); // 0: refused

    // Blank input gives 1000 rows, and surrounding spaces are trimmed. Zero, negative numbers,
    // letters, a decimal comma, a value beyond the int range (whose maximum is 2147483647) and an
    // explicit plus sign are all refused.
    QTest::newRow("blank") << QString() << 1000;
    QTest::newRow("spaces") << QStringLiteral("   ") << 1000;
    QTest::newRow("25") << QStringLiteral("25") << 25;
    QTest::newRow("padded") << QStringLiteral(" 7 ") << 7;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("negative") << QStringLiteral("-5") << 0;
    QTest::newRow("letters") << QStringLiteral("abc") << 0;
    QTest::newRow("fraction") << QStringLiteral("1,5") << 0;
    QTest::newRow("too large") << QStringLiteral("99999999999") << 0;
    QTest::newRow("plus sign") << QStringLiteral("+3") << 0;
}

void TestLogQueries::rowCount()
{
    QFETCH(QString, typed);
    QFETCH(int, rows);
    // Accepted counts are compared. For every other row, rowCount must throw UserError with that
    // exact message, and QFAIL triggers if it returns instead.
    if (rows > 0) {
        QCOMPARE(LogQueryBuilder::rowCount(typed), rows);
        return;
    }
    try {
        LogQueryBuilder::rowCount(typed);
        QFAIL("accepted");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Informe em Linhas um Número Inteiro Maior que Zero..."));
    }
}

void TestLogQueries::recordHistory()
{
    TEST_INSTALLATION(inst);
    Connection &c = inst->data();
    // Four changes of order 12, one of order 13 and one of another form.
    const QList<std::tuple<int, QString, QString, int>> rows = {
        {1, QStringLiteral("PEDIDOS"), QStringLiteral("12"), -400}, {2, QStringLiteral("PEDIDOS"), QStringLiteral("12"), -300},
        {3, QStringLiteral("PEDIDOS"), QStringLiteral("13"), -200}, {4, QStringLiteral("CLIENTES"), QStringLiteral("12"), -100},
        {5, QStringLiteral("PEDIDOS"), QStringLiteral("12"), -50},  {6, QStringLiteral("PEDIDOS"), QStringLiteral("12"), -10},
    };
    for (const auto &[key, form, chave, secs] : rows)
        c.execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.LOG_DADOS (REGISTRO, DATA, FORMULARIO, CHAVE) "
                                 "VALUES (:K, :D, :F, :C)"),
                  {{QStringLiteral("K"), key}, {QStringLiteral("D"), kNow.addSecs(secs)}, {QStringLiteral("F"), form},
                   {QStringLiteral("C"), chave}});
    // Form PEDIDOS with key 12 has rows 1, 2, 5 and 6. Row 3 (key 13) and row 4 (another form) are
    // excluded, and newest first with a limit of 3 gives 6, 5, 2.
    QCOMPARE(keysOf(c, LogQueryBuilder::recordHistory(c.dialect(), QStringLiteral("PEDIDOS"), QStringLiteral("12"), 3),
                    QStringLiteral("REGISTRO")),
             (QList<qlonglong>{6, 5, 2}));
    // With kDefaultRows all four matching rows come back, so that default is at least 4.
    QCOMPARE(keysOf(c, LogQueryBuilder::recordHistory(c.dialect(), QStringLiteral("PEDIDOS"), QStringLiteral("12"),
                                                      LogQueryBuilder::kDefaultRows),
                    QStringLiteral("REGISTRO")),
             (QList<qlonglong>{6, 5, 2, 1}));
    // A form name with a trailing quote simply matches nothing; the statement still runs.
    QCOMPARE(keysOf(c, LogQueryBuilder::recordHistory(c.dialect(), QStringLiteral("PEDIDOS'"), QStringLiteral("12"), 5),
                    QStringLiteral("REGISTRO")),
             QList<qlonglong>());
}

void TestLogQueries::drillDown_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("alreadyOpen");
    QTest::addColumn<LogDrillDown::Outcome>("outcome");

    using O = LogDrillDown::Outcome;
    // Nothing opens without a form or without a positive numeric key; "A-12" and "0" are both
    // rejected.
    QTest::newRow("no key") << QStringLiteral("PEDIDOS") << QString() << false << O::Nothing;
    QTest::newRow("no form") << QString() << QStringLiteral("12") << false << O::Nothing;
    QTest::newRow("key not a number") << QStringLiteral("PEDIDOS") << QStringLiteral("A-12") << false << O::Nothing;
    QTest::newRow("key zero") << QStringLiteral("PEDIDOS") << QStringLiteral("0") << false << O::Nothing;
    QTest::newRow("opens") << QStringLiteral("PEDIDOS") << QStringLiteral("12") << false << O::Opened;
    // The lower-case form name still matches the open FORM_PEDIDOS, because FakeShell compares
    // names upper-cased.
    QTest::newRow("already open") << QStringLiteral("pedidos") << QStringLiteral("12") << true << O::AlreadyOpen;
}

void TestLogQueries::drillDown()
{
    QFETCH(QString, form);
    QFETCH(QString, key);
    QFETCH(bool, alreadyOpen);
    QFETCH(LogDrillDown::Outcome, outcome);
    FakeShell shell;
    if (alreadyOpen) {
        // The shell owns this window through its unique_ptr list.
        auto *open = new QObject;
        open->setObjectName(QStringLiteral("FORM_PEDIDOS"));
        shell.children.emplace_back(open);
    }
    QCOMPARE(LogDrillDown::open(shell, form, key), outcome);
    // Opened means exactly one request, made through TFExecute with the form code and key 12, and
    // the new window is registered under FORM_PEDIDOS. Any other outcome leaves the factory
    // untouched.
    if (outcome == LogDrillDown::Outcome::Opened) {
        QCOMPARE(int(shell.opened.size()), 1);
        QCOMPARE(shell.opened.front().className, QStringLiteral("TFExecute"));
        QCOMPARE(shell.opened.front().currentObjectCode, QStringLiteral("PEDIDOS"));
        QCOMPARE(shell.opened.front().recordKeyToOpen, 12);
        QVERIFY(shell.FindChildByName(QStringLiteral("FORM_PEDIDOS")));
    } else {
        QVERIFY(shell.opened.empty());
    }
    // ShowChildByName is recorded only when the window was already open.
    QCOMPARE(shell.shown, alreadyOpen ? QStringList{QStringLiteral("FORM_PEDIDOS")} : QStringList());
}

QTEST_MAIN(TestLogQueries)
#include "tst_logqueries.moc"
