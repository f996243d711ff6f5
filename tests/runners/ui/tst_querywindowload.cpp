// The query window offscreen on both backends with a result of thousands
// of rows: every row present and in order, the footers and the groups'
// sums and ratios as written out, regrouping, the exports and the print
// reading the rows the grid holds, and a second run replacing the first;
// the first screen shown before the rest is read, and a new run or a close
// during the load leaving nothing running and no read open.

#include "../SampleQueries.h"
#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/results/QueryExport.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/ui/TFExecute_Cons.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

class TestQueryWindowLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void everyRowInOrderWithFootersAndGroups();
    void exportsReadTheRowsShown();
    void aSecondRunReplacesTheFirst();
    void theFirstScreenComesBeforeTheRest();
    void aRunOrACloseStopsTheLoad();
};

namespace {

constexpr int kRows = 5000;

// CARGA: rows 1..5000, group "G" + (ID mod 3), VALOR = ID cents, CUSTO
// twice that, a date per row; the query "CARGA" shows them by ID with VALOR
// and CUSTO summed and MARGEM the ratio of the two.
void makeLoad(Connection &dictionary, Connection &data)
{
    data.execute(QStringLiteral("CREATE TABLE CARGA (ID INTEGER PRIMARY KEY, GRUPO VARCHAR(5), VALOR NUMERIC(15,2), "
                                "CUSTO NUMERIC(15,2), QUANDO TIMESTAMP)"));
    Transaction tx(data);
    constexpr int kBatch = 250;
    for (int start = 1; start <= kRows; start += kBatch) {
        QVariantList values;
        for (int i = start; i < start + kBatch; ++i)
            values << i << QStringLiteral("G%1").arg(i % 3) << QVariant::fromValue(Decimal::fromMantissa(i, 2))
                   << QVariant::fromValue(Decimal::fromMantissa(2 * i, 2))
                   << QDateTime(QDate(2024, 1, 1).addDays(i % 28), QTime(0, 0));
        data.queryPositional(SqlInsert::positional(data.dialect(), QStringLiteral("CARGA"),
                                                   {QStringLiteral("ID"), QStringLiteral("GRUPO"), QStringLiteral("VALOR"),
                                                    QStringLiteral("CUSTO"), QStringLiteral("QUANDO")},
                                                   kBatch),
                             values);
    }
    tx.commit();
    using namespace SampleQueries;
    query(dictionary, QStringLiteral("CARGA"), QStringLiteral("Carga"),
          QStringLiteral("SELECT ID, GRUPO, VALOR, CUSTO, 0 AS MARGEM, QUANDO FROM CARGA WHERE ID <= :ATE ORDER BY ID"));
    column(dictionary, QStringLiteral("CARGA"), 10, QStringLiteral("ID"), QStringLiteral("Id"));
    column(dictionary, QStringLiteral("CARGA"), 20, QStringLiteral("GRUPO"), QStringLiteral("Grupo"));
    column(dictionary, QStringLiteral("CARGA"), 30, QStringLiteral("VALOR"), QStringLiteral("Valor"), QStringLiteral("S"),
           QStringLiteral(",0.00"));
    column(dictionary, QStringLiteral("CARGA"), 40, QStringLiteral("CUSTO"), QStringLiteral("Custo"), QStringLiteral("S"),
           QStringLiteral(",0.00"));
    column(dictionary, QStringLiteral("CARGA"), 50, QStringLiteral("MARGEM"), QStringLiteral("Margem"),
           QStringLiteral("X"));
    column(dictionary, QStringLiteral("CARGA"), 60, QStringLiteral("QUANDO"), QStringLiteral("Quando"));
    param(dictionary, QStringLiteral("CARGA"), 10, QStringLiteral("ATE"), QStringLiteral("Até"), 10);
}

struct Env : SampleSession
{
    ChildWindowShell shell;
    TFExecute_Cons *w = nullptr;

    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation), QStringLiteral("queryload"), makeLoad),
          shell(session, registerRunnerWindows)
    {
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
        w = qobject_cast<TFExecute_Cons *>(
            shell.open(OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"),
                                              QStringLiteral("CARGA"))));
    }
    ~Env() { session.executionLog.flush(); }

    // The run, its first screen shown and the rest still loading.
    void start(int upTo)
    {
        QLineEdit *ate = w->editor(QStringLiteral("ATE"));
        ate->setText(QString::number(upTo));
        w->SpeedButton7->trigger();
    }
    // The run, every row in.
    void run(int upTo)
    {
        start(upTo);
        if (w->isLoading()) {
            QSignalSpy loaded(w, &TFExecute_Cons::loaded);
            QVERIFY(loaded.wait(30000));
        }
    }
    QString footer(int column) const { return w->Footer->item(0, column)->text(); }
};

} // namespace

void TestQueryWindowLoad::everyRowInOrderWithFootersAndGroups()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QVERIFY(env.w);
    env.run(kRows);
    QueryGrid &g = env.w->grid();
    QCOMPARE(g.rowCount(), kRows);
    for (int r = 0; r < kRows; ++r) {
        if (g.data(g.index(r, 0), QueryGrid::ValueRole).toInt() != r + 1)
            QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(r).arg(g.data(g.index(r, 0)).toString())));
    }
    QCOMPARE(g.data(g.index(kRows - 1, 2)).toString(), QStringLiteral("50,00"));
    QCOMPARE(g.data(g.index(kRows - 1, 5)).toString(), QStringLiteral("17/01/2024"));
    // 1 + 2 + ... + 5000 cents, twice that, and their ratio.
    QCOMPARE(env.footer(2), QStringLiteral("125.025,00"));
    QCOMPARE(env.footer(3), QStringLiteral("250.050,00"));
    QCOMPARE(env.footer(4), QStringLiteral("200,00"));
    // The painted grid shows the first rows.
    QVERIFY(!env.w->Grid->visualRect(g.index(0, 0)).isEmpty());

    // By group: G0 holds 3, 6, ..., 4998; G1 1, 4, ..., 4999; G2 2, 5, ..., 5000.
    env.w->groupBy(QStringLiteral("GRUPO"));
    QCOMPARE(g.rowCount(), 3);
    const QStringList captions{QStringLiteral("Grupo: G0"), QStringLiteral("Grupo: G1"), QStringLiteral("Grupo: G2")};
    const QStringList sums{QStringLiteral("41.658,33"), QStringLiteral("41.675,00"), QStringLiteral("41.691,67")};
    const QList<int> counts{1666, 1667, 1667};
    const QList<int> firsts{3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const QModelIndex group = g.index(i, 0);
        QCOMPARE(g.data(group).toString(), captions[i]);
        QCOMPARE(g.data(g.index(i, 2)).toString(), sums[i]);
        QCOMPARE(g.data(g.index(i, 4)).toString(), QStringLiteral("(POND=200,00)"));
        QCOMPARE(g.rowCount(group), counts[i]);
        QCOMPARE(g.data(g.index(0, 0, group), QueryGrid::ValueRole).toInt(), firsts[i]);
        QCOMPARE(g.data(g.index(counts[i] - 1, 0, group), QueryGrid::ValueRole).toInt(), firsts[i] + 3 * (counts[i] - 1));
        QCOMPARE(g.parent(g.index(counts[i] - 1, 0, group)), group);
    }
    QCOMPARE(env.footer(2), QStringLiteral("125.025,00"));

    // The filter narrows the footer to group G2's rows.
    env.w->FilterBar->item(0, 1)->setText(QStringLiteral("g2"));
    QCOMPARE(g.rowCount(), 1);
    QCOMPARE(env.footer(2), QStringLiteral("41.691,67"));
    env.w->FilterBar->item(0, 1)->setText(QString());
    QCOMPARE(env.footer(2), QStringLiteral("125.025,00"));
}

void TestQueryWindowLoad::exportsReadTheRowsShown()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.run(kRows);
    env.w->groupBy(QStringLiteral("GRUPO"));
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("carga.txt"));
    env.w->exportText(txt, {});
    QFile f(txt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // A title, 5000 rows, and the empty piece after the last line's end.
    QCOMPARE(lines.size(), kRows + 2);
    QCOMPARE(lines[0], QByteArray("Id;Grupo;Valor;Custo;Margem;Quando\r"));
    // In the order shown: group G0 first, then G1, then G2.
    QCOMPARE(lines[1], QByteArray("3;G0;0,03;0,06;0;04/01/2024\r"));
    QCOMPARE(lines[1666], QByteArray("4998;G0;49,98;99,96;0;15/01/2024\r"));
    QCOMPARE(lines[1667], QByteArray("1;G1;0,01;0,02;0;02/01/2024\r"));
    QCOMPARE(lines[kRows], QByteArray("5000;G2;50,00;100,00;0;17/01/2024\r"));

    const ExportTable table = ExportTable::fromGrid(env.w->grid());
    QCOMPARE(table.rowCount(), qsizetype(kRows));
    QCOMPARE(table.value(kRows - 1, 0).toInt(), 5000);
}

void TestQueryWindowLoad::aSecondRunReplacesTheFirst()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.run(kRows);
    env.w->groupBy(QStringLiteral("GRUPO"));
    env.run(4);
    QueryGrid &g = env.w->grid();
    // The grouping stays; only rows 1 to 4 are left.
    QCOMPARE(g.rowCount(), 3);
    QCOMPARE(g.rowCount(g.index(1, 0)), 2);
    QCOMPARE(env.footer(2), QStringLiteral("0,10"));
    QCOMPARE(g.visibleRows().size(), 4);
    env.run(kRows);
    QCOMPARE(g.visibleRows().size(), kRows);
    QCOMPARE(env.footer(3), QStringLiteral("250.050,00"));
}

void TestQueryWindowLoad::theFirstScreenComesBeforeTheRest()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QSignalSpy loaded(env.w, &TFExecute_Cons::loaded);
    env.start(kRows);
    QueryGrid &g = env.w->grid();
    // The first rows, in order, before the rest is in; nothing that needs
    // every row is offered yet, and the status says so.
    QVERIFY(env.w->isLoading());
    QVERIFY(g.rowCount() >= 100);
    QVERIFY(g.rowCount() < kRows);
    QCOMPARE(g.data(g.index(0, 0), QueryGrid::ValueRole).toInt(), 1);
    QCOMPARE(g.data(g.index(99, 0), QueryGrid::ValueRole).toInt(), 100);
    QCOMPARE(env.footer(2), QString());
    QVERIFY(!env.w->GroupPanel->isEnabled());
    QVERIFY(!env.w->FilterBar->isEnabled());
    QVERIFY(!env.w->ExcelButton->isEnabled());
    QVERIFY(env.w->LoadLabel->text().startsWith(QStringLiteral("Carregando os Registros... ")));
    QVERIFY(env.w->LoadLabel->text().endsWith(
        QStringLiteral(" Lidos (Agrupar, Filtrar e Rolar a Grade Somente ao Fim da Carga)")));
    // A grouping asked for meanwhile waits for the last row.
    env.w->groupBy(QStringLiteral("GRUPO"));
    QVERIFY(g.rowCount() >= 100);

    QVERIFY(loaded.wait(30000));
    QVERIFY(!env.w->isLoading());
    QCOMPARE(g.rowCount(), 3);
    QCOMPARE(g.rowCount(g.index(2, 0)), 1667);
    QCOMPARE(g.data(g.index(2, 2)).toString(), QStringLiteral("41.691,67"));
    QCOMPARE(env.footer(2), QStringLiteral("125.025,00"));
    QCOMPARE(env.footer(4), QStringLiteral("200,00"));
    QVERIFY(env.w->GroupPanel->isEnabled());
    QVERIFY(env.w->FilterBar->isEnabled());
    QVERIFY(env.w->ExcelButton->isEnabled());
    QCOMPARE(env.w->LoadLabel->text(), QString());
    QCOMPARE(loaded.size(), 1);
}

void TestQueryWindowLoad::aRunOrACloseStopsTheLoad()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QSignalSpy loaded(env.w, &TFExecute_Cons::loaded);
    QueryGrid &g = env.w->grid();

    // A new run during the load: only its own rows arrive.
    env.start(kRows);
    QVERIFY(env.w->isLoading());
    env.start(kRows - 1);
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(g.rowCount(), kRows - 1);
    QCOMPARE(g.data(g.index(kRows - 2, 0), QueryGrid::ValueRole).toInt(), kRows - 1);
    QCOMPARE(env.footer(2), QStringLiteral("124.975,00"));

    // A close during the load: nothing keeps reading, no transaction or
    // read stays open on the shared connection.
    env.start(kRows);
    QVERIFY(env.w->isLoading());
    QVERIFY(env.w->close());
    QVERIFY(!env.w->isLoading());
    QVERIFY(!loaded.wait(200));
    QCOMPARE(loaded.size(), 1);
    QVERIFY(!env.session.dados->inTransaction());
    if (env.inst->backend() == Backend::Sqlite) {
        // A reader left on the data file would keep the log from being
        // truncated (busy = 1 after the busy timeout).
        std::unique_ptr<Connection> other = env.inst->openData();
        QCOMPARE(other->select(QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)")).value(0, 0).toInt(), 0);
    }
}

QTEST_MAIN(TestQueryWindowLoad)
#include "tst_querywindowload.moc"
