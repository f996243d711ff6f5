// The workflow inbox as the group bar opens it: its lists and captions,
// two selected events approved at once moving to the history, the refused
// insert, and the origin opened by a double click: refused by a form window
// with an operation pending, read-only once that window is gone, the CRM
// through the factory; on both backends.

#include "ChildWindowShell.h"
#include "ModalAnswers.h"
#include "PerBackend.h"
#include "SampleSession.h"

#include "common/Errors.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "modules/ui/ModuleWindows.h"
#include "modules/ui/TFWorkflw.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Fixture for one backend, kept in PerBackend<Env> until cleanupTestCase clears it. The
// constructor gives user 1 rights on PEDIDOS and a display name. It then reloads that user into
// the session and builds a shell that can open both engine and module windows.
struct Env : SampleSession
{
    QStringList reported;
    // Destroyed explicitly in the destructor, before the execution log is flushed.
    std::unique_ptr<ChildWindowShell> shell;

    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &d = *session.dados;
        // Grants user 1 all five rights on PEDIDOS, so the order form can be opened as the event's
        // origin in originWithAPendingOperationKeepsItsEdits.
        d.execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                 "EXCLUSAO, NAVEGACAO, VISUALIZACAO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S')"));
        // The name the inbox shows in its "Usuário de Origem" column, checked in
        // twoSelectedEventsApprovedMoveToTheHistory.
        d.execute(QStringLiteral("UPDATE USUARIOS SET NOME = 'Administrador' WHERE USUARIO = 1"));
        // Reloaded after the rename so the session's user carries the new name.
        session.user.load(d.select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        // Both registries are needed: TFWorkflw and TFExecute are opened by name, and the CRM
        // window is opened through the same factory.
        shell = std::make_unique<ChildWindowShell>(session, [](WindowFactory &f) {
            registerEngineWindows(f);
            registerModuleWindows(f);
        });
    }
    ~Env()
    {
        // The shell and its windows go first, so any log entries they write while closing are
        // included in the flush below.
        shell.reset();
        session.executionLog.flush();
    }

    void listen()
    {
        // Cleared so each test compares only its own messages; the handler collects each
        // UserError's message instead of letting it reach the user.
        reported.clear();
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
    }

    // A pending approval event for user 1 on order `order`, due in `hours`.
    qint64 event(int order, int hours, const QString &origin = QStringLiteral("PEDIDOS"))
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Returns the new WORKFLOW key read back from the insert. DATA_HORA is now and LIMITE is
        // now plus 3600 * hours seconds, so hours = 5 gives a deadline 18000 s away. STATUS 'P'
        // marks the event as pending, and ACIONAMENTO names the origin opened by openOrigin.
        return session.dados
            ->insertReturning(QStringLiteral("WORKFLOW"),
                              QStringLiteral("INSERT INTO WORKFLOW (REG_MASTER_ORIGEM, DATA_HORA, USUARIO_LOGADO, "
                                             "DESTINATARIO, EVENTO, ACAO, STATUS, LIMITE, ACIONAMENTO, TIPO) VALUES "
                                             "(:R, :D, 1, 1, :E, 'Aprovar', 'P', :L, :A, 'A')"),
                              {{QStringLiteral("R"), order},
                               {QStringLiteral("D"), now},
                               {QStringLiteral("E"), QStringLiteral("Pedido %1").arg(order)},
                               {QStringLiteral("L"), now.addSecs(3600 * hours)},
                               {QStringLiteral("A"), origin}},
                              {QStringLiteral("WORKFLOW")})
            .firstValue()
            .toLongLong();
    }

    TFWorkflw *openInbox()
    {
        // qobject_cast yields null if the shell opens nothing or another class, which is why
        // callers QVERIFY the result.
        return qobject_cast<TFWorkflw *>(shell->open(OpenRequest::forWindow(QStringLiteral("TFWorkflw"),
                                                                            QStringLiteral("FWORKFLW"))));
    }

    // Values of one column as strings, in the order the grid's model holds its rows.
    QStringList shown(DataGrid *grid, int column)
    {
        QStringList list;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            list << grid->model()->index(row, column).data().toString();
        return list;
    }
};

// Horizontal header captions of every column, left to right.
QStringList titles(DataGrid *grid)
{
    QStringList list;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        list << grid->model()->headerData(i, Qt::Horizontal).toString();
    return list;
}

} // namespace

class TestWorkflowWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adds one data row per backend, so each test runs once on each.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Dropping the environments runs each Env destructor, closing windows and flushing logs while
    // the application still exists.
    void cleanupTestCase() { mEnvironments.clear(); }
    void twoSelectedEventsApprovedMoveToTheHistory();
    void insertIsRefused();
    void originWithAPendingOperationKeepsItsEdits();

private:
    PerBackend<Env> mEnvironments;
};

void TestWorkflowWindow::twoSelectedEventsApprovedMoveToTheHistory()
{
    PER_BACKEND(env, mEnvironments);
    env->listen();
    // Listed by deadline, the nearest first.
    const qint64 later = env->event(1, 5);
    // Deadlines are 5 h, 1 h and 9 h away, so the expected order is sooner, later, last; order 1
    // appears twice, so events are told apart by key.
    const qint64 sooner = env->event(2, 1);
    const qint64 last = env->event(1, 9);
    TFWorkflw *w = env->openInbox();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Workflow"));
    QCOMPARE(w->objectName(), QStringLiteral("FWORKFLW"));
    // An opened window is expected to carry a real execution key, not "0".
    QVERIFY(w->executionKey() != QLatin1String("0"));
    QCOMPARE(titles(w->DBGrid1),
             (QStringList{"Workflow", "Ocorrência", "Usuário de Origem", "Evento", "Registro", "Ação"}));
    QCOMPARE(titles(w->DBGrid2), (QStringList{"Workflow", "Ocorrência", "Baixa", "Usuário de Origem", "Evento", "Ação"}));
    QCOMPARE(env->shown(w->DBGrid1, 0), (QStringList{QString::number(sooner), QString::number(later), QString::number(last)}));
    QCOMPARE(env->shown(w->DBGrid1, 2), (QStringList{"Administrador", "Administrador", "Administrador"}));
    // Nothing has been decided yet, so the history grid starts empty.
    QCOMPARE(env->shown(w->DBGrid2, 0), QStringList{});

    // Notes typed for the current event are saved with its decision.
    QCOMPARE(w->inbox().fieldByName(QStringLiteral("WORKFLOW")).value().toLongLong(), sooner);
    // The current record is the first row (sooner), so these notes are the ones checked in
    // OBSERVACOES at the end.
    QTest::keyClicks(w->Observacoes, QStringLiteral("Conferido"));
    QItemSelectionModel *selection = w->DBGrid1->selectionModel();
    // Rows 0 and 1 are sooner and later; last is left unselected so it must stay in the inbox.
    selection->select(w->DBGrid1->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(w->DBGrid1->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Registered before the click because the confirmation is modal and would otherwise block the
    // test.
    whenModal<TFConfirme>([](TFConfirme *d) {
        QCOMPARE(d->Label1->text(), QStringLiteral("Confirma a Aprovação\n do WORKFLOW"));
        d->btnSim->click();
    });
    w->btnAprovar->click();
    QCOMPARE(env->reported, QStringList{});
    QCOMPARE(env->shown(w->DBGrid1, 0), QStringList{QString::number(last)});
    // Only membership is checked, not the order in which the history lists the two events.
    QCOMPARE(env->shown(w->DBGrid2, 0).size(), 2);
    QVERIFY(env->shown(w->DBGrid2, 0).contains(QString::number(sooner)));
    QVERIFY(env->shown(w->DBGrid2, 0).contains(QString::number(later)));
    // The approval clears the selection.
    QCOMPARE(selection->selectedRows().size(), 0);
    // Both approved events are stored with STATUS 'A'.
    QCOMPARE(env->session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM WORKFLOW WHERE STATUS = 'A'")).toInt(), 2);
    QCOMPARE(env->session.dados->selectValue(QStringLiteral("SELECT OBSERVACOES FROM WORKFLOW WHERE WORKFLOW = :W"),
                                             {{QStringLiteral("W"), sooner}}).toString(),
             QStringLiteral("Conferido"));
    w->close();
}

void TestWorkflowWindow::insertIsRefused()
{
    PER_BACKEND(env, mEnvironments);
    env->listen();
    TFWorkflw *w = env->openInbox();
    QVERIFY(w);
    // Inserting into the inbox is refused with a message, reported through the handler installed
    // by listen.
    w->btnIncluir->click();
    QCOMPARE(env->reported, QStringList{QStringLiteral("Inclusão Não Permitida...")});
    w->close();
}

void TestWorkflowWindow::originWithAPendingOperationKeepsItsEdits()
{
    PER_BACKEND(env, mEnvironments);
    env->listen();
    // Leaves only the event added next, so it is the inbox's current record when openOrigin is
    // called.
    env->session.dados->execute(QStringLiteral("DELETE FROM WORKFLOW"));
    env->event(2, 1);
    auto *form = qobject_cast<TFExecute *>(env->shell->open(
        OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), QStringLiteral("PEDIDOS"))));
    QVERIFY(form);
    // This step and setting CLIENTE leave the form with a pending operation (checked below), which
    // blocks it from being replaced.
    form->SpeedButton1Click();
    form->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    TFWorkflw *w = env->openInbox();
    // guarded sends the raised error to the reporter, so the refusal arrives in env->reported
    // rather than escaping the test.
    ErrorReporter::guarded([w] { w->openOrigin(w->inbox()); });
    QCOMPARE(env->reported,
             QStringList{QStringLiteral("Existe Operação Pendente, Portanto não é Possível Fechar o Formulário...")});
    // The refused call left the same form registered under FORM_PEDIDOS, with its edit still in
    // place.
    QCOMPARE(env->shell->FindChildByName(QStringLiteral("FORM_PEDIDOS")), form);
    QVERIFY(form->session().operationPending());
    QCOMPARE(form->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).value().toInt(), 2);
    // Deleting the form frees the name, so the next openOrigin can open its own copy.
    delete form;

    // With the form free, the origin opens read-only on its record.
    env->reported.clear();
    ErrorReporter::guarded([w] { w->openOrigin(w->inbox()); });
    QCOMPARE(env->reported, QStringList{});
    auto *origin = qobject_cast<TFExecute *>(env->shell->FindChildByName(QStringLiteral("FORM_PEDIDOS")));
    QVERIFY(origin);
    // The key is 2, the REG_MASTER_ORIGEM given to the event above.
    QCOMPARE(origin->session().model().masterKeyValue().toInt(), 2);
    QVERIFY(!origin->session().operationPending());
    delete origin;

    // The CRM is asked for by class, through the factory: it opens, naming
    // the CRM tables this shop lacks.
    env->session.dados->execute(QStringLiteral("UPDATE WORKFLOW SET ACIONAMENTO = 'CRM'"));
    // Rereads the inbox so the current record carries the new ACIONAMENTO.
    w->refresh();
    ErrorReporter::guarded([w] { w->openOrigin(w->inbox()); });
    // The CRM window still opens when its tables are missing; each missing table is reported once,
    // in this order.
    QVERIFY(env->shell->FindChildByName(QStringLiteral("FCRM")));
    QCOMPARE(env->reported, (QStringList{QStringLiteral("A Tabela ENTIDADES Não Existe Nesta Instalação..."),
                                         QStringLiteral("A Tabela LEADS Não Existe Nesta Instalação..."),
                                         QStringLiteral("A Tabela OPORTUNIDADES Não Existe Nesta Instalação..."),
                                         QStringLiteral("A Tabela ACOES Não Existe Nesta Instalação...")}));
    w->close();
}

QTEST_MAIN(TestWorkflowWindow)
#include "tst_workflowwindow.moc"
