/*
 * Builds a dashboard page from the dictionary: one row of chart views per planned row, each chart
 * from the result of its own logged statement, placed in a scroll area. The Atualizar button and a
 * repeating timer both rebuild the page through buildGuarded(), which reports errors and pauses
 * the timer meanwhile; Agendar sets the timer's period in minutes. The page is swapped in only
 * after all of its statements have run, so a failure keeps the page shown before.
 */
#include "runners/ui/TFExecute_Painel.h"

#include "common/Errors.h"
#include "common/db/StatementRunner.h"
#include "common/dictionary/AnalysisDictionary.h"
#include "common/log/ExecutionKeyProperty.h"
#include "common/session/SessionState.h"
#include "dialogs/ErrorReporter.h"
#include "runners/ChartSpec.h"
#include "runners/PanelPlan.h"
#include "runners/ui/ChartView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

TFExecute_Painel *TFExecute_Painel::create(SessionState &session, const OpenRequest &request, WindowShell *,
                                           QWidget *parent)
{
    std::unique_ptr<RunnerSession> s =
        RunnerSession::open(session, RunnerPolicy::of(RunnerKind::Dashboard), request.currentObjectCode);
    // The constructor only builds the toolbar, the empty scroll area and the stopped timer.
    auto *w = new TFExecute_Painel(std::move(s), parent);
    // The first page is built at creation; a failure is shown, the window
    // stays.
    w->buildGuarded();
    return w;
}

TFExecute_Painel::TFExecute_Painel(std::unique_ptr<RunnerSession> session, QWidget *parent)
    : QWidget(parent), mSession(std::move(session))
{
    setObjectName(mSession->windowName());
    ExecutionKeyProperty::set(this, mSession->executionKey());
    setWindowTitle(mSession->title());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(bar);
    RefreshButton = bar->addAction(QStringLiteral("Atualizar"));
    RefreshButton->setObjectName(QStringLiteral("RefreshButton"));
    // The hint reads so in the system.
    RefreshButton->setToolTip(QStringLiteral("Impressão"));
    connect(RefreshButton, &QAction::triggered, this, [this] { buildGuarded(); });
    bar->addWidget(new QLabel(QStringLiteral("Atualização Automática a Cada "), bar));
    Edit1 = new QLineEdit(bar);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(60);
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel(QStringLiteral("Minutos"), bar));
    AgendarButton = bar->addAction(QStringLiteral("Agendar"));
    AgendarButton->setObjectName(QStringLiteral("AgendarButton"));
    connect(AgendarButton, &QAction::triggered, this, [this] { ErrorReporter::guarded([this] { AgendarClick(); }); });
    CloseButton = bar->addAction(QStringLiteral("Fechar"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QAction::triggered, this, &QWidget::close);

    Scroll = new QScrollArea(this);
    Scroll->setObjectName(QStringLiteral("Scroll"));
    Scroll->setWidgetResizable(false);
    layout->addWidget(Scroll, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each timeout rebuilds the whole page, re-reading the definition and every statement.
    connect(Timer1, &QTimer::timeout, this, [this] { buildGuarded(); });
}

TFExecute_Painel::~TFExecute_Painel()
{
    mSession->close();
}

void TFExecute_Painel::buildGuarded()
{
    // The timer waits while the page is built and while its error is read.
    const bool wasOn = Timer1->isActive();
    // Paused here, the timer does not fire while an error box is open; start() without an argument
    // reuses the interval set by AgendarClick.
    Timer1->stop();
    ErrorReporter::guarded([this] { BuildPanelPage(); });
    if (wasOn)
        Timer1->start();
}

void TFExecute_Painel::BuildPanelPage()
{
    SessionState &s = mSession->session();
    // The definition is read on every build, so a refresh shows the dictionary's current rows and
    // statements.
    const std::optional<DashboardDef> def = AnalysisDictionary(*s.dicionario).dashboard(mSession->code());
    if (!def)
        throw RunnerSession::notFound(mSession->code());
    setWindowTitle(def->descricao);
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The plan sizes cells to the screen's width, or 1024 when no screen is known.
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const QList<PanelRow> plan = PanelPlan::plan(*def, screenWidth);

    // Built aside: shown only when every statement ran.
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("PanelPage"));
    auto *rows = new QVBoxLayout(page.get());
    for (const PanelRow &row : plan) {
        // Owned by the page at once: a failing statement drops it whole.
        auto *cells = new QHBoxLayout;
        rows->addLayout(cells);
        cells->setSpacing(2);
        for (const PanelCell &cell : row.cells) {
            RowSet result;
            // A statement that fails throws out of this method, and the unique_ptr frees the page
            // being built, so the old page stays.
            mSession->runLogged(cell.sql, {}, [&](StatementRunner &runner) { result = runner.run(cell.sql); });
            auto *view = new ChartView(ChartSpec::build(result, QString::number(row.ordem)), row.cellWidth, page.get());
            view->setObjectName(QStringLiteral("divisao%1_%2").arg(row.ordem).arg(cell.slot));
            cells->addWidget(view);
        }
        cells->addStretch(1);
    }
    rows->addStretch(1);
    page->adjustSize();
    // The old page is deleted only now, when the new one is complete.
    delete Scroll->takeWidget();
    mPage = page.release();
    Scroll->setWidget(mPage);
}

void TFExecute_Painel::AgendarClick()
{
    // Stopped first, so a blank field turns the automatic refresh off and a rejected value leaves
    // it off.
    Timer1->stop();
    const QString text = Edit1->text().trimmed();
    if (text.isEmpty())
        return;
    bool ok = false;
    const int minutes = text.toInt(&ok);
    // Zero would rebuild without pause.
    if (!ok || minutes <= 0 || minutes > 35791)
        throw UserError(QStringLiteral("'%1' Não É um Número Inteiro Válido...").arg(Edit1->text()));
    Timer1->start(minutes * 60000);
}

void TFExecute_Painel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Maximized whenever shown as its own window or inside a parent.
    if (isWindow() || parentWidget())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFExecute_Painel::closeEvent(QCloseEvent *event)
{
    Timer1->stop();
    // The session is closed here and again by the destructor.
    mSession->close();
    event->accept();
}
