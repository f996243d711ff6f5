// The log viewers and the lock monitor as a user reaches them: the group
// bar's entries of a user with the BANCO_DADOS right open them through the
// program's own registrations; the data log drills down into the order's
// form, read-only; the record log is asked for through the window factory;
// the lock monitor refuses the embedded database and, on the server, shows
// a blocking and ends it.

#include "DemoMenuSession.h"
#include "RowLockScenario.h"
#include "TestInstallation.h"

#include "app/diagnostics/LockMonitor.h"
#include "app/diagnostics/LogRowsModel.h"
#include "app/shell/GroupBarTable.h"
#include "app/ui/diagnostics/TFLocks.h"
#include "app/ui/diagnostics/TFLog_View.h"
#include "app/ui/diagnostics/TFVerLog.h"
#include "dialogs/ErrorReporter.h"
#include "app/ui/shell/GroupBar.h"
#include "app/ui/shell/TFMenu.h"
#include "engine/ui/TFExecute.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBox>

class TestDiagnosticWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    // Clears the error handler after each test. Session's handler captures a Session that is
    // destroyed at the end of the test.
    void cleanup() { ErrorReporter::setHandler({}); }
    void systemLogDrillsDownIntoTheForm();
    void systemLogTitlesShowWhole();
    void recordLogThroughTheFactory();
    void lockMonitorFromTheGroupBar();
};

namespace {

// MARIA, with the BANCO_DADOS right and the order form granted, logged in
// on the demonstration shop.
struct Session
{
    // Members are destroyed in reverse order (errors, then the menu and its windows, then the
    // installation), so the menu goes before the installation it was logged into.
    std::unique_ptr<TestInstallation> inst;
    TFMenu menu;
    QStringList errors;

    // Installs the demo, adds MARIA as user 7 with BANCO_DADOS 'S' and the PEDIDOS grant, routes
    // every reported UserError into errors, and only then logs her in. The rows must exist before
    // logIn, which reads the user's row.
    explicit Session(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        // qFatal rather than QFAIL, since a constructor cannot end the test function, and nothing
        // afterwards works without the demo content.
        if (!DemoMenuSession::installDemo(*inst))
            qFatal("demo");
        inst->data().execute(
            QStringLiteral("INSERT INTO USUARIOS (USUARIO, LOGIN, BANCO_DADOS) VALUES (7, 'MARIA', 'S')"));
        inst->data().execute(
            QStringLiteral("INSERT INTO USUARIOS_FORMULARIOS (USUARIO, FORMULARIO) VALUES (7, 'PEDIDOS')"));
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
        DemoMenuSession::logIn(menu, *inst, QStringLiteral("MARIA"));
    }

    // Opens the Ferramentas group and clicks the item whose tooltip equals hint. QTRY_VERIFY waits
    // for the list to show first, because visualItemRect needs a laid-out, visible list. If no
    // item matches, the test fails with the hint as its message.
    void clickTool(const QString &hint)
    {
        menu.RzGroupBar1->setCurrentIndex(GroupBarTable::Ferramentas);
        QListWidget *list = menu.RzGroupBar1->group(GroupBarTable::Ferramentas);
        QTRY_VERIFY(list->isVisible());
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->toolTip() == hint) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                return;
            }
        }
        QFAIL(qPrintable(hint));
    }

    // Inserts one LOG_DADOS row recording PEDIDOS.TOTAL changed from 10.00 to 12.00. A null
    // QVariant key stores a change without a key.
    void addDataLog(const QString &form, const QVariant &key, const QDateTime &when, const QString &user)
    {
        inst->data().execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.LOG_DADOS (DATA, USUARIO, FORMULARIO, TABELA, "
                                            "CAMPO, CHAVE, ANTERIOR, ATUAL) VALUES (:D, :U, :F, 'PEDIDOS', 'TOTAL', "
                                            ":C, '10.00', '12.00')"),
                             {{QStringLiteral("D"), when}, {QStringLiteral("U"), user}, {QStringLiteral("F"), form},
                              {QStringLiteral("C"), key}});
    }
};

// Clicks the centre of column 1 of the row to select it, then double-clicks the same point, which
// opens the row.
void doubleClickRow(QTableView *grid, int row)
{
    const QRect rect = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

void TestDiagnosticWindows::systemLogDrillsDownIntoTheForm()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst));
    // Times are taken relative to now: the entries at -600 s and -1200 s fall inside the last 24
    // hours, and the one at two days back falls outside.
    const QDateTime now = QDateTime::currentDateTime();
    // Newest first: the order's change, a change without a key, and one
    // from two days ago that the last 24 hours leave out.
    s.addDataLog(QStringLiteral("PEDIDOS"), QStringLiteral("2"), now.addSecs(-600), QStringLiteral("MARIA"));
    s.addDataLog(QStringLiteral("PEDIDOS"), QVariant(), now.addSecs(-1200), QStringLiteral("O'BRIEN"));
    s.addDataLog(QStringLiteral("PEDIDOS"), QStringLiteral("1"), now.addDays(-2), QStringLiteral("MARIA"));

    s.clickTool(QStringLiteral("Log do Sistema"));
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    // Windows are found by object name on the menu: FVERLOG for the log viewer, FORM_PEDIDOS for
    // the drilled-down form.
    auto *log = qobject_cast<TFVerLog *>(s.menu.FindChildByName(QStringLiteral("FVERLOG")));
    QVERIFY(log);
    QCOMPARE(log->windowTitle(), QStringLiteral("Log do Sistema"));

    // The side bar's two "Log" groups choose the page.
    QCOMPARE(log->SideBar->count(), 2);
    QCOMPARE(log->SideBar->itemText(0), QStringLiteral("Log"));
    QCOMPARE(log->SideBar->itemText(1), QStringLiteral("Log"));
    // The second group lists the log pages. Its item 3 reads "SQL", and clicking it must switch
    // PageControl to the Sql page's widget.
    log->SideBar->setCurrentIndex(1);
    auto *execucoes = qobject_cast<QListWidget *>(log->SideBar->widget(1));
    QTRY_VERIFY(execucoes->isVisible());
    QCOMPARE(execucoes->item(3)->text(), QStringLiteral("SQL"));
    QTest::mouseClick(execucoes->viewport(), Qt::LeftButton, {}, execucoes->visualItemRect(execucoes->item(3)).center());
    QCOMPARE(log->PageControl->currentWidget(), log->page(LogPage::Sql).widget);
    // A statement's text shows below the grid, its seconds in the grid.
    s.inst->data().execute(QStringLiteral("INSERT INTO QMZ_LOG_DADOS.EXECUCOES_SQL (CHAVE, DATA, SQL, INICIO, FIM) "
                                          "VALUES (4242, :D, 'SELECT 1', :I, :F)"),
                           {{QStringLiteral("D"), now.addSecs(-60)},
                            {QStringLiteral("I"), now.addSecs(-60)},
                            {QStringLiteral("F"), now.addSecs(-57)}});
    // The first filter of the Sql page takes the key 4242. INICIO at -60 s and FIM at -57 s make
    // column 9 show 3 seconds, and selecting the row puts the statement text in the memo.
    const TFVerLog::Page &sql = log->page(LogPage::Sql);
    sql.filters.at(0)->setText(QStringLiteral("4242"));
    QTest::mouseClick(sql.search, Qt::LeftButton);
    QCOMPARE(sql.model->rowCount(), 1);
    QCOMPARE(sql.model->data(sql.model->index(0, 9)).toString(), QStringLiteral("3"));
    sql.grid->selectRow(0);
    QCOMPARE(sql.memo->toPlainText(), QStringLiteral("SELECT 1"));
    // Back in the first group, item 0 switches PageControl to the Dados page.
    log->SideBar->setCurrentIndex(0);
    auto *aplicacao = qobject_cast<QListWidget *>(log->SideBar->widget(0));
    QTRY_VERIFY(aplicacao->isVisible());
    QTest::mouseClick(aplicacao->viewport(), Qt::LeftButton, {}, aplicacao->visualItemRect(aplicacao->item(0)).center());
    const TFVerLog::Page &page = log->page(LogPage::Dados);
    QCOMPARE(log->PageControl->currentWidget(), page.widget);

    // The last 24 hours, newest first.
    QTest::mouseClick(page.search, Qt::LeftButton);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    // Two rows come back, not three, because the two-day-old entry is left out. Column 2 is titled
    // "Usuário" and holds MARIA (-600 s) above O'BRIEN (-1200 s).
    QCOMPARE(page.model->rowCount(), 2);
    QCOMPARE(page.model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Usuário"));
    QCOMPARE(page.model->data(page.model->index(0, 2)).toString(), QStringLiteral("MARIA"));
    QCOMPARE(page.model->data(page.model->index(1, 2)).toString(), QStringLiteral("O'BRIEN"));
    // The user filter, quote and all.
    page.filters.at(0)->setText(QStringLiteral("O'BRIEN"));
    QTest::mouseClick(page.search, Qt::LeftButton);
    QCOMPARE(page.model->rowCount(), 1);
    // Clearing the user filter and searching again brings back both rows.
    page.filters.at(0)->clear();
    QTest::mouseClick(page.search, Qt::LeftButton);
    QCOMPARE(page.model->rowCount(), 2);

    // A row without a key opens nothing; the order's row opens its form,
    // showing that order read-only.
    doubleClickRow(page.grid, 1);
    QVERIFY(!s.menu.FindChildByName(QStringLiteral("FORM_PEDIDOS")));
    doubleClickRow(page.grid, 0);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    auto *form = qobject_cast<TFExecute *>(s.menu.FindChildByName(QStringLiteral("FORM_PEDIDOS")));
    QVERIFY(form);
    // The form opened from row 0 ends in View mode; its client control shows "2" and refuses
    // edits.
    QCOMPARE(int(form->session().endMode()), int(FormEndMode::View));
    auto *client = qobject_cast<QLineEdit *>(form->control(QStringLiteral("EDT10_CLIENTE")));
    QVERIFY(client);
    QCOMPARE(client->text(), QStringLiteral("2"));
    QVERIFY(client->isReadOnly());
    // Both windows are closed through their parent frames, and close must accept. QTRY_VERIFY then
    // polls until FVERLOG is no longer found under the menu.
    QVERIFY(form->parentWidget()->close());
    QVERIFY(log->parentWidget()->close());
    QTRY_VERIFY(!s.menu.FindChildByName(QStringLiteral("FVERLOG")));
}

// Every column title shows whole ("Conteúdo Anterior", never "onteúdo
// Anteric") and the columns fill the grid, before and after a search.
void TestDiagnosticWindows::systemLogTitlesShowWhole()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst));
    // The session's child size is set before the log opens, so the grids get a known size to fit
    // their titles into.
    s.menu.session().childWidth = 1000;
    s.menu.session().childHeight = 600;
    s.clickTool(QStringLiteral("Log do Sistema"));
    auto *log = qobject_cast<TFVerLog *>(s.menu.FindChildByName(QStringLiteral("FVERLOG")));
    QVERIFY(log);
    for (const LogPage which : {LogPage::Dados, LogPage::Sql}) {
        const TFVerLog::Page &page = log->page(which);
        log->PageControl->setCurrentWidget(page.widget);
        // Each page is checked twice: as first shown, and after a search has filled its model.
        for (const bool searched : {false, true}) {
            if (searched)
                QTest::mouseClick(page.search, Qt::LeftButton);
            QTRY_VERIFY(page.grid->isVisible());
            const QHeaderView *header = page.grid->horizontalHeader();
            // The width a title needs is its text advance plus the header margin on both sides: a
            // title 100 px wide with a 4 px margin needs a section of at least 108 px.
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int c = 0; c < header->count(); ++c) {
                const QString title = page.model->headerData(c, Qt::Horizontal).toString();
                const int needed = header->fontMetrics().horizontalAdvance(title) + 2 * margin;
                QVERIFY2(header->sectionSize(c) >= needed,
                         qPrintable(QStringLiteral("%1: %2 < %3").arg(title).arg(header->sectionSize(c)).arg(needed)));
            }
            // The right edge of the last section must reach the viewport's width, so the columns
            // leave no empty strip at the right.
            const int last = header->count() - 1;
            QVERIFY(header->sectionViewportPosition(last) + header->sectionSize(last) >= page.grid->viewport()->width());
        }
    }
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
}

void TestDiagnosticWindows::recordLogThroughTheFactory()
{
    TEST_INSTALLATION(inst);
    Session s(std::move(inst));
    const QDateTime now = QDateTime::currentDateTime();
    // Three entries for key 2, at -100, -200 and -300 s by U1 to U3, and one for key 1 by OUTRO.
    // Only the key-2 entries belong to this view.
    for (int i = 1; i <= 3; ++i)
        s.addDataLog(QStringLiteral("PEDIDOS"), QStringLiteral("2"), now.addSecs(-100 * i), QStringLiteral("U%1").arg(i));
    s.addDataLog(QStringLiteral("PEDIDOS"), QStringLiteral("1"), now, QStringLiteral("OUTRO"));

    // A detached request for TFLog_View on PEDIDOS, for record key 2, opened through the menu's
    // factory. The test owns the returned window through the unique_ptr, which deletes it at the
    // end.
    OpenRequest request = OpenRequest::forObject(QStringLiteral("TFLog_View"), QString(), QStringLiteral("PEDIDOS"),
                                                 OpenRequest::Mode::Detached);
    request.windowName.clear();
    request.recordKeyToEdit = 2;
    std::unique_ptr<TFLog_View> view(qobject_cast<TFLog_View *>(s.menu.open(request)));
    QVERIFY(view);
    QCOMPARE(view->windowTitle(), QStringLiteral("Log"));
    QCOMPARE(view->property("LogForm").toString(), QStringLiteral("PEDIDOS"));
    QCOMPARE(view->property("LogKey").toString(), QStringLiteral("2"));
    // The row limit box starts at 1000. The three key-2 rows come newest first, so U1 (-100 s)
    // heads the list.
    QCOMPARE(view->Edit1->text(), QStringLiteral("1000"));
    QCOMPARE(view->model()->rowCount(), 3);
    QCOMPARE(view->model()->data(view->model()->index(0, 2)).toString(), QStringLiteral("U1"));
    QCOMPARE(view->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Chave"));

    view->show();
    // A limit of 2 keeps the two newest of the three rows.
    view->Edit1->setText(QStringLiteral("2"));
    QTest::mouseClick(view->Button1, Qt::LeftButton);
    QCOMPARE(view->model()->rowCount(), 2);
    // A row count that is no positive number reads nothing.
    view->Edit1->setText(QStringLiteral("-5"));
    QTest::mouseClick(view->Button1, Qt::LeftButton);
    QCOMPARE(s.errors, QStringList{QStringLiteral("Informe em Linhas um Número Inteiro Maior que Zero...")});
    QCOMPARE(view->model()->rowCount(), 0);
    view->Edit1->clear();
    QTest::mouseClick(view->Button1, Qt::LeftButton);
    QCOMPARE(view->Edit1->text(), QStringLiteral("1000"));
    QCOMPARE(view->model()->rowCount(), 3);
    // Its rows are never deleted.
    s.errors.clear();
    // The Delete key on the grid is refused with the message below and leaves all three rows.
    view->Grid->setFocus();
    QTest::keyClick(view->Grid, Qt::Key_Delete);
    QCOMPARE(s.errors, QStringList{QStringLiteral("Não é Permitido Excluir Registro de LOG...")});
    QCOMPARE(view->model()->rowCount(), 3);
}

void TestDiagnosticWindows::lockMonitorFromTheGroupBar()
{
    TEST_INSTALLATION(inst);
    // The backend is read before inst is moved into Session, after which inst is empty.
    const bool server = inst->backend() == Backend::Postgres;
    Session s(std::move(inst));
    s.clickTool(QStringLiteral("Monitor de Bloqueios"));
    // On the embedded backend the click reports unavailableMessage, and no FLOCKS window opens.
    if (!server) {
        QCOMPARE(s.errors, QStringList{LockMonitor::unavailableMessage()});
        QVERIFY(!s.menu.FindChildByName(QStringLiteral("FLOCKS")));
        return;
    }
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    auto *locks = qobject_cast<TFLocks *>(s.menu.FindChildByName(QStringLiteral("FLOCKS")));
    QVERIFY(locks);
    QCOMPARE(locks->windowTitle(), QStringLiteral("Bloqueios de Banco de Dados"));

    // A server that cannot be reached leaves the grid empty and says so.
    const QString serverName = s.menu.session().serverName;
    // Points the session at a server on port 1 that cannot be reached. The real name is restored
    // afterwards, so later refreshes reach the server again.
    s.menu.session().serverName = QStringLiteral("pg://talvenor@127.0.0.1:1/postgres");
    QTest::mouseClick(locks->btnAtualizar, Qt::LeftButton);
    QCOMPARE(locks->Status->text(), QStringLiteral("ERRO..."));
    QCOMPARE(locks->Grid->rowCount(), 0);
    s.menu.session().serverName = serverName;

    // Nothing blocked yet.
    QTest::mouseClick(locks->btnAtualizar, Qt::LeftButton);
    QCOMPARE(locks->Status->text(), QString());
    QCOMPARE(locks->Grid->rowCount(), 0);

    // From here on, JOAO's connection holds row 1 of TRAVA in an open transaction, and MARIA's
    // update waits on it in a thread.
    RowLockScenario lock(*s.inst);

    // The loop refreshes on its timer until it is cancelled.
    QTest::mouseClick(locks->btnLoop, Qt::LeftButton);
    QVERIFY(locks->isLooping());
    // Waits up to 15 s for the looping refresh to show the single blocking, then stops the loop.
    QTRY_COMPARE_WITH_TIMEOUT(locks->Grid->rowCount(), 1, 15000);
    QTest::mouseClick(locks->btnCancelarLoop, Qt::LeftButton);
    QVERIFY(!locks->isLooping());
    // Column 0 holds the waiting process id and column 3 the holding one. The memo shows the
    // blocked statement; on failure the message adds column 1's text.
    QCOMPARE(locks->Grid->item(0, 0)->text(), QString::number(lock.waiterId));
    QCOMPARE(locks->Grid->item(0, 3)->text(), QString::number(lock.holderId));
    QVERIFY2(locks->MemoBloqueada->toPlainText().contains(QStringLiteral("SET V = 2")),
             qPrintable(locks->MemoBloqueada->toPlainText() + QLatin1Char('|') + locks->Grid->item(0, 1)->text()));

    // The history shows the blocking once, with its table.
    QTest::mouseClick(locks->btnAtualizarHistorico, Qt::LeftButton);
    QCOMPARE(locks->HistoryGrid->rowCount(), 1);
    QCOMPARE(locks->HistoryTables->rowCount(), 1);
    QVERIFY(locks->HistoryTables->item(0, 0)->text().toUpper().endsWith(QStringLiteral(".TRAVA")));

    // Refused, nothing happens; confirmed, the blocker ends.
    QStringList asked;
    bool answer = false;
    // confirm records each question and returns answer, so the first click is refused and the
    // second accepted without a dialog.
    locks->confirm = [&](const QString &question) {
        asked << question;
        return answer;
    };
    QTest::mouseClick(locks->btnMatar, Qt::LeftButton);
    // One question was asked, naming the holder's process id, and the blocking is still listed.
    QCOMPARE(asked, QStringList{LockMonitor::killQuestion(lock.holderId)});
    QCOMPARE(locks->Grid->rowCount(), 1);
    answer = true;
    QTest::mouseClick(locks->btnMatar, Qt::LeftButton);
    // Once the holder's session is ended, the waiter's update goes through. waitForWaiter joins
    // its thread, an empty waiterError means the update did not fail, and the grid is then empty.
    lock.waitForWaiter();
    QCOMPARE(lock.waiterError, QString());
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    QCOMPARE(locks->Grid->rowCount(), 0);

    // "Criar Indice" asks the table, then its fields.
    QStringList answers = {QStringLiteral("TRAVA"), QStringLiteral("V")};
    // askText hands out the queued answers in order: the table first, then the fields.
    locks->askText = [&](const QString &, const QString &) { return answers.takeFirst(); };
    QTest::mouseClick(locks->btnCriarIndice, Qt::LeftButton);
    QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join(QLatin1Char('\n'))));
    // The new index is looked up in pg_indexes by the name the monitor gives it, and exactly one
    // must exist.
    QCOMPARE(s.inst->data()
                 .selectValue(QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'ix_trava_99'"))
                 .toInt(),
             1);
    // A field text that is not a plain name is refused through the error handler, the first error
    // of this test.
    answers = {QStringLiteral("TRAVA"), QStringLiteral("V; DROP TABLE TRAVA")};
    QTest::mouseClick(locks->btnCriarIndice, Qt::LeftButton);
    QCOMPARE(s.errors.size(), 1);

    // Finalizar closes the window, and QTRY_VERIFY polls until FLOCKS is gone. The lock's
    // destructor then finds its thread already joined.
    QTest::mouseClick(locks->btnFinalizar, Qt::LeftButton);
    QTRY_VERIFY(!s.menu.FindChildByName(QStringLiteral("FLOCKS")));
}

// QTEST_MAIN creates a QApplication, which these tests need because they show and click widgets.
QTEST_MAIN(TestDiagnosticWindows)
#include "tst_diagnosticwindows.moc"
