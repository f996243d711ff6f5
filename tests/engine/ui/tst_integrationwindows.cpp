// The integration windows: a sale saved in the real form window posts its
// receivable, stock and accounting and reaches both stores after the
// commit; the integration viewer, opened through the window factory, shows
// the record's posted rows only, refuses changes without the maintenance
// right and logs a correction made with it; from the form window's
// "Consulta" entry it adds (Insert) and removes (Ctrl+Delete) posted rows
// of the record, under the same right; the debug window shows each
// integration's SQL and lets the save go on when closed.

#include "ChildWindowShell.h"
#include "FormWindowEnv.h"
#include "SampleIntegrations.h"

#include "engine/integration/StoreStockSender.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/IntegrationRowsModel.h"
#include "engine/ui/TFDEBUG_Integracao.h"
#include "engine/ui/TFIntegracoes.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTransposeProxyModel>

// Exercises the integration windows against each backend row: every slot builds its own Env, or
// skips when the current backend has no installation, saves an order through the real form window
// and then reads the posted tables directly through session.dados. The viewer and debug windows
// are modal, so single-shot timers poll QApplication::activeModalWidget to read and close them,
// and results are compared only after the triggering call returns. Rights are changed by updating
// USUARIOS and reloading session.user, and each refusal message lands in env->reported, which is
// checked and cleared between steps. Windows kept through instance() are deleted at the end of
// their slot.
class TestIntegrationWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global test data: each slot below runs once per backend row added here.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void saleInTheFormWindowPostsAndTheViewerCorrectsIt();
    void debugWindowShowsEachSqlAndTheSaveGoesOn();
    void formWindowsEntryOpensTheViewerWhereRowsAreAddedAndRemoved();
};

namespace {

// FormWindowEnv is listed first, so it is constructed before SampleIntegrations, and session
// already exists when it is handed on.
struct Env : FormWindowEnv, SampleIntegrations
{
    explicit Env(std::unique_ptr<TestInstallation> installation)
        : FormWindowEnv(std::move(installation)), SampleIntegrations(session, inst->backend())
    {
        // User 1 is loaded first; its PEDIDOS rights row is deleted and then inserted, so the
        // insert never meets an earlier row for the same user and form.
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
        session.dados->execute(QStringLiteral("DELETE FROM USUARIOS_FORMULARIOS WHERE USUARIO = 1 AND FORMULARIO = 'PEDIDOS'"));
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, ALTERACAO, "
                                              "EXCLUSAO, NAVEGACAO, CANCELAMENTO) VALUES (1, 'PEDIDOS', 'S', 'S', 'S', 'S', 'S')"));
        // The receivables as the dictionary describes them: the viewer
        // reads only tables it knows, titled as their fields are.
        Connection &d = *session.dicionario;
        // Only TITULOS_RECEBER is described, so receivables are the one integration the viewer can
        // show with titled lines.
        d.execute(QStringLiteral("INSERT INTO TABELAS (TABELA, DESCRICAO, NUMID) VALUES ('TITULOS_RECEBER', 'Títulos a Receber', 900)"));
        int ordem = 1;
        for (const auto &[field, title] : {std::pair{"LANCAMENTO", "Lançamento"}, std::pair{"TITULO", "Título"},
                                           std::pair{"VENCIMENTO", "Vencimento"}, std::pair{"COLUNA_AUSENTE", "Ausente"},
                                           std::pair{"VALOR", "Valor"}}) {
            d.execute(QStringLiteral("INSERT INTO CAMPOS (TABELA, CAMPO, ORDEM, TITULO, TIPO, TAMANHO) "
                                     "VALUES ('TITULOS_RECEBER', :C, :O, :T, 'N', 15)"),
                      {{QStringLiteral("C"), QString::fromLatin1(field)},
                       {QStringLiteral("O"), ordem++},
                       {QStringLiteral("T"), QString::fromUtf8(title)}});
        }
        // These descriptions are what the viewer's integration list shows, e.g. "Contas a Receber"
        // for type 4.
        d.execute(QStringLiteral("UPDATE TIPOS_INTEGRACOES SET DESCRICAO = 'Contas a Receber' WHERE TIPO = 4"));
        d.execute(QStringLiteral("UPDATE TIPOS_INTEGRACOES SET DESCRICAO = 'Estoque das Lojas' WHERE TIPO = 33"));
        d.execute(QStringLiteral("UPDATE TIPOS_INTEGRACOES SET DESCRICAO = 'Contabilidade' WHERE TIPO = 1"));
    }

    // Takes the single value of a query as a whole number; used for counts, sums and a LANCAMENTO
    // key.
    qint64 number(const QString &sql) { return whole(session.dados->selectValue(sql)); }
};

// Returns null when the current backend has no installation; every slot skips on null.
std::unique_ptr<Env> makeEnv()
{
    auto inst = TestInstallation::forCurrentBackend();
    return inst ? std::make_unique<Env>(std::move(inst)) : nullptr;
}

// Finds a tool button by object name and clicks it; a missing button records a failure naming it.
void click(QWidget *window, const char *button)
{
    auto *b = window->findChild<QToolButton *>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

// The vertical grid's line captions, and the value of line `title`.
QStringList lineCaptions(TFIntegracoes &viewer)
{
    QStringList captions;
    // Each field is a line of the vertical grid, so its captions are the vertical header of
    // verticalModel.
    for (int i = 0; i < viewer.verticalModel()->rowCount(); ++i)
        captions << viewer.verticalModel()->headerData(i, Qt::Vertical).toString();
    return captions;
}

} // namespace

// Saves one order with receivable, stock and accounting integrations, then opens the viewer
// through the shell factory and corrects a posted title with and without the maintenance right.
void TestIntegrationWindows::saleInTheFormWindowPostsAndTheViewerCorrectsIt()
{
    auto env = makeEnv();
    if (!env)
        QSKIP("PostgreSQL não disponível neste teste");
    env->makeStores();
    env->integrate({1, 4, 33});
    // The drainer and its store sender are set up and started before the window opens, so the
    // save's store postings have somewhere to go.
    env->session.outbox = std::make_unique<OutboxDrainer>(*env->session.dados, QStringLiteral("KOLMARI-DB 1"));
    env->session.outbox->registerSender(QStringLiteral("ESTOQUE_LOJA"), std::make_shared<StoreStockSender>(5));
    env->session.outbox->start();

    auto w = env->open();
    // SpeedButton1 starts a new order; SpeedButton3 below saves it.
    click(w.get(), "SpeedButton1");
    Dataset &master = w->session().model().masterDataSet();
    Dataset &items = w->session().model().dataSet(1);
    master.fieldByName(QStringLiteral("CLIENTE")).setValue(1);
    // Two items at price 10: 2×10 + 3×10 = 50, the TOTAL set below, and 2 + 3 = 5, the stock
    // outflow summed after the save.
    for (const auto &[product, quantity] : {std::pair{"101", 2}, std::pair{"102", 3}}) {
        items.append();
        items.fieldByName(QStringLiteral("PRODUTO")).setValue(QString::fromLatin1(product));
        items.fieldByName(QStringLiteral("QUANTIDADE")).setValue(quantity);
        items.fieldByName(QStringLiteral("PRECO")).setValue(10);
    }
    master.fieldByName(QStringLiteral("TOTAL")).setValue(50);
    click(w.get(), "SpeedButton3");
    QCOMPARE(env->reported, QStringList{});
    // The saved order's key, used to select the posted rows whose REG_MASTER_ORIGEM is this
    // record.
    const QString key = master.fieldByName(QStringLiteral("PEDIDO")).asString();
    QCOMPARE(env->number(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER")), 1);
    QCOMPARE(env->number(QStringLiteral("SELECT COUNT(*) FROM CONTABIL_LANCAMENTOS")), 1);
    QCOMPARE(env->number(QStringLiteral("SELECT SUM(ESTOQUE_SAIDA) FROM ESTOQUE_LANCAMENTOS")), 5);
    // The save waited for the stores' first attempt.
    QCOMPARE(env->movementsAt(5), QStringList{"101:2"});
    QCOMPARE(env->movementsAt(7), QStringList{"102:3"});

    // A receivable of another record stays out of the viewer.
    env->session.dados->execute(QStringLiteral("INSERT INTO TITULOS_RECEBER (TITULO, VALOR, FORMULARIO_ORIGEM, TAB_MASTER_ORIGEM, "
                                               "REG_MASTER_ORIGEM) VALUES ('OUTRO', 9, :F, :T, 999)"),
                                {{QStringLiteral("F"), env->formNumId}, {QStringLiteral("T"), env->tableNumId}});

    // The shell opens windows by name through the factories registered by registerEngineWindows.
    ChildWindowShell shell(env->session, registerEngineWindows);
    OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFIntegracoes"));
    request.integrationTable = QStringLiteral("PEDIDOS");
    request.integrationFormNumId = env->formNumId;
    request.integrationTableNumId = env->tableNumId;
    request.integrationRecordKey = key;
    // The form window's entry opens it under the form's own right.
    request.grantRequired = false;
    // QPointer turns null if the viewer is destroyed, so the checks below never use a dangling
    // pointer.
    QPointer<TFIntegracoes> viewer = qobject_cast<TFIntegracoes *>(shell.open(request));
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Integrações"));
    QVERIFY(viewer->isModal() || viewer->windowModality() != Qt::NonModal);
    const QAbstractItemModel *list = viewer->DBGrid1->model();
    // One list row per integrated type: 1, 4 and 33.
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->index(0, 0).data().toString(), QStringLiteral("Contabilidade"));
    QVERIFY(viewer->DBGrid1->isColumnHidden(1));

    // Accounting: a type whose table the dictionary does not describe
    // shows nothing on the right.
    QCOMPARE(viewer->postedModel()->rowCount(), 0);
    // Opening on the accounting type also reports exactly one message; it is cleared so later
    // comparisons start empty.
    QCOMPARE(env->reported.size(), 1);
    env->reported.clear();

    // Selecting the receivables row shows one posted row: the 'OUTRO' receivable has
    // REG_MASTER_ORIGEM 999, not this key.
    viewer->DBGrid1->setCurrentIndex(list->index(1, 0));
    QCOMPARE(viewer->postedModel()->rowCount(), 1);
    QCOMPARE(lineCaptions(*viewer),
             (QStringList{"Lançamento", "Título", "Vencimento", "Ausente", "Valor"}));
    QCOMPARE(viewer->verticalModel()->index(1, 0).data().toString(), QStringLiteral("T-") + key);
    QCOMPARE(viewer->verticalModel()->index(3, 0).data().toString(), QString());
    QCOMPARE(viewer->PageControl1->tabText(0), QStringLiteral("Vertical"));

    // Without the maintenance right the correction is refused.
    env->session.dados->execute(QStringLiteral("UPDATE USUARIOS SET INTEGRACAO_MANUTENCAO = 'N' WHERE USUARIO = 1"));
    // The right is read from session.user, so the row is reloaded after each update.
    env->session.user.load(env->session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    const QString before = env->session.dados->selectValue(QStringLiteral("SELECT TITULO FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = ")
                                                           + key).toString();
    // postedModel holds one row per posted record with fields as columns; verticalModel shows it
    // transposed, so postedModel (0,1) and verticalModel (1,0) are both TITULO.
    viewer->postedModel()->setData(viewer->postedModel()->index(0, 1), QStringLiteral("MUDADO"));
    QCOMPARE(env->reported, QStringList{QStringLiteral("Acesso Restrito...")});
    // The refused change leaves the stored title as it was before.
    QCOMPARE(env->session.dados->selectValue(QStringLiteral("SELECT TITULO FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = ") + key)
                 .toString(),
             before);
    env->reported.clear();

    // With it, the correction goes in with its change log.
    env->session.dados->execute(QStringLiteral("UPDATE USUARIOS SET INTEGRACAO_MANUTENCAO = 'S' WHERE USUARIO = 1"));
    env->session.user.load(env->session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    viewer->postedModel()->setData(viewer->postedModel()->index(0, 1), QStringLiteral("CORRIGIDO"));
    QCOMPARE(env->reported, QStringList{});
    QCOMPARE(env->session.dados->selectValue(QStringLiteral("SELECT TITULO FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = ") + key)
                 .toString(),
             QStringLiteral("CORRIGIDO"));
    // Exactly one log row for the table: field TITULO with the new value; the previous value is
    // not compared.
    const RowSet logged = env->session.dados->select(
        QStringLiteral("SELECT CAMPO, ANTERIOR, ATUAL FROM QMZ_LOG_DADOS.LOG_DADOS WHERE TABELA = 'TITULOS_RECEBER'"));
    QCOMPARE(logged.rowCount(), 1);
    QCOMPARE(logged.value(0, 0).toString(), QStringLiteral("TITULO"));
    QCOMPARE(logged.value(0, 2).toString(), QStringLiteral("CORRIGIDO"));

    // Hiding the viewer empties its posted rows.
    viewer->hide();
    QCOMPARE(viewer->postedModel()->rowCount(), 0);
    env->session.outbox.reset();
    // The viewer outlives the shell's request, so it is deleted here through the QPointer.
    delete viewer.data();
}

// With debugging on, saving an order with two integrations shows the debug window once for each,
// and the save completes after each is closed.
void TestIntegrationWindows::debugWindowShowsEachSqlAndTheSaveGoesOn()
{
    auto env = makeEnv();
    if (!env)
        QSKIP("PostgreSQL não disponível neste teste");
    env->integrate({1, 4});
    auto w = env->open();
    // Debugging is switched on after the window opens and before the save.
    w->session().debugActive = true;
    QStringList seen;
    // Each time the debug window shows, it is read and closed.
    std::function<void()> closeDebug = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *debug = qobject_cast<TFDEBUG_Integracao *>(modal);
        if (!debug) {
            QTimer::singleShot(10, closeDebug);
            return;
        }
        seen << debug->windowTitle() + QLatin1Char('|') + debug->Memo1->toPlainText().left(20) + QLatin1Char('|') +
                    QString::number(debug->DBGrid1->rowCount());
        QVERIFY(debug->Memo1->isReadOnly());
        debug->close();
        if (seen.size() < 2)
            QTimer::singleShot(10, closeDebug);
    };
    QTimer::singleShot(10, closeDebug);
    click(w.get(), "SpeedButton1");
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    click(w.get(), "SpeedButton3");
    QCOMPARE(env->reported, QStringList{});
    // Both windows show the same opening SQL text and a single grid row.
    QCOMPARE(seen, (QStringList{"DEBUG de Integração|SELECT NULL, NULL, 2|1", "DEBUG de Integração|SELECT NULL, NULL, 2|1"}));
    // Closing the debug windows let the save go on: one receivable was posted.
    QCOMPARE(env->number(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER")), 1);
    // The debug window is kept through instance(), so it is deleted here.
    delete &TFDEBUG_Integracao::instance();
}

// Opens the viewer from the form window's "Consulta" entry, checks its own right, then adds and
// removes posted receivables with Insert and Ctrl+Delete under the maintenance right.
void TestIntegrationWindows::formWindowsEntryOpensTheViewerWhereRowsAreAddedAndRemoved()
{
    auto env = makeEnv();
    if (!env)
        QSKIP("PostgreSQL não disponível neste teste");
    env->integrate({4});
    auto w = env->open();
    ChildWindowShell shell(env->session, registerEngineWindows);
    // The form window opens the viewer through this shell, whose children are counted below.
    w->setShell(&shell);
    click(w.get(), "SpeedButton1");
    w->session().model().masterDataSet().fieldByName(QStringLiteral("CLIENTE")).setValue(2);
    click(w.get(), "SpeedButton3");
    QCOMPARE(env->reported, QStringList{});
    const QString key = w->session().model().masterDataSet().fieldByName(QStringLiteral("PEDIDO")).asString();
    const auto posted = [&] {
        return env->number(QStringLiteral("SELECT COUNT(*) FROM TITULOS_RECEBER WHERE REG_MASTER_ORIGEM = ") + key);
    };
    // Sets INTEGRACAO_MANUTENCAO to 'S' or 'N' and reloads the user so the viewer sees the change.
    const auto maintenance = [&](const char *right) {
        env->session.dados->execute(QStringLiteral("UPDATE USUARIOS SET INTEGRACAO_MANUTENCAO = :R WHERE USUARIO = 1"),
                                    {{QStringLiteral("R"), QString::fromLatin1(right)}});
        env->session.user.load(env->session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    };
    QCOMPARE(posted(), 1);
    QAction *entry = w->findChild<QAction *>(QStringLiteral("ConsultarIntegraes1"));
    QVERIFY(entry);
    // The entry needs its own right; without it nothing opens.
    env->session.dados->execute(QStringLiteral("UPDATE USUARIOS SET INTEGRACAO_CONSULTA = 'N' WHERE USUARIO = 1"));
    maintenance("S");
    entry->trigger();
    QCOMPARE(env->reported, QStringList{QStringLiteral("Acesso Negado...")});
    QCOMPARE(shell.children.size(), 0);
    env->reported.clear();
    env->session.dados->execute(QStringLiteral("UPDATE USUARIOS SET INTEGRACAO_CONSULTA = 'S' WHERE USUARIO = 1"));
    maintenance("S");

    // What the modal viewer shows after each key, as "rows shown/rows
    // stored/messages", read while it is open and then closed.
    QStringList seen;
    QPointer<TFIntegracoes> shown;
    qint64 added = 0;
    // Runs inside the modal viewer: polls until it is active, records its request fields and first
    // list caption, then after each key records "rows shown/rows stored/messages" through note,
    // which clears the messages.
    std::function<void()> drive = [&] {
        auto *viewer = qobject_cast<TFIntegracoes *>(QApplication::activeModalWidget());
        if (!viewer) {
            QTimer::singleShot(10, drive);
            return;
        }
        shown = viewer;
        const auto note = [&] {
            seen << QStringLiteral("%1/%2/%3")
                        .arg(viewer->postedModel()->rowCount())
                        .arg(posted())
                        .arg(env->reported.join(QLatin1Char('|')));
            env->reported.clear();
        };
        // The three comparisons are booleans, which arg formats as 1 or 0, so a matching request
        // reads "PEDIDOS 1 1 1".
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(viewer->IntegrationTable)
                    .arg(viewer->IntegrationFormNumId == env->formNumId)
                    .arg(viewer->IntegrationTableNumId == env->tableNumId)
                    .arg(viewer->IntegrationRecordKey == key)
                    .arg(viewer->DBGrid1->model()->index(0, 0).data().toString());
        note();
        // With the right, Insert stores a new receivable for the record: the count goes from 1/1
        // to 2/2.
        QTest::keyClick(viewer, Qt::Key_Insert);
        note();
        // The inserted row has no title, which tells it apart from the saved one.
        added = env->number(QStringLiteral("SELECT LANCAMENTO FROM TITULOS_RECEBER WHERE TITULO IS NULL AND "
                                           "REG_MASTER_ORIGEM = ") + key);
        // The new row is the one without a title.
        const auto newRow = [&] {
            for (int r = 0; r < viewer->postedModel()->rowCount(); ++r)
                if (viewer->postedModel()->index(r, 1).data().toString().isEmpty())
                    return r;
            return -1;
        };
        maintenance("N");
        // Without the right, Insert and then Ctrl+Delete each report "Acesso Restrito..." and
        // leave 2/2.
        QTest::keyClick(viewer, Qt::Key_Insert);
        note();
        // In the vertical grid each record is a column, so column newRow() selects the added
        // record.
        viewer->VerticalGrid->setCurrentIndex(viewer->verticalModel()->index(0, newRow()));
        QTest::keyClick(viewer, Qt::Key_Delete, Qt::ControlModifier);
        note();
        maintenance("S");
        viewer->VerticalGrid->setCurrentIndex(viewer->verticalModel()->index(0, newRow()));
        // With the right restored, Ctrl+Delete removes the added row: 1/1 remain.
        QTest::keyClick(viewer, Qt::Key_Delete, Qt::ControlModifier);
        note();
        // The row left is the saved one, titled "T-" plus the key.
        seen << viewer->postedModel()->index(0, 1).data().toString();
        // Closing ends the modal viewer, so entry->trigger() below returns and the trace can be
        // compared.
        viewer->close();
    };
    QTimer::singleShot(10, drive);
    entry->trigger();
    QCOMPARE(seen, (QStringList{QStringLiteral("PEDIDOS 1 1 1 Contas a Receber"), QStringLiteral("1/1/"), QStringLiteral("2/2/"),
                                QStringLiteral("2/2/Acesso Restrito..."), QStringLiteral("2/2/Acesso Restrito..."),
                                QStringLiteral("1/1/"), QStringLiteral("T-") + key}));
    // The addition and the removal are in the change log under the new
    // row's key: the record's origin column written, then removed.
    const RowSet logged = env->session.dados->select(
        QStringLiteral("SELECT CHAVE, ANTERIOR, ATUAL FROM QMZ_LOG_DADOS.LOG_DADOS WHERE TABELA = 'TITULOS_RECEBER' "
                       "AND CAMPO = 'REG_MASTER_ORIGEM'"));
    // Each log row becomes "key:previous->current"; sorting makes the comparison independent of
    // the log's row order.
    QStringList changes;
    for (qsizetype i = 0; i < logged.rowCount(); ++i)
        changes << logged.value(i, 0).toString() + QLatin1Char(':') + logged.value(i, 1).toString() + QLatin1String("->") +
                       logged.value(i, 2).toString();
    changes.sort();
    const QString row = QString::number(added);
    // For example, with added 7 and key 12, the expected changes are "7:->12" for the insertion
    // and "7:12->EXCLUSÃO" for the removal.
    QCOMPARE(changes, (QStringList{row + QStringLiteral(":->") + key, row + QLatin1Char(':') + key + QStringLiteral("->EXCLUSÃO")}));
    // Kept for the program's run: the next opening finds the same window.
    QVERIFY(shown);
    // instance() hands back the window the entry opened, so it is deleted here.
    QCOMPARE(&TFIntegracoes::instance(env->session), shown.data());
    delete shown.data();
}

// Builds the QApplication and runs every slot once for each backend row.
QTEST_MAIN(TestIntegrationWindows)
#include "tst_integrationwindows.moc"
