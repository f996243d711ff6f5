// The object designer's pages of queries, reports, cubes and dashboards,
// offscreen, in the designer opened through the window factory with the
// program's registrations, on both backends: an object made in a page's
// widgets, saved, run in its real runner window (once: a second run shows
// the message), added to its menu twice; a dashboard with a panel; the
// filter, "Mostrar Todos" and type-to-find shared between the lists; the
// delete's question; the packages menu's entries with the progress bar;
// the report page's preview, and its layout edited in the report designer
// opened from the preview and stored by the page's save.

#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/dataset/Dataset.h"
#include "designer/ui/CubeDefinitionsPage.h"
#include "designer/ui/DashboardDefinitionsPage.h"
#include "designer/ui/DesignerWindows.h"
#include "designer/ui/QueryDefinitionsPage.h"
#include "designer/ui/ReportDefinitionsPage.h"
#include "designer/ui/ReportLayoutCanvas.h"
#include "designer/ui/ReportLayoutDesigner.h"
#include "designer/ui/TFFormularios.h"
#include "dialogs/ErrorReporter.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/SqlEditor.h"
#include "runners/report/ui/ReportPreview.h"
#include "runners/report/ui/ReportWindows.h"
#include "runners/ui/RunnerWindows.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

// Each slot runs once per backend row. mMessages gathers the UserError messages reported through
// ErrorReporter while a test runs; most tests require it to stay empty.
class TestObjectPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Clears the messages a previous test left behind.
    void init() { mMessages.clear(); }
    // Removes the handler, since it captures this and writes into mMessages.
    void cleanup() { ErrorReporter::setHandler({}); }

    void runnablePages_data();
    void runnablePages();
    void dashboardsAndFinding();
    void packageEntries();
    void reportPreview();
    void reportDesigner();

private:
    QStringList mMessages;
};

namespace {

// A child-window host whose factory knows the designer, engine, runner and report windows, so the
// runner and report windows a page opens are the real ones.
struct Shell : ChildWindowShell
{
    explicit Shell(SessionState &s)
        : ChildWindowShell(s, [](WindowFactory &f) {
              registerDesignerWindows(f);
              registerEngineWindows(f);
              registerRunnerWindows(f);
              registerReportWindows(f);
          })
    {
    }
};

// Returns null when no installation exists for the backend. ADMIN's FERRAMENTAS and MENU are set
// to 'S' before the user row is loaded, so the loaded user already carries them.
std::unique_ptr<SampleSession> designerSession()
{
    auto inst = TestInstallation::forCurrentBackend();
    if (!inst)
        return nullptr;
    auto s = std::make_unique<SampleSession>(std::move(inst));
    s->session.dictionaryDatabase = s->inst->environment().dictionaryDatabase;
    Connection &d = *s->session.dados;
    d.execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = 'S', MENU = 'S' WHERE LOGIN = 'ADMIN'"));
    s->session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    return s;
}

// Opens the designer by its window name and form; qobject_cast gives null if the window opened is
// some other type.
TFFormularios *openDesigner(Shell &shell)
{
    return qobject_cast<TFFormularios *>(
        shell.open(OpenRequest::forWindow(QStringLiteral("TFFormularios"), QStringLiteral("FFORMULARIOS"))));
}

// Chooses the page through the group bar, as a user does.
void choose(TFFormularios *w, const QString &item)
{
    // Searches every level of the group bar for an exact caption, then emits itemClicked on the
    // first match in column 0.
    const QList<QTreeWidgetItem *> found = w->GroupBar->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    w->GroupBar->itemClicked(found.first(), 0);
}

QStringList tabsOf(QTabWidget *tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

QAction *packageEntry(TFFormularios *w, const QString &caption)
{
    for (QAction *a : w->PackagesMenu->actions()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

// First value of the query as a 64-bit count.
qint64 count(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toLongLong();
}

// Types a new object's code and description in the page, leaving the
// description as a user does.
void typeNewObject(ObjectDefinitionsPage *page, const QString &code, const QString &description)
{
    // BtnNovo puts the focus in the code field, as the next check requires, so the typed keys land
    // there.
    page->BtnNovo->click();
    QVERIFY(page->EdtCodigo->hasFocus());
    QTest::keyClicks(page->EdtCodigo, code);
    page->EdtDescricao->setFocus();
    QTest::keyClicks(page->EdtDescricao, description);
    // Leaving the description is what lets the page react. For a new query or report this puts the
    // first detail dataset in Insert, as runnablePages checks.
    page->ObjectList->setFocus();
}

} // namespace

// Skips the backend row when designerSession returns null.
#define SESSION(var)                                                                                                   \
    auto var = designerSession();                                                                                      \
    if (!var)                                                                                                          \
        QSKIP("PostgreSQL não disponível neste teste");

// Columns: the group bar caption, the page's detail tabs, the runner window name prefix, the
// message a second run shows, the menu table, and how many menu rows two BtnMenu clicks leave.
void TestObjectPages::runnablePages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("openMessage");
    QTest::addColumn<QString>("menuTable");
    QTest::addColumn<qint64>("entries");
    QTest::newRow("queries") << "Consultas" << QStringList{"Níveis", "Parâmetros", "Ficha Técnica"} << "CONS_"
                             << "Esta Consulta Já Esta Aberta..." << "MENU_CONS" << 2LL;
    QStringList reportTabs{"SQL", "Parâmetros", "Gabarito"};
    // Ten tabs, "SQL Sub-Relatório 1" through "SQL Sub-Relatório 10", sit between "Gabarito" and
    // "Ficha Técnica".
    for (int i = 1; i <= 10; ++i)
        reportTabs << QStringLiteral("SQL Sub-Relatório %1").arg(i);
    reportTabs << QStringLiteral("Ficha Técnica");
    QTest::newRow("reports") << "Relatórios" << reportTabs << "RELAT_" << "Este Relatório Já Esta Aberto..."
                             << "MENU_RELAT" << 1LL;
    QTest::newRow("cubes") << "Cubos" << QStringList{"SQL", "Dimensão", "Medidas", "Parâmetros", "Ficha Técnica"}
                           << "CUBO_" << "Este Cubo Já Esta Aberto..." << "MENU_CUBOS" << 1LL;
}

// An object typed in the page's widgets with its first detail row, saved
// (stamped by the login), run in its real runner (a second run shows the
// message and opens nothing), added to its menu twice, then deleted after
// the page's question.
void TestObjectPages::runnablePages()
{
    QFETCH(QString, item);
    QFETCH(QStringList, tabs);
    QFETCH(QString, window);
    QFETCH(QString, openMessage);
    QFETCH(QString, menuTable);
    QFETCH(qint64, entries);
    SESSION(s);
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QStringList informed;
    QStringList asked;
    // The hooks are returned as const, so they are cast to be replaced. inform records messages,
    // and confirm records each question and answers yes, so no dialog blocks the run.
    auto &hooks = const_cast<TFFormularios::Hooks &>(w->hooks());
    hooks.inform = [&informed](const QString &m) { informed << m; };
    hooks.confirm = [&asked](const QString &q) {
        asked << q;
        return true;
    };
    choose(w, item);
    auto *page = qobject_cast<ObjectDefinitionsPage *>(w->PageControl->currentWidget());
    QVERIFY(page);
    QCOMPARE(tabsOf(page->PageControl2), tabs);
    ObjectDefinitions &store = page->definitions();
    // The store starts empty; the object below is the page's only one.
    QVERIFY(store.objects().isEmpty());

    typeNewObject(page, QStringLiteral("TESTE_1"), QStringLiteral("Vendas do Dia"));
    Connection &dict = *s->session.dicionario;
    // The page's master table and key column, used by every dictionary check below.
    const QString table = DesignerPages::masterTable(store.page());
    const QString codeColumn = DesignerPages::codeColumn(store.page());
    if (auto *queries = qobject_cast<QueryDefinitionsPage *>(page)) {
        // "Descrição" left on a new query appended its first column.
        QCOMPARE(queries->store().columns().state(), DatasetState::Insert);
        // Fills the first column's CAMPO in the row that leaving the description opened.
        queries->store().columns().fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("CLIENTE"));
        queries->memos.value(QStringLiteral("SQL"))->setPlainText(QStringLiteral("SELECT CLIENTE, NOME FROM CLIENTES"));
    } else if (auto *reports = qobject_cast<ReportDefinitionsPage *>(page)) {
        QCOMPARE(reports->store().parameters().state(), DatasetState::Insert);
        reports->memos.value(QStringLiteral("SQL"))->setPlainText(QStringLiteral("SELECT CLIENTE, NOME FROM CLIENTES"));
    } else if (auto *cubes = qobject_cast<CubeDefinitionsPage *>(page)) {
        // A cube gets its SQL, one posted dimension and one measure. The measure is left unposted,
        // so saving has to post it.
        cubes->memos.value(QStringLiteral("SQL"))->setPlainText(QStringLiteral("SELECT CIDADE, CLIENTE FROM CLIENTES"));
        Dataset &dimensions = cubes->store().dimensions();
        dimensions.append();
        dimensions.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("CIDADE"));
        dimensions.fieldByName(QStringLiteral("TIPO_DIMENSAO")).setValue(1);
        dimensions.post();
        // Posting the dimension fills its lookup caption from TIPO_DIMENSAO.
        QCOMPARE(dimensions.fieldByName(QStringLiteral("LK_TIPO_DIMENSAO")).asString(), QStringLiteral("Sem Agrupamento"));
        Dataset &measures = cubes->store().measures();
        measures.append();
        measures.fieldByName(QStringLiteral("CAMPO")).setValue(QStringLiteral("CLIENTE"));
        measures.fieldByName(QStringLiteral("TIPO_MEDIDA")).setValue(5);
    }
    page->BtnGravar->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    QCOMPARE(dict.selectValue(QStringLiteral("SELECT DESCRICAO FROM %1 WHERE %2 = 'TESTE_1'").arg(table, codeColumn))
                 .toString(),
             QStringLiteral("Vendas do Dia"));
    QVERIFY(!dict.selectValue(QStringLiteral("SELECT SQL FROM %1 WHERE %2 = 'TESTE_1'").arg(table, codeColumn))
                 .toString()
                 .isEmpty());
    // The save left a row for this table and object in QMZ_LOG_DICIONARIO.LOG_DICIONARIO.
    QVERIFY(count(dict, QStringLiteral("SELECT count(*) FROM QMZ_LOG_DICIONARIO.LOG_DICIONARIO WHERE TABELA = '%1' "
                                       "AND OBJETO = 'TESTE_1'")
                            .arg(table))
            > 0);

    if (auto *cubes = qobject_cast<CubeDefinitionsPage *>(page)) {
        QCOMPARE(cubes->store().measures().fieldByName(QStringLiteral("LK_TIPO_MEDIDA")).asString(),
                 QStringLiteral("Contagem"));
        // The measure left unposted was stored by the save, with MEDIDA 10.
        QCOMPARE(count(dict, QStringLiteral("SELECT count(*) FROM MEDIDAS WHERE CUBO = 'TESTE_1' AND MEDIDA = 10")), 1LL);
    }

    // Runs the saved object in its runner window, named by the prefix plus the code; for example,
    // queries give CONS_TESTE_1.
    page->BtnExecutar->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    const QString name = window + QStringLiteral("TESTE_1");
    QVERIFY2(shell.FindChildByName(name), qPrintable(name));
    // A second run reaches the inform hook with the row's message, so informed holds exactly that
    // one line.
    page->BtnExecutar->click();
    QCOMPARE(informed, QStringList{openMessage});
    // Counts open children by name, ignoring case; exactly one runner window is expected.
    int open = 0;
    for (const auto &c : std::as_const(shell.children))
        open += c && c->objectName().compare(name, Qt::CaseInsensitive) == 0;
    QCOMPARE(open, 1);

    // First menu entry, made with the old description. The description is then changed and saved,
    // and the entry is asked for again.
    page->BtnMenu->click();
    store.objects().edit();
    store.objects().fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Vendas por Dia"));
    page->BtnGravar->click();
    page->BtnMenu->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    // Queries end with two rows, of which only one has the new description. Reports and cubes end
    // with one row, which now carries "Vendas por Dia".
    QCOMPARE(count(dict, QStringLiteral("SELECT count(*) FROM %1 WHERE EXECUCAO = 'TESTE_1'").arg(menuTable)),
             entries);
    QCOMPARE(count(dict,
                   QStringLiteral("SELECT count(*) FROM %1 WHERE EXECUCAO = 'TESTE_1' AND DESCRICAO = 'Vendas por Dia'")
                       .arg(menuTable)),
             1LL);

    // The delete asked exactly the store's deleteQuestion; since confirm answers yes, the master
    // row is gone.
    page->BtnExcluir->click();
    QCOMPARE(asked, QStringList{store.deleteQuestion()});
    QCOMPARE(count(dict, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'TESTE_1'").arg(table, codeColumn)), 0LL);
}

// A dashboard with a panel whose first chart's SQL is typed in "Objeto - 1"
// goes to the dashboards' menu; the filter binds what is typed, "Mostrar
// Todos" lists every dashboard, and type-to-find continues in one list what
// was typed in another.
void TestObjectPages::dashboardsAndFinding()
{
    SESSION(s);
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    choose(w, QStringLiteral("Indicadores"));
    auto *page = qobject_cast<DashboardDefinitionsPage *>(w->PageControl->currentWidget());
    QVERIFY(page);
    QCOMPARE(tabsOf(page->PageControl2), (QStringList{QStringLiteral("Parâmetros"), QStringLiteral("Ficha Técnica")}));
    QCOMPARE(tabsOf(page->PanelTabs),
             (QStringList{QStringLiteral("Objeto - 1"), QStringLiteral("Objeto - 2"), QStringLiteral("Objeto - 3"),
                          QStringLiteral("Objeto - 4"), QStringLiteral("Objeto - 5"), QStringLiteral("Objeto - 6")}));
    // The dashboards page has neither a run button nor a search field; both pointers are null.
    QVERIFY(!page->BtnExecutar);
    QVERIFY(!page->ObjectSearch);

    typeNewObject(page, QStringLiteral("PAINEL_VENDAS"), QStringLiteral("Painel de Vendas"));
    // The panels stay in Browse until Insert is pressed in their grid.
    Dataset &panels = page->store().panels();
    QCOMPARE(panels.state(), DatasetState::Browse);
    page->PanelGrid->setFocus();
    QTest::keyClick(page->PanelGrid, Qt::Key_Insert);
    QCOMPARE(panels.state(), DatasetState::Insert);
    panels.fieldByName(QStringLiteral("DESCRICAO")).setValue(QStringLiteral("Linha 1"));
    // SQL_01 is the memo of the "Objeto - 1" tab, which belongs to the panel just inserted.
    page->memos.value(QStringLiteral("SQL_01"))->setPlainText(QStringLiteral("SELECT 'A' AS CONTEUDO_X, 1 AS CONTEUDO_Y"));
    page->BtnGravar->click();
    page->BtnMenu->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    Connection &dict = *s->session.dicionario;
    // The first panel is stored with ORDEM 10, holding the typed SQL.
    QCOMPARE(dict.selectValue(QStringLiteral("SELECT SQL_01 FROM DASHBOARD_OBJETOS WHERE DASHBOARD = 'PAINEL_VENDAS' "
                                             "AND ORDEM = 10"))
                 .toString(),
             QStringLiteral("SELECT 'A' AS CONTEUDO_X, 1 AS CONTEUDO_Y"));
    QVERIFY(!dict.selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM DASHBOARD WHERE DASHBOARD = 'PAINEL_VENDAS'"))
                 .isNull());
    QCOMPARE(count(dict,
                   QStringLiteral("SELECT count(*) FROM MENU_PAINEIS WHERE EXECUCAO = 'PAINEL_VENDAS' AND TIPO = 6")),
             1LL);

    // Every dashboard, and type-to-find over them.
    dict.execute(QStringLiteral("INSERT INTO DASHBOARD (DASHBOARD, DESCRICAO) VALUES ('ANUAL', 'Anual')"));
    page->BtnTodos->click();
    Dataset &dashboards = page->store().objects();
    QVERIFY(dashboards.rowCount() >= 2);
    page->ObjectList->setFocus();
    // "pa" selects PAINEL_VENDAS, so the search ignores case.
    QTest::keyClicks(page->ObjectList, QStringLiteral("pa"));
    QCOMPARE(page->currentCode(), QStringLiteral("PAINEL_VENDAS"));

    // The queries' filter binds quotes and "%" as typed.
    choose(w, QStringLiteral("Consultas"));
    auto *queries = qobject_cast<QueryDefinitionsPage *>(w->PageControl->currentWidget());
    dict.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO) VALUES ('PAGAR', 'Contas a Pagar')"));
    dict.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO) VALUES ('RECEBER', 'Receber')"));
    // The quoted text matches no query, so it is taken as text to find and not as part of the SQL.
    queries->ObjectSearch->setText(QStringLiteral("x' OR '1'='1"));
    QTest::keyClick(queries->ObjectSearch, Qt::Key_Return);
    QVERIFY(queries->store().objects().isEmpty());
    // "pag%" leaves one row, so "%" works as a wildcard and case is ignored.
    queries->ObjectSearch->setText(QStringLiteral("pag%"));
    QTest::keyClick(queries->ObjectSearch, Qt::Key_Return);
    QCOMPARE(queries->store().objects().rowCount(), 1);
    queries->BtnTodos->click();
    QVERIFY(queries->store().objects().rowCount() >= 2);
    // "pa" typed in the dashboards goes on here: "PAG" finds PAGAR, and
    // Backspace empties the text, so "r" then finds RECEBER.
    queries->ObjectList->setFocus();
    QTest::keyClick(queries->ObjectList, Qt::Key_G);
    QCOMPARE(queries->currentCode(), QStringLiteral("PAGAR"));
    QTest::keyClick(queries->ObjectList, Qt::Key_Backspace);
    QTest::keyClicks(queries->ObjectList, QStringLiteral("r"));
    QCOMPARE(queries->currentCode(), QStringLiteral("RECEBER"));
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
}

// The packages menu's save entries of each page hand their tables in order,
// the progress bar one step per table; the dashboards' two entries do
// nothing; without a package database the entry names its setting.
void TestObjectPages::packageEntries()
{
    SESSION(s);
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    Connection &dict = *s->session.dicionario;
    dict.execute(QStringLiteral("INSERT INTO CONSULTAS (CONSULTA, DESCRICAO) VALUES ('VENDAS', 'Vendas')"));
    dict.execute(QStringLiteral("INSERT INTO CUBOS (CUBO, DESCRICAO) VALUES ('GIRO', 'Giro')"));
    dict.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO) VALUES ('LISTA', 'Lista')"));
    // Each page is positioned on one object, whose code its package entry then hands over.
    w->showObject(int(DesignerPage::Queries), QStringLiteral("VENDAS"));
    w->showObject(int(DesignerPage::Cubes), QStringLiteral("GIRO"));
    w->showObject(int(DesignerPage::Reports), QStringLiteral("LISTA"));
    w->showObject(int(DesignerPage::Forms), QStringLiteral("PEDIDOS"));

    // No package server is set in this session, so the entry reports the setting through
    // ErrorReporter once.
    packageEntry(w, QStringLiteral("Salvar Consulta"))->trigger();
    QCOMPARE(mMessages.size(), 1);
    QCOMPARE(mMessages.first(), QStringLiteral("O Servidor Não Está Configurado (PackageServer nas Configurações da Instalação)..."));
    mMessages.clear();

    QStringList handed;
    QList<int> progress;
    // From here on the entries reach this hook. It records "key=code:table" and the progress bar's
    // value as each table is handed.
    const_cast<TFFormularios::Hooks &>(w->hooks()).addToPackage = [&](const QString &key, const QString &code,
                                                                     const QString &table) {
        handed << key + QLatin1Char('=') + code + QLatin1Char(':') + table;
        progress << w->ProgressBar1->value();
    };
    struct Entry
    {
        const char *caption;
        QKeySequence key;
        QStringList tables;
    };
    const QList<Entry> entries{
        {"Salvar Formulário", QKeySequence(Qt::CTRL | Qt::Key_F),
         {"FORMULARIO=PEDIDOS:FORMULARIOS", "FORMULARIO=PEDIDOS:VISOES", "FORMULARIO=PEDIDOS:CAMPOS_VISOES",
          "FORMULARIO=PEDIDOS:FUNCOES", "FORMULARIO=PEDIDOS:AUXILIARES"}},
        {"Salvar Consulta", QKeySequence(Qt::CTRL | Qt::Key_N),
         {"CONSULTA=VENDAS:CONSULTAS", "CONSULTA=VENDAS:CONSULTAS_NIVEIS", "CONSULTA=VENDAS:CONSULTAS_CAMPOS",
          "CONSULTA=VENDAS:CONSULTAS_PARAMS"}},
        {"Salvar Cubo", QKeySequence(Qt::CTRL | Qt::Key_B),
         {"CUBO=GIRO:CUBOS", "CUBO=GIRO:CUBOS_PARAMS", "CUBO=GIRO:DIMENSOES", "CUBO=GIRO:MEDIDAS"}},
        {"Salvar Relatório", QKeySequence(Qt::CTRL | Qt::Key_R),
         {"RELATORIO=LISTA:RELATORIOS", "RELATORIO=LISTA:RELATORIOS_PARAMS"}},
        {"Salvar Gráfico", QKeySequence(), {}},
        {"Salvar Indicador", QKeySequence(), {}},
    };
    // For each entry, the shortcut and the handed tables are checked in order. For "Salvar
    // Relatório" the progress reads 0 then 1 before each table, and the bar ends with both maximum
    // and value at 2.
    for (const Entry &e : entries) {
        QAction *a = packageEntry(w, QString::fromUtf8(e.caption));
        QVERIFY2(a, e.caption);
        QCOMPARE(a->shortcut(), e.key);
        handed.clear();
        progress.clear();
        a->trigger();
        QCOMPARE(handed, e.tables);
        // The dashboards' two entries hand nothing, so there is no progress to check.
        if (e.tables.isEmpty())
            continue;
        QList<int> steps;
        for (int i = 0; i < e.tables.size(); ++i)
            steps << i;
        QCOMPARE(progress, steps);
        QCOMPARE(w->ProgressBar1->maximum(), int(e.tables.size()));
        QCOMPARE(w->ProgressBar1->value(), int(e.tables.size()));
    }
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
}

// "Gabarito" lays out the report being edited: only the listed parameter the
// master uses is asked (titled by its DESCRICAO, the last value offered
// again), the plain table shows the master's rows; moving to another
// report clears the preview.
void TestObjectPages::reportPreview()
{
    SESSION(s);
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    Connection &dict = *s->session.dicionario;
    // The master uses :DE, and the sub-report uses :CLIENTE, which is a master column. ATE is
    // listed but appears in neither SQL, so only DE should be asked.
    dict.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL, SQL_SUB01) VALUES ('LISTA', "
                                "'Lista de Clientes', 'SELECT CLIENTE, NOME FROM CLIENTES WHERE CLIENTE >= :DE', "
                                "'SELECT NOME AS OUTRO FROM CLIENTES WHERE CLIENTE = :CLIENTE')"));
    dict.execute(QStringLiteral("INSERT INTO RELATORIOS_PARAMS (RELATORIO, ORDEM, PARAMETRO, DESCRICAO) VALUES "
                                "('LISTA', 10, 'ATE', 'Até o Cliente')"));
    dict.execute(QStringLiteral("INSERT INTO RELATORIOS_PARAMS (RELATORIO, ORDEM, PARAMETRO, DESCRICAO) VALUES "
                                "('LISTA', 20, 'DE', 'Do Cliente')"));
    dict.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL) VALUES ('OUTRO', 'Outro', 'SELECT 1 AS UM')"));
    // The reports page is shown, and BtnTodos below lists every report so LISTA can be located.
    w->showObject(int(DesignerPage::Reports), QStringLiteral("%"));
    auto *page = qobject_cast<ReportDefinitionsPage *>(w->page(DesignerPage::Reports));
    QVERIFY(page);
    page->BtnTodos->click();
    QVERIFY(page->store().objects().locate(QStringLiteral("RELATORIO"), QStringLiteral("LISTA")));
    QStringList asked;
    // Every prompt is answered with "0"; current is what the page offers as the last value given.
    page->askParameter = [&asked](const QString &prompt, const QString &current) -> std::optional<QString> {
        asked << prompt + QLatin1Char('=') + current;
        return QStringLiteral("0");
    };
    // Switching to "Gabarito" lays out the report currently located.
    page->PageControl2->setCurrentWidget(page->Gabarito);
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    // Only DE is asked, titled by its DESCRICAO, with nothing offered the first time.
    QCOMPARE(asked, QStringList{QStringLiteral("Do Cliente=")});
    QVERIFY(page->Preview->pageCount() > 0);
    QStringList texts;
    for (const ReportPage &p : page->Preview->document().pages)
        for (const ReportPrimitive &item : p.items)
            texts << item.text;
    QVERIFY2(texts.contains(QStringLiteral("Lista de Clientes")), qPrintable(texts.join(QLatin1Char('|'))));
    const QString firstName = s->session.dados->selectValue(QStringLiteral("SELECT MIN(NOME) FROM CLIENTES")).toString();
    QVERIFY2(texts.contains(firstName), qPrintable(texts.join(QLatin1Char('|'))));

    // Again: the value given before is offered.
    page->PageControl2->setCurrentIndex(0);
    page->PageControl2->setCurrentWidget(page->Gabarito);
    QCOMPARE(asked.last(), QStringLiteral("Do Cliente=0"));
    // Moving to a report that is not laid out empties the preview.
    page->store().objects().locate(QStringLiteral("RELATORIO"), QStringLiteral("OUTRO"));
    QCOMPARE(page->Preview->pageCount(), 0);
}

// A double click on the preview opens "Relatórios" on the layout shown (the
// plain table of a report without one); a field placed from the list and
// moved with the arrow keys shows in the preview laid out again when it
// closes; the row waits in edit and the page's save stores the layout.
void TestObjectPages::reportDesigner()
{
    SESSION(s);
    Shell shell(s->session);
    ErrorReporter::setHandler([this](const UserError &e) { mMessages << e.message(); });
    TFFormularios *w = openDesigner(shell);
    Connection &dict = *s->session.dicionario;
    dict.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL, SQL_SUB01) VALUES ('FICHA', "
                                "'Ficha de Clientes', 'SELECT CLIENTE, NOME FROM CLIENTES ORDER BY CLIENTE', "
                                "'SELECT NOME AS OUTRO FROM CLIENTES WHERE CLIENTE = :CLIENTE')"));
    w->showObject(int(DesignerPage::Reports), QStringLiteral("FICHA"));
    auto *page = qobject_cast<ReportDefinitionsPage *>(w->page(DesignerPage::Reports));
    QVERIFY(page);
    page->PageControl2->setCurrentWidget(page->Gabarito);
    QVERIFY(page->Preview->pageCount() > 0);

    QString title;
    bool stayedOpen = false;
    QStringList masterFields, subFields;
    // Runs once the designer's modal loop is running, because the double click at the end starts
    // that loop and waits on it. If no designer is active, the checks after it fail.
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<ReportLayoutDesigner *>(QApplication::activeModalWidget());
        if (!d)
            return;
        title = d->windowTitle();
        // Of the "Detalhe" bands, only the one under "Master" is selected.
        const QList<QTreeWidgetItem *> detail = d->Bands->findItems(QStringLiteral("Detalhe"),
                                                                    Qt::MatchExactly | Qt::MatchRecursive);
        for (QTreeWidgetItem *item : detail) {
            if (item->parent() && item->parent()->text(0) == QLatin1String("Master"))
                d->Bands->setCurrentItem(item);
        }
        // Checked after the save as the stored detail height of 10.
        d->BandHeight->setValue(10);
        for (int i = 0; i < d->Fields->count(); ++i)
            masterFields << d->Fields->item(i)->text();
        // value(0) gives null when NOME is missing, and then no field is placed.
        QListWidgetItem *nome = d->Fields->findItems(QStringLiteral("NOME"), Qt::MatchExactly).value(0);
        if (nome) {
            // The list lays its items out late; its rectangles are needed now.
            d->Fields->doItemsLayout();
            d->Fields->scrollToItem(nome);
            // A double click, as an item view takes it: the press before it
            // says which item.
            const QPoint at = d->Fields->visualItemRect(nome).center();
            QTest::mouseClick(d->Fields->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(d->Fields->viewport(), Qt::LeftButton, {}, at);
        }
        // Three Right presses and two Down presses leave the field at x 3 and y 2, which the
        // stored element confirms: 1 mm per press.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(d->Canvas, Qt::Key_Right);
        QTest::keyClick(d->Canvas, Qt::Key_Down);
        QTest::keyClick(d->Canvas, Qt::Key_Down);
        // Sub-report region: its own field list.
        d->addElement(QStringLiteral("subreport"));
        for (QTreeWidgetItem *item : d->Bands->findItems(QStringLiteral("Sub01"), Qt::MatchExactly | Qt::MatchRecursive))
            d->Bands->setCurrentItem(item);
        for (int i = 0; i < d->Fields->count(); ++i)
            subFields << d->Fields->item(i)->text();
        d->ActUndo->trigger();
        // Enter typed into a property applies it and leaves the designer open.
        QTest::keyClick(d->GroupField, Qt::Key_Return);
        QTest::keyClick(d->PropText, Qt::Key_Return);
        stayedOpen = d->isVisible();
        // Closing the designer ends its modal loop and returns control to the double click below.
        d->findChild<QPushButton *>(QStringLiteral("BtnFechar"))->click();
    });
    // A double click on the preview opens the layout designer modally; it returns after the
    // timer's lambda clicks BtnFechar.
    QTest::mouseDClick(page->Preview, Qt::LeftButton);
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    QCOMPARE(title, QStringLiteral("Relatórios"));
    QVERIFY(stayedOpen);
    // The master's field list holds the columns of the master SQL.
    QCOMPARE(masterFields, (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("NOME")}));
    QCOMPARE(subFields, QStringList{QStringLiteral("OUTRO")});

    // Laid out again: the name of the first client also at 3 mm right of the
    // margin (6.35 mm), 2 mm down in its line.
    const QString firstName = s->session.dados
                                  ->selectValue(QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = "
                                                               "(SELECT MIN(CLIENTE) FROM CLIENTES)"))
                                  .toString();
    bool shown = false;
    for (const ReportPrimitive &item : page->Preview->document().pages.value(0).items)
        shown = shown || (item.text == firstName && qFuzzyCompare(item.box.left(), 9.35) && item.band == ReportBandKind::Detail);
    QVERIFY(shown);
    // The designer's changes leave the row in Edit without writing anything; PARAMETROS is still
    // NULL until the page saves.
    QCOMPARE(page->store().objects().state(), DatasetState::Edit);
    QVERIFY(dict.selectValue(QStringLiteral("SELECT PARAMETROS FROM RELATORIOS WHERE RELATORIO = 'FICHA'")).isNull());

    page->BtnGravar->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    QCOMPARE(page->store().objects().state(), DatasetState::Browse);
    // Parses the stored PARAMETROS bytes back into a template named FICHA.
    const ReportTemplate stored = ReportTemplate::read(
        dict.selectValue(QStringLiteral("SELECT PARAMETROS FROM RELATORIOS WHERE RELATORIO = 'FICHA'")).toByteArray(),
        QStringLiteral("FICHA"));
    QVERIFY(!dict.selectValue(QStringLiteral("SELECT ULTIMA_ALTERACAO FROM RELATORIOS WHERE RELATORIO = 'FICHA'")).isNull());
    const ReportBand *detail = nullptr;
    for (const ReportBand &b : stored.master.bands)
        if (b.kind == ReportBandKind::Detail)
            detail = &b;
    QVERIFY(detail);
    QCOMPARE(detail->height, 10.0);
    // The two columns of the plain table, then the field placed; the
    // sub-report region was undone.
    QCOMPARE(detail->elements.size(), 3);
    const ReportElement &placed = detail->elements.last();
    QCOMPARE(placed.kind, ReportElementKind::Field);
    QCOMPARE(placed.field, QStringLiteral("NOME"));
    QCOMPARE(placed.x, 3.0);
    QCOMPARE(placed.y, 2.0);

    // "Imprimir": nothing when the printer is not chosen, else every page of
    // the preview on the printer chosen (a PDF file here).
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ficha.pdf"));
    // A printer dialog answered "no" prints nothing, so no file appears.
    page->choosePrinter = [](QPrinter &) { return false; };
    page->BtnImprimir->click();
    QVERIFY(!QFile::exists(pdf));
    page->choosePrinter = [&pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    page->BtnImprimir->click();
    QVERIFY2(mMessages.isEmpty(), qPrintable(mMessages.join(QLatin1Char('\n'))));
    QFile printed(pdf);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    const QByteArray bytes = printed.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // Counts "/Type /Page" objects, skipping "/Pages" by the lookahead, and expects one per
    // preview page. fromLatin1 keeps every byte of the file.
    QCOMPARE(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), page->Preview->pageCount());
}

// The pages are real widgets, so a full QApplication is needed.
QTEST_MAIN(TestObjectPages)
#include "tst_objectpages.moc"
