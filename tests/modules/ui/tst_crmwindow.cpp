// The CRM window offscreen with the program's real registrations and the
// real form windows its buttons open, on both backends: lists and
// searches, an action included from the CRM and saved in its form window
// (the list re-read on it) and confirmed, a message filed under the
// account, the action dialog's results, "Alterar Cadastro" on an account
// that is company and person, the task tabs, and messages imported from a
// mailbox the test SMTP server delivered them into.
#include "ChildWindowShell.h"
#include "CrmTables.h"
#include "DeliveredMail.h"
#include "ModalAnswers.h"
#include "PerBackend.h"
#include "SampleBusiness.h"
#include "SampleBusinessTables.h"
#include "SampleSession.h"

#include "common/dictionary/DictionaryRows.h"
#include "dialogs/ErrorReporter.h"
#include "engine/form/FormSession.h"
#include "engine/form/FormModel.h"
#include "common/dataset/Dataset.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "modules/ui/CrmMailChooser.h"
#include "modules/ui/ModuleWindows.h"
#include "modules/ui/TFAcoes_CRM.h"
#include "modules/CrmService.h"
#include "modules/ui/CrmGrid.h"
#include "modules/ui/TFCRM.h"
#include "modules/ui/TFGED.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds a dictionary field whose name and title are both the given Latin-1 text. The decimal
// count stays empty unless passed, as the "N" fields below pass 0.
FieldDef crmField(const char *campo, const char *tipo, int tamanho, std::optional<int> decimal = std::nullopt)
{
    return DictionaryRows::field(QString::fromLatin1(campo), QString::fromLatin1(campo), QString::fromLatin1(tipo),
                                 tamanho, decimal);
}

// Fixture for one backend. The constructor fills the dictionary and data connections; open() shows
// the CRM window; closeAll() runs after each test. Messages ErrorReporter would show are collected
// in `reported` rather than shown.
struct Env : SampleSession
{
    // Filled by the handler that open() installs and cleared by open(). Tests compare it to an
    // empty list to show a step raised no error, and clear it between steps.
    QStringList reported;
    // Hosts every window the tests open, the CRM window and the forms its buttons open alike.
    std::unique_ptr<ChildWindowShell> shell;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        // filedMessagesOfTheAccount expects the message file it opens to lie under this root.
        session.installRoot = inst->root();
        Connection &d = *session.dados;
        Connection &dic = *session.dicionario;
        // The forms the tests open are described in the dictionary; the
        // other tables the lists read are made directly.
        QList<FieldDef> acoes{crmField("ACAO", "+", 10), crmField("ENTIDADE", "N", 15, 0),
                              crmField("NOME", "A", 100), crmField("CIDADE", "A", 60),
                              crmField("FOLLOW_UP", "D", 1), crmField("STATUS", "A", 1),
                              crmField("FORMULARIO", "A", 50), crmField("USUARIO_LOGADO", "N", 10, 0),
                              crmField("TIPO_ACAO", "N", 5, 0), crmField("SAUDACAO", "A", 100),
                              crmField("TELEFONE", "A", 30)};
        // Adds eight more text fields, each "A" of size 60, after the eleven above.
        for (const char *c : {"CONTATO", "TIPO_ENDERECO", "ENDERECO", "NUMERO", "COMPLEMENTO", "BAIRRO", "CEP",
                              "ESTADO"})
            acoes << crmField(c, "A", 60);
        // Index 5 is STATUS (ACAO 0, ENTIDADE 1, NOME 2, CIDADE 3, FOLLOW_UP 4). The default is
        // written as a quoted SQL literal, so a new action starts as 'P', the same status
        // addAction inserts.
        acoes[5].padrao = QStringLiteral("'P'");
        const TableDef acoesTable = DictionaryRows::table(QStringLiteral("ACOES"), QStringLiteral("Ações"), 100101, acoes);
        // The name is the third field: a saved company is searched for by it.
        const TableDef pj = DictionaryRows::table(QStringLiteral("PESSOAS_JURIDICAS"), QStringLiteral("Empresas"), 100102,
                                                  {crmField("ENTIDADE", "N", 15, 0), crmField("INSCRICAO_FEDERAL", "A", 20),
                                                   crmField("NOME", "A", 100)});
        const TableDef pf = DictionaryRows::table(QStringLiteral("PESSOAS_FISICAS"), QStringLiteral("Pessoas"), 100103,
                                                  {crmField("ENTIDADE", "N", 15, 0), crmField("NOME", "A", 100)});
        // The three tables go into both connections: their descriptions into the dictionary, and
        // the tables themselves into the data connection by the next call.
        SampleBusinessTables::add(dic, d, {acoesTable, pj, pf});
        CrmTables::create(d, {QStringLiteral("ACOES"), QStringLiteral("PESSOAS_JURIDICAS"),
                              QStringLiteral("PESSOAS_FISICAS")});
        // Each form gets the next number, so ACOES is 200101, PESSOAS_JURIDICAS 200102 and
        // PESSOAS_FISICAS 200103.
        qint64 numid = 200101;
        for (const TableDef &t : {acoesTable, pj, pf}) {
            // Each form takes its table's name, which is the code tests pass to form() and the
            // name the CRM opens it by.
            FormDef f;
            f.formulario = t.tabela;
            f.descricao = t.descricao;
            f.numid = numid++;
            f.views = {SampleBusiness::view(10, 2, t, t.descricao)};
            DictionaryRows::writeForm(dic, f);
            // User 1 gets every right on the three forms. actionsNeedTheirForm removes the ACOES
            // form row itself, and these rights alone then do not let the buttons open it.
            d.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                     "EXCLUSAO, NAVEGACAO, VISUALIZACAO) VALUES (1, :F, 'S', 'S', 'S', 'S', 'S')"),
                      {{QStringLiteral("F"), t.tabela}});
        }
        // Account 1's COR of 255 is what listsAndSearches expects to see as red, QColor(255, 0,
        // 0), in the status cell. Account 2 has no colour.
        d.execute(QStringLiteral("INSERT INTO ENTIDADES (ENTIDADE, NOME, NOME_FANTASIA, COR) VALUES "
                                 "(1, 'JOAO DA SILVA', 'SILVA MATERIAIS', 255), (2, 'MARIA SOUZA', 'SOUZA', NULL)"));
        // The contact ANA is reached at DDD 11, number 5555. newRecordFromATaskTabGetsTheContext
        // types "115555", 11 followed by 5555, and expects the saved action's greeting to be
        // "ANA".
        d.execute(QStringLiteral("INSERT INTO TELEFONES (ENTIDADE, CONTATO, DDD, NUMERO) VALUES (1, 'ANA', 11, 5555)"));
        // Account 1 is both a company and a person, so "Alterar Cadastro" must open both forms.
        d.execute(QStringLiteral("INSERT INTO PESSOAS_JURIDICAS (ENTIDADE, NOME) VALUES (1, 'JOAO DA SILVA')"));
        d.execute(QStringLiteral("INSERT INTO PESSOAS_FISICAS (ENTIDADE, NOME) VALUES (1, 'JOAO DA SILVA')"));
        // The spaces around the numbers test that the list is read by value. taskTabs expects tabs
        // for orders 1, 2 and 10, and none for order 3, which is not in the list.
        d.execute(QStringLiteral("UPDATE USUARIOS SET CRM_ATIVOS = ' 1 , 2,10' WHERE USUARIO = 1"));
        // A login sees its own leads.
        dic.execute(QStringLiteral("INSERT INTO INSTRUCOES_SQL (SQL, INSTRUCOES) VALUES "
                                   "('UDF_USUARIO_PROPRIETARIOS_CRM', 'SELECT :P1 AS USUARIO_PROPRIETARIO')"));
        // listsAndSearches binds "MARIA%" to :PARAMETRO, which finds only account 2.
        dic.execute(QStringLiteral("INSERT INTO FILTROS_ESPECIAIS (OPCAO, DESCRICAO, INSTRUCAO) VALUES "
                                   "(1, 'Por Nome', 'SELECT ENTIDADE FROM ENTIDADES WHERE NOME LIKE :PARAMETRO')"));
        // Order 1 lists the account's actions and opens from the "ACOES" trigger. Order 2 has no
        // statement, so its tab gets neither panel nor grid. Order 3 is not active for the user.
        // Order 10 reads a table that does not exist, so its tab shows an error label. @LOGIN is
        // replaced by the login, which taskTabs sends with a quote in it.
        dic.execute(QStringLiteral(
            "INSERT INTO CRM_PARAMS (ORDEM, TITULO, ACIONAMENTO, SQL) VALUES "
            "(1, 'Ações da Conta', 'ACOES', 'SELECT ACAO, NOME, @LOGIN AS LOGIN FROM ACOES WHERE ENTIDADE = :ENTIDADE "
            "ORDER BY ACAO'), "
            "(2, 'Sem Consulta', NULL, ''), (3, 'Inativa', NULL, 'SELECT 1 AS UM'), "
            "(10, 'Com Falha', NULL, 'SELECT X FROM TABELA_QUE_NAO_EXISTE')"));
        // All four columns belong to order 1. INEXISTENTE is not in the statement's result and is
        // skipped, which leaves three titles. A TAMANHO of 8 is expected to give a column width of
        // 64.
        dic.execute(QStringLiteral("INSERT INTO CRM_CAMPOS (ORDEM, ORDEM_CAMPO, CAMPO, TITULO, TAMANHO) VALUES "
                                   "(1, 1, 'ACAO', 'Ação', 8), (1, 2, 'NOME', 'Nome', 30), "
                                   "(1, 3, 'INEXISTENTE', 'Não Existe', 10), (1, 4, 'LOGIN', 'Login', 10)"));
        // Both registrations are needed: the CRM window comes from the module windows and the
        // TFExecute forms from the engine windows.
        shell = std::make_unique<ChildWindowShell>(session, [](WindowFactory &f) {
            registerEngineWindows(f);
            registerModuleWindows(f);
        });
    }

    // The shell is reset first, so the windows are gone before the log is flushed and the error
    // handler is removed.
    ~Env()
    {
        shell.reset();
        session.executionLog.flush();
        // The handler captures this Env, so it must not outlive it.
        ErrorReporter::setHandler({});
    }

    // Sets the login on user 1 and reloads session.user from the table, so the CRM window sees the
    // new login. Returns null if the shell opens something other than a TFCRM.
    TFCRM *open(const QString &login = QStringLiteral("ADMIN"))
    {
        Connection &d = *session.dados;
        // The login is bound as a parameter, so a login such as O'NEIL is written as it stands.
        d.execute(QStringLiteral("UPDATE USUARIOS SET LOGIN = :L WHERE USUARIO = 1"), {{QStringLiteral("L"), login}});
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        reported.clear();
        // Each UserError is appended here instead of being shown, so tests can check the exact
        // wording of a message.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        auto *w = qobject_cast<TFCRM *>(shell->open(OpenRequest::forWindow(QStringLiteral("TFCRM"), QStringLiteral("FCRM"))));
        if (w)
            w->resize(1000, 700);
        return w;
    }

    // Runs after every test function. A QPointer to a window already deleted holds null, and
    // deleting null does nothing. ACOES is emptied because the Env, and so its database, is reused
    // by the next test.
    void closeAll()
    {
        for (const QPointer<QObject> &c : std::as_const(shell->children))
            delete c.data();
        shell->children.clear();
        session.dados->execute(QStringLiteral("DELETE FROM ACOES"));
    }

    // Looks up the child named "FORM_" plus the code. Returns null when no such child exists or
    // when it is not a TFExecute.
    TFExecute *form(const char *code)
    {
        return qobject_cast<TFExecute *>(shell->FindChildByName(QStringLiteral("FORM_") + QString::fromLatin1(code)));
    }

    // Inserts a pending ('P') action for user 1 and returns the generated ACAO, taken from the
    // first returned value. The third argument is REG_MASTER_ORIGEM, not the account:
    // actionDialogResults passes 2 there while ENTIDADE stays 1.
    qint64 addAction(const char *nome, const QString &formulario, const QVariant &origem, qint64 entidade = 1)
    {
        return session.dados
            ->insertReturning(QStringLiteral("ACOES"),
                              QStringLiteral("INSERT INTO ACOES (NOME, STATUS, USUARIO_LOGADO, FORMULARIO, "
                                             "REG_MASTER_ORIGEM, ENTIDADE) VALUES (:N, 'P', 1, :F, :O, :E)"),
                              {{QStringLiteral("N"), QString::fromLatin1(nome)},
                               {QStringLiteral("F"), formulario},
                               {QStringLiteral("O"), origem},
                               {QStringLiteral("E"), entidade}},
                              {QStringLiteral("ACAO")})
            .firstValue()
            .toLongLong();
    }
};

// The search runs when Return is pressed, so setting the text alone would leave the grid
// unchanged.
void enter(QLineEdit *box, const QString &text)
{
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Reads the display text of each row in one column, in the view's current order, so the result
// follows any sorting. It is empty when the model has no rows.
QStringList crmCells(QTableView *g, int column)
{
    QStringList out;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        out << g->model()->index(r, column).data().toString();
    return out;
}

} // namespace

// Every test runs once for each backend row. PER_BACKEND gives a test the Env of the current row,
// and that Env is kept across tests, so its database carries rows left by earlier tests.
class TestCrmWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One data row is added per backend, and every test function runs once for each.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void cleanupTestCase() { mEnvironments.clear(); }
    // No Env may exist for the current row yet, so the pointer is checked.
    void cleanup()
    {
        if (Env *env = mEnvironments.current())
            env->closeAll();
    }
    void listsAndSearches();
    void actionIncludedFromTheCrmAndConfirmed();
    void actionDialogResults_data();
    void actionDialogResults();
    void changingAnAccountOpensBothForms();
    void companySavedFromTheCrmIsFoundAgain();
    void taskTabs();
    void gridsShowTheStatementsOrderAndSortByValue();
    void taskTabDatesShowAndSortByValue();
    void newRecordFromATaskTabGetsTheContext();
    void filedMessagesOfTheAccount();
    void messagesImportedFromTheMailbox();
    // Last: it takes the form "ACOES" out of the dictionary.
    void actionsNeedTheirForm();

private:
    // The mailbox, delivered once for both backends.
    const DeliveredMail &mailbox();

    PerBackend<Env> mEnvironments;
    // Holds the directory the test SMTP server delivers into, for as long as the test object
    // lives.
    QTemporaryDir mMailDir;
    // Created only on the first call to mailbox().
    std::unique_ptr<DeliveredMail> mMail;
};

// On the first call this delivers three messages: two raw ones with encoded sender and subject
// headers, then one sent through the program's own sender, which is the newest. Later calls and
// the other backend reuse the same mailbox.
const DeliveredMail &TestCrmWindow::mailbox()
{
    if (!mMail) {
        mMail = std::make_unique<DeliveredMail>(mMailDir.filePath(QStringLiteral("smtp")));
        // Headers are separated by CRLF, and an empty line separates them from the body. sendRaw
        // returns false when the server refuses the message.
        const auto raw = [this](const char *from, const char *subject, const char *date) {
            const QByteArray bytes = QByteArray("From: ") + from + "\r\nTo: vendas@loja.test\r\nSubject: " + subject +
                                     "\r\nDate: " + date + "\r\n\r\nMensagem de teste.\r\n";
            return mMail->sendRaw(QStringLiteral("cliente@exemplo.test"), QStringLiteral("vendas@loja.test"), bytes);
        };
        // A refusal only warns. Tests that read the mailbox then fail on its contents instead.
        if (!raw("=?ISO-8859-1?Q?Jo=E3o_Ara=FAjo?= <joao@exemplo.com.br>", "=?ISO-8859-1?Q?Cota=E7=E3o?=",
                 "Mon, 02 Mar 2026 09:15:00 -0300") ||
            !raw("=?UTF-8?B?TcOhcmNpYSBHb27Dp2FsdmVz?= <marcia@exemplo.com.br>", "=?UTF-8?B?UGVkaWRvIGRlIHBlw6dhcw==?=",
                 "Tue, 03 Mar 2026 14:30:00 +0000"))
            qWarning("the test SMTP server refused a message");
        // The newest: sent now by the program's own sender.
        mMail->send(QStringLiteral("vendas@loja.test"), QStringLiteral("cliente@exemplo.test"),
                    QStringLiteral("Orçamento de ação"), QStringLiteral("Segue o orçamento."));
    }
    return *mMail;
}

void TestCrmWindow::listsAndSearches()
{
    PER_BACKEND(env, mEnvironments);
    TFCRM *w = env->open();
    QVERIFY(w);
    // The window is opened by its registered name "TFCRM" and takes "FCRM" as its object name.
    QCOMPARE(w->windowTitle(), QStringLiteral("Customer Relationship Management"));
    QCOMPARE(w->objectName(), QStringLiteral("FCRM"));
    QStringList pages;
    // Only visible tabs are counted, so hidden pages are left out of the expected list.
    for (int i = 0; i < w->PageControl->count(); ++i) {
        if (w->PageControl->isTabVisible(i))
            pages << w->PageControl->tabText(i);
    }
    QCOMPARE(pages, (QStringList{QStringLiteral("Ações"), QStringLiteral("Leads"), QStringLiteral("Contas"),
                                 QStringLiteral("Oportunidades"), QStringLiteral("E-Mail")}));
    // Every page of the five gets its own "Sair" button.
    for (QWidget *page : {w->TabAcoes, w->TabLeads, w->TabContas, w->TabOportunidades, w->TabEmail})
        QVERIFY(w->button(page, QStringLiteral("Sair")));
    // The list opens empty: no box is filled.
    QCOMPARE(w->GridEntidades->rowCount(), 0);
    // The tab with a failing statement says so; nothing else is reported.
    QCOMPARE(env->reported, QStringList());

    // The two words are not adjacent in 'JOAO DA SILVA', yet they find account 1 and only it.
    enter(w->Edit1, QStringLiteral("joao silva"));
    QCOMPARE(crmCells(w->GridEntidades, 0), QStringList{QStringLiteral("1")});
    // Focus moves to the grid. Offscreen, the window may not be active, and then this is not
    // checked.
    QVERIFY(w->GridEntidades->hasFocus() || !w->isActiveWindow());
    // Column 6 is the status cell. Account 1's COR of 255 shows as red in both the background and
    // the foreground.
    const QModelIndex status = w->GridEntidades->model()->index(0, 6);
    QCOMPARE(status.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(status.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));

    // "12a" is not a number: one message names the text, and the grid keeps the single row it had.
    enter(w->EditEntidade, QStringLiteral("12a"));
    QCOMPARE(env->reported.size(), 1);
    QVERIFY(env->reported.first().contains(QStringLiteral("12a")));
    QCOMPARE(w->GridEntidades->rowCount(), 1);
    w->EditEntidade->clear();
    env->reported.clear();

    // A special filter with PARAMETRO needs its key.
    QCOMPARE(w->ComboFiltro->currentText(), QStringLiteral("Por Nome"));
    // An empty key with a filter that uses :PARAMETRO is refused before any search runs.
    QTest::keyClick(w->EditChave, Qt::Key_Return);
    QCOMPARE(env->reported, QStringList{QStringLiteral("Informe a Chave")});
    enter(w->EditChave, QStringLiteral("MARIA%"));
    QCOMPARE(crmCells(w->GridEntidades, 0), QStringList{QStringLiteral("2")});

    // "Número" that is not a number.
    env->reported.clear();
    // A non-numeric "Número" gets a message asking for the tab and the record number.
    enter(w->EditNumero, QStringLiteral("dez"));
    QCOMPARE(env->reported, QStringList{QStringLiteral(
                                "Selecione a Guia para Efetuar a Busca e Informe o Número do Registro Desejado...")});
}

void TestCrmWindow::actionIncludedFromTheCrmAndConfirmed()
{
    PER_BACKEND(env, mEnvironments);
    TFCRM *w = env->open();
    // Account 1 is searched for first, so the form window is opened from a CRM with an account
    // chosen.
    enter(w->Edit1, QStringLiteral("silva"));
    w->button(w->TabAcoes, QStringLiteral("Incluir Ação"))->click();
    QCOMPARE(env->reported, QStringList());
    TFExecute *form = env->form("ACOES");
    QVERIFY(form);
    // The form opens to include a record, marked as called from outside.
    QCOMPARE(form->session().mode(), QLatin1Char('I'));
    QCOMPARE(form->session().calledExternally, QStringLiteral("S"));

    // One window of the form at a time, with the actions' own message.
    w->button(w->TabAcoes, QStringLiteral("Incluir Ação"))->click();
    QCOMPARE(env->reported, QStringList{QStringLiteral("Existe Uma Instancia Aberta do Formulário de Ação, Favor "
                                                       "Fechar Antes de Abrir um Novo Registro...")});
    env->reported.clear();

    // The test fills the fields on the master dataset directly, then saves with the form's
    // SpeedButton3.
    Dataset &master = form->session().model().masterDataSet();
    master.fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Ligar para o João"));
    master.fieldByName(QStringLiteral("ENTIDADE")).setValue(1);
    form->toolButton(QStringLiteral("SpeedButton3"))->click();
    QCOMPARE(env->reported, QStringList());
    // The save re-read the actions.
    QCOMPARE(crmCells(w->GridAcoes, 1), QStringList{QStringLiteral("Ligar para o João")});
    // After the save the grid's current action is the saved one, which gives the key checked
    // below.
    const qint64 acao = w->currentAcao();
    QVERIFY(acao > 0);

    // Armed before the click because the dialog is modal: the click does not return until the
    // dialog closes, and the timer fires inside its event loop.
    whenModal<TFAcoes_CRM>([](TFAcoes_CRM *d) { d->btnBaixar->click(); });
    w->button(w->TabAcoes, QStringLiteral("Confirmar Ação"))->click();
    QCOMPARE(env->reported, QStringList());
    // Once confirmed ('B'), the action is no longer in the list.
    QCOMPARE(w->GridAcoes->rowCount(), 0);
    QCOMPARE(env->session.dados
                 ->selectValue(QStringLiteral("SELECT STATUS FROM ACOES WHERE ACAO = :A"), {{QStringLiteral("A"), acao}})
                 .toString(),
             QStringLiteral("B"));

    // A message from the mailbox filed under the account searched for.
    const QString maildir = mailbox().maildir();
    // Emptied so the grid shows only the message imported here.
    env->session.dados->execute(QStringLiteral("DELETE FROM CRM_EMAIL"));
    // The chooser opens the delivered mailbox and imports only its first row, which the grid then
    // shows as "Cotação".
    whenModal<CrmMailChooser>([maildir](CrmMailChooser *c) {
        c->openMailbox(maildir);
        c->GridMensagens->selectRow(0);
        c->btnImportar->click();
    });
    w->button(w->TabEmail, QStringLiteral("Importar E-Mails"))->click();
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(crmCells(w->GridEmail, 3), QStringList{QStringLiteral("Cotação")});
}

// Each row gives the action's FORMULARIO, the dialog button pressed, the CRM page expected
// afterwards, and the form expected to open, if any.
void TestCrmWindow::actionDialogResults_data()
{
    QTest::addColumn<QString>("formulario");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("openedForm");
    QTest::newRow("Agendar") << QString() << QStringLiteral("Agendar") << QStringLiteral("Ações") << QString();
    // With [CONTAS], the Contas page opens on the action's origin, here account 2.
    QTest::newRow("Acionamento [CONTAS]") << QStringLiteral("[CONTAS]") << QStringLiteral("Acionamento")
                                          << QStringLiteral("Contas") << QString();
    // With [LEADS] and no listed lead of that origin, the page stays on Ações.
    QTest::newRow("Acionamento [LEADS], lead not listed") << QStringLiteral("[LEADS]") << QStringLiteral("Acionamento")
                                                          << QStringLiteral("Ações") << QString();
    QTest::newRow("Acionamento of a form") << QStringLiteral("PESSOAS_FISICAS") << QStringLiteral("Acionamento")
                                           << QStringLiteral("Ações") << QStringLiteral("PESSOAS_FISICAS");
    // With no form to open, Acionamento leaves the dialog visible.
    QTest::newRow("Acionamento without a form stays open")
        << QString() << QStringLiteral("Acionamento") << QStringLiteral("Ações") << QString();
}

void TestCrmWindow::actionDialogResults()
{
    PER_BACKEND(env, mEnvironments);
    QFETCH(QString, formulario);
    QFETCH(QString, pressed);
    QFETCH(QString, page);
    QFETCH(QString, openedForm);
    // Origin 2 is what the [CONTAS] row expects to become the current account. The account of the
    // action itself stays 1.
    const qint64 acao = env->addAction("Visitar", formulario, 2);
    TFCRM *w = env->open();
    // This is the only action, so it is current when the window opens.
    QCOMPARE(w->currentAcao(), acao);
    bool stayedOpen = false;
    // The time picked in the dialog, which "Agendar" must store in FOLLOW_UP.
    const QDateTime when(QDate(2031, 5, 6), QTime(14, 30));
    // Captures by reference. This holds because the dialog runs, and is answered, inside the
    // double click below.
    whenModal<TFAcoes_CRM>([&](TFAcoes_CRM *d) {
        d->DateTimePicker1->setDateTime(when);
        QPushButton *b = pressed == QLatin1String("Agendar") ? d->btnAgendar : d->btnAcionamento;
        b->click();
        // Read right after the click. If the dialog is still visible, "Voltar" closes it so the
        // modal loop ends and the test goes on.
        stayedOpen = d->isVisible();
        if (stayedOpen)
            d->btnVoltar->click();
    });
    // The window must be shown before visualRect gives a point that the mouse events can hit.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QPoint cell = w->GridAcoes->visualRect(w->GridAcoes->model()->index(0, 0)).center();
    // The first click selects the row, and the double click opens the action dialog on it.
    QTest::mouseClick(w->GridAcoes->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(w->GridAcoes->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(w->PageControl->tabText(w->PageControl->currentIndex()), page);
    // Only the row tagged "stays open" expects the dialog to remain visible after the button.
    QCOMPARE(stayedOpen, QTest::currentDataTag() == QByteArray("Acionamento without a form stays open"));
    if (pressed == QLatin1String("Agendar"))
        QCOMPARE(env->session.dados
                     ->selectValue(QStringLiteral("SELECT FOLLOW_UP FROM ACOES WHERE ACAO = :A"),
                                   {{QStringLiteral("A"), acao}})
                     .toDateTime(),
                 when);
    if (page == QLatin1String("Contas"))
        QCOMPARE(w->currentEntidade(), 2);
    if (!openedForm.isEmpty()) {
        TFExecute *f = env->form("PESSOAS_FISICAS");
        QVERIFY(f);
        QCOMPARE(f->session().mode(), QLatin1Char('I'));
    }
}

void TestCrmWindow::changingAnAccountOpensBothForms()
{
    PER_BACKEND(env, mEnvironments);
    TFCRM *w = env->open();
    // Makes account 1 current, which both forms must then show.
    enter(w->EditEntidade, QStringLiteral("1"));
    w->button(w->TabContas, QStringLiteral("Alterar Cadastro"))->click();
    QCOMPARE(env->reported, QStringList());
    for (const char *code : {"PESSOAS_JURIDICAS", "PESSOAS_FISICAS"}) {
        TFExecute *f = env->form(code);
        QVERIFY2(f, code);
        // 'A' is the mode both forms open in to change the account's record.
        QCOMPARE(f->session().mode(), QLatin1Char('A'));
        QCOMPARE(f->session().model().masterDataSet().fieldByName(QStringLiteral("ENTIDADE")).asInteger(), 1);
    }
}

void TestCrmWindow::taskTabs()
{
    PER_BACKEND(env, mEnvironments);
    // One action per account. Only the one for account 1 is listed once that account is searched
    // for.
    const qint64 first = env->addAction("Da conta 1", {}, {}, 1);
    env->addAction("Da conta 2", {}, {}, 2);
    // A login with a quote is bound, never pasted.
    TFCRM *w = env->open(QStringLiteral("O'NEIL"));
    QCOMPARE(env->reported, QStringList());
    const QList<TFCRM::TaskTab> &tabs = w->taskTabs();
    // Orders 1, 2 and 10 give three tabs; order 3 is not active for the user.
    QCOMPARE(tabs.size(), 3);
    QCOMPARE(w->PageTarefas->tabText(0), QStringLiteral("Ações da Conta"));
    QCOMPARE(w->PageTarefas->tabText(1), QStringLiteral("Sem Consulta"));
    QCOMPARE(w->PageTarefas->tabText(2), QStringLiteral("Com Falha"));
    QVERIFY(tabs[0].panel && tabs[0].grid);
    // Order 2 has no statement, so its tab has neither panel nor grid.
    QVERIFY(!tabs[1].panel && !tabs[1].grid);
    QVERIFY(!tabs[2].panel);
    // The failing statement leaves no panel, only a label that holds its error. listsAndSearches
    // checks that nothing else is reported.
    QVERIFY(tabs[2].error && !tabs[2].error->text().isEmpty());
    // Only order 1 has an ACIONAMENTO, so the menu holds one entry.
    QCOMPARE(w->PopupFuncoes->actions().size(), 1);
    QCOMPARE(w->PopupFuncoes->actions().first()->text(), QStringLiteral("Ações da Conta"));
    // Opened with ENTIDADE unbound: nothing; the missing column skipped.
    QCOMPARE(tabs[0].grid->model()->rowCount(), 0);
    QStringList titles;
    for (int c = 0; c < tabs[0].grid->model()->columnCount(); ++c)
        titles << tabs[0].grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{QStringLiteral("Ação"), QStringLiteral("Nome"), QStringLiteral("Login")}));
    // TAMANHO 8 gives 64 pixels.
    QCOMPARE(tabs[0].grid->columnWidth(0), 64);

    enter(w->EditEntidade, QStringLiteral("1"));
    // The failing tab's read count, taken before the button, shows whether it is read again.
    const int readsOfFailing = tabs[2].reads;
    // Switches to the tasks page and reads order 1's tab again with ENTIDADE 1.
    w->button(w->TabContas, QStringLiteral("Tarefas e Consultas"))->click();
    QCOMPARE(w->PageControl->currentWidget(), w->TabTarefas);
    QCOMPARE(crmCells(tabs[0].grid, 1), QStringList{QStringLiteral("Da conta 1")});
    QCOMPARE(crmCells(tabs[0].grid, 2), QStringList{QStringLiteral("O'NEIL")});
    // Only the lists with ENTIDADE or ACAO are read again.
    QCOMPARE(tabs[2].reads, readsOfFailing);

    // "Alterar" opens on the first column, without edit mode.
    w->PageTarefas->setCurrentIndex(0);
    // Opens ACOES on the value of the tab's first column (ACAO), in mode 'N' rather than an edit
    // mode, and not marked as called externally.
    w->button(tabs[0].panel, QStringLiteral("Alterar"))->click();
    QCOMPARE(env->reported, QStringList());
    TFExecute *f = env->form("ACOES");
    QVERIFY(f);
    QCOMPARE(f->session().mode(), QLatin1Char('N'));
    QCOMPARE(f->session().model().masterDataSet().fieldByName(QStringLiteral("ACAO")).asInteger(), first);
    QVERIFY(f->session().calledExternally != QLatin1String("S"));
}

// A list shows the rows in the statement's order; a title sorts them by
// value (numbers and dates, not their texts), and the current row is still
// spoken of by its place among the rows read.
void TestCrmWindow::gridsShowTheStatementsOrderAndSortByValue()
{
    // A grid used on its own, with no window or database behind it.
    CrmGrid grid;
    // The second time is midnight, and its cell shows only the date, "15/01/2026"; the other two
    // show date and time.
    const RowSet rows = RowSet::ofRows({QStringLiteral("N"), QStringLiteral("QUANDO")},
                                       {{10, QDateTime(QDate(2026, 3, 2), QTime(9, 15))},
                                        {9, QDateTime(QDate(2026, 1, 15), QTime(0, 0))},
                                        {100, QDateTime(QDate(2026, 2, 1), QTime(18, 0))}});
    // Each column gives its index in the row set, its title and its field. Index -1 with a field
    // the rows lack shows empty cells.
    grid.setRows(rows, {{0, QStringLiteral("Nº"), QStringLiteral("N")},
                        {1, QStringLiteral("Quando"), QStringLiteral("QUANDO")},
                        {-1, QStringLiteral("Ausente"), QStringLiteral("AUSENTE")}});
    QCOMPARE(crmCells(&grid, 0), (QStringList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("100")}));
    QCOMPARE(crmCells(&grid, 1), (QStringList{QStringLiteral("02/03/2026 09:15"), QStringLiteral("15/01/2026"),
                                              QStringLiteral("01/02/2026 18:00")}));
    QCOMPARE(crmCells(&grid, 2), (QStringList{QString(), QString(), QString()}));
    // Row 0 of the rows read is the 10. After the numeric sort (9, 10, 100, where a text sort
    // would give 10, 100, 9), currentRow() still says 0 while the view shows it at row 1.
    grid.setCurrentRow(0);
    grid.sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(crmCells(&grid, 0), (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}));
    QCOMPARE(grid.currentRow(), 0);
    QCOMPARE(grid.currentIndex().row(), 1);
    // By date the rows are January (9), February (100), then March (10).
    grid.sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(crmCells(&grid, 0), (QStringList{QStringLiteral("9"), QStringLiteral("100"), QStringLiteral("10")}));
}

// A task tab keeps its rows as the backend gave them: its dates show as
// every CRM list shows them and a title sorts them by value, not by text.
void TestCrmWindow::taskTabDatesShowAndSortByValue()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = *env->session.dados;
    Connection &dic = *env->session.dicionario;
    // Order 2's tab reads the actions with their follow-up date. ACAO has no CRM_CAMPOS row, so
    // the grid's column 0 is NOME and column 1 is FOLLOW_UP.
    dic.execute(QStringLiteral("UPDATE CRM_PARAMS SET SQL = 'SELECT ACAO, NOME, FOLLOW_UP FROM ACOES ORDER BY ACAO' "
                               "WHERE ORDEM = 2"));
    dic.execute(QStringLiteral("INSERT INTO CRM_CAMPOS (ORDEM, ORDEM_CAMPO, CAMPO, TITULO, TAMANHO) VALUES "
                               "(2, 1, 'NOME', 'Nome', 30), (2, 2, 'FOLLOW_UP', 'Follow-up', 12)"));
    // Puts order 2 back to an empty statement with no columns, even when a comparison returns
    // early, since taskTabs expects that tab to have no grid.
    const auto restore = qScopeGuard([&dic] {
        dic.execute(QStringLiteral("UPDATE CRM_PARAMS SET SQL = '' WHERE ORDEM = 2"));
        dic.execute(QStringLiteral("DELETE FROM CRM_CAMPOS WHERE ORDEM = 2"));
    });
    const QList<std::pair<const char *, QDateTime>> actions = {
        {"Primeira", QDateTime(QDate(2026, 3, 2), QTime(9, 15))},
        {"Segunda", QDateTime(QDate(2026, 1, 15), QTime(0, 0))},
        {"Terceira", QDateTime(QDate(2026, 2, 1), QTime(18, 0))}};
    // Inserted in this order, so ORDER BY ACAO lists them as Primeira, Segunda, Terceira.
    for (const auto &[nome, quando] : actions)
        d.execute(QStringLiteral("INSERT INTO ACOES (NOME, STATUS, USUARIO_LOGADO, ENTIDADE, FOLLOW_UP) "
                                 "VALUES (:N, 'P', 1, 1, :F)"),
                  {{QStringLiteral("N"), QString::fromLatin1(nome)}, {QStringLiteral("F"), quando}});
    TFCRM *w = env->open();
    QCOMPARE(env->reported, QStringList());
    // Index 1 is order 2's tab.
    const TFCRM::TaskTab &tab = w->taskTabs().at(1);
    QVERIFY(tab.grid);
    QCOMPARE(crmCells(tab.grid, 0),
             (QStringList{QStringLiteral("Primeira"), QStringLiteral("Segunda"), QStringLiteral("Terceira")}));
    QCOMPARE(crmCells(tab.grid, 1), (QStringList{QStringLiteral("02/03/2026 09:15"), QStringLiteral("15/01/2026"),
                                                 QStringLiteral("01/02/2026 18:00")}));
    // By date the order is Segunda (January), Terceira (February), Primeira (March).
    tab.grid->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(crmCells(tab.grid, 0),
             (QStringList{QStringLiteral("Segunda"), QStringLiteral("Terceira"), QStringLiteral("Primeira")}));
    // Still spoken of by its place among the rows read.
    tab.grid->setCurrentRow(0);
    // Row 0 read is Primeira, which the view now shows at row 2.
    QCOMPARE(tab.grid->currentIndex().row(), 2);
}

void TestCrmWindow::companySavedFromTheCrmIsFoundAgain()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = *env->session.dados;
    // Account 3 is cleared first, because the Env's database keeps rows from earlier tests. It
    // then exists as an entity but not yet as a company.
    d.execute(QStringLiteral("DELETE FROM ENTIDADES WHERE ENTIDADE = 3"));
    d.execute(QStringLiteral("INSERT INTO ENTIDADES (ENTIDADE, NOME) VALUES (3, 'NOVA EMPRESA')"));
    d.execute(QStringLiteral("DELETE FROM PESSOAS_JURIDICAS WHERE ENTIDADE = 3"));
    TFCRM *w = env->open();
    // Some search has to be listed before the company is included; afterwards the search is
    // replaced by the saved one.
    enter(w->Edit1, QStringLiteral("maria"));
    w->button(w->TabContas, QStringLiteral("Incluir P. Jurídica"))->click();
    TFExecute *form = env->form("PESSOAS_JURIDICAS");
    QVERIFY(form);
    QCOMPARE(form->session().mode(), QLatin1Char('I'));
    Dataset &master = form->session().model().masterDataSet();
    // ENTIDADE and NOME are set on the master dataset, then SpeedButton3 saves.
    master.fieldByName(QStringLiteral("ENTIDADE")).setValue(3);
    master.fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("NOVA EMPRESA"));
    form->toolButton(QStringLiteral("SpeedButton3"))->click();
    QCOMPARE(env->reported, QStringList());
    // The accounts were read again on the saved account, found by its name.
    QCOMPARE(w->Edit1->text(), QStringLiteral("NOVA EMPRESA"));
    QCOMPARE(w->currentEntidade(), 3);
    QCOMPARE(crmCells(w->GridEntidades, 2), QStringList{QStringLiteral("NOVA EMPRESA")});
}

void TestCrmWindow::newRecordFromATaskTabGetsTheContext()
{
    PER_BACKEND(env, mEnvironments);
    TFCRM *w = env->open();
    // 11 followed by 5555 matches ANA's phone. The CRM passes both the phone and the contact to
    // the new action.
    w->EditFone->setText(QStringLiteral("115555"));
    enter(w->EditEntidade, QStringLiteral("1"));
    w->button(w->TabContas, QStringLiteral("Tarefas e Consultas"))->click();
    const TFCRM::TaskTab &tab = w->taskTabs().first();
    // closeAll emptied ACOES, so account 1 has no actions yet.
    QCOMPARE(tab.grid->model()->rowCount(), 0);
    // "Novo" opens ACOES to include a record. Only NOME is filled by the test; ENTIDADE, SAUDACAO,
    // TELEFONE and USUARIO_LOGADO come from the CRM context.
    w->button(tab.panel, QStringLiteral("Novo"))->click();
    QCOMPARE(env->reported, QStringList());
    TFExecute *form = env->form("ACOES");
    QVERIFY(form);
    QCOMPARE(form->session().mode(), QLatin1Char('I'));
    form->session().model().masterDataSet().fieldByName(QStringLiteral("NOME")).setValue(QStringLiteral("Retornar"));
    form->toolButton(QStringLiteral("SpeedButton3"))->click();
    QCOMPARE(env->reported, QStringList());
    // The tab that opened the form was read again.
    QCOMPARE(crmCells(tab.grid, 1), QStringList{QStringLiteral("Retornar")});
    // Reads back what the form saved: ENTIDADE 1, SAUDACAO "ANA", TELEFONE "115555" and
    // USUARIO_LOGADO 1.
    const RowSet saved = env->session.dados->select(
        QStringLiteral("SELECT ENTIDADE, SAUDACAO, TELEFONE, USUARIO_LOGADO FROM ACOES WHERE NOME = 'Retornar'"));
    QCOMPARE(saved.rowCount(), 1);
    QCOMPARE(saved.value(0, 0).toLongLong(), 1);
    QCOMPARE(saved.value(0, 1).toString(), QStringLiteral("ANA"));
    QCOMPARE(saved.value(0, 2).toString(), QStringLiteral("115555"));
    QCOMPARE(saved.value(0, 3).toLongLong(), 1);
}

void TestCrmWindow::filedMessagesOfTheAccount()
{
    PER_BACKEND(env, mEnvironments);
    Connection &d = *env->session.dados;
    d.execute(QStringLiteral("DELETE FROM CRM_EMAIL"));
    // The service files two messages straight into the tables, as user 1 with login ADMIN: the
    // first under account 1, the second under account 2.
    CrmService service(d, *env->session.dicionario, 1, QStringLiteral("ADMIN"));
    // The raw bytes the message was filed with. Opening the message must write exactly these
    // bytes.
    const QByteArray bytes("From: =?ISO-8859-1?Q?Jos=E9?= <jose@exemplo.com.br>\r\nSubject: Cota\xe7\xe3o\r\n\r\nOi\r\n");
    service.fileMail({QDateTime(QDate(2026, 3, 2), QTime(9, 15)), QStringLiteral("José"),
                      QStringLiteral("vendas@exemplo.com.br"), QStringLiteral("Cotação"), bytes},
                     1, 0);
    service.fileMail({QDateTime(QDate(2026, 3, 3), QTime(9, 15)), QStringLiteral("Outro"), QString(),
                      QStringLiteral("De outra conta"), QByteArray("x")},
                     2, 0);
    QList<QUrl> opened;
    // Opening a filed message hands its URL to this opener, which records it rather than launching
    // anything.
    TFGED::setOpener([&opened](const QUrl &url) { opened << url; });
    TFCRM *w = env->open();
    // No account: the import says so first.
    w->button(w->TabEmail, QStringLiteral("Importar E-Mails"))->click();
    QCOMPARE(env->reported, QStringList{QStringLiteral("Selecione a Entidade...")});
    env->reported.clear();

    enter(w->EditEntidade, QStringLiteral("1"));
    // Only account 1's message is listed; the other account's is not.
    QCOMPARE(crmCells(w->GridEmail, 3), QStringList{QStringLiteral("Cotação")});
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->PageControl->setCurrentWidget(w->TabEmail);
    // Clicking, then double-clicking, the first message writes it to an .eml file under the
    // installation root and passes that file's URL to the opener once.
    const QPoint cell = w->GridEmail->visualRect(w->GridEmail->model()->index(0, 0)).center();
    QTest::mouseClick(w->GridEmail->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(w->GridEmail->viewport(), Qt::LeftButton, {}, cell);
    // Replaced so the opener no longer refers to the local list once the test returns.
    TFGED::setOpener([](const QUrl &url) { (void)url; });
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(opened.size(), 1);
    const QString path = opened.first().toLocalFile();
    QVERIFY2(path.startsWith(env->inst->root()), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral(".eml")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestCrmWindow::messagesImportedFromTheMailbox()
{
    PER_BACKEND(env, mEnvironments);
    const DeliveredMail &mail = mailbox();
    Connection &d = *env->session.dados;
    // Emptied so the counts below start from zero.
    for (const char *table : {"CRM_EMAIL", "GED_VERSOES", "GED"})
        d.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    // Clears the remembered mailbox, which the chooser would otherwise open on its own.
    QSettings().remove(QStringLiteral("TFCRM/CaixaDeCorreio"));
    TFCRM *w = env->open();
    // Arms the answer to the chooser, then presses "Importar E-Mails", in that order, because the
    // chooser is modal.
    const auto import = [w](const std::function<void(CrmMailChooser *)> &choose) {
        whenModal<CrmMailChooser>([choose](CrmMailChooser *c) { choose(c); });
        w->button(w->TabEmail, QStringLiteral("Importar E-Mails"))->click();
    };
    const auto importAll = [](CrmMailChooser *c) {
        c->GridMensagens->selectAll();
        c->btnImportar->click();
    };

    // A mailbox that cannot be read is named; nothing chosen, nothing filed.
    QSettings().setValue(QStringLiteral("TFCRM/CaixaDeCorreio"), QStringLiteral("/caixa/que/nao/existe"));
    enter(w->EditEntidade, QStringLiteral("1"));
    import([](CrmMailChooser *c) { c->btnImportar->click(); });
    QCOMPARE(env->reported, (QStringList{QStringLiteral("Não Foi Possível Ler a Caixa de Correio \"/caixa/que/nao/existe\"..."),
                                         QStringLiteral("Não Há Itens Selecionados...")}));
    env->reported.clear();

    // Three messages filed under account 1, the mailbox remembered.
    QSettings().remove(QStringLiteral("TFCRM/CaixaDeCorreio"));
    import([&mail, importAll](CrmMailChooser *c) {
        c->openMailbox(mail.maildir());
        importAll(c);
    });
    QCOMPARE(env->reported, QStringList());
    QCOMPARE(CrmMailChooser::lastMailbox(), mail.maildir());
    // Listed oldest first. The one sent through the program's own sender is the newest, so it
    // comes last.
    QCOMPARE(crmCells(w->GridEmail, 3), (QStringList{QStringLiteral("Cotação"), QStringLiteral("Pedido de peças"),
                                                     QStringLiteral("Orçamento de ação")}));
    const RowSet filed = d.select(QStringLiteral(
        "SELECT E.DE, E.ASSUNTO, V.CONTEUDO, V.VERSAO, G.ENTIDADE, G.VISUALIZACAO_PUBLICA, G.OBSERVACOES "
        "FROM CRM_EMAIL E JOIN GED_VERSOES V ON V.GED_VERSAO = E.GED JOIN GED G ON G.GED = V.GED "
        "WHERE E.ENTIDADE = 1 ORDER BY E.DATA"));
    QCOMPARE(filed.rowCount(), 3);
    // One document and one version per message: 3 each.
    QCOMPARE(d.selectValue(QStringLiteral("SELECT COUNT(*) FROM GED")).toLongLong(), 3);
    QCOMPARE(d.selectValue(QStringLiteral("SELECT COUNT(*) FROM GED_VERSOES")).toLongLong(), 3);
    QStringList senders;
    QList<QByteArray> bytes;
    for (qsizetype r = 0; r < filed.rowCount(); ++r) {
        senders << filed.value(r, QStringLiteral("DE")).toString();
        bytes << filed.value(r, QStringLiteral("CONTEUDO")).toByteArray();
        // Each message is its document's first version, public, under account 1, with the
        // observation text the import writes.
        QCOMPARE(filed.value(r, QStringLiteral("VERSAO")).toLongLong(), 1);
        QCOMPARE(filed.value(r, QStringLiteral("ENTIDADE")).toLongLong(), 1);
        QCOMPARE(filed.value(r, QStringLiteral("VISUALIZACAO_PUBLICA")).toString(), QStringLiteral("S"));
        QCOMPARE(filed.value(r, QStringLiteral("OBSERVACOES")).toString(), QStringLiteral("E-MAIL INTEGRADO COM OUTLOOK"));
    }
    QCOMPARE(senders, (QStringList{QStringLiteral("João Araújo"), QStringLiteral("Márcia Gonçalves"),
                                   QStringLiteral("vendas@loja.test")}));
    // Sorted so the comparison does not depend on the order of the rows.
    std::sort(bytes.begin(), bytes.end());
    QCOMPARE(bytes, DeliveredMail::mailboxBytes(mail.maildir(), true));

    // Under account 2 the third insert fails: the first two stay whole,
    // nothing of the third is left.
    if (env->inst->backend() == Backend::Postgres) {
        d.execute(QStringLiteral("CREATE OR REPLACE FUNCTION CRM_EMAIL_RECUSA() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$ BEGIN IF NEW.ASSUNTO LIKE 'Or%' THEN RAISE EXCEPTION 'assunto recusado'; END IF; "
                                 "RETURN NEW; END $$"));
        d.execute(QStringLiteral("CREATE TRIGGER CRM_EMAIL_RECUSA BEFORE INSERT ON CRM_EMAIL FOR EACH ROW "
                                 "EXECUTE FUNCTION CRM_EMAIL_RECUSA()"));
    } else {
        d.execute(QStringLiteral("CREATE TEMP TRIGGER CRM_EMAIL_RECUSA BEFORE INSERT ON CRM_EMAIL "
                                 "WHEN NEW.ASSUNTO LIKE 'Or%' BEGIN SELECT RAISE(ABORT, 'assunto recusado'); END"));
    }
    // Account 2 has nothing filed, since CRM_EMAIL was emptied above.
    enter(w->EditEntidade, QStringLiteral("2"));
    // The other account's messages are not listed.
    QCOMPARE(w->GridEmail->rowCount(), 0);
    import([importAll](CrmMailChooser *c) {
        // The mailbox chosen last is open again.
        if (c->messages().size() == 3)
            importAll(c);
        else
            c->btnCancelar->click();
    });
    // Dropped before the comparisons, so a failing one does not leave the trigger behind. Postgres
    // needs the table named.
    d.execute(QStringLiteral("DROP TRIGGER CRM_EMAIL_RECUSA") +
              (env->inst->backend() == Backend::Postgres ? QStringLiteral(" ON CRM_EMAIL") : QString()));
    // One report: the database's error, ending with the count of messages imported before it, 2.
    QCOMPARE(env->reported.size(), 1);
    QVERIFY2(env->reported.first().contains(QStringLiteral("assunto recusado")) &&
                 env->reported.first().endsWith(QStringLiteral("Mensagens importadas antes do erro: 2.")),
             qPrintable(env->reported.first()));
    QCOMPARE(crmCells(w->GridEmail, 3), (QStringList{QStringLiteral("Cotação"), QStringLiteral("Pedido de peças")}));
    // Nothing of the third message is left. Account 2 has 2 documents; versions and messages total
    // 5, that is 3 from account 1 plus 2 from account 2.
    QCOMPARE(d.selectValue(QStringLiteral("SELECT COUNT(*) FROM GED WHERE ENTIDADE = 2")).toLongLong(), 2);
    QCOMPARE(d.selectValue(QStringLiteral("SELECT COUNT(*) FROM GED_VERSOES")).toLongLong(), 5);
    QCOMPARE(d.selectValue(QStringLiteral("SELECT COUNT(*) FROM CRM_EMAIL")).toLongLong(), 5);
    // Account 1's three messages are still listed.
    enter(w->EditEntidade, QStringLiteral("1"));
    QCOMPARE(w->GridEmail->rowCount(), 3);
}

void TestCrmWindow::actionsNeedTheirForm()
{
    PER_BACKEND(env, mEnvironments);
    env->addAction("Visitar", {}, {});
    // The form's dictionary row is removed and not restored, which is why this test runs last.
    env->session.dicionario->execute(QStringLiteral("DELETE FROM FORMULARIOS WHERE FORMULARIO = 'ACOES'"));
    TFCRM *w = env->open();
    // Both buttons refuse with the same message and open no ACOES window.
    for (const char *caption : {"Incluir Ação", "Alterar Ação"}) {
        env->reported.clear();
        w->button(w->TabAcoes, QString::fromUtf8(caption))->click();
        QCOMPARE(env->reported, QStringList{QStringLiteral("Acesso Negado...")});
        QVERIFY(!env->form("ACOES"));
    }
}

// QTEST_MAIN creates the application object the windows need. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCrmWindow)
#include "tst_crmwindow.moc"
