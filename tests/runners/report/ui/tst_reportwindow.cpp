// The report window offscreen on both backends, opened through the window
// factory and driven through its actions: a run with the page-number boxes
// and a chained sub-report, the refusals (a box that is not a number, a
// failing sub-report, a foreign layout), the plain layout of a report
// without one, the unattended outputs and binding, and the e-mail.
#include "ChildWindowShell.h"
#include "ReportTexts.h"
#include "SampleSession.h"

#include "dialogs/ErrorReporter.h"
#include "common/install/UserFiles.h"
#include "common/mail/UserMail.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "runners/report/ui/ReportPreview.h"
#include "runners/report/ui/ReportWindows.h"
#include "runners/report/ui/TFExecute_Relat.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QTabWidget>
#include <QtTest>

namespace {

// The report windows' shell.
struct Shell : ChildWindowShell
{
    // Passing registerReportWindows to the base shell is what lets the shell's factory build
    // TFExecute_Relat windows; Env::open goes through that factory and gets null without it.
    explicit Shell(SessionState &s) : ChildWindowShell(s, registerReportWindows) {}
};

// Makes a 50 by 5 field that shows the column `name` at horizontal offset x. No vertical position
// is set here, so the fields of one band differ only in x.
ReportElement field(const QString &name, double x)
{
    ReportElement e;
    e.kind = ReportElementKind::Field;
    e.field = name;
    e.x = x;
    e.width = 50;
    e.height = 5;
    return e;
}

// Makes a sub-report element at offset x. Its single section reads the pipeline named `pipeline`
// and has one detail band 5 high holding `detail`. Putting a region inside another region's detail
// chains the second sub-report under the first.
ReportElement region(const QString &pipeline, double x, QList<ReportElement> detail)
{
    ReportElement e;
    e.kind = ReportElementKind::SubReport;
    e.x = x;
    e.sub.append(ReportSection{pipeline, {ReportBand{ReportBandKind::Detail, 5, {}, std::move(detail)}}});
    return e;
}

// Builds the sales layout. The master detail band has PEDIDO, NOME and a Sub01 region; each Sub01
// row shows PRODUTO and a nested Sub02 region with DESCRICAO. The page footer holds the
// page-of-total system text, which the tests read as the last text of the report and of each page.
QByteArray salesLayout()
{
    ReportTemplate t;
    ReportElement pages;
    pages.kind = ReportElementKind::System;
    pages.variable = ReportSystemVariable::PageOfTotal;
    pages.width = 60;
    pages.height = 5;
    t.master.bands = {
        ReportBand{ReportBandKind::Detail, 5, {}, {field(QStringLiteral("PEDIDO"), 0), field(QStringLiteral("NOME"), 20),
            region(QStringLiteral("Sub01"), 10, {field(QStringLiteral("PRODUTO"), 0),
                region(QStringLiteral("Sub02"), 60, {field(QStringLiteral("DESCRICAO"), 0)})})}},
        ReportBand{ReportBandKind::PageFooter, 6, {}, {pages}},
    };
    // The serialized bytes are what writeReport stores in the PARAMETROS column; tests that need a
    // broken template store other bytes there instead.
    return t.write();
}

// A sample session with order items, products and the admin's mail account, a VENDAS_REL report
// and a report shell. Each test builds one from its own installation, so no state carries over
// between tests.
struct Env : SampleSession
{
    // Every UserError message sent to ErrorReporter while the Env lives, in order. Tests compare
    // it with an empty list to show that nothing was refused.
    QStringList reported;
    // Held by pointer so the destructor can destroy the shell before it flushes the session's log.
    std::unique_ptr<Shell> shell;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        // Order 1 gets two items and order 2 gets one. These rows are what Sub01 (items of an
        // order) and Sub02 (description of a product) return in the chained run.
        Connection &d = *session.dados;
        d.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('CAFE', 'Café Torrado')"));
        d.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('LEITE', 'Leite Integral')"));
        d.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE) VALUES (1, 'CAFE', 2)"));
        d.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE) VALUES (1, 'LEITE', 1)"));
        d.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE) VALUES (2, 'LEITE', 3)"));
        // POP holds the mail host and port as "host:port"; the mail test expects the window to
        // split it into host and port 2525. EMAIL becomes both the SMTP user and the sender.
        d.execute(QStringLiteral("UPDATE USUARIOS SET POP = 'smtp.loja.test:2525', EMAIL = 'vendas@loja.test', "
                                 "SENHA_EMAIL = 'segredo-99' WHERE LOGIN = 'ADMIN'"));
        // The user is reloaded after the UPDATE. Loading it earlier would leave session.user
        // without the mail settings.
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE LOGIN = 'ADMIN'")));
        // The window writes the user's files (the PDF) under the install root, inside
        // usuarios/<login>.
        session.installRoot = inst->root();
        // VENDAS_REL is written before the shell exists, so any window opened later finds it in
        // the dictionary.
        writeReport(QStringLiteral("VENDAS_REL"), salesLayout());
        // The handler captures `this`, so it must not outlive the Env; the test class's cleanup()
        // replaces it with an empty handler after each test.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        // The shell is created last, from a session that is already complete.
        shell = std::make_unique<Shell>(session);
    }
    ~Env()
    {
        // This reverses the order of construction: the shell, built last on top of the session,
        // goes before the session's execution log is flushed.
        shell.reset();
        session.executionLog.flush();
    }

    // Replaces report `code` in the dictionary. The master SQL keeps orders from :DESDE on. The
    // default Sub01 SQL takes :PEDIDO from the current master row. SQL_SUB02 starts with a --SUB01
    // line and takes :PRODUTO from a Sub01 row. Passing another sub01 lets a test make only the
    // first sub-report fail.
    void writeReport(const QString &code, const QByteArray &layout,
                     const QString &sub01 = QStringLiteral("SELECT ITEM, PRODUTO FROM PEDIDOS_ITENS WHERE PEDIDO = :PEDIDO ORDER BY ITEM"))
    {
        Connection &dic = *session.dicionario;
        // Deleting first makes the call repeatable for the same code, as Env's constructor and the
        // tests both write reports.
        dic.execute(QStringLiteral("DELETE FROM RELATORIOS WHERE RELATORIO = :R"), {{"R", code}});
        dic.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL, SQL_SUB01, SQL_SUB02, PARAMETROS) "
                                   "VALUES (:R, 'Relatório de Vendas', :S, :S1, :S2, :P)"),
                    {{"R", code},
                     {"S", QStringLiteral("SELECT P.PEDIDO, C.NOME, P.TOTAL FROM PEDIDOS P JOIN CLIENTES C ON C.CLIENTE = "
                                          "P.CLIENTE WHERE P.PEDIDO >= :DESDE ORDER BY P.PEDIDO")},
                     {"S1", sub01},
                     {"S2", QStringLiteral("--SUB01\nSELECT DESCRICAO FROM PRODUTOS WHERE PRODUTO = :PRODUTO")},
                     {"P", layout}});
        // The parameter rows are replaced as well, leaving exactly one parameter, DESDE, with
        // ORDEM 10. The window shows an editor for it.
        dic.execute(QStringLiteral("DELETE FROM RELATORIOS_PARAMS WHERE RELATORIO = :R"), {{"R", code}});
        dic.execute(QStringLiteral("INSERT INTO RELATORIOS_PARAMS (RELATORIO, ORDEM, PARAMETRO, DESCRICAO) "
                                   "VALUES (:R, 10, 'DESDE', 'Desde o Pedido')"),
                    {{"R", code}});
    }

    // Opens a report window the way the session would. The object name becomes RELAT_ followed by
    // the code. `fill` can set the unattended fields (parameters, preview, PDF) before creation.
    // qobject_cast gives null if the factory returned nothing or another class. The QPointer goes
    // null if the window deletes itself after an unattended output.
    QPointer<TFExecute_Relat> open(const QString &code, const std::function<void(OpenRequest &)> &fill = {})
    {
        OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute_Relat"), QStringLiteral("RELAT_"), code);
        // An empty std::function is skipped, leaving a plain interactive request.
        if (fill)
            fill(r);
        QObject *w = shell->factory().create(r, *shell);
        return qobject_cast<TFExecute_Relat *>(w);
    }
};

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adds the backend rows, so every test below runs once on each backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Drops the handler installed by Env, whose lambda points at an Env that no longer exists.
    void cleanup() { ErrorReporter::setHandler({}); }
    void runsWithPageNumbersAndChainedSubReports();
    void refusalsLeaveNoOutput();
    void reportWithoutLayoutIsATable();
    void unattendedOutputs_data();
    void unattendedOutputs();
    void unattendedBindingByNameThenPosition();
    void mailsTheReportAsPdf();
    void webModeHandsFilesToTheBrowser_data();
    void webModeHandsFilesToTheBrowser();
    void exportWizardWritesTheMasterRows();
    void firstPageShownWhileTheRestIsLaid();
    void layoutUnderWayIsDropped();
};

void TestReportWindow::runsWithPageNumbersAndChainedSubReports()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // No fill: an interactive window that waits for its parameters and does not run on opening.
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Relatório de Vendas"));
    // The name comes from the "RELAT_" prefix and the code given in open().
    QCOMPARE(w->objectName(), QStringLiteral("RELAT_VENDAS_REL"));
    QCOMPARE(w->SpeedButton7->toolTip(), QStringLiteral("Acionamento do relatório"));
    QCOMPARE(w->ZoomInButton->toolTip(), QStringLiteral("Mais Zomm"));
    QCOMPARE(w->LastButton->toolTip(), QStringLiteral("Ultima página"));
    QCOMPARE(w->PageControl->tabText(1), QStringLiteral("Relatório"));
    QCOMPARE(w->PageControl->tabText(2), QStringLiteral("Configuração de Páginas"));
    // DESDE = 1 keeps both orders, so both master rows and all three items appear.
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    // Starting the count at 5 changes only the page number: the footer reads "Página 5 de 1",
    // while the total stays the real page count of 1.
    w->EditInicio->setText(QStringLiteral("5"));
    // Triggering the action runs the report synchronously; all checks below run right after it.
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList());
    // A successful run switches the tab to the preview.
    QCOMPARE(w->PageControl->currentWidget(), w->TabRelatorio);
    // The texts follow the layout's nesting. Each master row is followed by its Sub01 items, and
    // each item by its Sub02 description. The footer comes last.
    QCOMPARE(reportTexts(w->document()), (QStringList{"1", "Ana", "CAFE", "Café Torrado", "LEITE", "Leite Integral", "2",
                                                "Bruno", "LEITE", "Leite Integral", "Página 5 de 1"}));
    QCOMPARE(w->Preview->pageCount(), 1);
    // The master and each sub-report logged under its own place.
    env.session.executionLog.flush();
    // TIPO R with the report code as FUNCAO. There are three rows even though Sub01 ran for two
    // orders and Sub02 for three items, so each sub-report is logged once per run under its own
    // LOCAL.
    const RowSet log = env.session.dados->select(
        QStringLiteral("SELECT TIPO, FUNCAO, LOCAL FROM QMZ_LOG_DADOS.EXECUCOES_SQL ORDER BY REGISTRO"));
    QStringList places;
    for (int i = 0; i < log.rowCount(); ++i)
        places << log.value(i, 0).toString() + QLatin1Char(' ') + log.value(i, 1).toString() + QLatin1Char(' ')
                      + log.value(i, 2).toString();
    QCOMPARE(places, (QStringList{"R VENDAS_REL Execução da SQL", "R VENDAS_REL Execução da SQL SUB-01",
                                  "R VENDAS_REL Execução da SQL SUB-02"}));
    // Another window's numbering is its own.
    QPointer<TFExecute_Relat> other = env.open(QStringLiteral("VENDAS_REL"));
    // A second window on the same report with DESDE 2 and no start number reads "Página 1 de 1".
    // Running the first window again still gives 5, so the starting number belongs to each
    // window's own editor.
    other->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("2"));
    other->SpeedButton7->trigger();
    QCOMPARE(reportTexts(other->document()).last(), QStringLiteral("Página 1 de 1"));
    w->SpeedButton7->trigger();
    QCOMPARE(reportTexts(w->document()).last(), QStringLiteral("Página 5 de 1"));
}

void TestReportWindow::refusalsLeaveNoOutput()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Only the Sub01 SQL is broken: the master runs, and the failure comes from the first
    // sub-report.
    env.writeReport(QStringLiteral("QUEBRADO"), salesLayout(), QStringLiteral("SELECT X FROM TABELA_QUE_NAO_EXISTE"));
    // Stores bytes that are not a template of this system in place of the layout.
    env.writeReport(QStringLiteral("ESTRANHO"), QByteArray("TPF0 objeto de outro programa"));
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"));
    // A restart page that is not an integer is checked before anything runs; the message names the
    // field's caption.
    w->EditReinicio->setText(QStringLiteral("dois"));
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList{"\"dois\" não é um número inteiro válido em \"Reiniciar a Contagem Quando Chegar na Página\"."});
    // A refused run leaves the document without pages rather than half built.
    QVERIFY(w->document().pages.isEmpty());
    // Refused before any SQL ran: nothing was logged.
    env.session.executionLog.flush();
    // Zero log rows proves the check came before any SQL was executed.
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_SQL")).toInt(), 0);

    env.reported.clear();
    // A fresh window per case, so each checks its own refusal against an empty document.
    QPointer<TFExecute_Relat> broken = env.open(QStringLiteral("QUEBRADO"));
    broken->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    broken->SpeedButton7->trigger();
    QCOMPARE(env.reported.size(), 1);
    // The message points at the log row of the failing statement. Its full text is printed if the
    // check fails.
    QVERIFY2(env.reported.first().contains(QLatin1String("Log SQL")), qPrintable(env.reported.first()));
    QVERIFY(broken->document().pages.isEmpty());

    env.reported.clear();
    // The layout is read only when the report runs, so the window opens and the refusal comes on
    // the trigger.
    QPointer<TFExecute_Relat> foreign = env.open(QStringLiteral("ESTRANHO"));
    foreign->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    foreign->SpeedButton7->trigger();
    // The message names the report code and does not show the stored bytes.
    QCOMPARE(env.reported, QStringList{"O modelo do relatório \"ESTRANHO\" não pode ser usado: o conteúdo está danificado ou "
                                       "não é um modelo deste sistema."});
    QVERIFY(foreign->document().pages.isEmpty());
}

void TestReportWindow::reportWithoutLayoutIsATable()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Empty layout bytes stand for a report that has no template.
    env.writeReport(QStringLiteral("SIMPLES"), QByteArray());
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("SIMPLES"));
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList());
    const QStringList got = reportTexts(w->document());
    // Without a template, the first texts are the three master column names, then the report's
    // description.
    QCOMPARE(got.mid(0, 4), (QStringList{"PEDIDO", "NOME", "TOTAL", "Relatório de Vendas"}));
    // The data rows follow; order 2's customer name is checked as one of them.
    QVERIFY(got.contains(QStringLiteral("Bruno")));
}

void TestReportWindow::unattendedOutputs_data()
{
    // 'S' and 'N' are the characters the request carries. `web` switches the shell into browser
    // mode; the last three columns are the expected outcomes.
    QTest::addColumn<QChar>("showPreview");
    QTest::addColumn<QChar>("toPdf");
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<bool>("pdfWritten");
    QTest::addColumn<bool>("downloaded");
    // Preview only: the window stays open on the preview and writes no file.
    QTest::newRow("preview") << QChar('S') << QChar('N') << false << true << false << false;
    QTest::newRow("pdf") << QChar('N') << QChar('S') << false << false << true << false;
    QTest::newRow("print without a printer") << QChar('N') << QChar('N') << false << true << false << false;
    // In the browser there is no printer of the user's here: the print goes
    // to the browser as PDF; the PDF for the mail stays the user's file.
    QTest::newRow("web: preview") << QChar('S') << QChar('N') << true << true << false << false;
    // PDF in the browser is still written to the user's folder; nothing is downloaded.
    QTest::newRow("web: pdf") << QChar('N') << QChar('S') << true << false << true << false;
    // Print in the browser becomes a PDF download named ARQUIVO, and the window closes.
    QTest::newRow("web: print") << QChar('N') << QChar('N') << true << false << false << true;
}

void TestReportWindow::unattendedOutputs()
{
    QFETCH(QChar, showPreview);
    QFETCH(QChar, toPdf);
    QFETCH(bool, web);
    QFETCH(bool, staysOpen);
    QFETCH(bool, pdfWritten);
    QFETCH(bool, downloaded);
    // A local print happens only with neither preview nor PDF and outside the browser. It is the
    // only case that needs a printer.
    const bool printsHere = showPreview == QLatin1Char('N') && toPdf == QLatin1Char('N') && !web;
    // On a machine with a default printer, the row would print for real and the expected error
    // would not come, so the row is skipped.
    if (printsHere && !QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Browser mode is set before open(), because an unattended window makes its output while it is
    // being created.
    env.shell->webMode = web;
    // The PDF path is the one the window uses for the user's file, conteudo.pdf in the user's
    // folder.
    const QString pdf = QDir(UserFiles::folder(env.session.installRoot, QStringLiteral("ADMIN")))
                            .filePath(QStringLiteral("conteudo.pdf"));
    // Removing it first makes QFile::exists reflect this row only.
    QFile::remove(pdf);
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"), [&](OpenRequest &r) {
        // Slot 1 is named PEDIDO, which is not a parameter of the report. The value "1" is
        // therefore bound by position to DESDE, as the binding test shows.
        r.setParamName(1, QStringLiteral("PEDIDO"));
        r.setParamValue(1, QStringLiteral("1"));
        r.reportShowPreview = showPreview;
        r.reportToPdf = toPdf;
    });
    // The first slot is cleared by every output that was made.
    QVERIFY(w);
    // Each output that is made clears slot 1's value. The failed local print made none, so "1"
    // stays.
    QCOMPARE(w->request().paramValue(1), printsHere ? QStringLiteral("1") : QString());
    // Runs pending deferred deletes, so a window that scheduled its own deletion is gone and the
    // QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // `bool(w) &&` keeps a deleted window from being dereferenced; a deleted window counts as
    // closed.
    QCOMPARE(bool(w) && w->isVisible(), staysOpen);
    QCOMPARE(QFile::exists(pdf), pdfWritten);
    if (pdfWritten) {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A PDF file starts with "%PDF-", so five bytes are enough to tell it from an empty or
        // other file.
        QVERIFY(f.read(5) == "%PDF-");
    }
    // downloads maps a file name to the bytes handed to the browser. It is empty in every row but
    // the web print.
    QCOMPARE(env.shell->downloads.keys(), downloaded ? QStringList{"ARQUIVO"} : QStringList());
    if (downloaded)
        QVERIFY(env.shell->downloads.value(QStringLiteral("ARQUIVO")).startsWith("%PDF-"));
    // Only the preview rows switched to the report tab; the others may already be deleted.
    if (showPreview == QLatin1Char('S')) {
        QCOMPARE(w->PageControl->currentWidget(), w->TabRelatorio);
        QCOMPARE(w->Preview->pageCount(), 1);
    }
    // The local print with no default printer is refused with this message; every other row
    // reports nothing.
    if (printsHere)
        QCOMPARE(env.reported, QStringList{"Não há impressora padrão configurada neste computador; o relatório não foi impresso."});
    else
        QCOMPARE(env.reported, QStringList());
}

void TestReportWindow::unattendedBindingByNameThenPosition()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Named after the parameter: bound by name; named after nothing: by position.
    for (const QString &name : {QStringLiteral("DESDE"), QStringLiteral("CHAVE")}) {
        // Each pass opens its own window, and the report runs on creation because parameters were
        // supplied.
        QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"), [&](OpenRequest &r) {
            // DESDE matches the report's parameter and is bound by name. CHAVE matches nothing and
            // falls back to position 1, which is also DESDE.
            r.setParamName(1, name);
            r.setParamValue(1, QStringLiteral("2"));
        });
        QVERIFY(w);
        // In both passes the master starts at order 2, so the value reached DESDE.
        QCOMPARE(reportTexts(w->document()).mid(0, 2), (QStringList{"2", "Bruno"}));
        // Closed each pass so the next window is the only one left open.
        w->close();
    }
}

void TestReportWindow::mailsTheReportAsPdf()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"));
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    w->SpeedButton7->trigger();
    QString asked;
    // Replaces the input dialog: the prompt is kept and a recipient is returned, as if typed.
    w->prompts().input = [&](const QString &, const QString &prompt, const QString &) -> std::optional<QString> {
        asked = prompt;
        return QStringLiteral("cliente@exemplo.test");
    };
    std::optional<std::pair<SmtpAccount, MailMessage>> sent;
    // Captures the account and message instead of sending them, so the test needs no mail server.
    w->sendMail = [&](const SmtpAccount &a, const MailMessage &m) { sent = {a, m}; };
    // The mail action writes the PDF and builds the message synchronously; `sent` is set when
    // trigger returns.
    w->SpeedButton12->trigger();
    QCOMPARE(env.reported, QStringList());
    QVERIFY(sent);
    // Host and port come from splitting the POP column at the colon; user and password come from
    // EMAIL and SENHA_EMAIL.
    QCOMPARE(sent->first.host, QStringLiteral("smtp.loja.test"));
    QCOMPARE(sent->first.port, 2525);
    QCOMPARE(sent->first.user, QStringLiteral("vendas@loja.test"));
    QCOMPARE(sent->first.password, QStringLiteral("segredo-99"));
    const MailMessage &m = sent->second;
    QCOMPARE(m.from, QStringLiteral("vendas@loja.test"));
    QCOMPARE(m.to, QStringLiteral("cliente@exemplo.test"));
    QCOMPARE(m.subject, QStringLiteral("Relatório de Vendas"));
    QCOMPARE(m.body, QStringLiteral("E-Mail com anexo gerado automaticamente pelo TALVENOR"));
    // The attachment takes the file name of the user's PDF. Its path is the one userPdfPath()
    // gives.
    QCOMPARE(m.attachmentName, QStringLiteral("conteudo.pdf"));
    QCOMPARE(m.attachmentPath, w->userPdfPath());
    // The PDF lies under the install root's usuarios/ADMIN folder, the login Env loaded.
    QVERIFY(m.attachmentPath.startsWith(env.session.installRoot + QStringLiteral("/usuarios/ADMIN/")));
    QFile f(m.attachmentPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
}

void TestReportWindow::webModeHandsFilesToTheBrowser_data()
{
    // For each browser button: its object name and the first bytes of the file it must hand over.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("start");
    // Print and PDF both give a PDF.
    QTest::newRow("print") << "PrintButton" << QByteArray("%PDF");
    QTest::newRow("pdf") << "PdfButton" << QByteArray("%PDF");
    QTest::newRow("word") << "WordButton" << QByteArray("{\\rtf1");
    // Word gives RTF, whose text starts with "{\rtf1". Excel gives a file starting with "PK", the
    // zip signature.
    QTest::newRow("excel") << "ExcelButton" << QByteArray("PK");
}

void TestReportWindow::webModeHandsFilesToTheBrowser()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, button);
    QFETCH(QByteArray, start);
    Env env(std::move(inst));
    // Browser mode, with the download expected under typedName instead of a path asked for on the
    // desktop.
    env.shell->webMode = true;
    env.shell->typedName = QStringLiteral("vendas.arq");
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"));
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    w->SpeedButton7->trigger();
    bool asked = false;
    // Either desktop route, a save dialog or opening the file afterwards, sets `asked`; in browser
    // mode neither may be used.
    w->askSaveFile = [&](const QString &, const QString &) {
        asked = true;
        return QString();
    };
    w->openFile = [&](const QString &) { asked = true; };
    // The action is found by the object name from the data row, so one body covers the four
    // buttons.
    w->findChild<QAction *>(button)->trigger();
    QCOMPARE(env.reported, QStringList());
    QVERIFY(!asked);
    // Exactly one download, named after typedName and starting with the row's signature.
    QCOMPARE(env.shell->downloads.keys(), QStringList{"vendas.arq"});
    QVERIFY(env.shell->downloads.value(QStringLiteral("vendas.arq")).startsWith(start));

    // The export dialog has no place in the browser.
    bool exported = false;
    // The export dialog hook only records that it was called; browser mode must not call it at
    // all.
    w->askExport = [&]() -> std::optional<ExportChoice> {
        exported = true;
        return std::nullopt;
    };
    // Triggering export in browser mode does nothing, not even ask.
    w->ExportButton->trigger();
    QVERIFY(!exported);
}

void TestReportWindow::exportWizardWritesTheMasterRows()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"));
    QCOMPARE(w->ExportButton->toolTip(), QStringLiteral("Exportação do conteúdo do relatório para várias fontes e formatos"));
    // DESDE = 2 keeps one master row, so the file has a header and a single line.
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("2"));
    w->SpeedButton7->trigger();
    const QString path = env.inst->root() + QStringLiteral("/pedidos.txt");
    // Stands in for the export wizard's choice: a path inside the installation and UTF-8 text.
    w->askExport = [&]() -> std::optional<ExportChoice> {
        ExportChoice c;
        c.path = path;
        // UTF-8 lets the file be read back with fromUtf8, including the accented customer data.
        c.text.encoding = TextExportOptions::Encoding::Utf8;
        return c;
    };
    QString opened;
    // After writing, the window opens the file; the hook records the path instead.
    w->openFile = [&](const QString &p) { opened = p; };
    w->ExportButton->trigger();
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(opened, path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Splitting on any run of CR and LF and dropping empty parts makes the check independent of
    // the line ending used.
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // Header plus one master row; the sub-report rows are not written.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("PEDIDO;NOME;TOTAL"));
    // Fields are separated by semicolons; only the start of the line is checked, leaving out how
    // TOTAL is formatted after 20.
    QVERIFY2(lines[1].startsWith(QStringLiteral("2;Bruno;20")), qPrintable(lines[1]));
}

// Orders 3 to 202, one line each under orders 1 and 2 with their items:
// 208 lines of 5 mm, 55 on an A4 page above the footer, on 4 pages. The
// report is run over all of them and the window returned at once.
static QPointer<TFExecute_Relat> runOverManyOrders(Env &env)
{
    env.session.dados->execute(QStringLiteral("INSERT INTO PEDIDOS (CLIENTE, TOTAL) WITH RECURSIVE N(I) AS (SELECT 1 "
                                              "UNION ALL SELECT I + 1 FROM N WHERE I < 200) SELECT 1, I FROM N"));
    // Opened without parameters, so the run starts only on the trigger below.
    QPointer<TFExecute_Relat> w = env.open(QStringLiteral("VENDAS_REL"));
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("1"));
    // Returns while the layout is still running in slices; the caller inspects the window
    // mid-layout.
    w->SpeedButton7->trigger();
    return w;
}

// In these reports the page footer's page-of-total text is the last item of each page. The page
// must have at least one item.
QString lastText(const ReportPage &page)
{
    return page.items.last().text;
}

// Counts page objects in a PDF by text search; -1 when the file can't be opened.
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 maps each byte to a character, so binary streams cannot break the decoding. "\b"
    // after Page leaves out "/Type /Pages": there "Page" is followed by "s", which is a word
    // character, so there is no word boundary.
    return static_cast<int>(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
}

void TestReportWindow::firstPageShownWhileTheRestIsLaid()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QPointer<TFExecute_Relat> w = runOverManyOrders(env);
    QCOMPARE(env.reported, QStringList());
    // Page 1 is there before the window went back to its events; the rest
    // is not laid yet.
    QVERIFY(w->isLayingOut());
    // Only page 1 has been laid when the trigger returns, and the preview shows it at once.
    QCOMPARE(w->Preview->pageCount(), 1);
    QCOMPARE(w->Preview->currentPage(), 1);
    QCOMPARE(w->PageLabel->text(), QStringLiteral("Página 1 de ..."));
    // The total isn't known yet, so the footer and label show "..." in its place.
    QCOMPARE(lastText(w->Preview->document().pages.at(0)), QStringLiteral("Página 1 de ..."));
    // document() holds the finished pages only; until the whole layout ends it has none.
    QVERIFY(w->document().pages.isEmpty());
    // No transaction is held on the shared connection between slices.
    QVERIFY(!env.session.dados->inTransaction());

    // QTRY_VERIFY spins the event loop, which lays the remaining slices.
    QTRY_VERIFY(!w->isLayingOut());
    QCOMPARE(w->Preview->pageCount(), 4);
    QCOMPARE(w->Preview->currentPage(), 1);
    QCOMPARE(w->PageLabel->text(), QStringLiteral("Página 1 de 4"));
    QCOMPARE(lastText(w->Preview->document().pages.at(0)), QStringLiteral("Página 1 de 4"));
    // Once the layout ends, the footer of each page carries the real total, 4.
    QCOMPARE(lastText(w->document().pages.at(3)), QStringLiteral("Página 4 de 4"));
    // The first item of page 4 is the PEDIDO of the first master row laid there.
    QCOMPARE(w->document().pages.at(3).items.at(0).text, QStringLiteral("160"));

    // The last page and the PDF wait for the whole layout.
    const QString pdf = env.inst->root() + QStringLiteral("/vendas.pdf");
    // The save dialog answers with a fixed path, and opening the file is a no-op, so the PDF case
    // runs unattended.
    w->askSaveFile = [&](const QString &, const QString &) { return pdf; };
    w->openFile = [](const QString &) {};
    struct Case
    {
        QAction *action;
        int page;
    };
    // Each case restarts the layout and triggers its action mid-layout. Last needs the page count
    // and so goes to page 4. PDF must write every page but leaves the view on page 1.
    for (const Case &c : {Case{w->LastButton, 4}, Case{w->PdfButton, 1}}) {
        w->SpeedButton7->trigger();
        QVERIFY(w->isLayingOut());
        // Both actions finish the rest of the layout before they act, so the layout has ended as
        // soon as trigger returns.
        c.action->trigger();
        QCOMPARE(env.reported, QStringList());
        QVERIFY(!w->isLayingOut());
        QCOMPARE(w->document().pages.size(), 4);
        QCOMPARE(w->Preview->currentPage(), c.page);
        QCOMPARE(w->PageLabel->text(), QStringLiteral("Página %1 de 4").arg(c.page));
    }
    // The PDF written mid-layout has all 4 pages, not only those laid before the click.
    QCOMPARE(pdfPages(pdf), 4);
    // The next page past the last one laid is laid on the spot.
    w->SpeedButton7->trigger();
    // Moving past the only laid page lays page 2 on the spot, before the background layout reaches
    // it.
    w->NextButton->trigger();
    QCOMPARE(w->Preview->currentPage(), 2);
    // Page 2 was laid before the total was known, so its footer still shows "...".
    QCOMPARE(lastText(w->Preview->document().pages.at(1)), QStringLiteral("Página 2 de ..."));
    // The label gets the total once the remaining slices finish in the event loop.
    QTRY_COMPARE(w->PageLabel->text(), QStringLiteral("Página 2 de 4"));
}

void TestReportWindow::layoutUnderWayIsDropped()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    QPointer<TFExecute_Relat> w = runOverManyOrders(env);
    // The first run is still laying its pages when the second is started.
    QVERIFY(w->isLayingOut());
    // A new run drops the one under way and starts over.
    w->editor(QStringLiteral("DESDE"))->setText(QStringLiteral("3"));
    // Rerunning with DESDE 3 cancels the running layout instead of queuing behind it.
    w->SpeedButton7->trigger();
    QCOMPARE(env.reported, QStringList());
    // Page 1 of the new run starts at order 3, so nothing from the dropped run reached the
    // preview.
    QCOMPARE(w->Preview->document().pages.at(0).items.at(0).text, QStringLiteral("3"));
    QTRY_VERIFY(!w->isLayingOut());
    // Orders 3 to 202: 200 lines on 4 pages.
    QCOMPARE(w->document().pages.size(), 4);
    // Four pages of 55 lines: three full pages and 35 lines on the fourth.
    QCOMPARE(w->PageLabel->text(), QStringLiteral("Página 1 de 4"));
    // Next works normally once the layout has finished.
    w->NextButton->trigger();
    QCOMPARE(w->Preview->currentPage(), 2);

    // Closing the window drops it too: nothing is left to run.
    w->SpeedButton7->trigger();
    // A new run is started so that the close happens mid-layout.
    QVERIFY(w->isLayingOut());
    // Closing is accepted even with a layout running.
    QVERIFY(w->close());
    // The window may already be deleted on close; it is checked only if it still exists.
    if (w)
        QVERIFY(!w->isLayingOut());
    QCOMPARE(env.reported, QStringList());
    // Neither the dropped layout nor the close leaves a transaction open on the session's data
    // connection.
    QVERIFY(!env.session.dados->inTransaction());
    // Nor is the master's statement: on SQLite a read left open would keep
    // the write-ahead log from being truncated (busy = 1).
    if (env.inst->backend() == Backend::Sqlite)
        QCOMPARE(env.inst->openData()->selectValue(QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)")).toInt(), 0);
}

QTEST_MAIN(TestReportWindow)
#include "tst_reportwindow.moc"
