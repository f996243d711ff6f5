// A form window's functions and tools, through the real order window opened
// by its registration: the routine parser as a table, a function run from
// its menu entry, shortcut and button with its prompts, refused outside an
// operation and failing with its log row, the record still inserting; the
// auxiliary queries' parameters and kinds; a rule's EXEC_FORM leaving the
// new window inserting; the locate box, the record copy, the close with its
// one question, the synchronisation with a central server and the rights
// of the developer tools.
//
// The order window opens on no record (a numbered key opens empty, the
// user starts by inserting or by locating), so tests that need an order
// locate it first, as a user would.

#include "ChildWindowShell.h"
#include "SampleBusiness.h"
#include "SampleSession.h"

#include "common/dictionary/DictionaryRows.h"

#include "common/dataset/Dataset.h"
#include "common/db/NamedDatabases.h"
#include "engine/records/RecordCopy.h"
#include "engine/records/RecordLocator.h"
#include "engine/records/RecordOperations.h"
#include "common/db/SqlDialect.h"
#include "common/session/SessionState.h"
#include "common/session/WindowFactory.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "dialogs/TFErros_Copia.h"
#include <QPlainTextEdit>
#include "engine/records/FormCommands.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/WindowRuleHost.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Qt Test runs each private slot below as a test function, and runs every test function once for
// each global row that initTestCase_data adds.
class TestFormCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Env installs an ErrorReporter handler that captures `this` and appends to its `reported`.
    // Resetting the handler after every test function keeps a later report from writing into an
    // Env that is already gone.
    void cleanup() { ErrorReporter::setHandler({}); }
    void functionParser_data();
    void functionParser();
    void functionRefusedOrFailing();
    void ruleOpensAFormInserting();
    void functionTriggers_data();
    void functionTriggers();
    void auxiliaries();
    void locateBox();
    void locateAProduct();
    void recordCopy();
    void closeAsksOnce();
    void synchronisation();
    void toolRights();
    void menus();
};

namespace {

// A sample session together with a child window shell whose factory has the engine windows
// registered. Every UserError message raised while it lives is collected in `reported`, in the
// order raised, so tests can compare exactly what the user would have been told.
struct Env : SampleSession
{
    // Tests clear this before each step they check, so a comparison sees only that step's
    // messages.
    QStringList reported;
    // Opens this session's windows. Because the factory is filled by registerEngineWindows, a
    // "TFExecute" request resolves to the engine's form window.
    ChildWindowShell shell;

    // The SampleSession base is built first, so `session` already exists when the shell is
    // constructed with it.
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), shell(session, [](WindowFactory &f) { registerEngineWindows(f); })
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        session.options.setEdit(1, QStringLiteral("ADMIN"));
        session.configureExecutionLog();
        // Loads user 1. toolRights changes this user's FERRAMENTAS and BANCO_DADOS columns and
        // reloads it the same way.
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        // Grants user 1 every right ('S' for insert, change, delete, navigation and query) on both
        // PEDIDOS and CLIENTES. ruleOpensAFormInserting and auxiliaries open CLIENTES windows from
        // the order window, so that form needs the rights too.
        for (const char *form : {"PEDIDOS", "CLIENTES"})
            session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                                  "ALTERACAO, EXCLUSAO, NAVEGACAO, CONSULTA) "
                                                  "VALUES (1, :F, 'S', 'S', 'S', 'S', 'S')"),
                                   {{QStringLiteral("F"), QString::fromLatin1(form)}});
    }
    // Flushes the execution log when the Env ends, so log rows still queued by a test are written
    // before the installation goes away.
    ~Env() { session.executionLog.flush(); }

    // Replaces the order form's functions with `routines`, numbering them ORDEM 10, 20, … For
    // example, two routines give rows (10, "Função 1") and (20, "Função 2"); FuncaoClick(1) then
    // runs the first.
    void setFunctions(const QStringList &routines)
    {
        // The delete runs first, so a test's list is the whole set whatever the dictionary held
        // before.
        session.dicionario->execute(QStringLiteral("DELETE FROM FUNCOES WHERE FORMULARIO = 'PEDIDOS'"));
        for (int i = 0; i < routines.size(); ++i)
            session.dicionario->execute(QStringLiteral("INSERT INTO FUNCOES (FORMULARIO, ORDEM, DESCRICAO, ROTINA) "
                                                       "VALUES ('PEDIDOS', :O, :D, :R)"),
                                        {{QStringLiteral("O"), (i + 1) * 10},
                                         {QStringLiteral("D"), QStringLiteral("Função %1").arg(i + 1)},
                                         {QStringLiteral("R"), routines[i]}});
    }

    // Each row is {CONSULTA, PARAMETROS, TIPO} and gets ORDEM 10, 20, … in list order. In
    // auxiliaries, the nth row is then reached with Shift+F1 for n = 1 through Shift+F8 for n = 8.
    void setAuxiliaries(const QList<QStringList> &rows)
    {
        session.dicionario->execute(QStringLiteral("DELETE FROM AUXILIARES WHERE FORMULARIO = 'PEDIDOS'"));
        for (int i = 0; i < rows.size(); ++i)
            session.dicionario->execute(QStringLiteral("INSERT INTO AUXILIARES (FORMULARIO, ORDEM, CONSULTA, DESCRICAO, "
                                                       "PARAMETROS, TIPO) VALUES ('PEDIDOS', :O, :C, :D, :P, :T)"),
                                        {{QStringLiteral("O"), (i + 1) * 10},
                                         {QStringLiteral("C"), rows[i][0]},
                                         {QStringLiteral("D"), QStringLiteral("Auxiliar %1").arg(i + 1)},
                                         {QStringLiteral("P"), rows[i][1]},
                                         {QStringLiteral("T"), rows[i][2]}});
    }

    // The window's object name becomes "FORM_" + form, e.g. "FORM_CLIENTES". The result is null
    // when the shell did not return a TFExecute, so callers QVERIFY it.
    TFExecute *open(const QString &form = QStringLiteral("PEDIDOS"))
    {
        auto *w = qobject_cast<TFExecute *>(shell.open(OpenRequest::forObject(QStringLiteral("TFExecute"),
                                                                              QStringLiteral("FORM_"), form)));
        if (w) {
            w->resize(900, 700);
            // Key clicks, such as Return in the locate box, Ctrl+F1 and Shift+Fn, go to the active
            // window. A failed activation here only warns; tests that depend on it activate and
            // wait again themselves.
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w))
                qWarning("window not active");
        }
        return w;
    }

    // The locate box, typed into as a user would.
    static void locate(TFExecute *w, const QString &typed)
    {
        // Focus comes first so the key clicks land in the box and Return starts the locate.
        // Outside an operation, locateBox shows the box reset to "Registro..." afterwards.
        w->Edit1->setFocus();
        QTest::keyClicks(w->Edit1, typed);
        QTest::keyClick(w->Edit1, Qt::Key_Return);
    }

    // Returns the key of the master record as text, or an empty string when the master has no row.
    // The locate cases therefore use "" for "no record shown".
    static QString masterKey(TFExecute *w)
    {
        const Dataset &master = w->session().model().masterDataSet();
        return master.isEmpty() ? QString() : master.keyField()->asString();
    }

    // Finds the grid whose dataset's table, upper-cased, is PEDIDOS_ITENS. Returns null when the
    // window has no such grid.
    static DataGrid *itemsGrid(TFExecute *w)
    {
        for (DataGrid *g : w->findChildren<DataGrid *>())
            if (g->dataset() && g->dataset()->table().toUpper() == QLatin1String("PEDIDOS_ITENS"))
                return g;
        return nullptr;
    }

    // For each product code, inserts a PRODUTOS row (code and description both the code, price 1)
    // and an item of it on `order` with quantity 2 and price 3. Each call inserts its products
    // again, so tests pass distinct codes (A1, A2, P1, P2).
    void addItems(int order, const QStringList &products)
    {
        for (const QString &p : products) {
            session.dados->execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO, PRECO) VALUES (:P, :P, 1)"),
                                   {{QStringLiteral("P"), p}});
            session.dados->execute(
                QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (:O, :P, 2, 3)"),
                {{QStringLiteral("O"), order}, {QStringLiteral("P"), p}});
        }
    }

    // Returns the order's product codes sorted by code. Without a connection it reads the
    // session's data connection; recordCopy uses that after a cancel to see what was really
    // stored.
    QStringList productsOf(int order, Connection *connection = nullptr)
    {
        const RowSet rows = (connection ? connection : session.dados.get())
                                ->select(QStringLiteral("SELECT PRODUTO FROM PEDIDOS_ITENS WHERE PEDIDO = :O ORDER BY PRODUTO"),
                                         {{QStringLiteral("O"), order}});
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString();
        return out;
    }

    // Read on `connection`: the window's own sees its operation's writes.
    QString cityOf(int client, Connection *connection = nullptr)
    {
        return (connection ? connection : session.dados.get())
            ->select(QStringLiteral("SELECT CIDADE FROM CLIENTES WHERE CLIENTE = :C"), {{QStringLiteral("C"), client}})
            .value(0, 0)
            .toString();
    }
};

// Answers each input dialog that shows with the next answer (nullopt
// cancels) and keeps its title and text.
struct Prompts
{
    // Answers are consumed from the front, one per dialog found. Once the list is empty, every
    // further dialog is rejected.
    QList<std::optional<QString>> answers;
    // Each entry is "title|label", e.g. "Parâmemtro|Cidade do cliente".
    QStringList asked;
    // The dialog is opened modally by the code under test, which blocks the test's own code. The
    // nested event loop still fires this 5 ms timer, so polling is how the dialog gets answered.
    QTimer timer;

    explicit Prompts(QList<std::optional<QString>> given) : answers(std::move(given))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Only an input dialog that is the active modal widget is handled; other modal windows
            // are left alone.
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            asked << dialog->windowTitle() + QLatin1Char('|') + dialog->labelText();
            const std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
            if (answer) {
                dialog->setTextValue(*answer);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        timer.start();
    }
};

// Answers every shared confirmation while it lives (a cancel asks), Yes
// unless told No, and counts the questions.
struct YesToConfirmations
{
    // Polled like Prompts; the confirmation runs its own modal loop while this timer keeps firing.
    QTimer timer;
    // Incremented once per poll that finds the dialog visible. The click closes it, so one
    // question counts once, and closeAsksOnce checks for 1.
    int asked = 0;
    explicit YesToConfirmations(bool yes = true)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, yes] {
            // There is one shared TFConfirme, so its visibility alone shows that a question is
            // being asked.
            TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
            if (!dialog.isVisible())
                return;
            ++asked;
            QTest::mouseClick(yes ? dialog.btnSim : dialog.btnNao, Qt::LeftButton);
        });
        timer.start();
    }
};

// Closes each modal dialog that shows (a tool's list window).
struct CloseDialogs
{
    QTimer timer;
    int closed = 0;
    CloseDialogs()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Rejects any QDialog that is the active modal widget, e.g. the list window a granted
            // tool opens in toolRights. This lets press() return.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++closed;
                dialog->reject();
            }
        });
        timer.start();
    }
};

} // namespace

// Each row gives the routine text, the SQL expected after parsing, the prompts as "NAME=text",
// whether the company-registry flag is set, and whether the function runs.
void TestFormCommands::functionParser_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("prompts"); // name=text
    QTest::addColumn<bool>("registry");
    QTest::addColumn<bool>("runs");
    QTest::newRow("plain") << "UPDATE T SET A = 1" << "UPDATE T SET A = 1" << QStringList() << false << true;
    // The "--CONSULTA_RECEITA" marker alone sets the registry flag and runs nothing. With a select
    // after it, the function runs as well.
    QTest::newRow("registry alone") << "--CONSULTA_RECEITA" << "--CONSULTA_RECEITA" << QStringList() << true << false;
    QTest::newRow("registry with a select")
        << "--CONSULTA_RECEITA\nselect 1" << "--CONSULTA_RECEITA\nselect 1" << QStringList() << true << true;
    // "--CONSULTA_NFE", "--EDI_EXPORT=X" and "--EDI=X" stay in the SQL unchanged but the function
    // does not run.
    QTest::newRow("invoice") << "--CONSULTA_NFE\nSELECT 1" << "--CONSULTA_NFE\nSELECT 1" << QStringList() << false
                             << false;
    QTest::newRow("edi export") << "--EDI_EXPORT=X\nSELECT 1" << "--EDI_EXPORT=X\nSELECT 1" << QStringList() << false
                                << false;
    QTest::newRow("edi") << "--EDI=X" << "--EDI=X" << QStringList() << false << false;
    // Each "#NAME=text" line becomes a prompt. The name is upper-cased and trimmed ("ate " becomes
    // "ATE"), and the text after '=' keeps its leading space (" Data final"). Each prompt line is
    // left as an empty line, and the "\r\n" pairs come out as "\n".
    QTest::newRow("two prompts") << "#DE=Data inicial\r\n#ate = Data final\r\nSELECT :DE, :ATE"
                                 << "\n\nSELECT :DE, :ATE" << QStringList{"DE=Data inicial", "ATE= Data final"} << false
                                 << true;
    // A '#' line with no '=' is not a prompt; it stays in the SQL as written.
    QTest::newRow("# without = is sql") << "#TMP\nSELECT 1" << "#TMP\nSELECT 1" << QStringList() << false << true;
}

void TestFormCommands::functionParser()
{
    QFETCH(QString, routine);
    QFETCH(QString, sql);
    QFETCH(QStringList, prompts);
    QFETCH(bool, registry);
    QFETCH(bool, runs);
    // parseFunction needs no window or database, so this test opens nothing, though it still runs
    // once per global row.
    const ParsedFunction parsed = FormCommands::parseFunction(routine);
    QCOMPARE(parsed.sql, sql);
    QStringList got;
    for (const auto &p : parsed.prompts)
        got << p.name + QLatin1Char('=') + p.text;
    QCOMPARE(got, prompts);
    QCOMPARE(parsed.companyRegistry, registry);
    QCOMPARE(parsed.runs, runs);
}

void TestFormCommands::functionRefusedOrFailing()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.setFunctions({QStringLiteral("UPDATE TABELA_INEXISTENTE SET A = 1")});
    TFExecute *w = env.open();
    QVERIFY(w);
    // No operation is open, so the function is refused with kFunctionNotPending and its routine
    // does not run.
    w->FuncaoClick(1);
    QCOMPARE(env.reported, QStringList{FormCommands::kFunctionNotPending});
    env.reported.clear();

    w->SpeedButton1Click();
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    // The routine's UPDATE hits a table that does not exist. Exactly one message is reported, and
    // it ends with " Log SQL:" followed by the REGISTRO of the one log row under LOCAL 'Rotina
    // Auxiliar'.
    w->FuncaoClick(1);
    QCOMPARE(env.reported.size(), 1);
    // Log rows are read only after a flush, as every log check in this file does.
    env.session.executionLog.flush();
    const RowSet log = env.session.dados->select(QStringLiteral(
        "SELECT REGISTRO, MENSAGEM FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = 'Rotina Auxiliar'"));
    QCOMPARE(log.rowCount(), 1);
    QVERIFY2(env.reported.first().endsWith(QStringLiteral(" Log SQL:") + log.value(0, 0).toString()),
             qPrintable(env.reported.first()));
    QVERIFY(log.value(0, 1).toString() != QStringLiteral("SQL Executada com Sucesso"));
    // The header was stored before the routine and the insert goes on.
    QVERIFY(w->session().operationPending());
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    QVERIFY(w->records().headerCommitted());
    // The save adds no message of its own; the one failure stays the only report.
    w->SpeedButton3Click();
    QCOMPARE(env.reported.size(), 1);
    QVERIFY(w->close());
}

void TestFormCommands::ruleOpensAFormInserting()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *orders = env.open();
    QVERIFY(orders);
    // The CLIENTES window opened by the rule becomes the shell's last TFExecute child. It must be
    // inserting, with an open operation and calledExternally "S".
    orders->input()->ruleHost().openFormForInsert(QStringLiteral("CLIENTES"));
    QCOMPARE(env.reported, QStringList());
    TFExecute *clients = env.shell.childrenOf<TFExecute>().last();
    QCOMPARE(clients->objectName(), QStringLiteral("FORM_CLIENTES"));
    QCOMPARE(clients->session().mode(), QLatin1Char('I'));
    QVERIFY(clients->session().operationPending());
    QCOMPARE(clients->session().calledExternally, QStringLiteral("S"));
}

void TestFormCommands::functionTriggers_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("menu entry") << "menu";
    QTest::newRow("Ctrl+F1") << "shortcut";
    QTest::newRow("button") << "button";
}

void TestFormCommands::functionTriggers()
{
    QFETCH(QString, trigger);
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The routine asks for CIDADE and then CLIENTE, and sets that client's city.
    env.setFunctions({QStringLiteral("#CIDADE=Cidade do cliente\n#CLIENTE=Cliente\n"
                                     "UPDATE CLIENTES SET CIDADE = :CIDADE WHERE CLIENTE = :CLIENTE")});
    TFExecute *w = env.open();
    QVERIFY(w);
    const auto press = [&] {
        if (trigger == QLatin1String("menu")) {
            // The first action of the Funes1 menu is the first function.
            w->Funes1->actions().constFirst()->trigger();
        } else if (trigger == QLatin1String("shortcut")) {
            // The prompt that closed last may leave no window active.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            w->Edit1->setFocus();
            QTest::keyClick(w->Edit1, Qt::Key_F1, Qt::ControlModifier);
        } else {
            // Panel22 holds one button per function and auxiliary. The first, with tooltip "1", is
            // the function.
            const QList<QToolButton *> buttons = w->Panel22->findChildren<QToolButton *>();
            QCOMPARE(buttons.size(), 2); // the function and the sample's auxiliary
            QCOMPARE(buttons.first()->toolTip(), QStringLiteral("1"));
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
        }
    };
    w->SpeedButton1Click();
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    // The window's own connection. Reads on it see the UPDATE the function ran inside the open
    // operation.
    Connection &own = w->session().connection();
    {
        // The typed CLIENTE loses to the master's.
        Prompts prompts({QStringLiteral("Recife"), QStringLiteral("2")});
        press();
        // Both prompts are shown, in routine order, with the fixed title "Parâmemtro".
        QCOMPARE(prompts.asked, (QStringList{QStringLiteral("Parâmemtro|Cidade do cliente"),
                                             QStringLiteral("Parâmemtro|Cliente")}));
    }
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(env.cityOf(1, &own), QStringLiteral("Recife"));
    QCOMPARE(env.cityOf(2, &own), QString());
    {
        // The CLIENTE prompt is cancelled after CIDADE was answered. Both prompts are still shown,
        // but nothing runs: the city stays "Recife", and the log keeps only the first run's
        // successful row.
        Prompts prompts({QStringLiteral("Olinda"), std::nullopt});
        press();
        QCOMPARE(prompts.asked.size(), 2);
    }
    QCOMPARE(env.cityOf(1, &own), QStringLiteral("Recife"));
    env.session.executionLog.flush();
    const RowSet log = env.session.dados->select(QStringLiteral(
        "SELECT TIPO, MENSAGEM FROM QMZ_LOG_DADOS.EXECUCOES_SQL WHERE LOCAL = 'Rotina Auxiliar'"));
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(log.value(0, 1).toString(), QStringLiteral("SQL Executada com Sucesso"));
    QVERIFY(w->session().operationPending());
    // Cancelling with Yes closes the insert, so the test leaves no operation pending.
    YesToConfirmations yes;
    w->SpeedButton17Click();
}

void TestFormCommands::auxiliaries()
{
    struct Case
    {
        // Field names separated by ';'. A name is looked up on the current grid row first, then on
        // the master; an unknown name such as NADA gives an empty value, and a trailing empty name
        // adds no slot.
        QString params;
        // From the cases: "A" opens the window inserting and called externally. "E" and "F" open
        // it on the key record, with "F" read-only. "X" opens nothing, and "R" is refused while an
        // operation is pending.
        QString type;
        QString message;
        QStringList slots; // the new window's slots, "NAME=value"; empty: none opens
        QString key;       // the new window's record, unless it inserts
        bool inserting;
    };
    // One form with every auxiliary, run in order; the last one while an
    // insert is pending.
    const QList<Case> cases{
        {"PRODUTO;CLIENTE;NADA", "A", {}, {"PRODUTO=P2", "CLIENTE=2", "NADA="}, {}, true}, // grid row, then master
        {"CLIENTE;", "E", {}, {"CLIENTE=2"}, "2", false},
        {"CLIENTE", "F", {}, {"CLIENTE=2"}, "2", false},
        {"NADA", "F", FormCommands::kSelectRecord, {}, {}, false},
        {"PRODUTO", "E", FormCommands::kSelectRecord, {}, {}, false},
        {"CLIENTE", "X", {}, {}, {}, false},
        {"A;B;C;D;E;F;G;H;I;J;K", "A", FormCommands::kTooManyParameters + "K", {}, {}, false},
        {"CLIENTE", "R", FormCommands::kPrintPending, {}, {}, false}};
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // Order 2 gets items P1 and P2. Grid row 1 is then P2, which the loop selects and checks
    // before every key.
    env.addItems(2, {QStringLiteral("P1"), QStringLiteral("P2")});
    QList<QStringList> rows;
    for (const Case &c : cases)
        rows << QStringList{QStringLiteral("CLIENTES"), c.params, c.type};
    env.setAuxiliaries(rows);
    TFExecute *w = env.open();
    QVERIFY(w);
    // The window opens on no record, so order 2 is located first, as a user would.
    Env::locate(w, QStringLiteral("2"));
    QCOMPARE(Env::masterKey(w), QStringLiteral("2"));
    DataGrid *grid = Env::itemsGrid(w);
    QVERIFY(grid);
    QCOMPARE(grid->dataset()->rowCount(), 2);
    for (int n = 1; n <= cases.size(); ++n) {
        const Case &c = cases[n - 1];
        // A label for failures, e.g. "1 A PRODUTO;CLIENTE;NADA".
        const QByteArray row = QByteArray::number(n) + ' ' + c.type.toLatin1() + ' ' + c.params.toLatin1();
        // Only the last case, type "R", runs with an operation opened by SpeedButton8Click. That
        // is what makes kPrintPending expected.
        if (n == cases.size())
            w->SpeedButton8Click();
        grid->setFocus();
        // The row is set again for each case, because a window opened by the previous case may
        // have moved focus and selection.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QCOMPARE(grid->dataset()->fieldByName(QStringLiteral("PRODUTO")).asString(), QStringLiteral("P2"));
        // The window count before the key press tells whether this case opened a new window.
        const qsizetype before = env.shell.childrenOf<TFExecute>().size();
        env.reported.clear();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        grid->setFocus();
        // Shift+F1 runs the first auxiliary and Shift+F8 the eighth: Key_F1 + n − 1.
        QTest::keyClick(grid, Qt::Key(Qt::Key_F1 + n - 1), Qt::ShiftModifier);
        QVERIFY2(env.reported == (c.message.isEmpty() ? QStringList() : QStringList{c.message}), row);
        const QList<TFExecute *> windows = env.shell.childrenOf<TFExecute>();
        if (c.slots.isEmpty()) {
            QVERIFY2(windows.size() == before, row);
            continue;
        }
        QVERIFY2(windows.size() == before + 1, row);
        TFExecute *clients = windows.last();
        QCOMPARE(clients->objectName(), QStringLiteral("FORM_CLIENTES"));
        const OpenRequest &request = clients->session().opening();
        QStringList got;
        // Slots are read from 1 up to kParamSlots, stopping at the first empty name. This is why
        // "CLIENTE;" gives the single slot "CLIENTE=2".
        for (int k = 1; k <= OpenRequest::kParamSlots && !request.paramName(k).isEmpty(); ++k)
            got << request.paramName(k) + QLatin1Char('=') + request.paramValue(k);
        QVERIFY2(got == c.slots, row);
        QVERIFY2((clients->session().mode() == QLatin1Char('I')) == c.inserting, row);
        QVERIFY2((clients->session().calledExternally == QLatin1String("S")) == c.inserting, row);
        if (!c.inserting)
            QVERIFY2(Env::masterKey(clients) == c.key, row);
        // The master is read-only exactly when the type is "F".
        QVERIFY2(clients->session().model().masterDataSet().isReadOnly() == (c.type == QLatin1String("F")), row);
        // The program's shell frees an open window of that name before the
        // next opening; this one keeps it.
        delete clients;
    }
    YesToConfirmations yes;
    w->SpeedButton17Click();
}

void TestFormCommands::locateBox()
{
    struct Case
    {
        QString typed;
        QString key;
        QString message;
        QString product; // the item shown; empty: none
    };
    // "9" finds no order, so it shows no record and no item, with no message. "x" and the quoted
    // text are refused as not a number and leave no record shown.
    const QList<Case> cases{{"2", "2", {}, "P2"},
                            {"9", {}, {}, {}},
                            {"1", "1", {}, "P1"},
                            {"x", {}, RecordLocator::kNotANumber, {}},
                            {"1' OR '1'='1", {}, RecordLocator::kNotANumber, {}}};
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addItems(1, {QStringLiteral("P1")});
    env.addItems(2, {QStringLiteral("P2")});
    TFExecute *w = env.open();
    QVERIFY(w);
    for (const Case &c : cases) {
        env.reported.clear();
        Env::locate(w, c.typed);
        QCOMPARE(env.reported, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        QCOMPARE(w->Edit1->text(), QStringLiteral("Registro..."));
        QCOMPARE(Env::masterKey(w), c.key);
        // The product on the items dataset's current row, or empty when the located order has no
        // items.
        const Dataset &items = *Env::itemsGrid(w)->dataset();
        QCOMPARE(items.isEmpty() ? QString() : items.fieldByName(QStringLiteral("PRODUTO")).asString(), c.product);
    }
    // While an insert is pending: refused, the box emptied.
    env.reported.clear();
    // Starts an insert, so the following locate meets a pending operation.
    w->SpeedButton1Click();
    Env::locate(w, QStringLiteral("2"));
    QCOMPARE(env.reported, QStringList{RecordOperations::kNavigationPending});
    QCOMPARE(w->Edit1->text(), QString());
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    YesToConfirmations yes;
    w->SpeedButton17Click();
}

// A text key is bound as text; a PRODUTOS window also finds a product by
// one of its EANs.
void TestFormCommands::locateAProduct()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // A PRODUTOS form written into the dictionary, built from the sample's PRODUTOS table.
    FormDef products;
    products.formulario = QStringLiteral("PRODUTOS");
    products.descricao = QStringLiteral("Produtos");
    products.numid = 200009;
    for (const TableDef &t : SampleBusiness::tables())
        if (t.tabela == QLatin1String("PRODUTOS"))
            products.views << SampleBusiness::view(10, 2, t, QStringLiteral("Produto"));
    DictionaryRows::writeForm(*env.session.dicionario, products);
    Connection &d = *env.session.dados;
    d.execute(QStringLiteral("CREATE TABLE PRODUTOS_EAN (EAN VARCHAR(20), PRODUTO VARCHAR(20))"));
    // The key "12" looks numeric, but it is a text key and must be found as the text "12".
    for (const char *p : {"12", "P1", "P7"})
        d.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES (:P, :P)"),
                  {{QStringLiteral("P"), QString::fromLatin1(p)}});
    d.execute(QStringLiteral("INSERT INTO PRODUTOS_EAN (EAN, PRODUTO) VALUES ('7891000100103', 'P1')"));
    TFExecute *w = env.open(QStringLiteral("PRODUTOS"));
    QVERIFY(w);
    // Pairs of (typed text, key expected). An EAN of P1 finds P1; an EAN that is not in
    // PRODUTOS_EAN shows no record and reports nothing.
    const QList<QPair<QString, QString>> cases{
        {"12", "12"}, {"7891000100103", "P1"}, {"7899999999999", ""}, {"P7", "P7"}};
    for (const auto &[typed, product] : cases) {
        Env::locate(w, typed);
        QCOMPARE(env.reported, QStringList());
        QCOMPARE(Env::masterKey(w), product);
    }
}

void TestFormCommands::recordCopy()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.addItems(1, {QStringLiteral("A1"), QStringLiteral("A2")});
    // A unique index on the master is never copied into.
    env.session.dados->execute(QStringLiteral("CREATE UNIQUE INDEX UX_PEDIDOS_TOTAL ON PEDIDOS (TOTAL)"));
    TFExecute *w = env.open();
    QVERIFY(w);
    // With no record shown, there is no source to take, so kSelectSource is reported.
    w->SpeedButton10Click();
    QCOMPARE(env.reported, QStringList{RecordCopy::kSelectSource});
    env.reported.clear();
    Env::locate(w, QStringLiteral("1"));
    w->SpeedButton10Click();
    // Locating order 1 first makes SpeedButton10 remember its key as the copy source.
    QCOMPARE(w->CopySourceKey, QStringLiteral("1"));
    // Copying needs an insert in progress; without one it reports kInsertFirst.
    w->SpeedButton28Click();
    QCOMPARE(env.reported, QStringList{RecordCopy::kInsertFirst});
    env.reported.clear();

    // The new order already has an item of its own: the copy replaces it.
    w->SpeedButton1Click();
    Dataset &master = w->session().model().masterDataSet();
    master.fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    Dataset &items = *Env::itemsGrid(w)->dataset();
    items.append();
    items.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("A1"));
    items.post();
    QCOMPARE(env.reported, QStringList());
    // The sample already has orders 1 and 2, so the new order's key is 3.
    const int newKey = master.keyField()->value().toInt();
    QCOMPARE(newKey, 3);
    // The copy brings source order 1's items A1 and A2 in place of the new order's own A1, and its
    // CLIENTE 1 over the 2 typed. TOTAL stays 0.
    w->SpeedButton28Click();
    QCOMPARE(env.reported, QStringList());
    QStringList shown;
    const int product = items.fieldByName(QStringLiteral("PRODUTO")).index();
    for (int r = 0; r < items.rowCount(); ++r)
        shown << items.valueAt(r, product).toString();
    QCOMPARE(shown, (QStringList{"A1", "A2"}));
    // Memo1 holds kDone and Memo2 is empty, so the copy recorded no errors.
    QCOMPARE(SharedDialogs::get<TFErros_Copia>().Memo1->toPlainText(), RecordCopy::kDone);
    QCOMPARE(SharedDialogs::get<TFErros_Copia>().Memo2->toPlainText(), QString());
    QCOMPARE(master.fieldByName(QStringLiteral("CLIENTE")).value().toInt(), 1);
    QCOMPARE(master.fieldByName(QStringLiteral("TOTAL")).value().toDouble(), 0.0);
    QCOMPARE(w->session().mode(), QLatin1Char('I'));

    // A cancel undoes the copy whole.
    {
        YesToConfirmations yes;
        w->SpeedButton17Click();
    }
    // After the cancel, PEDIDOS still has only its two orders, order 3 has no items, and order 1
    // keeps A1 and A2.
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")).toInt(), 2);
    QCOMPARE(env.productsOf(3), QStringList());
    QCOMPARE(env.productsOf(1), (QStringList{"A1", "A2"}));
}

void TestFormCommands::closeAsksOnce()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *w = env.open();
    QVERIFY(w);
    w->SpeedButton1Click();
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    {
        // Answering No to the close question keeps the window open and the insert going.
        YesToConfirmations no(false);
        QTest::mouseClick(w->toolButton(QStringLiteral("SpeedButton29")), Qt::LeftButton);
        QCOMPARE(no.asked, 1);
    }
    QVERIFY(w->isVisible());
    QCOMPARE(w->session().mode(), QLatin1Char('I'));
    {
        YesToConfirmations yes;
        // Answering Yes closes the window and discards the insert, so PEDIDOS still counts 2. Each
        // close attempt asks exactly once.
        w->SpeedButton29Click();
        QCOMPARE(yes.asked, 1);
    }
    QVERIFY(!w->isVisible());
    QCOMPARE(env.reported, QStringList());
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS")).toInt(), 2);
}

void TestFormCommands::synchronisation()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // A second installation of the same backend serves as the central server.
    std::unique_ptr<TestInstallation> central = TestInstallation::create(env.inst->backend());
    // Stores a named SQL instruction in INSTRUCOES_SQL of the local dictionary.
    const auto stored = [&env](const QString &name, const QString &text) {
        env.session.dicionario->execute(QStringLiteral("INSERT INTO ") +
                                            env.session.dicionario->dialect().qualified(NamedDatabases::kLocalDictionary,
                                                                                       QStringLiteral("INSTRUCOES_SQL")) +
                                            QStringLiteral(" (SQL, INSTRUCOES) VALUES (:N, :T)"),
                                        {{QStringLiteral("N"), name}, {QStringLiteral("T"), text}});
    };
    // Step names recorded in the central server's SYNC_QMZ, ordered by INICIO and then NOME.
    const auto steps = [&central] {
        const RowSet rows = central->data().select(QStringLiteral("SELECT NOME FROM SYNC_QMZ ORDER BY INICIO, NOME"));
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0).toString();
        return out;
    };
    stored(QStringLiteral("LOOKUP_CLIENTES"), QStringLiteral("UPDATE CLIENTES SET CIDADE = 'Sincronizada'"));
    stored(QStringLiteral("SYNC_PEDIDOS"), QStringLiteral("UPDATE PEDIDOS SET TOTAL = 5"));

    // No central server: nothing runs.
    TFExecute *w = env.open();
    QVERIFY(w);
    // Opening with no central server configured runs no instruction, so client 1's city stays
    // empty.
    QCOMPARE(env.cityOf(1), QString());
    QVERIFY(w->close());
    delete w;

    env.session.remoteServer = QStringLiteral("central");
    env.session.dadosRemoto = central->openData();
    w = env.open();
    QVERIFY(w);
    QCOMPARE(env.reported, QStringList());
    // With a remote server, opening runs the lookups in name order, LOOKUP_PRODUTOS included. Each
    // step is recorded on the central server, and the result is read on the window's own
    // connection.
    QCOMPARE(w->session().lookupNames(),
             (QStringList{"LOOKUP_CLIENTES", "LOOKUP_PRODUTOS", "SYNC_PEDIDOS"}));
    QCOMPARE(steps(), (QStringList{"LOOKUP_CLIENTES", "LOOKUP_PRODUTOS", "SYNC_PEDIDOS"}));
    QCOMPARE(env.cityOf(1, &w->session().connection()), QStringLiteral("Sincronizada"));
    QVERIFY(w->toolButton(QStringLiteral("SpeedButton31"))->isVisible());
    QVERIFY(w->close());
    delete w;

    // A failing step ends the run with its name; the window stays open.
    central->data().execute(QStringLiteral("DELETE FROM SYNC_QMZ"));
    // Makes LOOKUP_CLIENTES fail, so the run stops at its first step.
    env.session.dicionario->execute(QStringLiteral("UPDATE ") +
                                    env.session.dicionario->dialect().qualified(NamedDatabases::kLocalDictionary,
                                                                               QStringLiteral("INSTRUCOES_SQL")) +
                                    QStringLiteral(" SET INSTRUCOES = 'UPDATE TABELA_INEXISTENTE SET A = 1' "
                                                   "WHERE SQL = 'LOOKUP_CLIENTES'"));
    w = env.open();
    QVERIFY(w);
    // The failure reports kSyncFailed followed by the step's name. SYNC_QMZ stays empty, and no
    // modal dialog is left open.
    QCOMPARE(env.reported, QStringList{FormCommands::kSyncFailed + QStringLiteral("LOOKUP_CLIENTES")});
    QCOMPARE(steps(), QStringList());
    QVERIFY(w->isVisible());
    QVERIFY(!qobject_cast<QDialog *>(QApplication::activeModalWidget()));
}

void TestFormCommands::toolRights()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *w = env.open();
    QVERIFY(w);
    // Sets both FERRAMENTAS and BANCO_DADOS to 'N', then the given column to 'S', then reloads
    // user 1 so the window checks the new values. An empty argument leaves the user with neither
    // right.
    const auto grant = [&env](const QString &right) {
        env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET FERRAMENTAS = 'N', BANCO_DADOS = 'N'"));
        if (!right.isEmpty())
            env.session.dados->execute(QStringLiteral("UPDATE USUARIOS SET %1 = 'S'").arg(right));
        env.session.user.load(env.session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    };
    // Windows of parts not in this program are named by the factory.
    const auto notHere = [](const char *className) { return WindowFactory::missingMessage(QString::fromLatin1(className)); };
    struct Case
    {
        const char *entry;
        const char *right;
        QString granted; // what the user reads with the right
    };
    // Each case names a menu entry, or the SpeedButton50 button, and the right it needs. The first
    // three open windows the factory does not have, so even with the right the user reads
    // missingMessage for that class.
    const QList<Case> cases{{"abelas1", "BANCO_DADOS", notHere("TFTabelas")},
                            {"Formulrio1", "FERRAMENTAS", notHere("TFFormularios")},
                            {"SpeedButton50", "BANCO_DADOS", notHere("TFSQLAux")},
                            {"CamposForm", "FERRAMENTAS", {}},
                            {"ValidaoviaInstruesSQL1", "FERRAMENTAS", {}},
                            {"Ligar1", "BANCO_DADOS", {}},
                            {"No3", "BANCO_DADOS", {}},
                            {"No4", "BANCO_DADOS", {}},
                            {"Sim1", "FERRAMENTAS", {}}};
    for (const Case &c : cases) {
        const QString entry = QString::fromLatin1(c.entry);
        const auto press = [&] {
            CloseDialogs close;
            if (entry == QLatin1String("SpeedButton50"))
                QTest::mouseClick(w->toolButton(entry), Qt::LeftButton);
            else
                w->PopupMenu1->findChild<QAction *>(entry)->trigger();
        };
        // The window's switches. A refused entry must leave all three as they were.
        const auto switches = [w] {
            return QList<bool>{w->IdentityInsertOn, w->savePipeline().finalSaveActive,
                               w->savePipeline().integrationsActive};
        };
        const QList<bool> before = switches();
        grant({});
        env.reported.clear();
        press();
        QCOMPARE(env.reported, QStringList{QStringLiteral("Acesso Restrito...")});
        QCOMPARE(switches(), before);

        grant(QString::fromLatin1(c.right));
        env.reported.clear();
        press();
        // With the right granted, the user reads only the factory message for the first three
        // entries, and nothing for the others.
        QCOMPARE(env.reported, c.granted.isEmpty() ? QStringList() : QStringList{c.granted});
        if (entry == QLatin1String("CamposForm"))
            QVERIFY2(w->lastToolList().contains(QLatin1String(".CLIENTE\n")), qPrintable(w->lastToolList()));
    }
    // After all the granted entries have run, the tool list starts with "0", IDENTITY insert is
    // on, and the final save and the integrations are off.
    QVERIFY2(w->lastToolList().startsWith(QLatin1String("0")), qPrintable(w->lastToolList()));
    QVERIFY(w->IdentityInsertOn);
    QVERIFY(!w->savePipeline().finalSaveActive);
    QVERIFY(!w->savePipeline().integrationsActive);
    w->No1Click();
}

void TestFormCommands::menus()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    TFExecute *w = env.open();
    QVERIFY(w);
    // Collects the action texts, leaving out separators.
    const auto captions = [](const QMenu *menu) {
        QStringList out;
        for (const QAction *a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };
    QCOMPARE(captions(w->PopupMenu1),
             (QStringList{"Operações", "Navegação", "Fichário", "EDI de Exportação", "EDI de Importação", "Funções",
                          "Consultas Auxiliares", "Auto-Preenchimento", "Localizar EAN", "Integrações",
                          "Importação de Dados de Outras Fontes", "Desenvolvimento", "Sair", "Gantt"}));
    QCOMPARE(captions(w->Desenvolvimento1),
             (QStringList{"Tabelas", "Formulário", "Debug", "Campos do Formulário", "Componentes e Objetos ",
                          "Validação via Instruções SQL", "IDENTITY", "Exportar Dados para XML",
                          "Importar Dados do XML", "Desenvolvimento", "Atualizações e Integrações"}));
    QCOMPARE(captions(w->PopupMenu3), (QStringList{"Filtro", "Localizador", "Ordenação", "Filtros Especiais",
                                                   "Limpar Filtros Especiais"}));

    // The tools button opens the tools menu at its corner, a right click
    // over a grid the grid menu.
    QToolButton *tools = w->toolButton(QStringLiteral("SpeedButton12"));
    QTest::mouseClick(tools, Qt::LeftButton);
    QTRY_VERIFY(w->PopupMenu1->isVisible());
    // Kept on the screen, it may move left; never up or down.
    QCOMPARE(w->PopupMenu1->pos().y(), tools->mapToGlobal(QPoint(15, 15)).y());
    w->PopupMenu1->hide();
    DataGrid *grid = Env::itemsGrid(w);
    const QPoint inGrid = grid->viewport()->mapToGlobal(QPoint(5, 5));
    // A right click over the items grid, sent to the window, opens the grid menu PopupMenu3, gives
    // the grid focus and leaves the tools menu closed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, w->mapFromGlobal(inGrid), inGrid);
    QApplication::sendEvent(w, &event);
    QTRY_VERIFY(w->PopupMenu3->isVisible());
    QVERIFY(!w->PopupMenu1->isVisible());
    QVERIFY(grid->hasFocus());
    w->PopupMenu3->actions().at(1)->trigger(); // "Localizador"
    // The "Localizador" action shows the grid's search bar.
    QVERIFY(grid->isSearchBarVisible());
}

QTEST_MAIN(TestFormCommands)
#include "tst_formcommands.moc"
