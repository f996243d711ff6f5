// The cube window offscreen on both backends, opened through the window
// factory and driven through its real widgets: parameters typed, a run,
// a dimension dropped on the columns, others moved to the rows, expand
// all, the spreadsheet read back, the print as PDF, the close button's
// layout found again at the next opening; "Sair" keeps the layout and
// still writes PARAMS; a failed run leaves the pivot as it was.

#include "../SampleCubes.h"
#include "../XlsxReader.h"
#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/Errors.h"
#include "dialogs/ErrorReporter.h"
#include "runners/CubeModel.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/ui/TFExecute_Cube.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TestCubeWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Env installs a global ErrorReporter handler that captures its this pointer. Clearing it
    // after each test keeps a later test from calling into a destroyed Env.
    void cleanup() { ErrorReporter::setHandler({}); }
    void endToEnd();
    void sairKeepsTheLayout();
    void failedRunKeepsThePivot();
};

namespace {

// Sample session plus a ChildWindowShell built with registerRunnerWindows. It puts the sales
// tables in dados and the VENDAS cube in the dictionary, and collects every reported UserError in
// errors.
struct Env : SampleSession
{
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), shell(session, registerRunnerWindows)
    {
        SampleCubes::createSales(*session.dados);
        SampleCubes::writeSalesCube(*session.dicionario);
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
    }
    ~Env() { session.executionLog.flush(); }

    // Opens VENDAS as a child window through the factory, without the grant check. It returns null
    // when the shell yields something other than a TFExecute_Cube.
    TFExecute_Cube *open()
    {
        OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute_Cube"), QStringLiteral("CUBO_"),
                                                     QStringLiteral("VENDAS"), OpenRequest::Mode::Child);
        // The cube menu checked the grant.
        request.grantRequired = false;
        QObject *w = shell.open(request);
        auto *cube = qobject_cast<TFExecute_Cube *>(w);
        if (cube)
            cube->showMessage = [this](const QString &m) { messages << m; };
        return cube;
    }

    // The saved row layout of the VENDAS cube, read from FORMATACOES_CUBOS_LINHAS in SEQUENCIA
    // order.
    RowSet layoutRows()
    {
        return session.dicionario->select(
            QStringLiteral("SELECT CAMPO FROM FORMATACOES_CUBOS_LINHAS WHERE CUBO = 'VENDAS' ORDER BY SEQUENCIA"));
    }

    ChildWindowShell shell;
    QStringList errors;
    QStringList messages;
};

// Display text of one grid cell, read with the model's default role.
QString text(const TFExecute_Cube *w, int row, int column)
{
    return w->model().data(w->model().index(row, column)).toString();
}

// The row of the grid whose caption columns read `captions`.
int gridRow(const TFExecute_Cube *w, const QStringList &captions)
{
    // The first captions.size() columns are read with CubeModel::ValueRole instead of display
    // text. Returns -1 when no row matches.
    for (int r = 0; r < w->model().rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < captions.size(); ++c)
            row << w->model().data(w->model().index(r, c), CubeModel::ValueRole).toString();
        if (row == captions)
            return r;
    }
    return -1;
}

// A real drop of the dimension `campo` on `area`.
void drop(QListWidget *area, const QString &campo)
{
    auto *mime = new QMimeData;
    // The dimension bars accept this MIME type. The payload is the field name encoded as UTF-8.
    mime->setData(QStringLiteral("application/x-talvenor-dimensao"), campo.toUtf8());
    const QPoint at = area->viewport()->rect().center();
    // A drag-enter event precedes the drop, as in a real drag. Both are sent to the viewport at
    // its centre.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(area->viewport(), &enter);
    QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(area->viewport(), &event);
    // The events only point at mime and do not own it, so it is freed once both have been handled.
    delete mime;
}

QStringList items(const QListWidget *bar)
{
    QStringList out;
    for (int i = 0; i < bar->count(); ++i)
        out << bar->item(i)->text();
    return out;
}

QString pdfText(TFExecute_Cube *w, const QString &pdf)
{
    // Prints the window to a PDF at high resolution, then extracts its text with pdftotext
    // -layout. The test aborts through qFatal if the tool does not finish within 30 s.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w->printTo(printer);
    QProcess pdftotext;
    // An output name of "-" sends the extracted text to standard output, which is read below.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        qFatal("pdftotext (poppler-utils) is needed");
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

void TestCubeWindow::endToEnd()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cube *w = env.open();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("CUBO_VENDAS"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Vendas por Região"));
    QCOMPARE(w->PageControl->tabText(0), QStringLiteral("Parâmetros"));
    QCOMPARE(w->PageControl->tabText(1), QStringLiteral("Consulta"));
    QCOMPARE(w->ExcelButton->toolTip(), QStringLiteral("Exportação dos dados para MS-Excel"));

    // REGIAO_INI is set to A in its parameter editor. SpeedButton7 runs the cube, and the window
    // moves to the Consulta tab.
    w->editor(QStringLiteral("REGIAO_INI"))->setText(QStringLiteral("A"));
    w->SpeedButton7->trigger();
    QCOMPARE(env.errors, QStringList());
    QCOMPARE(w->PageControl->currentWidget(), w->TabConsulta);
    // Nothing placed yet: the grand total alone.
    QCOMPARE(items(w->DimensionBar), (QStringList{"Região", "Loja", "Mês"}));
    QCOMPARE(items(w->MeasureBar), (QStringList{"Valor", "Quantidade", "Unitário"}));
    // With nothing placed there are 2 rows: the header and the grand total. Valor totals 15,25 in
    // column 1 and Unitário 2,54 in column 3, shown with a decimal comma.
    QCOMPARE(w->model().rowCount(), 2);
    QCOMPARE(text(w, 1, 0), QStringLiteral("Total Geral"));
    QCOMPARE(text(w, 0, 1), QStringLiteral("Valor"));
    QCOMPARE(text(w, 1, 1), QStringLiteral("15,25"));
    QCOMPARE(text(w, 1, 3), QStringLiteral("2,54"));

    // DATA is placed through a real drag and shows as Mês. REGIAO and LOJA are moved by call,
    // which leaves the dimension bar empty.
    drop(w->ColumnBar, QStringLiteral("DATA"));
    w->moveDimension(QStringLiteral("REGIAO"), CubeEngine::Area::Rows);
    w->moveDimension(QStringLiteral("LOJA"), CubeEngine::Area::Rows);
    QCOMPARE(items(w->ColumnBar), QStringList{"Mês"});
    QCOMPARE(items(w->RowBar), (QStringList{"Região", "Loja"}));
    QCOMPARE(items(w->DimensionBar), QStringList());
    // Collapsed: the regions and the grand total.
    QCOMPARE(w->model().rowCount(), 2 + 3);
    QCOMPARE(text(w, 2, 0), QStringLiteral("[+] N"));
    w->ExpandButton->trigger();
    // Expand all adds four rows to the collapsed 2 + 3, and the first region's marker changes from
    // [+] to [-].
    QCOMPARE(w->model().rowCount(), 2 + 7);
    QCOMPARE(text(w, 2, 0), QStringLiteral("[-] N"));

    // Months on the columns: Valor, Quantidade, Unitário under each.
    QCOMPARE(text(w, 0, 2), QStringLiteral("01/2024"));
    QCOMPARE(text(w, 0, 5), QStringLiteral("02/2024"));
    QCOMPARE(text(w, 0, 8), QStringLiteral("04/2024"));
    QCOMPARE(text(w, 0, 11), QStringLiteral("Total Geral"));
    // Each month spans three measure columns, so months start at columns 2, 5 and 8 and the grand
    // total at 11. For N/A, 10,50 in 01/2024 plus -2,25 in 02/2024 gives the total 8,25.
    const int na = gridRow(w, {QStringLiteral("N"), QStringLiteral("A")});
    QCOMPARE(text(w, na, 2), QStringLiteral("10,50"));
    QCOMPARE(text(w, na, 5), QStringLiteral("-2,25"));
    QCOMPARE(text(w, na, 11), QStringLiteral("8,25"));
    const int totalN = gridRow(w, {QStringLiteral("Total N"), QString()});
    // Columns 12 and 13 are the grand-total Quantidade and Unitário of the Total N row: 4 and
    // 2,06.
    QCOMPARE(text(w, totalN, 12), QStringLiteral("4"));
    QCOMPARE(text(w, totalN, 13), QStringLiteral("2,06"));
    const int sd = gridRow(w, {QStringLiteral("S"), QStringLiteral("D")});
    // S/D has no Valor at all, so its total cell is empty rather than 0.
    QCOMPARE(text(w, sd, 11), QString());

    // A double click on a region's caption collapses it again.
    const QModelIndex north = w->model().index(gridRow(w, {QStringLiteral("N"), QStringLiteral("A")}), 0);
    // The signal is emitted directly on the N/A row's first cell. Its region collapses, taking the
    // count from 2 + 7 to 2 + 5.
    Q_EMIT w->Grid->doubleClicked(north);
    QCOMPARE(w->model().rowCount(), 2 + 5);
    // Expanded again so the spreadsheet below holds every row.
    w->ExpandButton->trigger();

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("cubo.xlsx"));
    // Row 1 of the sheet holds the months, row 2 the field and measure captions, and data starts
    // at row 3. The grand total lands in row 9, with Valor 15.25 in L and Quantidade 6 in M,
    // stored as numbers.
    w->exportSpreadsheet(xlsx);
    XlsxReader book(xlsx);
    QVERIFY(book.ok());
    QCOMPARE(book.text(QStringLiteral("C1")), QStringLiteral("01/2024"));
    QCOMPARE(book.text(QStringLiteral("A2")), QStringLiteral("Região"));
    QCOMPARE(book.text(QStringLiteral("C2")), QStringLiteral("Valor"));
    QCOMPARE(book.text(QStringLiteral("A3")), QStringLiteral("N"));
    QCOMPARE(book.text(QStringLiteral("B3")), QStringLiteral("A"));
    QCOMPARE(book.number(QStringLiteral("C3")), 10.5);
    QCOMPARE(book.text(QStringLiteral("A9")), QStringLiteral("Total Geral"));
    QCOMPARE(book.number(QStringLiteral("L9")), 15.25);
    QCOMPARE(book.number(QStringLiteral("M9")), 6.0);

    // The PDF text must show the title, TALVENOR, the page count, the grand total, its value and a
    // month caption.
    const QString printed = pdfText(w, dir.filePath(QStringLiteral("cubo.pdf")));
    for (const char *expected : {"Vendas por Região", "TALVENOR", "Página 1 de 1", "Total Geral", "15,25", "01/2024"})
        QVERIFY2(printed.contains(QString::fromUtf8(expected)), expected);

    // A measure's value column made wider: every month's takes it.
    w->Grid->horizontalHeader()->resizeSection(2, 170);
    // Column 5 is the same measure under 02/2024, so it takes column 2's new width.
    QCOMPARE(w->Grid->columnWidth(5), 170);
    // A width row of a measure since deleted is skipped, and kept.
    env.session.dicionario->execute(QStringLiteral(
        "INSERT INTO FORMATACOES_CUBOS_TAMANHOS (CUBO, USUARIO, CAMPO, SEQUENCIA, TAMANHO) VALUES ('VENDAS', 0, 'VELHA', 0, 50)"));

    // Closing saves the row fields REGIAO then LOJA. The Mês column dimension gets no row in
    // FORMATACOES_CUBOS_LINHAS.
    w->CloseButton->trigger();
    QVERIFY(!w->isVisible());
    const RowSet rows = env.layoutRows();
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("REGIAO"));
    QCOMPARE(rows.value(1, 0).toString(), QStringLiteral("LOJA"));

    // The shell's children list is cleared before w is deleted, so the shell keeps no pointer to
    // it and the next open builds a new window.
    env.shell.children.clear();
    delete w;
    TFExecute_Cube *again = env.open();
    QVERIFY(again && again != w);
    // After a run in the new window, the rows come back from the saved layout. Column 2's width of
    // 170 returns despite the extra VELHA width row.
    again->SpeedButton7->trigger();
    QCOMPARE(env.errors, QStringList());
    QCOMPARE(again->engine()->fields(CubeEngine::Axis::Rows), (QStringList{"REGIAO", "LOJA"}));
    // Columns are never kept: they start empty at every run.
    QCOMPARE(again->engine()->fields(CubeEngine::Axis::Columns), QStringList());
    QCOMPARE(again->Grid->columnWidth(2), 170);
}

void TestCubeWindow::sairKeepsTheLayout()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cube *w = env.open();
    w->SpeedButton7->trigger();
    w->moveDimension(QStringLiteral("LOJA"), CubeEngine::Area::Rows);
    w->CloseButton->trigger();
    // Closing with LOJA alone on the rows saves exactly one layout row.
    QCOMPARE(env.layoutRows().rowCount(), 1);

    env.shell.children.clear();
    delete w;
    w = env.open();
    w->SpeedButton7->trigger();
    // REGIAO is inserted at position 0, ahead of LOJA.
    w->moveDimension(QStringLiteral("REGIAO"), CubeEngine::Area::Rows, 0);
    // A developer changes the SQL meanwhile.
    env.session.dicionario->execute(QStringLiteral("UPDATE CUBOS SET SQL = 'SELECT 1 AS X' WHERE CUBO = 'VENDAS'"));
    QCOMPARE(w->SairAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Sair, on Ctrl+S, hides the window. The layout table keeps the earlier LOJA-only row, while
    // PARAMS in CUBOS gets linhas REGIAO, LOJA, and the SQL changed meanwhile is left as written.
    w->SairAction->trigger();
    QVERIFY(!w->isVisible());
    const RowSet rows = env.layoutRows();
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("LOJA"));
    const RowSet cube =
        env.session.dicionario->select(QStringLiteral("SELECT SQL, PARAMS FROM CUBOS WHERE CUBO = 'VENDAS'"));
    QCOMPARE(cube.value(0, 0).toString(), QStringLiteral("SELECT 1 AS X"));
    const QJsonObject blob = QJsonDocument::fromJson(cube.value(0, 1).toByteArray()).object();
    QCOMPARE(blob.value(QStringLiteral("linhas")).toArray(), QJsonArray({QStringLiteral("REGIAO"), QStringLiteral("LOJA")}));
}

void TestCubeWindow::failedRunKeepsThePivot()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cube *w = env.open();
    w->SpeedButton7->trigger();
    w->moveDimension(QStringLiteral("REGIAO"), CubeEngine::Area::Rows);
    // The engine pointer is kept to check that a failed run does not replace the engine.
    const CubeEngine *before = w->engine();
    // The parameter is compared with a text the server cannot read as one.
    env.session.dados->execute(QStringLiteral("DROP TABLE CUBO_VENDAS"));
    // With CUBO_VENDAS gone the run fails. Exactly one error is reported, and it carries a " Log
    // SQL:" reference.
    w->SpeedButton7->trigger();
    QCOMPARE(env.errors.size(), 1);
    QVERIFY2(env.errors[0].contains(QStringLiteral(" Log SQL:")), qPrintable(env.errors[0]));
    QCOMPARE(w->engine(), before);
    // The grid keeps the 1 + 3 rows the earlier run left.
    QCOMPARE(w->model().rowCount(), 1 + 3);
}

QTEST_MAIN(TestCubeWindow)
#include "tst_cubewindow.moc"
