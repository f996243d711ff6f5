// The dashboard window offscreen on both backends, opened through the
// window factory: its cells and their charts, the execution row and the
// statement log, "Agendar" as a table, and a failing statement that keeps
// the page shown.

#include "../SampleQueries.h"
#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/Errors.h"
#include "dialogs/ErrorReporter.h"
#include "runners/ui/ChartView.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/ui/TFExecute_Painel.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

class TestPanelWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Env installs a global ErrorReporter handler that captures its this pointer. Clearing it
    // after each test keeps later tests from calling into a destroyed Env.
    void cleanup() { ErrorReporter::setHandler({}); }
    void cellsAndCharts();
    void agendar();
    void failingStatementKeepsThePage();
};

namespace {

// Builds one dashboard cell query over CLIENTES. TIPO is the kind code, TAMANHO 180 is the cell
// height checked later, and `rest` supplies the data columns.
QString statement(const char *tipo, const QString &rest = QStringLiteral("NOME AS CONTEUDO_X, CLIENTE AS CONTEUDO_Y"))
{
    return QStringLiteral("SELECT '%1' AS TIPO, '180' AS TAMANHO, 'Clientes' AS TITULO, 'Todos' AS SUB_TITULO, "
                          "'Nome' AS TITULO_X, 'Número' AS TITULO_Y, '' AS SUFIXO, %2 FROM CLIENTES ORDER BY CLIENTE")
        .arg(QString::fromLatin1(tipo), rest);
}

// Stores dashboard VENDAS with two object rows: ORDEM 10 holds a PIZZA cell and a gauge, and ORDEM
// 20 holds a blank SQL_01, a COLUNAS cell and a DICA cell.
struct Env : SampleSession
{
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), shell(session, registerRunnerWindows)
    {
        Connection &d = *session.dicionario;
        SampleQueries::insert(d, QStringLiteral("DASHBOARD"),
                              {{QStringLiteral("DASHBOARD"), QStringLiteral("VENDAS")},
                               {QStringLiteral("DESCRICAO"), QStringLiteral("Painel de Vendas")}});
        const QString gauge = QStringLiteral(
            "SELECT 'INDICADOR' AS TIPO, '180' AS TAMANHO, 'Meta' AS TITULO, 'Mín' AS TITULO_X, 'Máx' AS TITULO_Y, "
            "'%' AS SUFIXO, 0 AS MENOR_VALOR, 100 AS MAIOR_VALOR, 10 AS DISTANCIA, CLIENTE * 40 AS INICIO, "
            "CLIENTE * 50 AS FIM, 'FF0000' AS COR, 72 AS VALOR FROM CLIENTES");
        SampleQueries::insert(d, QStringLiteral("DASHBOARD_OBJETOS"),
                              {{QStringLiteral("DASHBOARD"), QStringLiteral("VENDAS")},
                               {QStringLiteral("ORDEM"), 10},
                               {QStringLiteral("SQL_01"), statement("PIZZA")},
                               {QStringLiteral("SQL_02"), gauge}});
        SampleQueries::insert(d, QStringLiteral("DASHBOARD_OBJETOS"),
                              {{QStringLiteral("DASHBOARD"), QStringLiteral("VENDAS")},
                               {QStringLiteral("ORDEM"), 20},
                               {QStringLiteral("SQL_01"), QString()},
                               {QStringLiteral("SQL_02"), statement("COLUNAS")},
                               {QStringLiteral("SQL_03"), statement("DICA")}});
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
    }
    ~Env() { session.executionLog.flush(); }

    TFExecute_Painel *open()
    {
        // As the main window opens the user's own dashboard.
        OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute_Painel"), QStringLiteral("PAINEL_"),
                                                     QStringLiteral("VENDAS"), OpenRequest::Mode::Tab);
        request.grantRequired = false;
        // Opens as a tab without the grant check. Returns null when the shell does not yield a
        // TFExecute_Painel.
        return qobject_cast<TFExecute_Painel *>(shell.open(request));
    }

    ChildWindowShell shell;
    QStringList errors;
};

ChartView *cell(TFExecute_Painel *w, const char *name)
{
    // Cells are found by object name, divisao followed by ORDEM, an underscore and the slot
    // number. Null when there is no page or no such cell.
    return w->page() ? w->page()->findChild<ChartView *>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

void TestPanelWindow::cellsAndCharts()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Painel *w = env.open();
    QVERIFY(w);
    QCOMPARE(env.errors, QStringList());
    QCOMPARE(w->objectName(), QStringLiteral("PAINEL_VENDAS"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Painel de Vendas"));
    QCOMPARE(w->RefreshButton->toolTip(), QStringLiteral("Impressão"));
    // Four cells in all: slots 1 and 2 of ORDEM 10 and slots 2 and 3 of ORDEM 20. The blank SQL_01
    // makes no cell.
    QCOMPARE(w->page()->findChildren<ChartView *>().size(), 4);
    ChartView *pie = cell(w, "divisao10_1");
    QVERIFY(pie);
    QCOMPARE(pie->chart().kind, ChartKind::Pie);
    QCOMPARE(pie->chart().points.size(), 2);
    // Points follow ORDER BY CLIENTE, so the second point is Bruno.
    QCOMPARE(pie->chart().points[1].label, QStringLiteral("Bruno"));
    QCOMPARE(pie->height(), 180);
    ChartView *gauge = cell(w, "divisao10_2");
    QCOMPARE(gauge->chart().kind, ChartKind::Gauge);
    QCOMPARE(gauge->chart().bands.size(), 2);
    QCOMPARE(gauge->chart().dial, 72.0);
    // The second panel's blank first slot hides nothing after it.
    QCOMPARE(cell(w, "divisao20_2")->chart().kind, ChartKind::Columns);
    // DICA still gets a ChartView, but of kind None.
    QCOMPARE(cell(w, "divisao20_3")->chart().kind, ChartKind::None);
    // Two cells share a row's width.
    QCOMPARE(pie->width(), gauge->width());
    // Drawn offscreen.
    for (ChartView *v : w->page()->findChildren<ChartView *>())
        QVERIFY(!v->grab().isNull());

    env.session.executionLog.flush();
    const RowSet runs = env.session.dados->select(
        QStringLiteral("SELECT TIPO, FUNCAO FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES ORDER BY REGISTRO"));
    // The dashboard writes one D-type execution row, plus one EXECUCOES_SQL row per cell
    // statement, which gives 4.
    QCOMPARE(runs.rowCount(), 1);
    QCOMPARE(runs.value(0, 0).toString(), QStringLiteral("D"));
    QCOMPARE(runs.value(0, 1).toString(), QStringLiteral("VENDAS"));
    const RowSet log = env.session.dados->select(QStringLiteral(
        "SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE TIPO = 'D' AND FUNCAO = 'VENDAS' AND LOCAL = 'Execução da SQL'"));
    QCOMPARE(log.value(0, 0).toLongLong(), 4);
}

void TestPanelWindow::agendar()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Painel *w = env.open();
    const struct
    {
        const char *typed;
        int interval;
    } cases[] = {{"5", 300000}, {"", 0}, {"0", 0}, {"-1", 0}, {"x", 0}, {" 2 ", 120000}};
    for (const auto &c : cases) {
        env.errors.clear();
        // The timer is started before each case, so finding it stopped shows that Agendar stopped
        // it.
        w->Timer1->start(1000000);
        w->Edit1->setText(QString::fromLatin1(c.typed));
        w->AgendarButton->trigger();
        QCOMPARE(w->Timer1->isActive(), c.interval > 0);
        if (c.interval > 0)
            QCOMPARE(w->Timer1->interval(), c.interval);
        // Empty text stops the timer without an error. Any other text that sets no interval
        // reports one error quoting it.
        const bool refused = QByteArray(c.typed) != "" && c.interval == 0;
        QCOMPARE(env.errors.size(), refused ? 1 : 0);
        if (refused)
            QCOMPARE(env.errors[0], QStringLiteral("'%1' Não É um Número Inteiro Válido...").arg(QString::fromLatin1(c.typed)));
    }
}

void TestPanelWindow::failingStatementKeepsThePage()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Painel *w = env.open();
    QWidget *before = w->page();
    QVERIFY(before);
    // SQL_02 of ORDEM 20 now selects from a table that does not exist.
    env.session.dicionario->execute(QStringLiteral(
        "UPDATE DASHBOARD_OBJETOS SET SQL_02 = 'SELECT X FROM TABELA_QUE_NAO_EXISTE' WHERE ORDEM = 20"));
    w->Edit1->setText(QStringLiteral("5"));
    // Agendar with 5 starts the timer before the failing refresh.
    w->AgendarButton->trigger();
    bool timerDuringError = true;
    // This handler records whether the timer was running at the moment the error was reported.
    ErrorReporter::setHandler([&](const UserError &e) {
        env.errors << e.message();
        timerDuringError = w->Timer1->isActive();
    });
    w->RefreshButton->trigger();
    QCOMPARE(env.errors.size(), 1);
    QVERIFY2(env.errors[0].contains(QStringLiteral(" Log SQL:")), qPrintable(env.errors[0]));
    // The timer is stopped while the error is reported and running again afterwards. The page and
    // its cells stay the ones shown before.
    QVERIFY(!timerDuringError);
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->page(), before);
    QVERIFY(cell(w, "divisao20_2"));

    // A result without a column its kind needs names the panel and column.
    env.errors.clear();
    // The result now has TIPO alone, so the error names the missing TAMANHO and panel 20.
    env.session.dicionario->execute(
        QStringLiteral("UPDATE DASHBOARD_OBJETOS SET SQL_02 = 'SELECT ''LINHA'' AS TIPO FROM CLIENTES' WHERE ORDEM = 20"));
    w->RefreshButton->trigger();
    QCOMPARE(env.errors, QStringList{QStringLiteral("A Coluna TAMANHO Não Existe no Resultado do Painel 20...")});
    QCOMPARE(w->page(), before);
}

QTEST_MAIN(TestPanelWindow)
#include "tst_panelwindow.moc"
