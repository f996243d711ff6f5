// Projects on the demonstration shop, through the real main window and its
// registrations offscreen, on both backends: the list from the group bar's
// entry (projects without status or manager listed), the project form
// opened on a new or the current project (its "Gantt" showing the
// project's lists), the tasks as a Gantt chart added
// and changed through the task dialog, the read-only chart of a project's
// lists, and the chart's pixels.
#include "../modules/ui/ModalAnswers.h"
#include "DemoMenuSession.h"
#include "PerBackend.h"

#include "app/shell/GroupBarTable.h"
#include "app/ui/shell/GroupBar.h"
#include "common/dataset/Dataset.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/TFTarefa.h"
#include "engine/form/FormModel.h"
#include "engine/form/FormSession.h"
#include "engine/ui/TFExecute.h"
#include "modules/ProjectService.h"
#include "modules/ui/GanttChart.h"
#include "modules/ui/TFNovo_Gantt.h"
#include "modules/ui/TFProjetos.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Builds a local date-time from its parts, with hour and minute defaulting to midnight. For
// example, day(2026, 6, 1) is 1 June 2026 at 00:00, which is what the dialogs and the listing
// compare against.
QDateTime day(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Holds the installation, the main window made by logIn and every message the error reporter
// delivers. Construct it first (demo plus the two extra projects), then call logIn before opening
// anything.
struct Env
{
    std::unique_ptr<TestInstallation> inst;
    // Null until logIn, and reset first in the destructor.
    std::unique_ptr<TFMenu> menu;
    // Filled by the handler set in logIn, in reporting order; tests compare it against an empty
    // list or an exact message and clear it afterwards.
    QStringList errors;

    explicit Env(std::unique_ptr<TestInstallation> installation) : inst(std::move(installation))
    {
        // The demo data must be in place before the inserts, which use its client and manager
        // keys.
        QVERIFY(DemoMenuSession::installDemo(*inst));
        // Beside the shop's two projects: one without status, one without
        // manager, both newer.
        Connection &d = inst->data();
        // No STATUS is given here, so its Status cell is listed empty; its start of 1 June 2026
        // puts it at the head of the list.
        d.execute(QStringLiteral("INSERT INTO PROJETOS (SINTESE, CLIENTE, PREVISAO_INICIO, PREVISAO_CONCLUSAO, GESTOR) "
                                 "VALUES ('Sem status', 1, :I, :C, 3)"),
                  {{QStringLiteral("I"), day(2026, 6, 1)}, {QStringLiteral("C"), day(2026, 6, 30)}});
        // No forecast end and no GESTOR, so those two cells are listed empty; its start of 4 May
        // 2026 puts it second.
        d.execute(QStringLiteral("INSERT INTO PROJETOS (SINTESE, CLIENTE, PREVISAO_INICIO, STATUS) "
                                 "VALUES ('Sem gestor', 2, :I, 1)"),
                  {{QStringLiteral("I"), day(2026, 5, 4)}});
    }

    void logIn()
    {
        menu = std::make_unique<TFMenu>();
        DemoMenuSession::logIn(*menu, *inst, QStringLiteral("ADMIN"));
        // The handler captures this, so it has to be removed before the Env goes away, which the
        // destructor does.
        ErrorReporter::setHandler([this](const UserError &e) { errors << e.message(); });
        // The login result is set before runActivation so that the activation sees it.
        menu->setLoginResult(1);
        menu->runActivation();
    }

    ~Env()
    {
        // The menu is reset while the handler still points at this Env, so messages raised while
        // its windows close are still collected; only then is the handler cleared.
        menu.reset();
        ErrorReporter::setHandler({});
    }

    TFProjetos *openFromGroupBar()
    {
        // Selecting the group shows its list; clicking the first item in that list is what opens
        // the projects window.
        menu->RzGroupBar1->setCurrentIndex(GroupBarTable::Projetos);
        QListWidget *list = menu->RzGroupBar1->group(GroupBarTable::Projetos);
        (void)QTest::qWaitFor([list] { return list->isVisible(); }, 2000);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        // Found by object name among the menu's children; qobject_cast yields null if nothing, or
        // something of another type, has that name.
        return qobject_cast<TFProjetos *>(menu->FindChildByName(QStringLiteral("FPROJETOS")));
    }

    // Scans column 1, the Sintese column, and returns the first row whose text matches exactly, or
    // -1 when none does.
    static int rowOf(TFProjetos *w, const QString &sintese)
    {
        for (int i = 0; i < w->GridProjetos->rowCount(); ++i) {
            if (w->GridProjetos->item(i, 1)->text() == sintese)
                return i;
        }
        return -1;
    }

    // Answers the task dialog with a synthesis and dates, or cancels it.
    static void answerTask(const QString &sintese, const QDate &start, const QDate &end, bool confirm = true,
                           QStringList *shown = nullptr)
    {
        // whenModal sets the answer ahead of time, so this must be called before the click that
        // opens the dialog. Everything, including the shown pointer, is captured by value because
        // the lambda runs later.
        whenModal<TFTarefa>([=](TFTarefa *d) {
            // The dialog's initial contents are recorded before any change, with dates in ISO
            // form, so a test can check what the dialog was filled with.
            if (shown)
                *shown = {d->Edit1->text(), d->DateTimePicker1->date().toString(Qt::ISODate),
                          d->DateTimePicker2->date().toString(Qt::ISODate)};
            // Cancelling returns before any field is touched.
            if (!confirm) {
                d->btnCancelar->click();
                return;
            }
            d->Edit1->setText(sintese);
            d->DateTimePicker1->setDate(start);
            d->DateTimePicker2->setDate(end);
            d->btnConfirmar->click();
        });
    }

    // Reads one task by its key; the tests index the result by these column positions, so 0 is
    // SINTESE and 4 is USUARIO_LOGADO.
    RowSet task(qint64 key)
    {
        return inst->data().select(QStringLiteral("SELECT SINTESE, PROJETO, INICIO, DEAD_LINE, USUARIO_LOGADO FROM "
                                                  "TAREFAS WHERE TAREFA = :T"),
                                   {{QStringLiteral("T"), key}});
    }
};

// Collects one column's cell text for each row of the chart's model, in model order.
QStringList chartRows(const GanttChart *g, int column)
{
    QStringList out;
    for (int i = 0; i < g->model().size(); ++i)
        out << g->cellText(i, column);
    return out;
}

} // namespace

class TestProjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Gives every test one run per backend row.
    void initTestCase_data() { TestInstallation::addBackendRows(); }
    void listedFromTheGroupBar();
    void projectFormOnANewOrTheCurrentProject();
    void tasksAddedAndChangedOnTheChart();
    void chartRowsKeepTheirOwnDates();
    void readOnlyChartOfTheLists_data();
    void readOnlyChartOfTheLists();
    void chartPixels();
};

void TestProjects::listedFromTheGroupBar()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.logIn();
    TFProjetos *w = env.openFromGroupBar();
    QVERIFY(w);
    auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(frame);
    // The frame sits at (1, 1) and takes the child size kept in the menu's session.
    QCOMPARE(frame->pos(), QPoint(1, 1));
    QCOMPARE(frame->size(), QSize(env.menu->session().childWidth, env.menu->session().childHeight));
    QStringList headers;
    for (int c = 0; c < w->GridProjetos->columnCount(); ++c)
        headers << w->GridProjetos->horizontalHeaderItem(c)->text();
    // Seven columns; the rows below read columns 1 to 6, skipping the key in column 0.
    QCOMPARE(headers, (QStringList{"Projeto", "Sintese", "Empresa", "Previsão Inicio", "Previsão Conclusão", "Status",
                                   "Gestor"}));
    QCOMPARE(w->PageControl->tabText(2), QStringLiteral("Apontamentos"));
    // Empty until "Atualizar".
    QCOMPARE(w->GridProjetos->rowCount(), 0);
    w->btnAtualizar->click();
    QCOMPARE(env.errors, QStringList());
    QList<QStringList> rows;
    for (int r = 0; r < w->GridProjetos->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < 7; ++c)
            cells << w->GridProjetos->item(r, c)->text();
        rows << cells;
    }
    // The order follows the forecast start, newest first: 1 June, 4 May, 2 February, 5 January. An
    // empty status, manager or end date is an empty cell.
    const QList<QStringList> expected = {
        {"Sem status", "Drogaria Central", "01/06/2026", "30/06/2026", "", "Carla Menezes"},
        {"Sem gestor", "Ótica Visão Clara", "04/05/2026", "", "Em Andamento", ""},
        {"Nova loja do centro", "Drogaria Central", "02/02/2026", "30/04/2026", "Em Andamento", "Carla Menezes"},
        {"Troca do sistema de caixa", "Ótica Visão Clara", "05/01/2026", "27/02/2026", "Concluído", "Rafael Antunes"},
    };
    QCOMPARE(rows, expected);
    // Asked for again, the open window is only shown.
    QCOMPARE(env.openFromGroupBar(), w);
    // Asking twice leaves only one registered window of that name.
    QCOMPARE(env.menu->registry().matching(QStringLiteral("FPROJETOS")).size(), 1);
    // Closed, it is gone.
    QPointer<TFProjetos> gone(w);
    w->btnSair->click();
    QTRY_VERIFY(!gone);
}

void TestProjects::projectFormOnANewOrTheCurrentProject()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    env.logIn();
    TFProjetos *w = env.openFromGroupBar();
    w->btnAtualizar->click();
    // Atualizar is clicked first so the grid has rows; the new-project form then opens in mode
    // 'I', marked as called from outside.
    w->btnIncluirProjeto->click();
    QCOMPARE(env.errors, QStringList());
    auto *form = qobject_cast<TFExecute *>(env.menu->FindChildByName(QStringLiteral("FORM_PROJETOS")));
    QVERIFY(form);
    QCOMPARE(form->session().mode(), QLatin1Char('I'));
    QCOMPARE(form->session().calledExternally, QStringLiteral("S"));
    // One form window at a time.
    w->btnAlterarProjeto->click();
    // The second click is refused with this message while the first form is open.
    QCOMPARE(env.errors, QStringList{QStringLiteral("Existe Uma Instancia Aberta do Formulário de Ação, Favor Fechar "
                                                    "Antes de Abrir um Novo Registro...")});
    QCOMPARE(env.menu->registry().matching(QStringLiteral("FORM_PROJETOS")).size(), 1);
    env.errors.clear();
    QPointer<TFExecute> closing(form);
    // The operation is set to 'N' before the frame closes, and the closing is then awaited through
    // the QPointer.
    form->session().setOperation(QLatin1Char('N'), false);
    form->parentWidget()->close();
    QTRY_VERIFY(!closing);

    // "Alterar Projeto": the current project, in edit.
    w->GridProjetos->setCurrentCell(Env::rowOf(w, QStringLiteral("Troca do sistema de caixa")), 0);
    w->btnAlterarProjeto->click();
    QCOMPARE(env.errors, QStringList());
    form = qobject_cast<TFExecute *>(env.menu->FindChildByName(QStringLiteral("FORM_PROJETOS")));
    QVERIFY(form);
    QCOMPARE(form->session().mode(), QLatin1Char('A'));
    // Field 0 of the master data set carries 2, the key of the project chosen in the grid.
    QCOMPARE(form->session().model().masterDataSet().field(0).asInteger(), 2);
    // Its "Gantt": the project's lists, read-only.
    QStringList listed;
    // Registered before the action is triggered; the answer copies the descriptions and accepts,
    // which ends the modal chart.
    whenModal<TFNovo_Gantt>([&](TFNovo_Gantt *g) {
        listed = chartRows(g->Gantt, 1);
        g->accept();
    });
    QAction *gantt = form->findChild<QAction *>(QStringLiteral("Gantt1"));
    QVERIFY(gantt);
    gantt->trigger();
    QCOMPARE(env.errors, QStringList());
    QCOMPARE(listed, QStringList{QStringLiteral("Instalação dos caixas")});
    closing = form;
    form->session().setOperation(QLatin1Char('N'), false);
    form->parentWidget()->close();
    QTRY_VERIFY(!closing);

    // A dictionary without the form.
    env.menu->session().dicionario->execute(QStringLiteral("DELETE FROM FORMULARIOS WHERE FORMULARIO = 'PROJETOS'"));
    w->btnIncluirProjeto->click();
    QCOMPARE(env.errors, QStringList{QStringLiteral("Acesso Negado...")});
    QVERIFY(!env.menu->FindChildByName(QStringLiteral("FORM_PROJETOS")));
}

void TestProjects::tasksAddedAndChangedOnTheChart()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &d = env.inst->data();
    // A time of day a date-only dialog cannot show.
    d.execute(QStringLiteral("UPDATE TAREFAS SET INICIO = :I WHERE SINTESE = 'Contratar a obra'"),
              {{QStringLiteral("I"), day(2026, 2, 9, 10, 30)}});
    env.logIn();
    TFProjetos *w = env.openFromGroupBar();
    // Without a current project no task is written.
    w->PageControl->setCurrentWidget(w->TabTarefas);
    w->btnIncluirTarefa->click();
    QCOMPARE(env.errors, QStringList{QStringLiteral("Selecione um Projeto Antes de Incluir uma Tarefa...")});
    env.errors.clear();
    w->PageControl->setCurrentWidget(w->TabProjetos);
    w->btnAtualizar->click();
    w->GridProjetos->setCurrentCell(Env::rowOf(w, QStringLiteral("Nova loja do centro")), 0);
    // The chart is read for the current project when the tasks tab is shown, so the project is
    // chosen before switching tabs.
    w->PageControl->setCurrentWidget(w->TabTarefas);
    GanttChart *g = w->Gantt;
    QStringList titles;
    for (int c = 0; c < g->columnCount(); ++c)
        titles << QStringLiteral("%1 %2").arg(g->columnTitle(c)).arg(g->columnWidth(c));
    // Each entry is a column title and its width in pixels; the five widths add up to 685.
    QCOMPARE(titles, (QStringList{"# 85", "Descrição 300", "Data Inicial 100", "Data Final 100", "Registro 100"}));
    QCOMPARE(chartRows(g, 1), (QStringList{"Aprovar a planta", "Contratar a obra"}));
    // Dates are shown as dd/MM/yyyy without the time, so the 10:30 start still reads 09/02/2026.
    QCOMPARE(chartRows(g, 2), (QStringList{"02/02/2026", "09/02/2026"}));
    // Column 4, "Registro", holds each task's key.
    QCOMPARE(chartRows(g, 4), (QStringList{"1", "2"}));

    // Cancelled: nothing. The dialog starts empty, on today.
    QStringList shown;
    Env::answerTask({}, {}, {}, false, &shown);
    w->btnIncluirTarefa->click();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The dialog opened empty with both dates on today, and after the cancel the chart still has
    // its two rows.
    QCOMPARE(shown, (QStringList{QString(), today, today}));
    QCOMPARE(g->model().size(), 2);

    // Added at the focused row, its key in "Registro", an end before its
    // start saved as typed.
    g->setCurrentRow(1);
    Env::answerTask(QStringLiteral("Comprar as vitrines"), QDate(2026, 3, 20), QDate(2026, 3, 16));
    w->btnIncluirTarefa->click();
    QCOMPARE(env.errors, QStringList());
    QCOMPARE(chartRows(g, 1), (QStringList{"Aprovar a planta", "Comprar as vitrines", "Contratar a obra"}));
    QCOMPARE(g->currentRow(), 1);
    // The key is read back from the new row's Registro cell and used to find the task in the
    // table.
    const qint64 added = g->cellText(1, 4).toLongLong();
    QVERIFY(added > 3);
    RowSet t = env.task(added);
    QCOMPARE(t.value(0, 0).toString(), QStringLiteral("Comprar as vitrines"));
    // PROJETO is 1, the key of the project current in the grid; the logged-in user column holds 1.
    QCOMPARE(t.value(0, 1).toLongLong(), 1);
    // Both dates are stored at midnight and are not swapped, leaving the end four days before the
    // start.
    QCOMPARE(t.value(0, 2).toDateTime(), day(2026, 3, 20));
    QCOMPARE(t.value(0, 3).toDateTime(), day(2026, 3, 16));
    QCOMPARE(t.value(0, 4).toLongLong(), 1);
    // The bar runs from the earlier date, so nothing is hidden.
    QCOMPARE(g->barRect(1).width(), 5 * GanttChart::kDayWidth);

    // Changed by its "Registro", added since the tab was shown.
    Env::answerTask(QStringLiteral("Comprar vitrines e balcões"), QDate(2026, 3, 16), QDate(2026, 3, 27), true, &shown);
    w->btnAlterarTarefa->click();
    // The dialog was filled with the stored values, with the end still before the start.
    QCOMPARE(shown, (QStringList{"Comprar as vitrines", "2026-03-20", "2026-03-16"}));
    QCOMPARE(env.errors, QStringList());
    t = env.task(added);
    QCOMPARE(t.value(0, 0).toString(), QStringLiteral("Comprar vitrines e balcões"));
    QCOMPARE(t.value(0, 3).toDateTime(), day(2026, 3, 27));
    QCOMPARE(g->cellText(1, 3), QStringLiteral("27/03/2026"));
    // After the change the bar runs from 16 to 27 March inclusive, twelve days.
    QCOMPARE(g->barRect(1).width(), 12 * GanttChart::kDayWidth);

    // Unchanged dates keep their time of day.
    g->setCurrentRow(2);
    Env::answerTask(QStringLiteral("Contratar a obra"), QDate(2026, 2, 9), QDate(2026, 2, 20));
    w->btnAlterarTarefa->click();
    // Only the end changed; the start, typed as the same 9 February, keeps its 10:30 time.
    QCOMPARE(env.task(2).value(0, 2).toDateTime(), day(2026, 2, 9, 10, 30));

    // A task removed meanwhile: said, and the chart read again.
    d.execute(QStringLiteral("DELETE FROM TAREFAS WHERE TAREFA = :T"), {{QStringLiteral("T"), added}});
    g->setCurrentRow(1);
    Env::answerTask(QStringLiteral("x"), QDate(2026, 3, 1), QDate(2026, 3, 2));
    w->btnAlterarTarefa->click();
    // The message names the missing key, and the chart is read again, dropping the row.
    QCOMPARE(env.errors, QStringList{QStringLiteral("A Tarefa %1 Não Existe Mais...").arg(added)});
    QCOMPARE(chartRows(g, 1), (QStringList{"Aprovar a planta", "Contratar a obra"}));

    // A project without tasks: an empty chart.
    w->PageControl->setCurrentWidget(w->TabProjetos);
    w->GridProjetos->setCurrentCell(Env::rowOf(w, QStringLiteral("Sem gestor")), 0);
    w->PageControl->setCurrentWidget(w->TabTarefas);
    // Showing the tab reads the chart again, and "Sem gestor" has no tasks.
    QCOMPARE(g->model().size(), 0);
}

void TestProjects::chartRowsKeepTheirOwnDates()
{
    TEST_INSTALLATION(inst);
    Env env(std::move(inst));
    Connection &d = env.inst->data();
    // Rows read one after another on the same stored date, then on the same
    // day at another time, around an empty deadline: each keeps its own.
    const struct
    {
        const char *sintese;
        QDateTime inicio;
        QDateTime deadLine;
    } tasks[] = {
        {"a", day(2026, 4, 1), day(2026, 4, 3)},
        {"b", day(2026, 4, 1), day(2026, 4, 3)},
        {"c", day(2026, 4, 1, 10, 30), day(2026, 4, 3)},
        {"d", day(2026, 4, 1, 10, 30), QDateTime()},
        {"e", day(2026, 4, 2), day(2026, 4, 3)},
        {"f", day(2026, 4, 2), day(2026, 4, 3, 18)},
    };
    for (const auto &t : tasks)
        d.execute(QStringLiteral("INSERT INTO TAREFAS (SINTESE, PROJETO, INICIO, DEAD_LINE) VALUES (:S, 3, :I, :F)"),
                  {{QStringLiteral("S"), QString::fromLatin1(t.sintese)},
                   {QStringLiteral("I"), t.inicio},
                   {QStringLiteral("F"), t.deadLine.isValid() ? QVariant(t.deadLine) : QVariant()}});
    QStringList rows;
    // taskChart(3) gives the rows in insertion order, as the expected list shows.
    for (const GanttRow &r : ProjectService(d, 1).taskChart(3))
        rows << QStringLiteral("%1 %2 %3")
                    .arg(r.description, r.start.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                         r.end.isValid() ? r.end.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("-"));
    QCOMPARE(rows, (QStringList{"a 01/04/2026 00:00 03/04/2026 00:00", "b 01/04/2026 00:00 03/04/2026 00:00",
                                "c 01/04/2026 10:30 03/04/2026 00:00", "d 01/04/2026 10:30 -",
                                "e 02/04/2026 00:00 03/04/2026 00:00", "f 02/04/2026 00:00 03/04/2026 18:00"}));
}

void TestProjects::readOnlyChartOfTheLists_data()
{
    // forecast holds the project's start and end (either may be null), lists holds the one list's
    // start and end, and from/to is the range the chart is expected to show.
    QTest::addColumn<QList<QDateTime>>("forecast");
    QTest::addColumn<QList<QDateTime>>("lists");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // The list lies within March, so the range is the forecast itself, 1 to 31 March.
    QTest::newRow("inside the forecast") << QList<QDateTime>{day(2026, 3, 1), day(2026, 3, 31)}
                                         << QList<QDateTime>{day(2026, 3, 5), day(2026, 3, 10)} << QDate(2026, 3, 1)
                                         << QDate(2026, 3, 31);
    // The list spans 20 February to 3 April, wider than the forecast on both sides, so it sets
    // both ends.
    QTest::newRow("across it") << QList<QDateTime>{day(2026, 3, 1), day(2026, 3, 31)}
                               << QList<QDateTime>{day(2026, 2, 20), day(2026, 4, 3)} << QDate(2026, 2, 20)
                               << QDate(2026, 4, 3);
    // The range runs from the forecast's 1 March to the list's 8 May, covering both.
    QTest::newRow("outside it") << QList<QDateTime>{day(2026, 3, 1), day(2026, 3, 31)}
                                << QList<QDateTime>{day(2026, 5, 4), day(2026, 5, 8)} << QDate(2026, 3, 1)
                                << QDate(2026, 5, 8);
    // With no forecast, the list's own dates, 4 to 8 May, are the range.
    QTest::newRow("no forecast") << QList<QDateTime>{QDateTime(), QDateTime()}
                                 << QList<QDateTime>{day(2026, 5, 4), day(2026, 5, 8)} << QDate(2026, 5, 4)
                                 << QDate(2026, 5, 8);
}

void TestProjects::readOnlyChartOfTheLists()
{
    TEST_INSTALLATION(inst);
    QFETCH(QList<QDateTime>, forecast);
    QFETCH(QList<QDateTime>, lists);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    Env env(std::move(inst));
    Connection &d = env.inst->data();
    // The project "Sem status" (3), which has no lists of its own.
    d.execute(QStringLiteral("UPDATE PROJETOS SET PREVISAO_INICIO = :I, PREVISAO_CONCLUSAO = :C WHERE PROJETO = 3"),
              {{QStringLiteral("I"), forecast[0].isValid() ? QVariant(forecast[0]) : QVariant()},
               {QStringLiteral("C"), forecast[1].isValid() ? QVariant(forecast[1]) : QVariant()}});
    d.execute(QStringLiteral("INSERT INTO PROJETOS_LISTAS (PROJETO, SINTESE_LISTA, PREVISAO_INICIO, PREVISAO_CONCLUSAO) "
                             "VALUES (3, 'Treinamento', :I, :C)"),
              {{QStringLiteral("I"), lists[0]}, {QStringLiteral("C"), lists[1]}});
    env.logIn();
    // Detached mode, with the project key passed as parameter 1 named PROJETO; the whenModal below
    // answers the dialog.
    OpenRequest r = OpenRequest::forWindow(QStringLiteral("TFNovo_Gantt"), {}, OpenRequest::Mode::Detached);
    r.setParamName(1, QStringLiteral("PROJETO"));
    r.setParamValue(1, QStringLiteral("3"));
    QStringList rows;
    QDate shownFrom;
    QDate shownTo;
    QString title;
    whenModal<TFNovo_Gantt>([&](TFNovo_Gantt *g) {
        title = g->windowTitle();
        rows = chartRows(g->Gantt, 1);
        shownFrom = g->Gantt->from();
        shownTo = g->Gantt->to();
        // Four columns, one fewer than the editable chart on the projects window.
        QCOMPARE(g->Gantt->columnCount(), 4);
        QVERIFY(g->windowState() & Qt::WindowMaximized);
        g->accept();
    });
    // The chart runs as a modal dialog inside open, which returns no window for it.
    QCOMPARE(env.menu->open(r), nullptr);
    QCOMPARE(env.errors, QStringList());
    QCOMPARE(title, QStringLiteral("Gráfico de Gantt"));
    QCOMPARE(rows, QStringList{QStringLiteral("Treinamento")});
    QCOMPARE(shownFrom, from);
    QCOMPARE(shownTo, to);
}

void TestProjects::chartPixels()
{
    // Built directly, with no window or data behind it.
    GanttChart g(true);
    // The last field is each row's key, 10 and 11.
    g.model().append({QStringLiteral("Primeira"), day(2026, 3, 2), day(2026, 3, 4), 10});
    g.model().append({QStringLiteral("Segunda"), day(2026, 3, 6), day(2026, 3, 6), 11});
    // The range 1 to 10 March gives ten day columns.
    g.setRange(QDate(2026, 3, 1), QDate(2026, 3, 10));
    g.setCurrentRow(1);
    // Worked: the width is ten days of 20 pixels after 685, plus one. The height is 36 for the two
    // 18-pixel scales, plus two rows of 18, plus one.
    QCOMPARE(g.size(), QSize(685 + 10 * 20 + 1, 36 + 2 * 18 + 1));
    const QImage image = g.grab().toImage();
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    // The scales.
    QCOMPARE(at(685 + 3, 3), QColor(0x31, 0x6A, 0xC5));
    QCOMPARE(at(685 + 3, 18 + 3), QColor(0x31, 0x6A, 0xC5));
    // The first row's bar covers the 2nd to the 4th, not the 5th.
    const int y0 = 36 + 9;
    // Day n's column starts at 685 + (n - 1) * 20, so x 707 is inside the 2nd day and x 762 inside
    // the 4th.
    QCOMPARE(at(685 + 20 + 2, y0), QColor(0x31, 0x6A, 0xC5));
    QCOMPARE(at(685 + 3 * 20 + 17, y0), QColor(0x31, 0x6A, 0xC5));
    // x 770 lies in the 5th day and x 687 in the 1st, both outside the bar.
    QCOMPARE(at(685 + 4 * 20 + 5, y0), QColor(Qt::white));
    QCOMPARE(at(685 + 2, y0), QColor(Qt::white));
    // The grid's lines.
    QCOMPARE(at(685 + 4 * 20, y0), QColor(0xA0, 0xA0, 0xA0));
    QCOMPARE(at(700, 36 + 17), QColor(0xA0, 0xA0, 0xA0));
    // The current row: highlighted in the table, framed in #00356A; the
    // other row white.
    QCOMPARE(at(40, 36 + 18 + 9), QColor(0xFB, 0xE6, 0xBF));
    // x 0 lies on the frame drawn around the current row.
    QCOMPARE(at(0, 36 + 18 + 9), QColor(0x00, 0x35, 0x6A));
    QCOMPARE(at(40, 36 + 9), QColor(Qt::white));
    const QRect second = g.barRect(1);
    // A one-day task on the 6th: its left edge is at 685 + 5 * 20, and it is 20 wide, 10 high and
    // 4 below the row's top.
    QCOMPARE(second, QRect(685 + 5 * 20, 36 + 18 + 4, 20, 10));
    QCOMPARE(at(second.center().x(), second.center().y()), QColor(0x31, 0x6A, 0xC5));
    // Some text in #00356A in the description column of the first row.
    bool text = false;
    // The x bounds match the first column's width of 85 and the description's width of 300; y
    // covers the first row, 36 to 53.
    for (int x = 85; x < 385 && !text; ++x) {
        for (int y = 36; y < 54 && !text; ++y)
            text = at(x, y) == QColor(0x00, 0x35, 0x6A);
    }
    QVERIFY(text);
}

// QTEST_MAIN makes the application and runs each slot; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestProjects)
#include "tst_projects.moc"
