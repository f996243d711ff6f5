// The documents of a business window's record, pressed on the real order
// window offscreen on both backends: the preview opens the report window on
// the record, the checks of each button in their order, the direct print
// to a file and the window left empty after a print, the invoice PDF from
// the central server with its three messages, and the report mailed
// through a real SMTP server (aiosmtpd with STARTTLS and AUTH).
#include "RecordWindowEnv.h"
#include "ReportTexts.h"
#include "TestMailServer.h"

#include "common/dataset/Dataset.h"
#include "common/db/NamedDatabases.h"
#include "common/db/SqlDialect.h"
#include "common/install/UserFiles.h"

#include <QJsonArray>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Used three ways: as the test server's login, as the user's EMAIL column and as the sender. The
// mail test checks all three against it: login at 489, sender at 490.
const QString kMailUser = QStringLiteral("vendas@loja.test");
// Used both as the password the test server accepts for AUTH and as the user's SENHA_EMAIL. The
// tests then check that it appears in no log row and in no error message shown to the user.
const QString kMailPassword = QStringLiteral("s3nh@-Secreta-77");

// Grants user 1 every right on the order form, then loads that user. It also registers two
// reports, which differ only in code and title and share one SQL filtered by :PEDIDO, so the
// report shows only the client of the order that binds it.
struct Env : RecordWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : RecordWindowEnv(std::move(installation))
    {
        Connection &d = *session.dados;
        // Every right column is 'S', so each check test can deny exactly one right through
        // setRight and see that right's message alone.
        d.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, EXCLUSAO, "
                                 "NAVEGACAO, VISUALIZACAO, IMPRESSAO, ENVIO_EMAIL, GED) "
                                 "VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S', 'S', 'S', 'S')"));
        // Reads the USUARIOS row into session.user. Tests that later change USUARIOS columns (POP,
        // EMAIL, SENHA_EMAIL) call loadUser again after the update, at 460 and 538, so the session
        // sees the new values.
        loadUser();
        Connection &dic = *session.dicionario;
        // The title of PEDIDO_REL, "Pedido do Cliente", is what the mailed message carries as its
        // subject at 492.
        for (const auto &[code, title] : {std::pair{"PEDIDO_REL", "Pedido do Cliente"},
                                          std::pair{"PEDIDO_REL2", "Segunda Via do Pedido"}})
            dic.execute(QStringLiteral("INSERT INTO RELATORIOS (RELATORIO, DESCRICAO, SQL) VALUES (:R, :D, :S)"),
                        {{"R", QString::fromLatin1(code)},
                         {"D", QString::fromUtf8(title)},
                         {"S", QStringLiteral("SELECT P.PEDIDO, C.NOME FROM PEDIDOS P JOIN CLIENTES C ON "
                                              "C.CLIENTE = P.CLIENTE WHERE P.PEDIDO = :PEDIDO")}});
    }

    void loadUser() { session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1"))); }

    // Fills up to four report slots and their conditions. QStringList::value returns an empty
    // string past the end, so passing {"PEDIDO_REL"} sets slot 1 and clears slots 2 to 4. direct
    // is the SQL for the direct text print, and printer is its target.
    void setPrinting(const QStringList &reports, const QStringList &conditions, const QString &direct = {},
                     const QString &printer = {})
    {
        // The conditions go into the TITULO_IMPR columns, one per slot, next to the report codes
        // in the IMPRESSAO columns.
        session.dicionario->execute(
            QStringLiteral("UPDATE FORMULARIOS SET IMPRESSAO = :I1, IMPRESSAO_2 = :I2, IMPRESSAO_3 = :I3, IMPRESSAO_4 = :I4, "
                           "TITULO_IMPR = :T1, TITULO_IMPR_2 = :T2, TITULO_IMPR_3 = :T3, TITULO_IMPR_4 = :T4, "
                           "IMPRESSAO_DIRETA = :D, IMPRESSORA = :P WHERE FORMULARIO = 'PEDIDOS'"),
            {{"I1", reports.value(0)}, {"I2", reports.value(1)}, {"I3", reports.value(2)}, {"I4", reports.value(3)},
             {"T1", conditions.value(0)}, {"T2", conditions.value(1)}, {"T3", conditions.value(2)},
             {"T4", conditions.value(3)}, {"D", direct}, {"P", printer}});
    }

    // The column name is spliced into the text with arg because a column name cannot be a bound
    // parameter. Only the value is bound as :V.
    void setRight(const QString &column, const QString &value)
    {
        // Only the columns the checks read are ever named here.
        session.dados->execute(QStringLiteral("UPDATE USUARIOS_FORMULARIOS SET %1 = :V WHERE USUARIO = 1").arg(column),
                               {{"V", value}});
    }

    // The order window, on the last order (2, client Bruno).
    std::unique_ptr<TFExecute> open() { return openForm(QStringLiteral("PEDIDOS")); }
};

// QVERIFY2 here returns only from press, not from the calling test. A missing button is still
// recorded as a failure, but the caller goes on to its own checks.
void press(TFExecute &w, const QString &name)
{
    QToolButton *b = w.toolButton(name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

} // namespace

// Every test function runs once per backend row added in initTestCase_data. Each builds a fresh
// Env on its own installation and opens the order window on order 2.
class TestRecordPrinting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Drops any error handler installed during a test, so the next test does not start with a
    // handler that captures state which no longer exists.
    void cleanup() { ErrorReporter::setHandler({}); }
    void previewOpensTheChosenReportsOnTheRecord_data();
    void previewOpensTheChosenReportsOnTheRecord();
    void checksComeInTheirOrder_data();
    void checksComeInTheirOrder();
    void printWritesTheDirectTextThenEmptiesTheWindow_data();
    void printWritesTheDirectTextThenEmptiesTheWindow();
    void printInWebModeHandsTheReportToTheBrowser();
    void invoiceFromTheCentralServer_data();
    void invoiceFromTheCentralServer();
    void mailsTheRecordsReportThroughTheServer();
    void mailRefusalsReachTheUser_data();
    void mailRefusalsReachTheUser();
};

// Conditions have the form COLUMN=value and are tested against the open record, whose CLIENTE is
// 2. So in row 2, CLIENTE=1 fails and CLIENTE=2 opens only PEDIDO_REL2. In row 3, an empty second
// condition still opens the second report once the first condition fails. DANFE in slot 1 takes
// the invoice path and opens no report window.
void TestRecordPrinting::previewOpensTheChosenReportsOnTheRecord_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("first report alone") << QStringList{"PEDIDO_REL"} << QStringList{} << QStringList{"RELAT_PEDIDO_REL"};
    QTest::newRow("the condition the record meets")
        << QStringList{"PEDIDO_REL", "PEDIDO_REL2"} << QStringList{"CLIENTE=1", "CLIENTE=2"}
        << QStringList{"RELAT_PEDIDO_REL2"};
    QTest::newRow("an empty second condition opens the second")
        << QStringList{"PEDIDO_REL", "PEDIDO_REL2"} << QStringList{"CLIENTE=1", ""} << QStringList{"RELAT_PEDIDO_REL2"};
    QTest::newRow("a condition without equals opens nothing")
        << QStringList{"PEDIDO_REL"} << QStringList{"CLIENTE"} << QStringList{};
    QTest::newRow("an invoice form opens no report")
        << QStringList{"DANFE", "PEDIDO_REL2"} << QStringList{} << QStringList{};
}

void TestRecordPrinting::previewOpensTheChosenReportsOnTheRecord()
{
    TEST_INSTALLATION(inst);
    QFETCH(QStringList, reports);
    QFETCH(QStringList, conditions);
    QFETCH(QStringList, opened);
    Env env(std::move(inst));
    env.setPrinting(reports, conditions);
    std::unique_ptr<TFExecute> w = env.open();
    QCOMPARE(w->toolButton(QStringLiteral("SpeedButton16"))->toolTip(),
             QStringLiteral("Se existir documento vinculado ao formulário, visualiza o mesmo antes de ser impresso..."));
    press(*w, QStringLiteral("SpeedButton16"));
    // No message is reported even in the rows where nothing opens: a condition the record misses,
    // a malformed condition or the invoice form.
    QCOMPARE(env.reported, QStringList());
    QStringList names;
    for (TFExecute_Relat *r : env.reportWindows())
        names << r->objectName();
    QCOMPARE(names, opened);
    // The report must show the client of order 2 and not the one of order 1, which proves :PEDIDO
    // was bound to the open record.
    for (TFExecute_Relat *r : env.reportWindows()) {
        // The record's report, previewed; the first slot cleared.
        const QStringList shown = reportTexts(r->document());
        QVERIFY(shown.contains(QStringLiteral("Bruno")));
        QVERIFY(!shown.contains(QStringLiteral("Ana")));
        // A preview opens straight on the report tab, not on the parameter entry tab.
        QCOMPARE(r->PageControl->currentWidget(), r->TabRelatorio);
        QCOMPARE(r->request().paramValue(1), QString());
    }
}

// Each row shows which refusal wins when several apply. For preview, print and documents, a denied
// right beats a pending operation. For e-mail, a pending operation beats a denied right, and the
// denial shows only when nothing is pending. Documents then refuse an unsaved record before
// reporting that the window is unavailable.
void TestRecordPrinting::checksComeInTheirOrder_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("message");
    const QString denied = QStringLiteral("Acesso Negado...");
    QTest::newRow("preview: right first") << "SpeedButton16" << "VISUALIZACAO" << true << denied;
    QTest::newRow("preview: pending") << "SpeedButton16" << "" << true
                                      << "Confirme a Operação Antes de Visualizar a Impressão";
    QTest::newRow("print: right first") << "SpeedButton13" << "IMPRESSAO" << true << denied;
    QTest::newRow("print: pending") << "SpeedButton13" << "" << true << "Confirme a Operação Antes de Acionar a Impressão";
    QTest::newRow("e-mail: pending first") << "SpeedButton19" << "ENVIO_EMAIL" << true
                                           << "Confirme a Operação Antes de Enviar a Impressão por e-mail";
    QTest::newRow("e-mail: right") << "SpeedButton19" << "ENVIO_EMAIL" << false << denied;
    QTest::newRow("documents: right") << "SpeedButton18" << "GED" << true << denied;
    QTest::newRow("documents: a record not saved") << "SpeedButton18" << "" << true
                                                   << "Primeiramente confirme o registro...";
    QTest::newRow("documents: no store in this version")
        << "SpeedButton18" << "" << false
        << "A janela \"GED\" ainda não está disponível nesta versão do TALVENOR...";
}

// The right is set to 'N' before the window opens, and an operation is made pending by
// SpeedButton1. Exactly one message must then follow the press, and no report window may open.
void TestRecordPrinting::checksComeInTheirOrder()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, button);
    QFETCH(QString, right);
    QFETCH(bool, pending);
    QFETCH(QString, message);
    Env env(std::move(inst));
    env.setPrinting({QStringLiteral("PEDIDO_REL")}, {});
    // An empty right column in the row means no right is denied.
    if (!right.isEmpty())
        env.setRight(right, QStringLiteral("N"));
    std::unique_ptr<TFExecute> w = env.open();
    // SpeedButton1 starts an operation on the window, so an operation is pending, as 312 confirms.
    if (pending)
        press(*w, QStringLiteral("SpeedButton1"));
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(w->session().operationPending(), pending);
    press(*w, button);
    QCOMPARE(env.reported, QStringList{message});
    QCOMPARE(env.reportWindows().size(), 0);
}

// The direct text is written first, then the report slot is considered. With no report, the text
// is still written but the user is told there is no document, and the record stays. When a
// report's condition misses the record, nothing opens, yet the window is emptied as after any
// completed print.
void TestRecordPrinting::printWritesTheDirectTextThenEmptiesTheWindow_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("emptied");
    const QString label = QStringLiteral("etiqueta.txt");
    QTest::newRow("no report after the direct print")
        << QString() << QString() << label << QStringList{"Não Há Documento Programado Para Impressão Neste Formulário"}
        << true << false;
    QTest::newRow("a report whose condition the record misses")
        << QStringLiteral("PEDIDO_REL") << QStringLiteral("CLIENTE=1") << label << QStringList{} << true << true;
    // Refused before its SQL runs: nothing written, no report, the record stays.
    QTest::newRow("a target outside the allowed ones")
        << QStringLiteral("PEDIDO_REL") << QString() << QStringLiteral("../etiqueta.txt")
        << QStringList{"O destino de impressão \"../etiqueta.txt\" não é permitido: informe um dispositivo em /dev, um "
                       "arquivo na pasta da instalação ou o nome de uma fila de impressão."}
        << false << false;
}

void TestRecordPrinting::printWritesTheDirectTextThenEmptiesTheWindow()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, report);
    QFETCH(QString, condition);
    QFETCH(QString, printer);
    QFETCH(QStringList, messages);
    QFETCH(bool, written);
    QFETCH(bool, emptied);
    Env env(std::move(inst));
    // The direct SQL selects the client name of the open order. Its single row is written as one
    // line ended by CRLF, which is why the file holds exactly the name plus "\r\n".
    env.setPrinting({report}, {condition},
                    QStringLiteral("SELECT C.NOME FROM PEDIDOS P JOIN CLIENTES C ON C.CLIENTE = P.CLIENTE "
                                   "WHERE P.PEDIDO = :PEDIDO"),
                    printer);
    std::unique_ptr<TFExecute> w = env.open();
    press(*w, QStringLiteral("SpeedButton13"));
    QCOMPARE(env.reported, messages);
    // A plain file name as the printer is resolved inside the installation root, so etiqueta.txt
    // lands at root/etiqueta.txt.
    QFile target(env.inst->root() + QStringLiteral("/etiqueta.txt"));
    QCOMPARE(target.exists(), written);
    if (written) {
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("Bruno\r\n"));
    }
    // Checked in every row: the relative target "../etiqueta.txt" must never create a file above
    // the installation root.
    QVERIFY(!QFile::exists(env.inst->root() + QStringLiteral("/../etiqueta.txt")));
    QCOMPARE(env.reportWindows().size(), 0);
    // An emptied master dataset is how a completed print shows on the form. A print that stops
    // with a message leaves the record loaded.
    QCOMPARE(w->session().model().masterDataSet().isEmpty(), emptied);
}

// In web mode the PDF is handed to the shell as a download under the key ARQUIVO instead of going
// to a printer. The form is emptied just as after a local print.
void TestRecordPrinting::printInWebModeHandsTheReportToTheBrowser()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.shell->webMode = true;
    env.setPrinting({QStringLiteral("PEDIDO_REL")}, {});
    std::unique_ptr<TFExecute> w = env.open();
    press(*w, QStringLiteral("SpeedButton13"));
    // No printer of this machine is asked for: the report reaches the
    // browser as PDF, its window closes, and the form moves on.
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(env.shell->downloads.keys(), QStringList{QStringLiteral("ARQUIVO")});
    QVERIFY(env.shell->downloads.value(QStringLiteral("ARQUIVO")).startsWith("%PDF-"));
    QCOMPARE(env.reportWindows().size(), 0);
    QVERIFY(w->session().model().masterDataSet().isEmpty());
}

// stored is the SQL text saved under NFE_PEDIDOS in INSTRUCOES_SQL. The suffixes 3, 2 and 1 tell
// apart three failures: no stored text, a query returning no row, and a row whose PDF is empty. In
// the third case, order 2 plus 10 selects order 12, whose PDF is empty.
void TestRecordPrinting::invoiceFromTheCentralServer_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("pdf");
    const QString missing = QStringLiteral("Nota Fiscal Eletrônica Ainda Não Retornou do Servidor da Secretaria da Fazenda");
    // NOTAS_CENTRAIS exists only on the central server.
    QTest::newRow("no stored text") << QString() << missing + QStringLiteral(" - 3") << QByteArray();
    QTest::newRow("no row") << QStringLiteral("SELECT PDF FROM NOTAS_CENTRAIS WHERE PEDIDO = :PEDIDO AND 1 = 0")
                            << missing + QStringLiteral(" - 2") << QByteArray();
    QTest::newRow("empty pdf") << QStringLiteral("SELECT PDF FROM NOTAS_CENTRAIS WHERE PEDIDO = :PEDIDO + 10")
                               << missing + QStringLiteral(" - 1") << QByteArray();
    QTest::newRow("the invoice") << QStringLiteral("SELECT PDF FROM NOTAS_CENTRAIS WHERE PEDIDO = :PEDIDO")
                                 << QString() << QByteArray("%PDF nota central 2");
}

void TestRecordPrinting::invoiceFromTheCentralServer()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    QFETCH(QByteArray, pdf);
    // The central server: a database of its own on the same server.
    std::unique_ptr<TestInstallation> central = TestInstallation::forCurrentBackend();
    QVERIFY(central);
    Env env(std::move(inst));
    env.session.remoteServer = QStringLiteral("central");
    env.session.dadosRemoto = central->openData();
    Connection &c = *env.session.dadosRemoto;
    // The blob type comes from the backend's dialect so the same CREATE TABLE works on each
    // backend.
    c.execute(QStringLiteral("CREATE TABLE NOTAS_CENTRAIS (PEDIDO NUMERIC(10), PDF %1)")
                  .arg(c.dialect().columnType(ColumnType::Blob)));
    // Order 2 is the record the window shows, order 1 is a decoy and order 12 can only be reached
    // by the +10 query.
    for (const auto &[pedido, bytes] : {std::pair{1, QByteArray("%PDF nota central 1")},
                                        std::pair{2, QByteArray("%PDF nota central 2")}, std::pair{12, QByteArray()}})
        c.execute(QStringLiteral("INSERT INTO NOTAS_CENTRAIS (PEDIDO, PDF) VALUES (:P, :B)"), {{"P", pedido}, {"B", bytes}});
    if (!stored.isEmpty())
        env.session.dicionario->execute(
            QStringLiteral("INSERT INTO ")
                + env.session.dicionario->dialect().qualified(NamedDatabases::kLocalDictionary,
                                                              QStringLiteral("INSTRUCOES_SQL"))
                + QStringLiteral(" (SQL, INSTRUCOES) VALUES ('NFE_PEDIDOS', :T)"),
            {{"T", stored}});
    // DANFE in slot 1 makes the preview fetch the invoice PDF instead of opening PEDIDO_REL, as
    // the zero report windows at 432 confirm.
    env.setPrinting({QStringLiteral("DANFE"), QStringLiteral("PEDIDO_REL")}, {});
    std::unique_ptr<TFExecute> w = env.open();
    QStringList opened;
    // Replaces the file opener with a recorder, so the test sees which path would be opened
    // without launching a viewer.
    w->recordDocuments().services().openFile = [&](const QString &path) { opened << path; };
    press(*w, QStringLiteral("SpeedButton16"));
    QCOMPARE(env.reported, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(env.reportWindows().size(), 0);
    if (pdf.isEmpty()) {
        QCOMPARE(opened, QStringList());
        return;
    }
    // The fetched PDF is written under the installation root, and its bytes must equal the central
    // row for order 2.
    QCOMPARE(opened, QStringList{env.inst->root() + QStringLiteral("/NFE2ADMIN.PDF")});
    QFile f(opened.first());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), pdf);
}

void TestRecordPrinting::mailsTheRecordsReportThroughTheServer()
{
    TEST_INSTALLATION(inst);
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    // A key and certificate are made so the server can offer STARTTLS. The same certificate is
    // given to the client as its CA at 455, which is what lets the TLS handshake succeed.
    QVERIFY(TestMailServer::makeCertificate(key, cert));
    TestMailServer server(dir.filePath(QStringLiteral("caixa")), kMailUser, kMailPassword,
                          {QStringLiteral("--cert"), cert, QStringLiteral("--key"), key});
    // A port above zero means the server started and is listening.
    QVERIFY(server.port() > 0);

    Env env(std::move(inst));
    env.session.settings.smtpCaFile = cert;
    // POP holds host:port of the mail server the report is sent through.
    env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET POP = :P, EMAIL = :E, SENHA_EMAIL = :S WHERE USUARIO = 1"),
                               {{"P", QStringLiteral("localhost:%1").arg(server.port())},
                                {"E", kMailUser},
                                {"S", kMailPassword}});
    env.loadUser();
    env.setPrinting({QStringLiteral("PEDIDO_REL")}, {});
    // An older file of the user's is never what goes out.
    const QString pdfPath = UserFiles::mailedPdf(env.inst->root(), QStringLiteral("ADMIN"));
    QFile old(pdfPath);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("%PDF velho");
    old.close();

    std::unique_ptr<TFExecute> w = env.open();
    // Starting from "-" tells an empty proposal apart from no call at all. The check at 477
    // expects the dialog to have been asked with an empty proposed recipient.
    QString proposed = QStringLiteral("-");
    w->recordDocuments().services().askRecipient = [&](const QString &p) -> std::optional<QString> {
        proposed = p;
        return QStringLiteral("cliente@exemplo.test");
    };
    press(*w, QStringLiteral("SpeedButton19"));
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(proposed, QString());
    // The report window wrote the PDF and closed.
    QCOMPARE(env.reportWindows().size(), 0);
    QFile pdf(pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));

    // Each message the server received is returned as a JSON object holding its TLS state, login,
    // envelope, subject, body and attachments.
    const QList<QJsonObject> got = server.messages();
    QCOMPARE(got.size(), 1);
    const QJsonObject m = got.first();
    QCOMPARE(m.value(QStringLiteral("tls")).toBool(), true);
    QCOMPARE(m.value(QStringLiteral("login")).toString(), kMailUser);
    QCOMPARE(m.value(QStringLiteral("from")).toString(), kMailUser);
    QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QStringLiteral("cliente@exemplo.test")});
    QCOMPARE(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Pedido do Cliente"));
    QCOMPARE(m.value(QStringLiteral("body")).toString().trimmed(),
             QStringLiteral("E-Mail Enviado Automaticamente pelo Sistema Integrado de Gestão Empresarial"));
    const QJsonArray attachments = m.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first()[QStringLiteral("name")].toString(), QStringLiteral("conteudo.pdf"));
    // The attachment is base64 in the JSON. Once decoded, it must be byte for byte the PDF file
    // written to disk.
    QCOMPARE(QByteArray::fromBase64(attachments.first()[QStringLiteral("data")].toString().toLatin1()), bytes);

    // The password is in no log row.
    env.session.executionLog.flush();
    for (const QString &table : {QStringLiteral("EXECUCOES_SQL"), QStringLiteral("EXECUCOES_MENSAGENS")}) {
        const RowSet rows = env.session.dados->select(QStringLiteral("SELECT * FROM QMZ_LOG_DADOS.") + table);
        for (const QVariantList &row : rows.rows())
            for (const QVariant &v : row)
                QVERIFY(!v.toString().contains(kMailPassword));
    }
}

// reportRan says whether the PDF file exists afterwards. With an unreachable server the report
// runs and only the connection fails. Without POP, the missing account is reported before the
// report runs. A cancelled recipient stops silently, before the report runs.
void TestRecordPrinting::mailRefusalsReachTheUser_data()
{
    QTest::addColumn<QString>("pop");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reportRan");
    // Port 1 of this machine: nothing listens there.
    QTest::newRow("server unreachable") << QStringLiteral("localhost:1") << true
                                        << QStringLiteral("Não foi possível conectar ao servidor de e-mail localhost:1.")
                                        << true;
    QTest::newRow("user without a mail account")
        << QString() << true
        << QStringLiteral("O cadastro do usuário não tem o servidor de e-mail (POP) e o endereço de e-mail (EMAIL) para "
                          "o envio.")
        << false;
    QTest::newRow("recipient not given") << QStringLiteral("localhost:1") << false << QString() << false;
}

void TestRecordPrinting::mailRefusalsReachTheUser()
{
    TEST_INSTALLATION(inst);
    QFETCH(QString, pop);
    QFETCH(bool, answers);
    QFETCH(QString, message);
    QFETCH(bool, reportRan);
    Env env(std::move(inst));
    env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET POP = :P, EMAIL = :E, SENHA_EMAIL = :S WHERE USUARIO = 1"),
                               {{"P", pop}, {"E", kMailUser}, {"S", kMailPassword}});
    env.loadUser();
    env.setPrinting({QStringLiteral("PEDIDO_REL")}, {});
    std::unique_ptr<TFExecute> w = env.open();
    w->recordDocuments().services().askRecipient = [&](const QString &) -> std::optional<QString> {
        return answers ? std::optional<QString>(QStringLiteral("cliente@exemplo.test")) : std::nullopt;
    };
    press(*w, QStringLiteral("SpeedButton19"));
    // The check uses startsWith because the connection message may carry further detail after its
    // fixed opening.
    QCOMPARE(env.reported.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QVERIFY2(env.reported.first().startsWith(message), qPrintable(env.reported.first()));
        QVERIFY(!env.reported.first().contains(kMailPassword));
    }
    QCOMPARE(env.reportWindows().size(), 0);
    // The mailed PDF exists only when the report actually ran before the refusal.
    QCOMPARE(QFile::exists(UserFiles::mailedPdf(env.inst->root(), QStringLiteral("ADMIN"))), reportRan);
}

// QTEST_MAIN supplies main and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestRecordPrinting)
#include "tst_recordprinting.moc"
