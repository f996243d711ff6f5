// A form window's functions, through the real order window opened by its
// registration: the routine parser as a table, a function refused outside an
// operation and one failing with its log row, the record still inserting,
// and a rule's EXEC_FORM leaving the new window inserting.

#include "ChildWindowShell.h"
#include "SampleSession.h"

#include "common/db/NamedDatabases.h"
#include "common/db/SqlDialect.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "engine/records/FormCommands.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/WindowRuleHost.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestFormCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanup() { ErrorReporter::setHandler({}); }
    void functionParser_data();
    void functionParser();
    void functionRefusedOrFailing();
    void ruleOpensAFormInserting();
};

namespace {

struct Env : SampleSession
{
    QStringList reported;
    ChildWindowShell shell;

    explicit Env(std::unique_ptr<TestInstallation> installation)
        : SampleSession(std::move(installation)), shell(session, [](WindowFactory &f) { registerEngineWindows(f); })
    {
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        session.options.setEdit(1, QStringLiteral("ADMIN"));
        session.configureExecutionLog();
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        for (const char *form : {"PEDIDOS", "CLIENTES"})
            session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                                  "ALTERACAO, EXCLUSAO, NAVEGACAO, CONSULTA) "
                                                  "VALUES (1, :F, 'S', 'S', 'S', 'S', 'S')"),
                                   {{QStringLiteral("F"), QString::fromLatin1(form)}});
    }
    ~Env() { session.executionLog.flush(); }

    void setFunctions(const QStringList &routines)
    {
        session.dicionario->execute(QStringLiteral("DELETE FROM FUNCOES WHERE FORMULARIO = 'PEDIDOS'"));
        for (int i = 0; i < routines.size(); ++i)
            session.dicionario->execute(QStringLiteral("INSERT INTO FUNCOES (FORMULARIO, ORDEM, DESCRICAO, ROTINA) "
                                                       "VALUES ('PEDIDOS', :O, :D, :R)"),
                                        {{QStringLiteral("O"), (i + 1) * 10},
                                         {QStringLiteral("D"), QStringLiteral("Função %1").arg(i + 1)},
                                         {QStringLiteral("R"), routines[i]}});
    }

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

    TFExecute *open(const QString &form = QStringLiteral("PEDIDOS"))
    {
        auto *w = qobject_cast<TFExecute *>(shell.open(OpenRequest::forObject(QStringLiteral("TFExecute"),
                                                                              QStringLiteral("FORM_"), form)));
        if (w) {
            w->resize(900, 700);
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w))
                qWarning("window not active");
        }
        return w;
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
    QList<std::optional<QString>> answers;
    QStringList asked;
    QTimer timer;

    explicit Prompts(QList<std::optional<QString>> given) : answers(std::move(given))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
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

// Answers Yes to every shared confirmation while it lives (a cancel asks).
struct YesToConfirmations
{
    QTimer timer;
    YesToConfirmations()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [] {
            TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
            if (dialog.isVisible())
                QTest::mouseClick(dialog.btnSim, Qt::LeftButton);
        });
        timer.start();
    }
};

} // namespace

void TestFormCommands::functionParser_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("prompts"); // name=text
    QTest::addColumn<bool>("registry");
    QTest::addColumn<bool>("runs");
    QTest::newRow("plain") << "UPDATE T SET A = 1" << "UPDATE T SET A = 1" << QStringList() << false << true;
    QTest::newRow("registry alone") << "--CONSULTA_RECEITA" << "--CONSULTA_RECEITA" << QStringList() << true << false;
    QTest::newRow("registry with a select")
        << "--CONSULTA_RECEITA\nselect 1" << "--CONSULTA_RECEITA\nselect 1" << QStringList() << true << true;
    QTest::newRow("invoice") << "--CONSULTA_NFE\nSELECT 1" << "--CONSULTA_NFE\nSELECT 1" << QStringList() << false
                             << false;
    QTest::newRow("edi export") << "--EDI_EXPORT=X\nSELECT 1" << "--EDI_EXPORT=X\nSELECT 1" << QStringList() << false
                                << false;
    QTest::newRow("edi") << "--EDI=X" << "--EDI=X" << QStringList() << false << false;
    QTest::newRow("two prompts") << "#DE=Data inicial\r\n#ate = Data final\r\nSELECT :DE, :ATE"
                                 << "\n\nSELECT :DE, :ATE" << QStringList{"DE=Data inicial", "ATE= Data final"} << false
                                 << true;
    QTest::newRow("# without = is sql") << "#TMP\nSELECT 1" << "#TMP\nSELECT 1" << QStringList() << false << true;
}

void TestFormCommands::functionParser()
{
    QFETCH(QString, routine);
    QFETCH(QString, sql);
    QFETCH(QStringList, prompts);
    QFETCH(bool, registry);
    QFETCH(bool, runs);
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
    w->FuncaoClick(1);
    QCOMPARE(env.reported, QStringList{FormCommands::kFunctionNotPending});
    env.reported.clear();

    w->SpeedButton1Click();
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    w->FuncaoClick(1);
    QCOMPARE(env.reported.size(), 1);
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
    orders->input()->ruleHost().openFormForInsert(QStringLiteral("CLIENTES"));
    QCOMPARE(env.reported, QStringList());
    TFExecute *clients = env.shell.childrenOf<TFExecute>().last();
    QCOMPARE(clients->objectName(), QStringLiteral("FORM_CLIENTES"));
    QCOMPARE(clients->session().mode(), QLatin1Char('I'));
    QVERIFY(clients->session().operationPending());
    QCOMPARE(clients->session().calledExternally, QStringLiteral("S"));
}

QTEST_MAIN(TestFormCommands)
#include "tst_formcommands.moc"
