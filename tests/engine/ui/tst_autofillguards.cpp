// What Ctrl+X refuses or stops at, on real form windows offscreen, both
// backends: in a budget (master table VAREJO_ORCAMENTOS) an item being
// typed with a product refuses with its message and stays, one without a
// product is cancelled before the keyword runs; a query for the central
// server that cannot be reached asks whether to try again, and giving up
// ends the command with its message, nothing filled and lookups on.

#include "FormWindowEnv.h"
#include "SampleBusiness.h"
#include "SampleBusinessTables.h"

#include "common/dictionary/DictionaryRows.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFConfirme.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/TFAutoPre.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Runs two guard checks on the budget and order forms, once for each backend row. Env prepares the
// shared session for both tests. It grants user 1 every right on both forms and adds the budget
// master and its item detail. It sets the ORCAMENTOS form's autofill keyword to one that names no
// query, and points PEDIDOS at ITENS_CENTRAIS, whose SQL is marked for the remote server. ctrlX
// and typeInto drive the windows through real key events, and env.reported collects the messages
// each test then compares.
class TestAutoFillGuards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test function runs once for every row addBackendRows adds.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Puts back an empty ErrorReporter handler after every test function, so a handler set while
    // one test ran does not reach the next.
    void cleanup() { ErrorReporter::setHandler({}); }
    void budgetItemGuard();
    void centralServerGivenUp();
};

namespace {

// Session fixture for both tests; everything is written in the constructor, before any window is
// opened.
struct Env : FormWindowEnv
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : FormWindowEnv(std::move(installation))
    {
        // User 1 is loaded before its form rights are inserted.
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        // Grants inclusion, change, deletion and navigation on both forms, so the new-record and
        // item rows in the tests are not refused for lack of rights.
        for (const char *form : {"PEDIDOS", "ORCAMENTOS"})
            session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                                  "ALTERACAO, EXCLUSAO, NAVEGACAO) VALUES (1, :F, 'S', 'S', 'S', 'S')"),
                                   {{QStringLiteral("F"), QString::fromLatin1(form)}});
        using DictionaryRows::field;
        const QString n = QStringLiteral("N");
        const TableDef items = DictionaryRows::table(
            QStringLiteral("VAREJO_ORCAMENTOS_ITENS"), QStringLiteral("Itens do Orçamento"), 100302,
            {field(QStringLiteral("ITEM"), QStringLiteral("Item"), QStringLiteral("+"), 10),
             field(QStringLiteral("ORCAMENTO"), QStringLiteral("Orçamento"), n, 10, 0),
             field(QStringLiteral("PRODUTO"), QStringLiteral("Produto"), QStringLiteral("A"), 20),
             field(QStringLiteral("QUANTIDADE"), QStringLiteral("Quantidade"), n, 15, 3)});
        TableDef budget = DictionaryRows::table(
            QStringLiteral("VAREJO_ORCAMENTOS"), QStringLiteral("Orçamentos"), 100301,
            {field(QStringLiteral("ORCAMENTO"), QStringLiteral("Orçamento"), QStringLiteral("+"), 10),
             field(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"), n, 10, 0)});
        // The items table is listed among the budget's details before both are added, so the rows
        // written for them carry the master-detail link.
        budget.details.append({10, items.tabela});
        SampleBusinessTables::add(*session.dicionario, *session.dados, {items, budget});
        FormDef form;
        form.formulario = QStringLiteral("ORCAMENTOS");
        form.descricao = QStringLiteral("Orçamentos");
        form.numid = 200301;
        // View numbers 10 and 20 reappear in the control names the tests reach, EDT10_CLIENTE and
        // DBGrid20.
        form.views << SampleBusiness::view(10, 2, budget, QStringLiteral("Orçamento"))
                   << SampleBusiness::view(20, 1, items, QStringLiteral("Itens"));
        DictionaryRows::writeForm(*session.dicionario, form);
        // No row of CONSULTAS is named SEM_CONSULTA, so when the keyword runs on the budget form
        // it reports "Consulta de Auto-Preenchimento Não Encontrada: SEM_CONSULTA".
        session.dicionario->execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = 'SEM_CONSULTA' "
                                                   "WHERE FORMULARIO = 'ORCAMENTOS'"));
        session.dicionario->execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = 'ITENS_CENTRAIS' "
                                                   "WHERE FORMULARIO = 'PEDIDOS'"));
        // The SQL's first line is the --SERVIDOR_REMOTO marker; with no central server set up,
        // running this query makes centralServerGivenUp get the retry question.
        session.dicionario->execute(QStringLiteral(
            "INSERT INTO CONSULTAS (CONSULTA, DESCRICAO, SQL) VALUES ('ITENS_CENTRAIS', 'Itens', "
            "'--SERVIDOR_REMOTO\nSELECT PRODUTO FROM PRODUTOS')"));
        // One column, PRODUTO, 80 wide.
        session.dicionario->execute(QStringLiteral("INSERT INTO CONSULTAS_CAMPOS (CONSULTA, ORDEM, CAMPO, TITULO, "
                                                   "TAMANHO) VALUES ('ITENS_CENTRAIS', 1, 'PRODUTO', 'Produto', 80)"));
    }
    // Flushes the execution log when the fixture ends, after the test's windows have been used.
    ~Env() { session.executionLog.flush(); }
};

// The window must really be active before the key goes out. If the wait fails, QVERIFY leaves only
// this helper, and the test still records the failure.
void ctrlX(QWidget *focus)
{
    focus->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(focus->window()));
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
}

// Types into the named line edit, then presses Tab to leave it, as a user would. QVERIFY2 reports
// the editor name when no such control exists or it is not a QLineEdit.
void typeInto(TFExecute &w, const QString &editor, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(w.control(editor));
    QVERIFY2(edit, qPrintable(editor));
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

} // namespace

void TestAutoFillGuards::budgetItemGuard()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto w = env.open(QStringLiteral("ORCAMENTOS"));
    w->SpeedButton1Click();
    typeInto(*w, QStringLiteral("EDT10_CLIENTE"), QStringLiteral("1"));
    // Index 1 is the dataset the item rows go to, as the PRODUTO and row-count checks below show.
    Dataset &items = w->session().model().dataSet(1);
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);

    // append leaves the row in Insert state, the case the guard is about.
    items.append();
    items.fieldByName(QStringLiteral("PRODUTO")).setValue(QStringLiteral("7891000100103"));
    ctrlX(grid);
    QCOMPARE(env.reported,
             QStringList{QStringLiteral("Confirme ou Cancele o Item Atual Antes de Acionar a Consulta Auxiliar...")});
    // Refused, the row keeps Insert state and the typed product.
    QCOMPARE(items.state(), DatasetState::Insert);
    QCOMPARE(items.fieldByName(QStringLiteral("PRODUTO")).asString(), QStringLiteral("7891000100103"));

    // Without a product the row goes, and the keyword runs.
    env.reported.clear();
    // With PRODUTO empty, Ctrl+X cancels the row before running the keyword: the state goes back
    // to Browse, no item is left, and only the not-found message is reported.
    items.fieldByName(QStringLiteral("PRODUTO")).clear();
    ctrlX(grid);
    QCOMPARE(env.reported,
             QStringList{QStringLiteral("Consulta de Auto-Preenchimento Não Encontrada: SEM_CONSULTA")});
    QCOMPARE(items.state(), DatasetState::Browse);
    QCOMPARE(items.rowCount(), 0);
}

void TestAutoFillGuards::centralServerGivenUp()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // No central server at all: it cannot be reached.
    auto w = env.open();
    w->SpeedButton1Click();
    typeInto(*w, QStringLiteral("EDT10_CLIENTE"), QStringLiteral("2"));
    QStringList asked;
    // The confirm dialog blocks inside the key click, so the answer has to come from a timer.
    // Polling every 10 ms lets the dialog's own event loop run it.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Keeps polling until the dialog has been created and shown.
        if (!SharedDialogs::exists<TFConfirme>() || !SharedDialogs::get<TFConfirme>().isVisible())
            return;
        // Stopped before the click, so the dialog is answered once.
        answer.stop();
        TFConfirme &dialog = SharedDialogs::get<TFConfirme>();
        asked << dialog.Label1->text();
        // No gives up retrying, which ends the command.
        QTest::mouseClick(dialog.btnNao, Qt::LeftButton);
    });
    answer.start();
    ctrlX(w->grid(QStringLiteral("DBGrid20")));
    QCOMPARE(asked, QStringList{QStringLiteral("Não Foi Possível Acessar o Servidor Central, Tentar Novamente ?")});
    QCOMPARE(env.reported, QStringList{QStringLiteral("Não Foi Possível Conectar ao Servidor Remoto...")});
    // The autofill selection window never appears.
    QVERIFY(!SharedDialogs::exists<TFAutoPre>() || !SharedDialogs::get<TFAutoPre>().isVisible());
    QCOMPARE(w->session().model().dataSet(1).rowCount(), 0);
    // After giving up, the lookups switch is left on.
    QVERIFY(w->session().switches().lookups);
}

QTEST_MAIN(TestAutoFillGuards)
#include "tst_autofillguards.moc"
