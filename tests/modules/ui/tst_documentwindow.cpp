// The document store's dialog offscreen on both backends, reached from its
// real openers (the order window's documents button, a query's "GED"
// column and an auto-fill row's double click) with the program's
// registrations: adding a file, opening files
// and addresses through the recorded opener, web mode, and printing every
// document through a recording `lp` first on PATH.
#include "ChildWindowShell.h"
#include "CtrlX.h"
#include "ModalAnswers.h"
#include "PerBackend.h"
#include "SampleSession.h"
#include "../../runners/SampleQueries.h"

#include "common/install/UserFiles.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/PrinterListProvider.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFImpressoras.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/GroupedGrid.h"
#include "engine/ui/TFAutoPre.h"
#include "engine/ui/TFExecute.h"
#include "modules/DocumentStore.h"
#include "modules/ui/ModuleWindows.h"
#include "modules/ui/TFGED.h"
#include "common/results/QueryGrid.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/ui/TFExecute_Cons.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// Always reports the single queue FILA_LOJA, so the printer dialog has exactly one row, a Return
// key on its list picks it, and every recorded `lp` call is expected to carry "-d|FILA_LOJA".
class FixedPrinters : public PrinterListProvider
{
public:
    QStringList printers() const override { return {QStringLiteral("FILA_LOJA")}; }
};

// One environment per backend, kept by `mEnvironments`. It records what the dialog hands to the
// outside (error messages, opened URLs, camera requests) so the tests can compare them after the
// modal dialog has closed.
struct Env : SampleSession
{
    // Filled by the ErrorReporter handler installed in listen(). It is cleared after every test,
    // so a test expecting an empty list sees only its own messages.
    QStringList reported;
    // Each URL the TFGED opener was given. For a stored file this is a local file URL into the
    // user's folder; for an address it is the address itself.
    QList<QUrl> opened;
    // Class names of the camera windows asked for through the factory. Only the photo button of
    // the query test adds to it.
    QStringList photos;
    // Destroyed first in ~Env, before the execution log is flushed.
    std::unique_ptr<ChildWindowShell> shell;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        // The install root is the same one UserFiles::folder is computed from later, so the tests
        // can find the files the dialog writes for user "ADMIN".
        session.installRoot = inst->root();
        Connection &d = *session.dados;
        // User 1 gets 'S' for every right on PEDIDOS, the GED column included.
        d.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                 "EXCLUSAO, NAVEGACAO, VISUALIZACAO, GED) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', "
                                 "'S', 'S')"));
        // The order the window shows, saved by its form from table 100005.
        d.execute(QStringLiteral("UPDATE PEDIDOS SET FORMULARIO_ORIGEM = 200002, TAB_MASTER_ORIGEM = 100005"));
        // Loaded after the rights row is inserted, from the same data connection.
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        // The factory gets the program's engine, runner and module registrations, then the camera
        // registration on top. Returning nullptr means no camera window is built; only the request
        // is recorded.
        shell = std::make_unique<ChildWindowShell>(session, [this](WindowFactory &f) {
            registerEngineWindows(f);
            registerRunnerWindows(f);
            registerModuleWindows(f);
            // The camera is the shell's window; here it records that it was asked for.
            f.add(QStringLiteral("TFmWebCam"), [this](const OpenRequest &r, WindowShell &) -> QObject * {
                photos << r.className;
                return nullptr;
            });
        });
        // Set once per environment on the shared printer dialog, so every printing test reads the
        // fixed queue instead of the system's printers.
        SharedDialogs::get<TFImpressoras>().setProvider(std::make_shared<FixedPrinters>());
    }

    // The messages and the openings of this backend's test: the one
    // environment of the other backend keeps its own.
    void listen()
    {
        // Both handlers are global statics. Whichever environment called listen() last receives
        // everything, so init() calls it again for the backend of each test row.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        TFGED::setOpener([this](const QUrl &url) { opened << url; });
    }
    ~Env()
    {
        // The shell and its windows go before the log is flushed, so whatever they log on
        // destruction is included.
        shell.reset();
        session.executionLog.flush();
    }

    // Stores a document directly, without the dialog. The origin (form 200002, master table
    // 100005, record) matches what the UPDATE on PEDIDOS gives the order window. With the default
    // record 2 the document belongs to the order the window shows, and record 1 puts it on the
    // other order.
    qint64 add(const QString &name, const QByteArray &content, qint64 record = 2)
    {
        NewDocument d;
        d.origin = {200002, 100005, record};
        d.user = 1;
        d.fileName = name;
        d.content = content;
        // For example, the name "a.txt" gets the identification "nota de a.txt".
        d.identification = QStringLiteral("nota de ") + name;
        return DocumentStore(*session.dados).add(d);
    }

    // A document for each order and the query `code` listing the orders
    // with a "GED" column.
    void ordersWithDocuments(const QString &code, const QString &drillDown = {})
    {
        // One document per order. Row 0 of the query (order 1) must then list only pedido1.pdf,
        // and row 1 (order 2) only pedido2.pdf.
        add(QStringLiteral("C:\\DOCS\\pedido1.pdf"), "um", 1);
        add(QStringLiteral("C:\\DOCS\\pedido2.pdf"), "dois", 2);
        Connection &d = *session.dicionario;
        // The origin columns are constants and GED repeats PEDIDO. ORDER BY PEDIDO makes the row
        // index equal to the order number minus one.
        SampleQueries::query(d, code, QStringLiteral("Documentos"),
                             QStringLiteral("SELECT PEDIDO, 200002 AS FORMULARIO_ORIGEM, 100005 AS TAB_MASTER_ORIGEM, "
                                            "PEDIDO AS GED FROM PEDIDOS ORDER BY PEDIDO"),
                             drillDown);
        // Only PEDIDO gets a column definition, at position 10. The other selected columns have
        // none here.
        SampleQueries::column(d, code, 10, QStringLiteral("PEDIDO"), QStringLiteral("Pedido"));
    }

    // The order window on the last order (2); its documents button opens
    // the store, and `inside` runs on the dialog before it is closed.
    std::unique_ptr<TFExecute> orderWindow()
    {
        // Built through the factory rather than shell->open, so the caller owns the window through
        // the returned unique_ptr.
        const OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"),
                                                     QStringLiteral("PEDIDOS"));
        // The cast yields null if the factory returns another class. Callers dereference the
        // result at once.
        std::unique_ptr<TFExecute> w(qobject_cast<TFExecute *>(shell->factory().create(r, *shell)));
        w->resize(900, 700);
        w->show();
        return w;
    }

    // The documents button runs the store modally. The `inside` callback is hooked through
    // whenModal before the click, because the click only returns once the dialog is closed by the
    // accept() below.
    void documentsOfTheOrder(const std::function<void(TFGED *)> &inside)
    {
        std::unique_ptr<TFExecute> w = orderWindow();
        w->SpeedButton7Click();
        // Stays false if the store never opened modally, so the QVERIFY below catches a button
        // that did nothing.
        bool ran = false;
        whenModal<TFGED>([&](TFGED *g) {
            inside(g);
            ran = true;
            g->accept();
        });
        w->toolButton(QStringLiteral("SpeedButton18"))->click();
        QVERIFY(ran);
    }
};

// An unreadable or missing file gives an empty array, so a comparison with expected content fails
// instead of aborting.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Column 0 of every grid row. The tests expect it to hold the stored file name, even though its
// header reads "Identificação".
QStringList rows(const TFGED *g)
{
    QStringList out;
    for (int i = 0; i < g->Grid->rowCount(); ++i)
        out << g->Grid->item(i, 0)->text();
    return out;
}

} // namespace

class TestDocumentWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs once per backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void init()
    {
        // No environment exists yet for a backend before its first PER_BACKEND. Once one does, it
        // takes the global handlers back from the other backend's environment.
        if (Env *env = mEnvironments.current())
            env->listen();
    }
    void cleanup()
    {
        if (Env *env = mEnvironments.current()) {
            // Every test adds its own documents, so the GED table is emptied after each one.
            env->session.dados->execute(QStringLiteral("DELETE FROM GED"));
            env->reported.clear();
            env->opened.clear();
            // The web-mode test turns it on. Resetting it here keeps a failed comparison in that
            // test from leaving later tests in web mode.
            env->shell->webMode = false;
        }
    }
    void cleanupTestCase()
    {
        // The environments go first; then the global handlers are emptied so none still captures a
        // destroyed Env.
        mEnvironments.clear();
        ErrorReporter::setHandler({});
        TFGED::setOpener({});
    }
    void theOrderWindowAddsAFileToItsRecord();
    void theQueryColumnOpensTheRowsDocuments();
    void theAutoFillRowOpensItsDocuments();
    void openingWritesTheUsersFileOrOpensTheAddress_data();
    void openingWritesTheUsersFileOrOpensTheAddress();
    void webModeHandsTheFileToTheBrowserAndHidesPrinting();
    void printAllSendsEveryDocumentInOrderAndComesBack();

private:
    PerBackend<Env> mEnvironments;
};

void TestDocumentWindow::theOrderWindowAddsAFileToItsRecord()
{
    PER_BACKEND(env, mEnvironments);
    // A document with the same base name but on order 1. The order-2 dialog must still start with
    // no rows.
    env->add(QStringLiteral("/outro/pedido1.pdf"), "de outro pedido", 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contrato.pdf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The explicit length of 7 keeps the embedded NUL, so the stored content can be checked byte
    // for byte.
    f.write(QByteArray("%PDF\0\x01\x02", 7));
    f.close();
    env->documentsOfTheOrder([&](TFGED *g) {
        QCOMPARE(g->windowTitle(), QStringLiteral("GED"));
        // The origin comes from the order window's record: form 200002, table 100005 and record 2,
        // as the Env's UPDATE set them.
        QCOMPARE(g->DocumentFormOrigin, 200002);
        QCOMPARE(g->DocumentMasterTable, 100005);
        QCOMPARE(g->DocumentMasterRecord, 2);
        QCOMPARE(g->DocumentEntity, 0);
        QCOMPARE(g->Grid->horizontalHeaderItem(0)->text(), QStringLiteral("Identificação"));
        QCOMPARE(g->Grid->rowCount(), 0);
        // A cancelled choice adds nothing.
        whenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
        g->btnAdicionar->click();
        QCOMPARE(g->Grid->rowCount(), 0);
        // Two passes over the same file. The first names it "Contrato". The second types text and
        // then cancels the name prompt, yet still adds a document, with an empty identification
        // (checked in OBSERVACOES below).
        for (const QString &identification : {QStringLiteral("Contrato"), QString()}) {
            whenModal<QFileDialog>([&](QFileDialog *d) {
                QCOMPARE(d->nameFilters(), QStringList{QStringLiteral("Todos (*)")});
                d->selectFile(path);
                // QFileDialog declares accept() protected. Calling it through QDialog still
                // reaches the file dialog's own override by virtual dispatch.
                static_cast<QDialog *>(d)->accept();
            });
            whenModal<QInputDialog>([&](QInputDialog *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Identifique"));
                QCOMPARE(d->labelText(), QStringLiteral("Documento Eletrônico"));
                // The name prompt starts empty on each pass; nothing typed in the cancelled pass
                // carries over.
                QCOMPARE(d->textValue(), QString());
                if (identification.isEmpty()) {
                    d->setTextValue(QStringLiteral("digitado e cancelado"));
                    d->reject();
                } else {
                    d->setTextValue(identification);
                    static_cast<QDialog *>(d)->accept();
                }
            });
            g->btnAdicionar->click();
        }
        // The same file twice: two documents, the last one current.
        QCOMPARE(rows(g), (QStringList{path, path}));
        QCOMPARE(g->Grid->currentRow(), 1);
        // The current row is the second document, whose identification was cancelled, so the memo
        // is empty.
        QCOMPARE(g->Memo1->toPlainText(), QString());
        g->Grid->setCurrentCell(0, 0);
        // Selecting the first row shows its identification in the memo, not in the grid.
        QCOMPARE(g->Memo1->toPlainText(), QStringLiteral("Contrato"));
        QVERIFY(g->Memo1->isReadOnly());
    });
    QCOMPARE(env->reported, QStringList());
    // Only record 2's rows, in GED order. The document of order 1 is left out, and row 0 is the
    // "Contrato" one because it was added first.
    const RowSet stored = env->session.dados->select(
        QStringLiteral("SELECT FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, REG_MASTER_ORIGEM, ENTIDADE, ACAO, USUARIO_LOGADO, "
                       "VISUALIZACAO_PUBLICA, OBSERVACOES, CONTEUDO FROM GED WHERE REG_MASTER_ORIGEM = 2 ORDER BY GED"));
    QCOMPARE(stored.rowCount(), 2);
    // Origin form, table and record, ENTIDADE 0, ACAO 0 and USUARIO_LOGADO 1. Compared as qint64
    // so the backends' differing numeric types do not matter.
    const QVariantList expected{200002, 100005, 2, 0, 0, 1};
    for (int c = 0; c < expected.size(); ++c)
        QCOMPARE(stored.value(0, c).toLongLong(), expected[c].toLongLong());
    // VISUALIZACAO_PUBLICA holds 'S' for a document added from the dialog.
    QCOMPARE(stored.value(0, 6).toString(), QStringLiteral("S"));
    QCOMPARE(stored.value(0, 7).toString(), QStringLiteral("Contrato"));
    QCOMPARE(stored.value(1, 7).toString(), QString());
    // The 7 bytes written to the file, NUL included, came back unchanged from the store.
    QCOMPARE(stored.value(0, 8).toByteArray(), QByteArray("%PDF\0\x01\x02", 7));
    // The dialog keeps nothing of the record once closed.
    QCOMPARE(SharedDialogs::get<TFGED>().Grid->rowCount(), 0);
}

void TestDocumentWindow::theQueryColumnOpensTheRowsDocuments()
{
    PER_BACKEND(env, mEnvironments);
    // "[ORIGEM]" is passed as the query's drill-down, so drilling down on a row leads to the
    // document store.
    env->ordersWithDocuments(QStringLiteral("DOCS"), QStringLiteral("[ORIGEM]"));
    auto *w = qobject_cast<TFExecute_Cons *>(env->shell->open(
        OpenRequest::forObject(QStringLiteral("TFExecute_Cons"), QStringLiteral("CONS_"), QStringLiteral("DOCS"))));
    QVERIFY(w);
    w->SpeedButton7->trigger();
    QStringList listed;
    qint64 entity = -1;
    // Registered before drillDown(), which blocks while the store is modal. The photo click
    // reaches the "TFmWebCam" registration in Env, which only records the request.
    whenModal<TFGED>([&](TFGED *g) {
        listed = rows(g);
        entity = g->DocumentEntity;
        g->btnFoto->click();
        g->accept();
    });
    // Row 0 is order 1 (ORDER BY PEDIDO), so only pedido1.pdf may be listed.
    w->drillDown(w->grid().index(0, 0));
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(listed, QStringList{QStringLiteral("C:\\DOCS\\pedido1.pdf")});
    QCOMPARE(entity, 0);
    // Exactly one camera request, from the single photo click.
    QCOMPARE(env->photos, QStringList{QStringLiteral("TFmWebCam")});
}

// Ctrl+X in a new order's items offers a query with a "GED" column; a
// double click on its second row opens that order's documents, and the
// auto-fill list is still there when the store closes.
void TestDocumentWindow::theAutoFillRowOpensItsDocuments()
{
    PER_BACKEND(env, mEnvironments);
    env->ordersWithDocuments(QStringLiteral("DOCS_AUTO"));
    Connection &d = *env->session.dicionario;
    // The dictionary is not reset by cleanup(), so this auto-fill on PEDIDOS is undone right after
    // the Ctrl+X, before any comparison can end the test early.
    d.execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = 'DOCS_AUTO' WHERE FORMULARIO = 'PEDIDOS'"));
    std::unique_ptr<TFExecute> w = env->orderWindow();
    w->SpeedButton1Click();
    QStringList listed;
    qint64 form = -1;
    qint64 table = -1;
    qint64 entity = -1;
    int rowsAfter = -1;
    // The callback runs while the auto-fill list is open. The store opens modally inside it on the
    // double click, so its whenModal is registered first.
    pressCtrlX<TFAutoPre>(w->grid(QStringLiteral("DBGrid20")), [&](TFAutoPre &a) {
        whenModal<TFGED>([&](TFGED *g) {
            listed = rows(g);
            form = g->DocumentFormOrigin;
            table = g->DocumentMasterTable;
            entity = g->DocumentEntity;
            g->accept();
        });
        QTreeView *view = a.Grid->Grid;
        // Row 1 of the auto-fill query is order 2, because the query is ordered by PEDIDO.
        const QRect second = view->visualRect(view->model()->index(1, 0));
        // As the user does it: the row chosen, then double-clicked.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
        // Read after the store has closed but while the auto-fill list is still open. A count of 2
        // shows both orders still listed.
        rowsAfter = a.Grid->model().rowCount();
    });
    d.execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = NULL WHERE FORMULARIO = 'PEDIDOS'"));
    QCOMPARE(env->reported, QStringList());
    // Order 2's document only, with the same origin form and table the store was given.
    QCOMPARE(listed, QStringList{QStringLiteral("C:\\DOCS\\pedido2.pdf")});
    QCOMPARE(form, 200002);
    QCOMPARE(table, 100005);
    QCOMPARE(entity, 0);
    QCOMPARE(rowsAfter, 2);
}

void TestDocumentWindow::openingWritesTheUsersFileOrOpensTheAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    // An empty "opened" means nothing may reach the opener; an empty "message" means no error may
    // be reported. The file row expects the stored Windows path to be written under its base name
    // "nota.txt", content with a NUL included.
    QTest::newRow("a file") << "C:\\DOCS\\nota.txt" << QByteArray("linha\0fim", 9) << "nota.txt" << "";
    // "HTTP" as content marks the address rows for the test body. An http or https name is handed
    // to the opener unchanged.
    QTest::newRow("an address") << "https://loja.test/catalogo" << QByteArray("HTTP")
                                << "https://loja.test/catalogo" << "";
    // Schemes other than http and https are refused with a message naming the address.
    QTest::newRow("an ftp address") << "ftp://loja.test/a" << QByteArray("HTTP") << ""
                                    << "O Endereço \"ftp://loja.test/a\" Não Será Aberto: Somente Endereços http e "
                                       "https São Permitidos...";
    QTest::newRow("a file address") << "file:///etc/passwd" << QByteArray("HTTP") << ""
                                    << "O Endereço \"file:///etc/passwd\" Não Será Aberto: Somente Endereços http e "
                                       "https São Permitidos...";
    // A desktop launcher's content makes the document count as a program, so it is not opened.
    QTest::newRow("a launcher") << "/tmp/atalho.desktop"
                                << QByteArray("[Desktop Entry]\nType=Application\nName=a\nExec=true\n") << ""
                                << "O Documento \"atalho.desktop\" é um Programa e Não Será Aberto...";
    // A stored name ending in a backslash leaves no file name to write.
    QTest::newRow("a stored folder") << "C:\\DOCS\\" << QByteArray("x") << ""
                                     << "O Documento \"C:\\DOCS\\\" Não Tem um Nome de Arquivo Válido...";
}

void TestDocumentWindow::openingWritesTheUsersFileOrOpensTheAddress()
{
    PER_BACKEND(env, mEnvironments);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    // Stored on record 2, so the order window's store lists it as its only row.
    env->add(name, content);
    int listed = -1;
    env->documentsOfTheOrder([&](TFGED *g) {
        listed = g->Grid->rowCount();
        // Opening happens while the dialog is still up; the opener and the reporter record
        // synchronously, so the checks after the dialog closes see the result.
        g->btnAbrir->click();
    });
    QCOMPARE(listed, 1);
    QCOMPARE(env->reported, message.isEmpty() ? QStringList() : QStringList{message});
    if (opened.isEmpty()) {
        QCOMPARE(env->opened, QList<QUrl>());
        return;
    }
    QCOMPARE(env->opened.size(), 1);
    // Address rows compare the URL itself. File rows go on to the written copy.
    if (content == QByteArray("HTTP")) {
        QCOMPARE(env->opened[0], QUrl(opened));
        return;
    }
    // File rows are written into user ADMIN's folder under the base name and opened through a
    // local file URL. They must hold the stored bytes and carry no execute permission.
    const QString folder = UserFiles::folder(env->inst->root(), QStringLiteral("ADMIN"));
    const QString path = QDir(folder).filePath(opened);
    QCOMPARE(env->opened[0], QUrl::fromLocalFile(path));
    QCOMPARE(fileBytes(path), content);
    QVERIFY(!(QFile::permissions(path) & (QFileDevice::ExeOwner | QFileDevice::ExeUser)));
}

void TestDocumentWindow::webModeHandsTheFileToTheBrowserAndHidesPrinting()
{
    PER_BACKEND(env, mEnvironments);
    // Ten bytes with an embedded NUL, so the download is checked byte for byte.
    env->add(QStringLiteral("C:\\DOCS\\planilha.ods"), QByteArray("PK\x03\x04\0dados", 10));
    env->shell->webMode = true;
    // Starts true, so the QVERIFY below also fails if the callback never ran.
    bool printing = true;
    env->documentsOfTheOrder([&](TFGED *g) {
        printing = g->btnImprimir->isVisible() || g->btnImprimirTodos->isVisible();
        QVERIFY(g->btnAbrir->isVisible());
        g->btnAbrir->click();
    });
    QCOMPARE(env->reported, QStringList());
    QVERIFY(!printing);
    QCOMPARE(env->opened, QList<QUrl>());
    // In web mode the file goes to the shell's downloads, keyed by its base name, instead of to
    // the opener.
    QCOMPARE(env->shell->downloads.keys(), QStringList{QStringLiteral("planilha.ods")});
    QCOMPARE(env->shell->downloads.value(QStringLiteral("planilha.ods")), QByteArray("PK\x03\x04\0dados", 10));
    // Back on the desktop the buttons are there again.
    env->shell->webMode = false;
    // Here both print buttons must be visible, where the web-mode opening needed both hidden.
    env->documentsOfTheOrder([&](TFGED *g) { printing = g->btnImprimir->isVisible() && g->btnImprimirTodos->isVisible(); });
    QVERIFY(printing);
}

void TestDocumentWindow::printAllSendsEveryDocumentInOrderAndComesBack()
{
    PER_BACKEND(env, mEnvironments);
    // The recording lp: its arguments to a log, the file it got copied.
    QTemporaryDir bin;
    QFile lp(bin.filePath(QStringLiteral("lp")));
    QVERIFY(lp.open(QIODevice::WriteOnly));
    // Each call numbers itself by the files already in LP_RECORD, writes its arguments joined by
    // '|' to n.args, then copies its fourth argument to n.file. The count is taken once per call
    // and each call leaves two files, so the calls get 0, 2, 4 and 6.
    lp.write("#!/bin/sh\n"
             "n=$(ls \"$LP_RECORD\" | wc -l)\n"
             "printf '%s|' \"$@\" > \"$LP_RECORD/$n.args\"\n"
             "cp \"$4\" \"$LP_RECORD/$n.file\"\n");
    lp.close();
    // Read and execute for the owner only; enough for the shell to run it from PATH.
    lp.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QTemporaryDir record;
    const QByteArray path = qgetenv("PATH");
    // The recording lp comes first on PATH. The old value is put back once the dialog has closed,
    // before the comparisons.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
    qputenv("LP_RECORD", record.path().toLocal8Bit());
    // A Windows path, a POSIX path and a bare name. The dialog is expected to print each from the
    // user's folder under its base name.
    const QList<std::pair<QString, QByteArray>> documents = {
        {QStringLiteral("C:\\DOCS\\a.txt"), QByteArray("primeiro\0", 9)},
        {QStringLiteral("/docs/b.pdf"), QByteArray("%PDF segundo")},
        {QStringLiteral("c.txt"), QByteArray("terceiro")},
    };
    for (const auto &[name, content] : documents)
        env->add(name, content);
    // A stale file of the same name in the user's folder is never what prints.
    const QString folder = UserFiles::folder(env->inst->root(), QStringLiteral("ADMIN"));
    // A b.pdf with other content already in the user's folder. The expected copy of call 1 proves
    // the stored content replaced it before printing.
    QFile stale(QDir(folder).filePath(QStringLiteral("b.pdf")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("antigo");
    stale.close();
    int back = -1;
    env->documentsOfTheOrder([&](TFGED *g) {
        // Row 1 is current before printing all; `back` checks that it is current again afterwards.
        g->Grid->setCurrentCell(1, 0);
        // A rejected printer choice must print nothing. The record folder stays empty.
        whenModal<TFImpressoras>([](TFImpressoras *p) { p->reject(); });
        g->btnImprimirTodos->click();
        QCOMPARE(QDir(record.path()).entryList(QDir::Files), QStringList());
        // Return on the list accepts its only queue, FILA_LOJA.
        whenModal<TFImpressoras>([](TFImpressoras *p) { QTest::keyClick(p->lstImpressoras, Qt::Key_Return); });
        g->btnImprimirTodos->click();
        back = g->Grid->currentRow();
        // The single print takes the current row 1, so b.pdf is printed a second time as the
        // fourth call.
        whenModal<TFImpressoras>([](TFImpressoras *p) { QTest::keyClick(p->lstImpressoras, Qt::Key_Return); });
        g->btnImprimir->click();
    });
    qputenv("PATH", path);
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(back, 1);
    // Print-all gives a, b, c in grid order, then the single print gives b again.
    const QStringList names{"a.txt", "b.pdf", "c.txt", "b.pdf"};
    const QList<QByteArray> contents{documents[0].second, documents[1].second, documents[2].second,
                                     documents[1].second};
    for (int i = 0; i < names.size(); ++i) {
        const QString file = QDir(folder).filePath(names[i]);
        // Call i left its files under number i * 2, for example call 1 under "2.args" and
        // "2.file". The arguments end with the copy's path in the user's folder after "--".
        QCOMPARE(fileBytes(record.filePath(QString::number(i * 2) + QStringLiteral(".args"))),
                 QStringLiteral("-d|FILA_LOJA|--|%1|").arg(file).toUtf8());
        QCOMPARE(fileBytes(record.filePath(QString::number(i * 2) + QStringLiteral(".file"))), contents[i]);
    }
}

QTEST_MAIN(TestDocumentWindow)
#include "tst_documentwindow.moc"
