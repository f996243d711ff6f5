// One form window's life without widgets: the three end modes, the nested
// window on its parent's connection, the execution row, construction that
// fails half-way, the function and auxiliary commands, and closing.

#include "SampleSession.h"

#include "common/Errors.h"
#include "common/dictionary/DictionaryRows.h"
#include "common/dictionary/FormDictionary.h"
#include "common/session/SessionState.h"
#include "engine/form/FormSession.h"

#include <QTest>

// Every slot runs once per row that initTestCase_data adds, since QtTest repeats each test
// function for each global data row; each test builds its own installation and Env, so nothing
// carries over between tests or backends.
class TestFormSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endModes_data();
    void endModes();
    void commandButtons();
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void browse();
    void view();
    void linkInsertsOrEdits();
    void nestedWindowOnItsParentsConnection();
    void failedConstructionLeavesNothing();
    void commandsAreCappedWithTheirShortcuts();
    void splitterWrittenBackWhenChanged();
};

namespace {

// Env adds product P1 and a single item line for order 2, which view() later finds as that order's
// only line, and writes the grid form CLIENTES_GRADE with one view over CLIENTES to the
// dictionary, where FormSession::open looks forms up by code.
struct Env : SampleSession
{
    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        Connection &d = *session.dados;
        d.execute(QStringLiteral("INSERT INTO PRODUTOS (PRODUTO, DESCRICAO) VALUES ('P1', 'Caneta')"));
        d.execute(QStringLiteral("INSERT INTO PEDIDOS_ITENS (PEDIDO, PRODUTO, QUANTIDADE, PRECO) VALUES (2, 'P1', 1, 20)"));
        // A grid form over the clients.
        FormDef grid;
        grid.formulario = QStringLiteral("CLIENTES_GRADE");
        grid.descricao = QStringLiteral("Clientes em Grade");
        grid.numid = 200010;
        ViewDef v;
        v.ordem = 10;
        v.tipo = 1;
        v.tabela = QStringLiteral("CLIENTES");
        v.descricao = QStringLiteral("Clientes");
        for (const char *name : {"CLIENTE", "NOME"}) {
            ViewFieldDef f;
            // ordemCampo follows the list's growth: CLIENTE gets 10 and NOME gets 20, so the
            // fields keep the order of the loop.
            f.ordemCampo = (v.fields.size() + 1) * 10;
            f.visivel = QStringLiteral("S");
            f.field.campo = QString::fromLatin1(name);
            v.fields << f;
        }
        grid.views << v;
        DictionaryRows::writeForm(*session.dicionario, grid);
    }

    // Flushes the execution log before the session is torn down, the same step the counters below
    // take before they read.
    ~Env() { session.executionLog.flush(); }

    // Counts the execution rows of one function whose FIM is still null, that is, executions not
    // yet closed; the flush comes first so rows the log still holds are visible to the query.
    qint64 openExecutionRows(const QString &function)
    {
        session.executionLog.flush();
        return session.dados
            ->selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES "
                                         "WHERE FUNCAO = :F AND FIM IS NULL"),
                          {{QStringLiteral("F"), function}})
            .toLongLong();
    }

    // Counts every execution row of the function, open or closed; set against openExecutionRows it
    // tells a closed row apart from no row at all.
    qint64 executionRows(const QString &function)
    {
        session.executionLog.flush();
        return session.dados
            ->selectValue(QStringLiteral("SELECT COUNT(*) FROM QMZ_LOG_DADOS.EXECUCOES_FUNCOES WHERE FUNCAO = :F"),
                          {{QStringLiteral("F"), function}})
            .toLongLong();
    }
};

// Builds a request that carries only the object code and leaves every other field at its default,
// which browse() shows opens a top-level window on a connection of its own.
OpenRequest opening(const QString &code)
{
    OpenRequest o;
    o.currentObjectCode = code;
    return o;
}

} // namespace

// Each row gives the record key, the link value and the expected mode: a record key wins over a
// link, and keys of zero or -1 both fall back to Browse.
void TestFormSession::endModes_data()
{
    QTest::addColumn<qint64>("recordKeyToOpen");
    QTest::addColumn<qint64>("linkFieldValue");
    QTest::addColumn<int>("mode");
    QTest::newRow("browse") << qint64(0) << qint64(0) << int(FormEndMode::Browse);
    QTest::newRow("view") << qint64(5) << qint64(0) << int(FormEndMode::View);
    QTest::newRow("link") << qint64(0) << qint64(7) << int(FormEndMode::Link);
    QTest::newRow("view wins over link") << qint64(5) << qint64(7) << int(FormEndMode::View);
    QTest::newRow("negative keys browse") << qint64(-1) << qint64(-1) << int(FormEndMode::Browse);
}

void TestFormSession::endModes()
{
    QFETCH(qint64, recordKeyToOpen);
    QFETCH(qint64, linkFieldValue);
    QFETCH(int, mode);
    QCOMPARE(int(FormSession::endModeFor(recordKeyToOpen, linkFieldValue)), mode);
}

void TestFormSession::commandButtons()
{
    // Each button is 25 wider than its given width and starts one pixel after the previous one: 50
    // becomes 75 at x 2, 30 becomes 55 at 2 + 75 + 1 = 78, and 10 becomes 35 at 78 + 55 + 1 = 134,
    // all at y 2 and height 20.
    QCOMPARE(FormSession::commandButtons({50, 30, 10}),
             (QList<QRect>{QRect(2, 2, 75, 20), QRect(78, 2, 55, 20), QRect(134, 2, 35, 20)}));
    // keyFilterText writes "FIELD = value", the same text view() later finds as the master's and
    // the detail's filter.
    QCOMPARE(FormSession::keyFilterText(QStringLiteral("PEDIDO"), 12), QStringLiteral("PEDIDO = 12"));
}

void TestFormSession::browse()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto form = FormSession::open(env.session, opening(QStringLiteral("CLIENTES_GRADE")));
    // A top-level window clones its own connection instead of using the session's data connection.
    QVERIFY(form->ownsConnection());
    QVERIFY(&form->connection() != env.session.dados.get());
    // The top-level window writes an execution row, and its key is neither empty nor "0".
    QVERIFY(!form->executionKey().isEmpty() && form->executionKey() != QLatin1String("0"));
    QCOMPARE(env.openExecutionRows(QStringLiteral("CLIENTES_GRADE")), 1);
    QCOMPARE(form->windowTitle(), QStringLiteral("Clientes em Grade"));
    // The window name is the form code prefixed with "FORM_".
    QCOMPARE(form->windowName(), QStringLiteral("FORM_CLIENTES_GRADE"));
    QCOMPARE(form->formNumId(), 200010);
    QCOMPARE(form->endMode(), FormEndMode::Browse);
    QCOMPARE(form->mode(), QLatin1Char('N'));
    QVERIFY(!form->operationPending());
    QVERIFY(!form->closeAfterOperation());
    QVERIFY(form->masterIsGrid());
    // On the last client, without reading the table from its start.
    Dataset &master = form->model().masterDataSet();
    // NOME is read straight after open, so the form has already positioned its master on a client.
    QCOMPARE(master.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Bruno"));
    // The check passes both when the cursor sits on the last loaded row and when the dataset
    // reports end of file, so it does not depend on how much it fetched.
    QVERIFY(master.atEof() || master.currentRow() == master.rowCount() - 1);
    QCOMPARE(form->lookupNames().last(), QStringLiteral("SYNC_CLIENTES"));
    QVERIFY(form->helpHeader().first().endsWith(QStringLiteral("Clientes em Grade")));

    // close takes a splitter height; -1 leaves the stored value alone, as
    // splitterWrittenBackWhenChanged checks.
    form->close(-1);
    QCOMPARE(env.openExecutionRows(QStringLiteral("CLIENTES_GRADE")), 0);
    // Closing sets FIM but keeps the row: no open rows remain, one row in all.
    QCOMPARE(env.executionRows(QStringLiteral("CLIENTES_GRADE")), 1);
}

void TestFormSession::view()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    OpenRequest o = opening(QStringLiteral("PEDIDOS"));
    o.recordKeyToOpen = 2;
    // A record key to open selects View mode; the master and its first detail are both filtered on
    // PEDIDO = 2.
    auto form = FormSession::open(env.session, o);
    QCOMPARE(form->endMode(), FormEndMode::View);
    Dataset &master = form->model().masterDataSet();
    QVERIFY(master.isReadOnly());
    QCOMPARE(master.filterText(), QStringLiteral("PEDIDO = 2"));
    QCOMPARE(master.fieldByName(QStringLiteral("TOTAL")).asDecimal(), *Decimal::parsePlain(u"20"));
    Dataset &items = form->model().dataSet(1);
    QCOMPARE(items.filterText(), QStringLiteral("PEDIDO = 2"));
    // Only the item line Env inserted belongs to order 2.
    QCOMPARE(items.rowCount(), 1);
    // A record shown for reading offers no functions, but its auxiliary
    // queries.
    QVERIFY(form->functions().isEmpty());
    QVERIFY(form->functionSql(1).isEmpty());
    QCOMPARE(form->auxiliaries().size(), 1);
    QCOMPARE(form->auxQuery(1), QStringLiteral("CLIENTES"));
    QCOMPARE(form->auxParams(1), QStringLiteral("CLIENTE"));
    QCOMPARE(form->auxType(1), QStringLiteral("E"));
    // The read-only master refuses edit with a UserError.
    QVERIFY_THROWS_EXCEPTION(UserError, master.edit());
    form->close(-1);
}

void TestFormSession::linkInsertsOrEdits()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // No order of client 2 numbered 9: the window starts an insert with
    // the link stamped.
    OpenRequest o = opening(QStringLiteral("PEDIDOS"));
    // A link without a record key selects Link mode; the link value also becomes the master's
    // filter, CLIENTE = 2.
    o.linkFieldName = QStringLiteral("CLIENTE");
    o.linkFieldValue = 2;
    {
        // The item lines go first, then client 2's orders, so the link finds no order and the
        // window must start an insert.
        env.session.dados->execute(QStringLiteral("DELETE FROM PEDIDOS_ITENS"));
        env.session.dados->execute(QStringLiteral("DELETE FROM PEDIDOS WHERE CLIENTE = 2"));
        auto form = FormSession::open(env.session, o);
        QCOMPARE(form->endMode(), FormEndMode::Link);
        QCOMPARE(form->mode(), QLatin1Char('I'));
        QVERIFY(form->operationPending());
        QVERIFY(form->closeAfterOperation());
        // The insert runs inside a transaction on the window's own connection.
        QVERIFY(form->connection().inTransaction());
        Dataset &master = form->model().masterDataSet();
        QCOMPARE(master.state(), DatasetState::Insert);
        QCOMPARE(master.fieldByName(QStringLiteral("CLIENTE")).asInteger(), 2);
        QCOMPARE(master.filterText(), QStringLiteral("CLIENTE = 2"));
        try {
            // While an operation is pending, checkCanClose refuses, and close goes through the
            // same check.
            form->checkCanClose();
            QFAIL("closed with an operation pending");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QStringLiteral("Existe Operação Pendente, Portanto não é Possível Fechar o Formulário..."));
        }
        QVERIFY_THROWS_EXCEPTION(UserError, form->close(-1));
        // Posting alone is not enough: setOperation('N', false) clears the pending flag, and only
        // then does close succeed.
        master.post();
        form->setOperation(QLatin1Char('N'), false);
        form->close(-1);
    }
    // The window's transaction was rolled back at close: nothing was saved.
    QCOMPARE(env.session.dados->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE CLIENTE = 2")).toInt(), 0);

    // Client 1 has an order: the window edits it, still with Mode 'I'.
    o.linkFieldValue = 1;
    // With client 1's existing order 1 the window edits instead of inserting, and Mode stays 'I';
    // the operation must still be reset before close, or close throws.
    auto form = FormSession::open(env.session, o);
    QCOMPARE(form->model().masterDataSet().state(), DatasetState::Edit);
    QCOMPARE(form->model().masterDataSet().fieldByName(QStringLiteral("PEDIDO")).asInteger(), 1);
    QCOMPARE(form->mode(), QLatin1Char('I'));
    form->setOperation(QLatin1Char('N'), false);
    form->close(-1);
}

void TestFormSession::nestedWindowOnItsParentsConnection()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    // The parent is a separate connection with a transaction of its own, so its uncommitted insert
    // is visible only through it.
    auto parent = env.inst->openData();
    parent->begin();
    parent->execute(QStringLiteral("INSERT INTO CLIENTES (NOME) VALUES ('Carla')"));
    OpenRequest o = opening(QStringLiteral("PEDIDOS"));
    // With cloneConnection false and a shared connection, the window uses the parent's connection
    // and does not own it; it also writes no execution row, hence the empty key and the unchanged
    // count.
    o.cloneConnection = false;
    o.sharedConnection = parent.get();
    o.linkFieldName = QStringLiteral("CLIENTE");
    // 3 is the key the test expects the parent's uncommitted client to get.
    o.linkFieldValue = 3;
    const qint64 rowsBefore = env.executionRows(QStringLiteral("PEDIDOS"));
    {
        auto form = FormSession::open(env.session, o);
        QVERIFY(!form->ownsConnection());
        QCOMPARE(&form->connection(), parent.get());
        QVERIFY(form->executionKey().isEmpty());
        // The new order sees the client its parent has not committed.
        form->model().masterDataSet().post();
        form->setOperation(QLatin1Char('N'), false);
        form->close(-1);
    }
    // The nested window left no execution row behind.
    QCOMPARE(env.executionRows(QStringLiteral("PEDIDOS")), rowsBefore);
    // The parent's transaction is its own: still open, with both rows.
    QVERIFY(parent->inTransaction());
    // The order posted through the window sits on the parent's connection, so the parent sees it,
    // and its rollback discards both rows.
    QCOMPARE(parent->selectValue(QStringLiteral("SELECT COUNT(*) FROM PEDIDOS WHERE CLIENTE = 3")).toInt(), 1);
    parent->rollback();

    OpenRequest orphan = opening(QStringLiteral("PEDIDOS"));
    orphan.cloneConnection = false;
    // Not cloning without a shared connection leaves the window with no connection, and open
    // refuses it.
    QVERIFY_THROWS_EXCEPTION(UserError, FormSession::open(env.session, orphan));
}

void TestFormSession::failedConstructionLeavesNothing()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    try {
        // An unknown code fails before any execution row is written.
        FormSession::open(env.session, opening(QStringLiteral("NENHUM")));
        QFAIL("opened a form that does not exist");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("Formulário NENHUM Não Encontrado no Dicionário..."));
    }
    QCOMPARE(env.openExecutionRows(QStringLiteral("NENHUM")), 0);

    // A form whose definition the model refuses (a view without any TABELAS
    // row leaves it without views) fails after its execution row was written:
    // the row is closed all the same.
    FormDef empty;
    empty.formulario = QStringLiteral("VAZIO");
    empty.descricao = QStringLiteral("Sem Visões");
    DictionaryRows::writeForm(*env.session.dicionario, empty);
    // The form is written with no views at all, so the model refuses it after the execution row
    // exists.
    QVERIFY_THROWS_EXCEPTION(UserError, FormSession::open(env.session, opening(QStringLiteral("VAZIO"))));
    QCOMPARE(env.executionRows(QStringLiteral("VAZIO")), 1);
    QCOMPARE(env.openExecutionRows(QStringLiteral("VAZIO")), 0);

    // A link on a field the master does not have.
    OpenRequest o = opening(QStringLiteral("PEDIDOS"));
    o.linkFieldName = QStringLiteral("NAO_EXISTE");
    o.linkFieldValue = 1;
    // The unknown link field also fails, and the execution row written for it is closed too.
    QVERIFY_THROWS_EXCEPTION(UserError, FormSession::open(env.session, o));
    QCOMPARE(env.openExecutionRows(QStringLiteral("PEDIDOS")), 0);
}

void TestFormSession::commandsAreCappedWithTheirShortcuts()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    std::optional<FormDef> form = FormDictionary(*env.session.dicionario).form(QStringLiteral("PEDIDOS"));
    QVERIFY(form);
    form->formulario = QStringLiteral("PEDIDOS_MUITAS");
    form->functions.clear();
    form->auxiliaries.clear();
    // Twenty-one functions and auxiliaries are written, one more than the window keeps, numbered
    // 10 through 210 in order.
    for (int i = 1; i <= 21; ++i) {
        form->functions << FunctionDef{i * 10, QStringLiteral("Função %1").arg(i), QStringLiteral("SELECT %1").arg(i)};
        form->auxiliaries << AuxiliaryDef{i * 10, QStringLiteral("CONSULTA_%1").arg(i), QStringLiteral("Consulta %1").arg(i),
                                          QString(), QStringLiteral("E")};
    }
    DictionaryRows::writeForm(*env.session.dicionario, *form);
    auto session = FormSession::open(env.session, opening(QStringLiteral("PEDIDOS_MUITAS")));
    // Only the first twenty survive; the twenty-first is dropped from both lists.
    QCOMPARE(session->functions().size(), 20);
    QCOMPARE(session->auxiliaries().size(), 20);
    const FormCommand &first = session->functions().first();
    QCOMPARE(first.caption, QStringLiteral("Função 1"));
    // Functions take Ctrl with F1 upwards by position, so the twelfth gets F12 and the twentieth
    // F20; auxiliaries take Shift, and the two kinds get different numeric codes.
    QCOMPARE(first.shortcut, QKeyCombination(Qt::ControlModifier, Qt::Key_F1));
    QCOMPARE(first.shortcutCode, 16496);
    QCOMPARE(session->functions()[11].shortcut, QKeyCombination(Qt::ControlModifier, Qt::Key_F12));
    QCOMPARE(session->functions()[19].shortcut, QKeyCombination(Qt::ControlModifier, Qt::Key_F20));
    QCOMPARE(session->auxiliaries().first().shortcut, QKeyCombination(Qt::ShiftModifier, Qt::Key_F1));
    QCOMPARE(session->auxiliaries().first().shortcutCode, 8304);
    // functionSql and auxQuery count from 1, so 20 is the last kept command and 21 gives an empty
    // string.
    QCOMPARE(session->functionSql(20), QStringLiteral("SELECT 20"));
    QVERIFY(session->functionSql(21).isEmpty());
    QCOMPARE(session->auxQuery(20), QStringLiteral("CONSULTA_20"));
    QVERIFY(session->auxQuery(21).isEmpty());
    session->close(-1);
}

void TestFormSession::splitterWrittenBackWhenChanged()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    auto splitter = [&] {
        return env.session.dicionario
            ->selectValue(QStringLiteral("SELECT FORM_SPLITTER FROM FORMULARIOS WHERE FORMULARIO = 'PEDIDOS'"))
            .toInt();
    };
    const int stored = splitter();
    // The window is opened and closed in one expression, and the returned pointer is released at
    // its end.
    FormSession::open(env.session, opening(QStringLiteral("PEDIDOS")))->close(-1);
    QCOMPARE(splitter(), stored);
    // A real height is written back to FORM_SPLITTER in the dictionary.
    FormSession::open(env.session, opening(QStringLiteral("PEDIDOS")))->close(150);
    QCOMPARE(splitter(), 150);
    // The automatic layout keeps the stored height.
    env.session.options.setCheckBox(9, true);
    // With option checkbox 9 set, close ignores the given height and 150 stays stored.
    FormSession::open(env.session, opening(QStringLiteral("PEDIDOS")))->close(220);
    QCOMPARE(splitter(), 150);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no widget can be created here.
QTEST_GUILESS_MAIN(TestFormSession)
#include "tst_formsession.moc"
