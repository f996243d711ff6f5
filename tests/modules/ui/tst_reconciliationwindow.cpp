// "Conciliação Bancária" offscreen on both backends, opened through the
// program's registration with the form window's connection and the
// movement: automatic match, ticks by space and double click with their
// footers and balances, the pending filter, annulment colours and refusals,
// the deposit correction, and nothing committed by the dialog; and through
// Ctrl+X on a bank movement's form window, where what it wrote is saved or
// cancelled with the window's operation.
#include "../ReconciliationFixture.h"
#include "ChildWindowShell.h"
#include "CtrlX.h"
#include "ModalAnswers.h"
#include "PerBackend.h"
#include "SampleBusiness.h"
#include "SampleSession.h"
#include "ShownFormWindow.h"

#include "common/dictionary/FormDef.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFConfirme.h"
#include "engine/ui/DataGrid.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/TFExecute.h"
#include "modules/ui/ModuleWindows.h"
#include "modules/ui/TFConciliacao_Bancaria.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Per-backend fixture. It holds a session holding the reconciliation tables and the bank movement
// form, plus a window shell whose factory can create windows by class name. The tests share one
// Env per backend, so rows one test leaves behind are seen by the next.
struct Env : SampleSession
{
    // Creates every window the tests open, both the movement form window and the reconciliation
    // dialog.
    std::unique_ptr<ChildWindowShell> shell;
    // Messages of the UserErrors routed to the handlers installed by reconcile and by the Ctrl+X
    // test. Tests clear it before they compare it.
    QStringList reported;

    // The tables come first, then the dictionary rows of the movement form, and only then the
    // shell, so the factory is built over a complete dictionary.
    explicit Env(std::unique_ptr<TestInstallation> installation) : SampleSession(std::move(installation))
    {
        ReconciliationFixture::createTables(*session.dicionario, *session.dados);
        addMovementForm();
        // Registering both the engine and the module windows lets the factory create TFExecute as
        // well as TFConciliacao_Bancaria.
        shell = std::make_unique<ChildWindowShell>(session, [](WindowFactory &f) {
            registerEngineWindows(f);
            registerModuleWindows(f);
        });
    }
    // The shell, and with it any window still open, is released before the session's execution log
    // is flushed.
    ~Env()
    {
        shell.reset();
        session.executionLog.flush();
    }

    // The bank movement window: the movement, its statement lines (the
    // grid whose Ctrl+X reconciles) and its system lines.
    void addMovementForm()
    {
        using DictionaryRows::field;
        // The key is numeric with 10 digits and is marked required, so the form must have a value
        // for it.
        FieldDef key = field(QStringLiteral("MOVIMENTO_BANCARIO"), QStringLiteral("Movimento"), QStringLiteral("N"), 10, 0);
        key.requerido = QStringLiteral("S");
        TableDef movements = DictionaryRows::table(
            QStringLiteral("MOVIMENTOS_BANCARIOS"), QStringLiteral("Movimentos Bancários"), 100314,
            {key, field(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), QStringLiteral("A"), 60)});
        // Detail tables are tied to the master by order, 10 for the statement lines and 20 for the
        // system lines.
        movements.details = {{10, QStringLiteral("MOVIMENTOS_BANCARIOS_BANCO")},
                             {20, QStringLiteral("MOVIMENTOS_BANCARIOS_SISTEMA")}};
        SampleBusinessTables::add(*session.dicionario, *session.dados, {movements});
        FormDef form;
        form.formulario = QStringLiteral("MOVIMENTOS");
        form.descricao = movements.descricao;
        form.numid = 100315;
        // The views have orders 10, 20 and 30. The statement table is built with true and the
        // system table with false. The view of order 20 is the grid later fetched as "DBGrid20".
        form.views << SampleBusiness::view(10, 2, movements, QStringLiteral("Movimento"))
                   << SampleBusiness::view(20, 1,
                                           ReconciliationFixture::reconciliationTable(
                                               QStringLiteral("MOVIMENTOS_BANCARIOS_BANCO"),
                                               QStringLiteral("MOVIMENTO_BANCARIO_BANCO"), 100311, true),
                                           QStringLiteral("Extrato"))
                   << SampleBusiness::view(30, 1,
                                           ReconciliationFixture::reconciliationTable(
                                               QStringLiteral("MOVIMENTOS_BANCARIOS_SISTEMA"),
                                               QStringLiteral("MOVIMENTO_BANCARIO_SISTEMA"), 100312, false),
                                           QStringLiteral("Sistema"));
        DictionaryRows::writeForm(*session.dicionario, form);
        // Only the statement view, order 20, gets AUTO_PREENCHIMENTO set to CONSULTA_CONCILIACAO.
        // That is the grid Ctrl+X is pressed on.
        session.dicionario->execute(QStringLiteral("UPDATE VISOES SET AUTO_PREENCHIMENTO = 'CONSULTA_CONCILIACAO' "
                                                   "WHERE FORMULARIO = 'MOVIMENTOS' AND ORDEM = 20"));
        // Grants user 1 insert, change, delete and navigation on MOVIMENTOS, so editMovement can
        // put the window in edit.
        session.dados->execute(QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO, INCLUSAO, "
                                              "ALTERACAO, EXCLUSAO, NAVEGACAO) VALUES (1, 'MOVIMENTOS', 'S', 'S', 'S', 'S')"));
        // Movement 2 exists so the tests can show the dialog reads movement 1 only, the window's
        // master.
        session.dados->execute(QStringLiteral("INSERT INTO MOVIMENTOS_BANCARIOS (MOVIMENTO_BANCARIO, DESCRICAO) "
                                              "VALUES (1, 'Extrato de março'), (2, 'Extrato de abril')"));
        // The session user is filled from user 1's row, the user the rights above belong to.
        session.user.load(session.dados->select(QStringLiteral("SELECT * FROM USUARIOS WHERE USUARIO = 1")));
    }

    // Movement `key` on its window, in edit, as a user starts reconciling it.
    std::unique_ptr<TFExecute> editMovement(int key)
    {
        // The "FORM_" prefix with the form name asks for the form window of MOVIMENTOS rather than
        // a named window class.
        OpenRequest r = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"),
                                               QStringLiteral("MOVIMENTOS"));
        r.recordKeyToEdit = key;
        // qobject_cast yields null if the factory builds anything other than a TFExecute.
        return shownInEdit(std::unique_ptr<TFExecute>(qobject_cast<TFExecute *>(shell->factory().create(r, *shell))));
    }

    // Opens movement 1 on `window` (the form window's connection, inside its
    // transaction) and runs `inside` on the shown dialog.
    void reconcile(Connection &window, const std::function<void(TFConciliacao_Bancaria *)> &inside)
    {
        // Every UserError message reported while the dialog runs is appended to reported.
        ErrorReporter::setHandler([this](const UserError &e) { reported << e.message(); });
        // Detached mode with sharedConnection set makes the dialog write through the caller's
        // connection. The tests then check those writes inside that connection's transaction.
        OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFConciliacao_Bancaria"), QString(),
                                               OpenRequest::Mode::Detached);
        r.sharedConnection = &window;
        // Parameter 1 names the key column and carries movement "1"; the dialog lists that
        // movement's lines.
        r.setParamName(1, QStringLiteral("MOVIMENTO_BANCARIO"));
        r.setParamValue(1, QStringLiteral("1"));
        bool ran = false;
        // The callback runs once the dialog is shown modally. After the test body, Retornar closes
        // the dialog. `ran` proves the body actually executed.
        whenModal<TFConciliacao_Bancaria>([&](TFConciliacao_Bancaria *d) {
            inside(d);
            ran = true;
            d->Retornar->click();
        });
        // The dialog runs and closes inside create, which then returns null. An exception or a
        // returned window fails the test.
        QCOMPARE(shell->factory().create(r, *shell), nullptr);
        QVERIFY(ran);
    }
};

// Reads column c top to bottom as text. Column 5 holds the tick, so it is read as "x" when checked
// and "-" otherwise. For example, three rows with only the first checked give {"x","-","-"}.
QStringList column(const QTableWidget *grid, int c)
{
    QStringList values;
    for (int r = 0; r < grid->rowCount(); ++r)
        values << (c == 5 ? (grid->item(r, c)->checkState() == Qt::Checked ? QStringLiteral("x") : QStringLiteral("-"))
                          : grid->item(r, c)->text());
    return values;
}

// Background of the row's first cell. Gives "none" when no brush is set, "red" or "yellow" for
// those exact colours, and the colour's hex name for anything else.
QString colourOf(const QTableWidget *grid, int row)
{
    const QColor c = grid->item(row, 0)->background().color();
    if (grid->item(row, 0)->background().style() == Qt::NoBrush)
        return QStringLiteral("none");
    return c == QColor(Qt::red) ? QStringLiteral("red") : c == QColor(Qt::yellow) ? QStringLiteral("yellow") : c.name();
}

// SELECAO of statement line 1 and system line 10 as `connection` reads them.
QString ticksOf(Connection &connection)
{
    return connection.select(QStringLiteral("SELECT SELECAO FROM MOVIMENTOS_BANCARIOS_BANCO WHERE MOVIMENTO_BANCARIO_BANCO = 1"))
               .value(0, 0)
               .toString()
           + QLatin1Char(' ')
           + connection.select(QStringLiteral("SELECT SELECAO FROM MOVIMENTOS_BANCARIOS_SISTEMA "
                                              "WHERE MOVIMENTO_BANCARIO_SISTEMA = 10"))
                 .value(0, 0)
                 .toString();
}

void pressSpace(QTableWidget *grid)
{
    // sendEvent delivers the key press synchronously, so its effect is visible on the next line.
    // The " " text matches what a real space key carries.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(grid, &press);
}

} // namespace

// Every test slot runs once per backend row.
class TestReconciliationWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data rows make each test run once per backend.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Drops every Env, with its shell and windows, at the end of the run.
    void cleanupTestCase() { mEnvironments.clear(); }
    void matchTickAndFilter();
    void annulAndCorrectADeposit();
    void refusedWithoutTheWindowsConnection();
    void theInstallationNamesItsDepositForm();
    void throughCtrlXOnTheMovementWindow_data();
    void throughCtrlXOnTheMovementWindow();

private:
    // PER_BACKEND(env, mEnvironments) in each test gives the Env of the current backend row.
    PerBackend<Env> mEnvironments;
};

void TestReconciliationWindow::matchTickAndFilter()
{
    PER_BACKEND(env, mEnvironments);
    // Each test refills the sample movement through the session's own connection.
    ReconciliationFixture::fillMovement(*env->session.dados);
    // A separate connection in a transaction is passed to the dialog as the form window's
    // connection. Rolling it back shows what the dialog wrote.
    std::unique_ptr<Connection> window = env->inst->openData();
    window->begin();
    env->reconcile(*window, [](TFConciliacao_Bancaria *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Conciliação Bancária"));
        // Documents 500, 501 and 98765. Only the first line has a value, 1.234,56, in Brazilian
        // formatting. The hidden column 6 is never shown to the user.
        QCOMPARE(column(d->GridBanco, 2), (QStringList{"500", "501", "98765"}));
        QCOMPARE(column(d->GridBanco, 3), (QStringList{"1.234,56", "0,00", "0,00"}));
        QVERIFY(d->GridBanco->isColumnHidden(6));

        d->AutoConciliacao->click();
        QCOMPARE(column(d->GridBanco, 5), (QStringList{"x", "-", "-"}));
        QCOMPARE(column(d->GridSistema, 5), (QStringList{"x", "-"}));
        QCOMPARE(d->DebitoBanco->text(), QStringLiteral("1.234,56"));
        QCOMPARE(d->SaldoBanco->text(), QStringLiteral("-R$ 1.234,56"));
        QCOMPARE(d->SaldoSistema->text(), QStringLiteral("-R$ 1.234,56"));

        d->Pendentes->click();
        QCOMPARE(column(d->GridBanco, 2), (QStringList{"501", "98765"}));
        QCOMPARE(column(d->GridSistema, 2), (QStringList{"1"}));
        d->Todos->click();
        QCOMPARE(d->GridBanco->rowCount(), 3);

        // Space unticks and moves on; a double click ticks.
        d->GridBanco->setCurrentCell(0, 0);
        // Space on the ticked row 0 unticks it, moves the current row to 1, and drops the debit
        // footer back to 0,00.
        pressSpace(d->GridBanco);
        QCOMPARE(column(d->GridBanco, 5), (QStringList{"-", "-", "-"}));
        QCOMPARE(d->GridBanco->currentRow(), 1);
        QCOMPARE(d->DebitoBanco->text(), QStringLiteral("0,00"));
        d->GridBanco->setCurrentCell(2, 0);
        Q_EMIT d->GridBanco->cellDoubleClicked(2, 0);
        QCOMPARE(column(d->GridBanco, 5), (QStringList{"-", "-", "x"}));
        QCOMPARE(d->CreditoBanco->text(), QStringLiteral("250,00"));
        QCOMPARE(d->SaldoBanco->text(), QStringLiteral("R$ 250,00"));
    });
    // Written on the window's connection, not committed.
    QCOMPARE(window->select(QStringLiteral("SELECT SELECAO FROM MOVIMENTOS_BANCARIOS_BANCO "
                                           "WHERE MOVIMENTO_BANCARIO_BANCO = 3")).value(0, 0).toString(),
             QStringLiteral("S"));
    window->rollback();
    QCOMPARE(env->session.dados->select(QStringLiteral("SELECT SELECAO FROM MOVIMENTOS_BANCARIOS_BANCO "
                                                       "WHERE MOVIMENTO_BANCARIO_BANCO = 3")).value(0, 0).toString(),
             QStringLiteral("N"));
}

void TestReconciliationWindow::annulAndCorrectADeposit()
{
    PER_BACKEND(env, mEnvironments);
    ReconciliationFixture::fillMovement(*env->session.dados);
    env->reported.clear();
    std::unique_ptr<Connection> window = env->inst->openData();
    env->reconcile(*window, [&](TFConciliacao_Bancaria *d) {
        d->GridBanco->setCurrentCell(0, 0);
        // A first Anulacao only marks the current line as chosen, shown in yellow. A second on
        // another line pairs the two, and both turn red.
        d->Anulacao->click();
        QCOMPARE(colourOf(d->GridBanco, 0), QStringLiteral("yellow"));
        d->GridBanco->setCurrentCell(1, 0);
        d->Anulacao->click();
        QCOMPARE(colourOf(d->GridBanco, 0), QStringLiteral("red"));
        QCOMPARE(colourOf(d->GridBanco, 1), QStringLiteral("red"));

        // The same line twice is refused; it stays chosen.
        d->GridBanco->setCurrentCell(2, 0);
        // Clicking twice on the same line is refused with one reported message, and the line stays
        // yellow, still chosen.
        d->Anulacao->click();
        d->Anulacao->click();
        QCOMPARE(env->reported, QStringList{QStringLiteral("Não é Permitido Anular Dois Lançamentos a Crédito")});
        QCOMPARE(colourOf(d->GridBanco, 2), QStringLiteral("yellow"));

        // The deposit of 250 identified by the statement's document.
        d->GridSistema->setCurrentCell(1, 0);
        // Statement row 2 is still current from the annulment steps. Correcting with system row 1
        // gives that line document 98765 and ticks the pair.
        d->CorrecaoDeposito->click();
        QCOMPARE(column(d->GridSistema, 2), (QStringList{"500", "98765"}));
        QCOMPARE(column(d->GridSistema, 5), (QStringList{"-", "x"}));
        QCOMPARE(column(d->GridBanco, 5), (QStringList{"-", "-", "x"}));
    });
    // Read through the session's own connection, not through the dialog's.
    const RowSet deposit = env->session.dados->select(
        QStringLiteral("SELECT NUMERO_DOCUMENTO FROM DEPOSITOS_BANCARIOS_LOJAS_DINH WHERE DEPOSITO_LOJA = 77"));
    QCOMPARE(deposit.value(0, 0).toLongLong(), 98765);
    QCOMPARE(env->session.dados->select(QStringLiteral("SELECT ANULACAO, CHAVE_ANULACAO FROM MOVIMENTOS_BANCARIOS_BANCO "
                                                       "WHERE MOVIMENTO_BANCARIO_BANCO = 1")).value(0, 1).toLongLong(),
             2);
}

void TestReconciliationWindow::refusedWithoutTheWindowsConnection()
{
    PER_BACKEND(env, mEnvironments);
    // No sharedConnection is set, so the factory must throw a UserError. Reaching QFAIL means the
    // dialog opened anyway.
    OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFConciliacao_Bancaria"));
    r.setParamName(1, QStringLiteral("MOVIMENTO_BANCARIO"));
    r.setParamValue(1, QStringLiteral("1"));
    try {
        env->shell->factory().create(r, *env->shell);
        QFAIL("opened without the form window's connection");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), QStringLiteral("A Conciliação Bancária Precisa da Conexão do Formulário que a Abre"));
    }
}

void TestReconciliationWindow::theInstallationNamesItsDepositForm()
{
    PER_BACKEND(env, mEnvironments);
    ReconciliationFixture::fillMovement(*env->session.dados);
    env->reported.clear();
    Connection &data = *env->session.dados;
    // PARAMETROS is replaced so that form 5 is the store deposit form. It is emptied again after
    // the dialog so later tests on this shared Env don't see it.
    data.execute(QStringLiteral("DELETE FROM PARAMETROS"));
    data.execute(QStringLiteral("INSERT INTO PARAMETROS (REGISTRO, FORMULARIO_DEPOSITO_LOJA) VALUES (1, 5)"));
    std::unique_ptr<Connection> window = env->inst->openData();
    env->reconcile(*window, [&](TFConciliacao_Bancaria *d) {
        // The line of form 469520 is no deposit here; the one of form 5 is.
        d->GridBanco->setCurrentCell(2, 0);
        d->GridSistema->setCurrentCell(1, 0);
        d->CorrecaoDeposito->click();
        d->GridSistema->setCurrentCell(0, 0);
        d->CorrecaoDeposito->click();
    });
    data.execute(QStringLiteral("DELETE FROM PARAMETROS"));
    QCOMPARE(env->reported, (QStringList{QStringLiteral("O Registro Selecionado Não é Depósito..."),
                                         QStringLiteral("Valor Não Confere...")}));
}

void TestReconciliationWindow::throughCtrlXOnTheMovementWindow_data()
{
    // `save` picks whether the window's operation is saved or cancelled afterwards.
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("committed"); // statement line 1 and system line 10 after the window's operation
    QTest::newRow("saved with the window") << true << QStringLiteral("S S");
    QTest::newRow("cancelled with the window") << false << QStringLiteral("N N");
}

void TestReconciliationWindow::throughCtrlXOnTheMovementWindow()
{
    QFETCH(bool, save);
    QFETCH(QString, committed);
    PER_BACKEND(env, mEnvironments);
    ReconciliationFixture::fillMovement(*env->session.dados);
    env->reported.clear();
    // Replaces the handler, since the dialog here is opened by Ctrl+X, not by reconcile.
    ErrorReporter::setHandler([env](const UserError &e) { env->reported << e.message(); });
    std::unique_ptr<TFExecute> w = env->editMovement(1);
    // The window holds an open operation on its own connection before Ctrl+X.
    QVERIFY(w->session().operationPending());
    DataGrid *grid = w->grid(QStringLiteral("DBGrid20"));
    QVERIFY(grid);
    // The statement grid shows movement 1's three lines.
    QCOMPARE(grid->dataset()->rowCount(), 3);
    bool matched = false;
    // Ctrl+X on the statement grid opens the dialog modally. It reads the master of the window,
    // movement 1.
    pressCtrlX<TFConciliacao_Bancaria>(grid, [&](TFConciliacao_Bancaria &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Conciliação Bancária"));
        QVERIFY(d.isModal());
        // The movement of the window's master, not movement 2.
        QCOMPARE(column(d.GridBanco, 2), (QStringList{"500", "501", "98765"}));
        QCOMPARE(column(d.GridSistema, 2), (QStringList{"500", "1"}));
        d.AutoConciliacao->click();
        QCOMPARE(column(d.GridBanco, 5), (QStringList{"x", "-", "-"}));
        QCOMPARE(column(d.GridSistema, 5), (QStringList{"x", "-"}));
        matched = true;
        d.Retornar->click();
    });
    QVERIFY(matched);
    QCOMPARE(env->reported, QStringList());
    // Written on the window's own connection inside its operation: seen
    // there, not yet by anyone else.
    QVERIFY(w->session().operationPending());
    // The window's connection sees both ticks, while the session's connection still reads "N N"
    // because the operation is uncommitted.
    QCOMPARE(ticksOf(w->session().connection()), QStringLiteral("S S"));
    QCOMPARE(ticksOf(*env->session.dados), QStringLiteral("N N"));
    if (save) {
        // Saving ends the operation, committing the dialog's ticks along with the window's edits.
        w->SpeedButton3Click();
    } else {
        // Cancelling asks for confirmation. Answering Sim rolls back the operation, ticks
        // included.
        whenModal<TFConfirme>([](TFConfirme *c) { c->btnSim->click(); });
        w->SpeedButton17Click();
    }
    QCOMPARE(env->reported, QStringList());
    // Either way the operation is closed, and both connections then read the same expected ticks.
    QVERIFY(!w->session().operationPending());
    QCOMPARE(ticksOf(*env->session.dados), committed);
    QCOMPARE(ticksOf(w->session().connection()), committed);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReconciliationWindow)
#include "tst_reconciliationwindow.moc"
