// The query window offscreen on both backends, driven through its real
// widgets and opened through the window factory: typing parameters,
// running, grouping by a dropped column, footers, exports read back, a
// re-run, the failure messages, the column widths written back, and the
// drill-downs into the order form (open or not), into another query and
// into the document store, the print's preview and pages, and web mode,
// where the files go to the browser.

#include "../SampleQueries.h"
#include "../XlsxReader.h"
#include "SampleSession.h"
#include "WrittenFile.h"

#include "dialogs/ErrorReporter.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/ExportDialog.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/ui/TFExecute_Cons.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <vector>

class TestQueryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Runs after every test function and clears the error handler, because the handler each Env
    // installs captures that Env and must not be called once it is destroyed.
    void cleanup() { ErrorReporter::setHandler({}); }
    void endToEnd();
    void groupRowsAndTheSpreadsheetDialogShowWholeTexts();
    void rerunKeepsGroupingAndWidths();
    void failuresAreExplained();
    void widthsWrittenBackOnlyAfterARun();
    void unattendedRunFromSlots();
    void drillIntoAnOpenForm();
    void openedFromAFormWindow();
    void drillIntoANewForm();
    void drillIntoQueries();
    void documentsWinAndGrantsAreChecked();
    void printShowsAPreview();
    void webModeHandsFilesToTheBrowser();
};

namespace {

// Window shell double that owns every window it is given, in opening order. It records the names
// it was asked to show and, in web mode, what would be handed to a browser.
class Shell : public WindowShell
{
public:
    // Both window sets are registered in the shell's own factory, so that open requests go through
    // the same factory as the forms and queries they drill into.
    explicit Shell(SessionState &s) : mSession(s)
    {
        registerEngineWindows(mFactory);
        registerRunnerWindows(mFactory);
    }
    ~Shell() override
    {
        // Newest first: a drilled window goes before the one it came from.
        while (!children.empty())
            children.pop_back();
    }
    SessionState &session() override { return mSession; }
    WindowFactory &factory() override { return mFactory; }
    // Raises nothing: it reports whether a window with that name is held, and records the name
    // only when one is found. Tests read `shown` to tell whether a drill-down reused a window that
    // was already open.
    bool ShowChildByName(const QString &name) override
    {
        QObject *c = FindChildByName(name);
        if (c)
            shown << name;
        return c != nullptr;
    }
    // Names are compared case-insensitively. When several windows share a name, the loop keeps the
    // last match, so the newest window wins. Returns null when no window matches.
    QObject *FindChildByName(const QString &name) override
    {
        QObject *last = nullptr;
        for (const auto &c : children) {
            if (c->objectName().toUpper() == name.toUpper())
                last = c.get();
        }
        return last;
    }
    // Does nothing, so windows stay in `children` until a test clears the vector or the shell is
    // destroyed.
    void FreeChildByName(const QString &) override {}
    // A window that is already held is ignored, so a reused drill target is never owned twice. The
    // flag argument is unused. Every window is assumed to be a QWidget and is shown as soon as it
    // is taken.
    void addChild(QObject *window, bool) override
    {
        for (const auto &c : children) {
            if (c.get() == window)
                return;
        }
        children.emplace_back(window);
        static_cast<QWidget *>(window)->show();
    }
    // Status texts are discarded; every read returns an empty string.
    QString statusText(int) const override { return {}; }
    void setStatusText(int, const QString &) override {}
    bool isWebMode() const override { return web; }
    // Keeps the name typed (`typedName`; empty is a cancel), the extension
    // and the bytes written, as a browser would receive them.
    bool deliverToBrowser(const QString &extension, const std::function<void(const QString &path)> &write,
                          const QString &ownName) override
    {
        // Every call is recorded, including cancelled ones, so `asked` counts offers, while `sent`
        // counts deliveries.
        asked << extension;
        // A name supplied by the caller takes precedence over the one the "user" typed.
        const QString name = ownName.isEmpty() ? typedName : ownName;
        // An empty or whitespace-only name counts as a cancel: nothing is written and the caller
        // gets false.
        if (name.trimmed().isEmpty())
            return false;
        // The bytes are produced under the fixed local name "arquivo.<extension>". The name
        // recorded is the chosen one, not that file name.
        sent << Sent{name, extension, writtenBytes(QStringLiteral("arquivo.") + extension, write)};
        return true;
    }

    struct Sent
    {
        QString name;
        QString extension;
        QByteArray bytes;
    };
    // Off by default; only the web-mode test turns it on.
    bool web = false;
    // Empty until a test sets it, so every delivery that lacks its own name is cancelled.
    QString typedName;
    QStringList asked;
    QList<Sent> sent;

    // Null when no window has that name or when the newest match is not of type T.
    template <typename T>
    T *child(const QString &name)
    {
        return qobject_cast<T *>(FindChildByName(name));
    }

    // Clearing this vector destroys every window. Tests do that to force a fresh window for a
    // query that was already opened.
    std::vector<std::unique_ptr<QObject>> children;
    QStringList shown;

private:
    // This reference must outlive the shell. Env resets `shell` in its destructor, before its
    // session is torn down.
    SessionState &mSession;
    WindowFactory mFactory;
};

// The sample session plus one extra order, the sales query in the dictionary, the admin user, and
// every reported error collected in `reported`.
struct Env : SampleSession
{
    QStringList reported;
    std::unique_ptr<Shell> shell;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &d = *session.dados;
        // Client 1 gets a 5.50 order. The tests show it as Ana's order 3, next to her 10,00 and
        // Bruno's 20,00. That gives Ana 15,50 and a grand total of 35,50.
        d.execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) VALUES (1, 5.5)"));
        // Every order gets the date 1 March 2024, so the 01/01/2024 start date matches them all
        // and the exports show 01/03/2024.
        d.execute(QStringLiteral("UPDATE PEDIDOS SET DATA = :D"), {{QStringLiteral("D"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))}});
        SampleQueries::writeSales(*session.dicionario);
        // The grant checks read this session user. A test that changes the user's row must reload
        // it the same way.
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
        session.childWidth = 900;
        session.childHeight = 700;
        // Errors are collected instead of being shown. Tests compare the list to an empty one to
        // prove that a step reported nothing.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        // Built last, because the shell holds a reference to the session that has just been filled
        // in.
        shell = std::make_unique<Shell>(session);
    }
    ~Env()
    {
        // Windows are destroyed before the execution log is flushed and before the session goes
        // away.
        shell.reset();
        session.executionLog.flush();
    }

    // The object name is the prefix plus the code, e.g. CONS_VENDAS. The cast yields null if the
    // factory returns no TFExecute_Cons.
    TFExecute_Cons *open(const QString &code = QStringLiteral("VENDAS"))
    {
        return qobject_cast<TFExecute_Cons *>(
            shell->open(OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), code)));
    }

    static void type(TFExecute_Cons *w, const QString &date, const QString &client)
    {
        // Each editor is cleared first so retyping replaces the earlier value. keyClicks then
        // sends real key events, as a user's typing would.
        QLineEdit *d = w->editor(QStringLiteral("DATA_INI"));
        d->clear();
        QTest::keyClicks(d, date);
        QLineEdit *c = w->editor(QStringLiteral("CLIENTE"));
        c->clear();
        QTest::keyClicks(c, client);
    }

    // The sales of 2024 on, every client, run and expanded.
    TFExecute_Cons *openAndRun()
    {
        TFExecute_Cons *w = open();
        type(w, QStringLiteral("01/01/2024"), QStringLiteral("0"));
        // SpeedButton7 runs the query; endToEnd shows that the run switches the window to its
        // result tab.
        w->SpeedButton7->trigger();
        w->expandAll();
        return w;
    }

    // Looks only two levels deep, at the top-level groups and their direct children, so it fits
    // the default single grouping by client. Returns an invalid index when no row has that PEDIDO.
    static QModelIndex dataRow(TFExecute_Cons *w, int pedido)
    {
        QueryGrid &g = w->grid();
        for (int top = 0; top < g.rowCount(); ++top) {
            const QModelIndex group = g.index(top, 0);
            for (int r = 0; r < g.rowCount(group); ++r) {
                const QModelIndex i = g.index(r, 0, group);
                // Matches on the field's value rather than on a column position or displayed text.
                if (g.value(i, QStringLiteral("PEDIDO")).toInt() == pedido)
                    return i;
            }
        }
        return {};
    }
};

// The pages the window prints, through QPrinter's own PDF output read back
// as text.
QStringList printedPages(TFExecute_Cons *w, const QString &pdf)
{
    // Renders into a PDF file so the printed pages can be read back without a printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w->printTo(printer);
    QProcess pdftotext;
    // `-layout` keeps each printed line on one text line, and "-" sends the text to standard
    // output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A missing or hung pdftotext aborts the whole run after 30 seconds, rather than failing one
    // check.
    if (!pdftotext.waitForFinished(30000))
        qFatal("pdftotext (poppler-utils) is needed");
    // pdftotext ends each page with a form feed. SkipEmptyParts drops the empty piece after the
    // last one, so the list holds one entry per page.
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

// Runs `answer` on the next modal dialog once it shows, from the event loop
// that dialog's exec() runs.
void whenModal(std::function<void(QWidget *dialog)> answer)
{
    // The timer has no parent and polls until a modal dialog appears. whenModal must be called
    // before the action that opens the dialog, because exec() blocks that action's call.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        // Non-null only while some modal dialog is running its own event loop.
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Deletion is deferred, so the running lambda stays valid. Stopping the timer before
            // `answer` runs keeps nested event loops, such as the qWait in printShowsAPreview,
            // from firing it again.
            timer->deleteLater();
            timer->stop();
            answer(dialog);
        }
    });
    timer->start();
}

// Simulates a drag: the panel must accept the enter event before the drop, as a real drag
// requires.
void dropOnGroupPanel(TFExecute_Cons *w, const QString &field)
{
    QMimeData data;
    // The field name travels as UTF-8 under the panel's own MIME type.
    data.setData(QStringLiteral("application/x-talvenor-campo"), field.toUtf8());
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->GroupPanel, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->GroupPanel, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

void TestQueryWindow::groupRowsAndTheSpreadsheetDialogShowWholeTexts()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cons *w = env.openAndRun();
    QCOMPARE(env.reported, QStringList());
    // Column and caption geometry is only meaningful once the tree is shown, so this waits for
    // that.
    QTRY_VERIFY(w->Grid->isVisible());
    // However narrow the first column, a group row's caption runs across
    // the row up to its first summary.
    w->Grid->header()->resizeSection(0, 30);
    QueryGrid &g = w->grid();
    // Two groups, Ana and Bruno, under the default grouping by client.
    QCOMPARE(g.rowCount(), 2);
    for (int row = 0; row < g.rowCount(); ++row) {
        const QModelIndex group = g.index(row, 0);
        const QString caption = g.data(group).toString();
        QVERIFY(caption.startsWith(QStringLiteral("Cliente: ")));
        const QRect rect = w->groupCaptionRect(group);
        // The caption's rectangle must hold its whole text plus an 8-pixel margin, even though
        // column 0 is only 30 pixels wide.
        QVERIFY2(rect.width() >= w->Grid->fontMetrics().horizontalAdvance(caption) + 8,
                 qPrintable(QStringLiteral("%1: %2").arg(caption).arg(rect.width())));
        // The group's sum keeps its own cell.
        QVERIFY(rect.right() < w->Grid->header()->sectionViewportPosition(3));
        // Column 3 of the group row holds the group's sum, so it has text.
        QVERIFY(!g.data(group.siblingAtColumn(3)).toString().isEmpty());
    }

    // The spreadsheet's save dialog names its file type as a user reads it.
    QStringList filters;
    // Only a file dialog's filters are recorded. Whatever modal shows is closed, so trigger()
    // returns.
    whenModal([&filters](QWidget *dialog) {
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            filters = files->nameFilters();
        dialog->close();
    });
    w->ExcelButton->trigger();
    QCOMPARE(filters, QStringList{QStringLiteral("Excel (*.XLSX *.xlsx)")});
}

void TestQueryWindow::endToEnd()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cons *w = env.open();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("CONS_VENDAS"));
    QCOMPARE(w->PageControl->tabText(0), QStringLiteral("Parâmetros"));
    QCOMPARE(w->PageControl->tabText(1), QStringLiteral("Consulta"));
    QCOMPARE(w->ExcelButton->toolTip(),
             QStringLiteral("Exportação dos dados para MS-Excel\r\rAtenção:\rEsta função exporta no máximo 65 mil linhas, "
                            "para exportações com mais de 65 mil linhas\rutilize a função de exportação ao lado."));
    QCOMPARE(w->ClipboardButton->toolTip(), QStringLiteral("Copiar o conteúdo do CLIPBOARD para o campo selecionado"));
    QCOMPARE(w->ExportButton->toolTip(), QStringLiteral("Exportação de Dados para Vários Formatos"));

    // The start date precedes every order; the client value "0" takes every client.
    Env::type(w, QStringLiteral("01/01/2024"), QStringLiteral("0"));
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->PageControl->currentWidget(), w->TabConsulta);
    QueryGrid &g = w->grid();
    // Grouped by client; the origin columns have no column rows.
    QCOMPARE(g.columnCount(), 4);
    QCOMPARE(g.rowCount(), 2);
    QCOMPARE(g.data(g.index(0, 0)).toString(), QStringLiteral("Cliente: Ana"));
    // Ana's 10,00 + 5,50 = 15,50.
    QCOMPARE(g.data(g.index(0, 3)).toString(), QStringLiteral("15,50"));
    // The footer sums every row: 15,50 + 20,00 = 35,50.
    QCOMPARE(w->Footer->item(0, 3)->text(), QStringLiteral("35,50"));
    // 90 is the width stored for the fourth column; widthsWrittenBackOnlyAfterARun shows it as the
    // stored TAMANHO.
    QCOMPARE(w->Grid->header()->sectionSize(3), 90);

    // A second grouping dropped on the panel.
    dropOnGroupPanel(w, QStringLiteral("PEDIDO"));
    // The dropped field is added after the existing client grouping.
    QCOMPARE(g.groupFields(), (QStringList{QStringLiteral("NOME"), QStringLiteral("PEDIDO")}));
    // The panel shows each grouping as a child widget named Grupo_<field>.
    QVERIFY(w->GroupPanel->findChild<QWidget *>(QStringLiteral("Grupo_PEDIDO")));
    w->ExpandButton->trigger();
    QVERIFY(w->Grid->isExpanded(g.index(0, 0)));
    w->CollapseButton->trigger();
    QVERIFY(!w->Grid->isExpanded(g.index(0, 0)));

    // The filter row narrows the rows and the footer.
    w->FilterBar->item(0, 0)->setText(QStringLiteral("bru"));
    // Lower-case "bru" still matches Bruno, leaving only his 20,00 in the footer.
    QCOMPARE(w->Footer->item(0, 3)->text(), QStringLiteral("20,00"));
    // Hiding the filter row lifts its filter while its text stays. The second toggle brings the
    // row back before the text is cleared.
    w->FilterToggle->trigger();
    QCOMPARE(w->Footer->item(0, 3)->text(), QStringLiteral("35,50"));
    w->FilterToggle->trigger();
    // Cleared so that the exports below hold every row.
    w->FilterBar->item(0, 0)->setText(QString());

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("vendas.xlsx"));
    w->exportSpreadsheet(xlsx);
    XlsxReader x(xlsx);
    QVERIFY(x.ok());
    QCOMPARE(x.text(QStringLiteral("A1")), QStringLiteral("Cliente"));
    // The sheet holds data rows, not group captions: row 2 is Ana's order 1 and row 3 is her order
    // 3.
    QCOMPARE(x.text(QStringLiteral("A2")), QStringLiteral("Ana"));
    QCOMPARE(x.number(QStringLiteral("D3")), 5.5);
    QCOMPARE(x.numberFormat(QStringLiteral("D3")), QStringLiteral("#,##0.00"));
    // The date is written as a spreadsheet serial: 1 Jan 2024 is 45292, plus 31 + 29 days gives 1
    // Mar 2024 = 45352.
    QCOMPARE(x.number(QStringLiteral("C2")), 45352.0);
    const QString txt = dir.filePath(QStringLiteral("vendas.txt"));
    w->exportText(txt, {});
    QFile f(txt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Semicolon-separated with CRLF line ends, comma decimals and dd/mm/yyyy dates, in the grid's
    // order: by client, then by order.
    QCOMPARE(f.readAll(), QByteArray("Cliente;Pedido;Data;Total\r\n"
                                     "Ana;1;01/03/2024;10,00\r\n"
                                     "Ana;3;01/03/2024;5,50\r\n"
                                     "Bruno;2;01/03/2024;20,00\r\n"));
    // Each parameter's caption and typed value, joined by " / ".
    QCOMPARE(w->printTitle(), QStringLiteral("Data Inicial=01/01/2024 / Cliente=0"));

    // The print, through QPrinter's own PDF output, read back as text.
    const QString printed = printedPages(w, dir.filePath(QStringLiteral("vendas.pdf"))).join(QLatin1Char('\f'));
    QVERIFY2(printed.contains(QStringLiteral("Vendas por Cliente")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Data Inicial=01/01/2024 / Cliente=0")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Bruno")) && printed.contains(QStringLiteral("20,00")), qPrintable(printed));
}

void TestQueryWindow::rerunKeepsGroupingAndWidths()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cons *w = env.open();
    Env::type(w, QStringLiteral("01/01/2024"), QStringLiteral("0"));
    w->SpeedButton7->trigger();
    // Grouping set in code rather than by a drop, alongside the default client grouping.
    w->groupBy(QStringLiteral("PEDIDO"));
    // A width set by the user, which the re-run below must keep.
    w->Grid->header()->resizeSection(1, 123);
    // A caption changed in the dictionary meanwhile is re-applied.
    env.session.dicionario->execute(QStringLiteral("UPDATE CONSULTAS_CAMPOS SET TITULO = :T WHERE ORDEM = 20"),
                                    {{QStringLiteral("T"), QStringLiteral("Pedido Nº")}});
    // With client 2 the next run returns only Bruno's order: one group totalling 20,00.
    Env::type(w, QStringLiteral("01/01/2024"), QStringLiteral("2"));
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->grid().groupFields(), (QStringList{QStringLiteral("NOME"), QStringLiteral("PEDIDO")}));
    QCOMPARE(w->Grid->header()->sectionSize(1), 123);
    // Column 1 is PEDIDO (ORDEM 20); its caption is re-read from the dictionary on the re-run.
    QCOMPARE(w->grid().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Pedido Nº"));
    QCOMPARE(w->grid().rowCount(), 1);
    QCOMPARE(w->Footer->item(0, 3)->text(), QStringLiteral("20,00"));
}

void TestQueryWindow::failuresAreExplained()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cons *w = env.open();
    // A date that is not a date is named before any SQL runs.
    Env::type(w, QStringLiteral("32/01/2024"), QStringLiteral("0"));
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported,
             QStringList{QStringLiteral("O Parâmetro Data Inicial Não Contém uma Data Válida (dd/mm/aaaa)...")});
    // Flushed first so the count sees every logged execution; zero proves that no SQL ran.
    env.session.executionLog.flush();
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL")).toInt(), 0);

    // A query over a table that does not exist, so the run fails inside the database.
    SampleQueries::query(*env.session.dicionario, QStringLiteral("QUEBRADA"), QStringLiteral("Quebrada"),
                         QStringLiteral("SELECT * FROM NAO_EXISTE"));
    env.reported.clear();
    TFExecute_Cons *broken = env.open(QStringLiteral("QUEBRADA"));
    broken->SpeedButton7->trigger();
    QCOMPARE(env.reported.size(), 1);
    QVERIFY2(env.reported[0].startsWith(QStringLiteral(
                 "Verifique os Parâmetros Informados e Acione a Consulta Novamente... ")),
             qPrintable(env.reported[0]));
    QVERIFY2(env.reported[0].contains(QStringLiteral(" Log SQL:")), qPrintable(env.reported[0]));
    // Longer than the fixed prefix and the " Log SQL:" marker together, so more text follows them.
    QVERIFY(env.reported[0].size() > 90);
}

void TestQueryWindow::widthsWrittenBackOnlyAfterARun()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Reads the stored widths of the sales columns in their display order.
    const auto widths = [&] {
        QList<int> out;
        const RowSet rows = env.session.dicionario->select(
            QStringLiteral("SELECT TAMANHO FROM CONSULTAS_CAMPOS WHERE CONSULTA = 'VENDAS' ORDER BY ORDEM"));
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            out << rows.value(i, 0).toInt();
        return out;
    };
    TFExecute_Cons *w = env.open();
    w->Grid->header()->resizeSection(0, 77);
    QVERIFY(w->close());
    // Resizing before any run writes nothing back: the stored values stay 0, 0, 0, 90.
    QCOMPARE(widths(), (QList<int>{0, 0, 0, 90}));

    // Destroys the closed window so the next open builds a new one.
    env.shell->children.clear();
    w = env.open();
    Env::type(w, QStringLiteral("01/01/2024"), QStringLiteral("0"));
    w->SpeedButton7->trigger();
    w->Grid->header()->resizeSection(1, 61);
    const int others = w->Grid->header()->sectionSize(0);
    QVERIFY(w->close());
    // After a run every column's current width is written, including the columns nobody resized.
    QCOMPARE(widths(), (QList<int>{others, 61, w->Grid->header()->sectionSize(2), 90}));
}

void TestQueryWindow::unattendedRunFromSlots()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Parameters given in numbered slots, paired by name with their values, make the window run as
    // soon as it opens.
    OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), QStringLiteral("VENDAS"));
    r.setParamName(1, QStringLiteral("DATA_INI"));
    r.setParamValue(1, QStringLiteral("01/01/2024"));
    r.setParamName(2, QStringLiteral("CLIENTE"));
    r.setParamValue(2, QStringLiteral("2"));
    // A name with no value in slot 3.
    r.setParamName(3, QStringLiteral("NAO_USADO"));
    auto *w = qobject_cast<TFExecute_Cons *>(env.shell->open(r));
    QVERIFY(w);
    // NAO_USADO names no parameter of the SQL: refused, nothing run.
    QCOMPARE(env.reported, QStringList{QStringLiteral("O Parâmetro NAO_USADO Não Existe na SQL da Consulta...")});
    QVERIFY(!w->grid().columnsBuilt());

    env.reported.clear();
    // Emptying the name removes slot 3 from the request.
    r.setParamName(3, QString());
    env.shell->children.clear();
    w = qobject_cast<TFExecute_Cons *>(env.shell->open(r));
    QCOMPARE(env.reported, QStringList());
    QVERIFY(w->pagePlan().isEmpty());
    // Client 2 leaves a single order.
    QCOMPARE(w->grid().visibleRows().size(), 1);
    // The date text is bound as a QDate, not as a string.
    QCOMPARE(w->boundValue(QStringLiteral("DATA_INI")), QVariant(QDate(2024, 1, 1)));
    // After the run every slot of the window's own request is emptied.
    for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
        QVERIFY(w->request().paramValue(slot).isEmpty());
        QVERIFY(w->request().paramName(slot).isEmpty());
    }
}

// A form window's auxiliary query ("C") runs the query at once with the
// record's values; its accounting entries open CONTABILIZACAO with the
// record's origin, and run the open window again for the next record.
void TestQueryWindow::openedFromAFormWindow()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &d = *env.session.dicionario;
    SampleQueries::query(d, QStringLiteral("CLIENTE_PEDIDO"), QStringLiteral("Cliente do Pedido"),
                         QStringLiteral("SELECT NOME FROM CLIENTES WHERE CLIENTE = :CLIENTE"));
    // A row returns only when REG_MASTER_ORIGEM equals the order and the other two origin
    // parameters are bound empty or null.
    SampleQueries::query(d, QStringLiteral("CONTABILIZACAO"), QStringLiteral("Contabilização"),
                         QStringLiteral("SELECT PEDIDO, TOTAL FROM PEDIDOS WHERE PEDIDO = :REG_MASTER_ORIGEM "
                                        "AND COALESCE(:TAB_MASTER_ORIGEM, '') = '' AND COALESCE(:FORMULARIO_ORIGEM, '') = ''"));
    SampleQueries::column(d, QStringLiteral("CLIENTE_PEDIDO"), 10, QStringLiteral("NOME"), QStringLiteral("Cliente"));
    SampleQueries::column(d, QStringLiteral("CONTABILIZACAO"), 10, QStringLiteral("PEDIDO"), QStringLiteral("Pedido"));
    // Earlier auxiliary entries of PEDIDOS are removed, so the one inserted below is the only one.
    d.execute(QStringLiteral("DELETE FROM AUXILIARES WHERE FORMULARIO = 'PEDIDOS'"));
    // Type "C" with parameter CLIENTE: the record's CLIENTE value is bound to :CLIENTE.
    SampleQueries::insert(d, QStringLiteral("AUXILIARES"),
                          {{QStringLiteral("FORMULARIO"), QStringLiteral("PEDIDOS")}, {QStringLiteral("ORDEM"), 10},
                           {QStringLiteral("CONSULTA"), QStringLiteral("CLIENTE_PEDIDO")},
                           {QStringLiteral("DESCRICAO"), QStringLiteral("Cliente")},
                           {QStringLiteral("PARAMETROS"), QStringLiteral("CLIENTE")}, {QStringLiteral("TIPO"), QStringLiteral("C")}});
    auto *form = qobject_cast<TFExecute *>(
        env.shell->open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
    QVERIFY(form);
    // Gives a null QVariant unless exactly one top-level row exists, so an empty or grouped result
    // fails the comparison.
    const auto firstRow = [](TFExecute_Cons *w, const QString &field) {
        QueryGrid &g = w->grid();
        return g.rowCount() == 1 ? g.value(g.index(0, 0), field) : QVariant();
    };

    // Before the form is narrowed to a record, the accounting button is refused with this message.
    form->SpeedButton30Click();
    QCOMPARE(env.reported, QStringList{QStringLiteral("Primeiramente confirme o registro...")});
    env.reported.clear();

    // Record 2 is Bruno's order.
    form->filterToRecord(2);
    form->AuxiliarClick(1);
    QCOMPARE(env.reported, QStringList());
    auto *client = env.shell->child<TFExecute_Cons>(QStringLiteral("CONS_CLIENTE_PEDIDO"));
    QVERIFY(client);
    QCOMPARE(firstRow(client, QStringLiteral("NOME")).toString(), QStringLiteral("Bruno"));

    form->SpeedButton30Click();
    // Joined so that any unexpected messages show in the failure output.
    QCOMPARE(env.reported.join('|'), QString());
    auto *entries = env.shell->child<TFExecute_Cons>(QStringLiteral("CONS_CONTABILIZACAO"));
    QVERIFY(entries);
    QCOMPARE(firstRow(entries, QStringLiteral("PEDIDO")).toInt(), 2);
    const size_t open = env.shell->children.size();
    form->filterToRecord(1);
    form->SpeedButton30Click();
    QCOMPARE(env.reported, QStringList());
    // No new window: the open CONS_CONTABILIZACAO is run again, and the same pointer now shows
    // order 1.
    QCOMPARE(env.shell->children.size(), open);
    QCOMPARE(firstRow(entries, QStringLiteral("PEDIDO")).toInt(), 1);
}

void TestQueryWindow::drillIntoAnOpenForm()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The form is opened first, so the drill-down has an open window to reuse.
    auto *form = qobject_cast<TFExecute *>(
        env.shell->open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
    QVERIFY(form);
    TFExecute_Cons *w = env.openAndRun();
    const QModelIndex row = Env::dataRow(w, 2);
    QVERIFY(row.isValid());
    w->drillDown(row);
    QCOMPARE(env.reported, QStringList());
    // Still two windows, the form and the query: no second form was created.
    QCOMPARE(env.shell->children.size(), size_t(2));
    // The open form's master data is narrowed to the drilled order alone.
    Dataset &master = form->session().model().masterDataSet();
    QCOMPARE(master.rowCount(), 1);
    QCOMPARE(master.fieldByName(QStringLiteral("PEDIDO")).value().toInt(), 2);
    QVERIFY(env.shell->shown.contains(QStringLiteral("FORM_PEDIDOS")));
}

void TestQueryWindow::drillIntoANewForm()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cons *w = env.openAndRun();
    // No form is open, so the drill-down creates FORM_PEDIDOS and opens it in view mode on order
    // 3.
    w->drillDown(Env::dataRow(w, 3));
    QCOMPARE(env.reported, QStringList());
    auto *form = env.shell->child<TFExecute>(QStringLiteral("FORM_PEDIDOS"));
    QVERIFY(form);
    QCOMPARE(form->session().endMode(), FormEndMode::View);
    QCOMPARE(form->session().model().masterDataSet().fieldByName(QStringLiteral("PEDIDO")).value().toInt(), 3);
}

void TestQueryWindow::drillIntoQueries()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &d = *env.session.dicionario;
    // The sales query's drill-down target becomes ITENS.
    d.execute(QStringLiteral("UPDATE CONSULTAS SET DRILLDOWN = 'ITENS' WHERE CONSULTA = 'VENDAS'"));
    // The drilled query reads the source's result column PEDIDO and, for
    // CLIENTE, the source's editor text.
    SampleQueries::query(d, QStringLiteral("ITENS"), QStringLiteral("Pedido"),
                         QStringLiteral("SELECT PEDIDO, CLIENTE, TOTAL FROM PEDIDOS WHERE PEDIDO = :PEDIDO AND CLIENTE >= :CLIENTE"));
    SampleQueries::param(d, QStringLiteral("ITENS"), 10, QStringLiteral("PEDIDO"), QStringLiteral("Pedido"), 10);
    SampleQueries::param(d, QStringLiteral("ITENS"), 20, QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), 10);
    TFExecute_Cons *w = env.openAndRun();
    w->drillDown(Env::dataRow(w, 2));
    QCOMPARE(env.reported, QStringList());
    auto *items = env.shell->child<TFExecute_Cons>(QStringLiteral("CONS_ITENS"));
    QVERIFY(items);
    // The drilled window's run button is disabled.
    QVERIFY(!items->SpeedButton7->isEnabled());
    QCOMPARE(items->grid().visibleRows().size(), 1);
    QCOMPARE(items->boundValue(QStringLiteral("PEDIDO")).toInt(), 2);
    // CLIENTE takes the source editor's text "0" as a string, not a number.
    QCOMPARE(items->boundValue(QStringLiteral("CLIENTE")), QVariant(QStringLiteral("0")));
    QVERIFY(items->request().paramValue(1).isEmpty());

    // Drilled again while open: the same window runs with the new row.
    w->drillDown(Env::dataRow(w, 1));
    // The drill reused CONS_ITENS, so no third window exists.
    QCOMPARE(env.shell->children.size(), size_t(2));
    QCOMPARE(items->boundValue(QStringLiteral("PEDIDO")).toInt(), 1);
    QVERIFY(env.shell->shown.contains(QStringLiteral("CONS_ITENS")));
    QVERIFY(items->request().paramValue(1).isEmpty());

    // A missing target opens nothing.
    d.execute(QStringLiteral("UPDATE CONSULTAS SET DRILLDOWN = 'NENHUMA' WHERE CONSULTA = 'VENDAS'"));
    // Drops the earlier windows so the count below sees only the new sales window.
    env.shell->children.clear();
    w = env.openAndRun();
    // An unknown target throws out of drillDown instead of going to the error handler.
    QVERIFY_THROWS_EXCEPTION(UserError, w->drillDown(Env::dataRow(w, 1)));
    QCOMPARE(env.shell->children.size(), size_t(1));
}

void TestQueryWindow::documentsWinAndGrantsAreChecked()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &d = *env.session.dicionario;
    SampleQueries::query(d, QStringLiteral("DOCS"), QStringLiteral("Documentos"),
                         QStringLiteral("SELECT PEDIDO, 200002 AS FORMULARIO_ORIGEM, 'PEDIDOS' AS TAB_MASTER_ORIGEM, "
                                        "PEDIDO AS GED FROM PEDIDOS"),
                         QStringLiteral("[ORIGEM]"));
    SampleQueries::column(d, QStringLiteral("DOCS"), 10, QStringLiteral("PEDIDO"), QStringLiteral("Pedido"));
    TFExecute_Cons *w = env.open(QStringLiteral("DOCS"));
    w->SpeedButton7->trigger();
    // "GED" wins over DRILLDOWN: the document store is asked for.
    QVERIFY_THROWS_EXCEPTION(UserError, w->drillDown(w->grid().index(0, 0)));
    try {
        // Run again to read the message; the check above already proved that it throws.
        w->drillDown(w->grid().index(0, 0));
    } catch (const UserError &e) {
        // Compared with the factory's message for TFGED, which is not created here.
        QCOMPARE(e.message(), WindowFactory::missingMessage(QStringLiteral("TFGED")));
    }

    // Without the MENU right and without a grant row: refused.
    env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET MENU = 'N' WHERE LOGIN = 'ADMIN'"));
    // Reloaded so the session sees the removed MENU right.
    env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
    // The query itself is granted, or it would not open at all.
    env.session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_CONSULTAS (USUARIO, CONSULTA) VALUES (1, 'VENDAS')"));
    TFExecute_Cons *sales = env.openAndRun();
    try {
        sales->drillDown(Env::dataRow(sales, 1));
        // Reached only if the drill-down opened the form without throwing.
        QFAIL("a form without a grant was opened");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Acesso Negado..."));
    }
    env.session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (1, 'PEDIDOS')"));
    // The same drill-down succeeds once the form grant exists.
    sales->drillDown(Env::dataRow(sales, 1));
    QVERIFY(env.shell->child<TFExecute>(QStringLiteral("FORM_PEDIDOS")));
}

void TestQueryWindow::printShowsAPreview()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute_Cons *w = env.openAndRun();
    QString title;
    int previewPages = 0;
    // Installed before the trigger, because the preview dialog's exec() blocks it.
    whenModal([&](QWidget *dialog) {
        title = dialog->windowTitle();
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        // Waits up to 100 × 20 ms = 2 s for the preview to lay out its pages.
        for (int i = 0; i < 100 && preview && preview->pageCount() == 0; ++i)
            QTest::qWait(20);
        // -1 marks a dialog that has no preview widget.
        previewPages = preview ? preview->pageCount() : -1;
        static_cast<QDialog *>(dialog)->reject();
    });
    w->PrintButton->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(title, QStringLiteral("Visualização"));
    // The three orders fit on one page.
    QCOMPARE(previewPages, 1);

    // A long result runs over several pages, each with the caption in its header.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("longa.pdf"));
    // 150 more orders for client 1, dated so the start date keeps them, which pushes the print
    // past one page.
    for (int i = 0; i < 150; ++i)
        env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL, DATA) VALUES (1, :T, :D)"),
                                   {{QStringLiteral("T"), i}, {QStringLiteral("D"), QDateTime(QDate(2024, 3, 1), QTime(0, 0))}});
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList());
    const QStringList pages = printedPages(w, pdf);
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    for (const QString &page : pages)
        QVERIFY2(page.trimmed().startsWith(QStringLiteral("Vendas por Cliente")), qPrintable(page));
    // The parameter line is checked on the first page only.
    QVERIFY(pages.first().contains(QStringLiteral("Data Inicial=01/01/2024 / Cliente=0")));
}

void TestQueryWindow::webModeHandsFilesToTheBrowser()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.shell->web = true;
    TFExecute_Cons *w = env.openAndRun();
    QStringList opened;
    // Collects any path the window would open locally; web mode must open none.
    w->openFile = [&](const QString &path) { opened << path; };
    // A cancel sends nothing.
    w->ExcelButton->trigger();
    // typedName is still empty, so the first offer counts as a cancel.
    QCOMPARE(env.shell->sent.size(), 0);

    env.shell->typedName = QStringLiteral("Vendas.xlsx");
    w->ExcelButton->trigger();
    QCOMPARE(env.reported, QStringList());
    // One offer from the cancel and one from this send.
    QCOMPARE(env.shell->asked, (QStringList{QStringLiteral("xlsx"), QStringLiteral("xlsx")}));
    QCOMPARE(env.shell->sent.size(), 1);
    QCOMPARE(env.shell->sent[0].name, QStringLiteral("Vendas.xlsx"));
    QCOMPARE(env.shell->sent[0].extension, QStringLiteral("xlsx"));
    // An xlsx file is a ZIP archive, whose bytes begin with "PK".
    QVERIFY(env.shell->sent[0].bytes.startsWith("PK"));

    // The print and the export dialog are the desktop's: in web mode they
    // show nothing, ask nothing and send nothing.
    bool shown = false;
    QTimer guard;
    guard.setSingleShot(true);
    // Closes any modal dialog that blocks a trigger, so the test cannot hang, and records that one
    // appeared.
    QObject::connect(&guard, &QTimer::timeout, [&shown] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            shown = true;
            dialog->close();
        }
    });
    guard.start(1000);
    w->PrintButton->trigger();
    w->ExportButton->trigger();
    QVERIFY(!shown);
    // Neither the print nor the export asked the browser for anything.
    QCOMPARE(env.shell->asked.size(), 2);
    QCOMPARE(env.shell->sent.size(), 1);
    QCOMPARE(opened, QStringList());
}

QTEST_MAIN(TestQueryWindow)
#include "tst_querywindow.moc"
