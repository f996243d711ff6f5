/*
 * A system log browser: a QToolBox side bar lists the log pages, and a QStackedWidget holds one
 * page for each LogQueryBuilder::pages() entry, with a period, text filters, a search button and a
 * grid over its own LogRowsModel. Pages are appended to mPages in the order built, and showPage
 * and search index mPages by the LogPage value, so that order has to match the enum's. "Pesquisar"
 * builds a query on the session's data database from the page's period and filters. The SQL page
 * also shows the current row's SQL text, and a double click on the Dados page opens the logged
 * record through LogDrillDown.
 */
#include "app/ui/diagnostics/TFVerLog.h"

#include "app/diagnostics/LogDrillDown.h"
#include "app/diagnostics/LogRowsModel.h"
#include "dialogs/ErrorReporter.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBox>
#include <QVBoxLayout>

namespace {

QDateTimeEdit *periodEdit(const QDateTime &value, QWidget *parent)
{
    auto *edit = new QDateTimeEdit(value, parent);
    // Seconds are shown so that a period can be narrowed to the second.
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    edit->setCalendarPopup(true);
    // A narrow window squeezes the edit below its text and hides the year.
    edit->setMinimumWidth(edit->sizeHint().width());
    return edit;
}

// Every title shows whole ("Conteúdo Anterior", not "onteúdo Anteric") and
// the last column takes what the window has left, so no part of the grid
// stays unused. A new search resets the sections, so this runs again then.
void fitColumnsToTitles(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(true);
    // Each section only grows to its title's hint, never shrinks, e.g. a 60 px section with a 120
    // px hint becomes 120, while a 150 px one stays 150.
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
}

} // namespace

TFVerLog::TFVerLog(WindowShell &shell, QWidget *parent) : QWidget(parent), mShell(shell), mSession(shell.session())
{
    setObjectName(QStringLiteral("FVERLOG"));
    setWindowTitle(QStringLiteral("Log do Sistema"));

    SideBar = new QToolBox(this);
    SideBar->setObjectName(QStringLiteral("SideBar"));
    SideBar->setFixedWidth(150);
    PageControl = new QStackedWidget(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(SideBar);
    layout->addWidget(PageControl, 1);

    // Two groups titled "Log": the application's and the developers' logs
    // first, the execution logs after.
    const QList<QList<LogPage>> groups = {{LogPage::Dados, LogPage::Dicionario},
                                          {LogPage::Execucoes, LogPage::Funcoes, LogPage::Mensagens, LogPage::Sql}};
    // Every page is built before the lists, in pages() order, which the enum indexing in showPage
    // and search relies on.
    for (const LogPageDef &def : LogQueryBuilder::pages())
        buildPage(def);
    for (const QList<LogPage> &group : groups) {
        auto *list = new QListWidget(SideBar);
        for (const LogPage p : group) {
            // The entry's text comes from the page's definition, and the page itself is kept as an
            // int under Qt::UserRole, turned back into a LogPage on click.
            auto *item = new QListWidgetItem(LogQueryBuilder::page(p).entry, list);
            item->setData(Qt::UserRole, static_cast<int>(p));
        }
        connect(list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem *item) { showPage(static_cast<LogPage>(item->data(Qt::UserRole).toInt())); });
        SideBar->addItem(list, QStringLiteral("Log"));
    }
    // The window opens on the application's data log.
    showPage(LogPage::Dados);
}

TFVerLog::~TFVerLog()
{
    // The models' statements go before the window that holds them.
    for (Page &p : mPages)
        p.model->clear();
}

void TFVerLog::buildPage(const LogPageDef &def)
{
    Page p;
    p.page = def.page;
    p.widget = new QWidget(PageControl);
    auto *layout = new QVBoxLayout(p.widget);
    auto *title = new QLabel(def.title, p.widget);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto *bar = new QGridLayout;
    // Each page starts with LogQueryBuilder's default period for the time the window was built; it
    // is not moved forward later.
    const auto [from, to] = LogQueryBuilder::defaultPeriod(QDateTime::currentDateTime());
    p.from = periodEdit(from, p.widget);
    p.to = periodEdit(to, p.widget);
    bar->addWidget(new QLabel(QStringLiteral("Período"), p.widget), 0, 0);
    bar->addWidget(p.from, 0, 1);
    bar->addWidget(new QLabel(QStringLiteral("Até"), p.widget), 0, 2);
    bar->addWidget(p.to, 0, 3);
    p.search = new QPushButton(QStringLiteral("Pesquisar"), p.widget);
    bar->addWidget(p.search, 0, 4);
    // The filters on a row of their own, wide enough to read what was typed.
    auto *filters = new QHBoxLayout;
    for (const LogFilter &f : def.filters) {
        filters->addWidget(new QLabel(f.label, p.widget));
        auto *edit = new QLineEdit(p.widget);
        // Each filter edit is named after its label, and p.filters keeps them in the order the
        // definition lists them, the order passed to the query.
        edit->setObjectName(f.label);
        edit->setMinimumWidth(90);
        filters->addWidget(edit, 1);
        p.filters << edit;
    }
    // The filter row spans six columns under the period row; column 5 is empty and takes the spare
    // width, keeping the period controls to the left.
    bar->addLayout(filters, 1, 0, 1, 6);
    bar->setColumnStretch(5, 1);
    layout->addLayout(bar);

    // Parented to the window rather than the page widget; the destructor clears every model before
    // the window goes.
    p.model = new LogRowsModel(def.columns, this);
    p.grid = new QTableView(p.widget);
    p.grid->setModel(p.model);
    p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.grid->verticalHeader()->hide();
    fitColumnsToTitles(p.grid);
    connect(p.model, &QAbstractItemModel::modelReset, p.grid, [grid = p.grid] { fitColumnsToTitles(grid); });
    // Only the SQL page gets the splitter and memo; on the other pages p.memo stays null, which
    // search checks before clearing it.
    if (def.page == LogPage::Sql) {
        auto *splitter = new QSplitter(Qt::Vertical, p.widget);
        splitter->addWidget(p.grid);
        p.memo = new QPlainTextEdit(splitter);
        p.memo->setReadOnly(true);
        splitter->addWidget(p.memo);
        layout->addWidget(splitter, 1);
        // The grid's selection model exists only after setModel, so this connection has to follow
        // it.
        connect(p.grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { showSql(current); });
    } else {
        layout->addWidget(p.grid, 1);
    }
    if (def.page == LogPage::Dados)
        connect(p.grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { drillDown(index.row()); });
    // The page is captured by value, so each page's button searches its own page.
    const LogPage which = def.page;
    connect(p.search, &QPushButton::clicked, this, [this, which] { search(which); });
    PageControl->addWidget(p.widget);
    mPages.append(p);
}

void TFVerLog::showPage(LogPage page)
{
    // The page's widget is found by using the enum value as an index into mPages.
    PageControl->setCurrentWidget(mPages.at(static_cast<int>(page)).widget);
}

void TFVerLog::search(LogPage which)
{
    Page &p = mPages[static_cast<int>(which)];
    QStringList filters;
    for (const QLineEdit *edit : std::as_const(p.filters))
        filters << edit->text();
    // Memo and model are emptied before the query, so a failing query leaves the page empty, with
    // the error reported by guarded.
    if (p.memo)
        p.memo->clear();
    p.model->clear();
    ErrorReporter::guarded([&] {
        p.model->setQuery(*mSession.dados, LogQueryBuilder::build(mSession.dados->dialect(), which,
                                                                  p.from->dateTime(), p.to->dateTime(), filters));
    });
}

void TFVerLog::showSql(const QModelIndex &current)
{
    Page &p = mPages[static_cast<int>(LogPage::Sql)];
    // An invalid index, when there is no current row, blanks the memo.
    p.memo->setPlainText(current.isValid() ? p.model->rowValue(current.row(), QStringLiteral("SQL")).toString()
                                           : QString());
}

void TFVerLog::drillDown(int row)
{
    // Reads the double-clicked row's FORMULARIO and CHAVE and has LogDrillDown open that record;
    // when it reports the record as already open, the user gets a message instead.
    const LogRowsModel *model = page(LogPage::Dados).model;
    ErrorReporter::guarded([&] {
        const auto outcome = LogDrillDown::open(mShell, model->rowValue(row, QStringLiteral("FORMULARIO")).toString(),
                                                model->rowValue(row, QStringLiteral("CHAVE")).toString());
        if (outcome == LogDrillDown::Outcome::AlreadyOpen)
            QMessageBox::information(this, QStringLiteral("TALVENOR"), LogDrillDown::alreadyOpenMessage());
    });
}
