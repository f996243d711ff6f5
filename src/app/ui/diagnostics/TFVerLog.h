// "Log do Sistema": one page per log table, chosen in a side bar, each with
// its period, its filters and a read-only grid (see LogQueryBuilder). A
// double click on a row of the data log opens that record's form read-only
// (LogDrillDown). Nothing here edits or deletes a log row.
#pragma once

#include "app/diagnostics/LogQueryBuilder.h"

#include <QWidget>

class LogRowsModel;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolBox;
class SessionState;
class WindowShell;

class TFVerLog : public QWidget
{
    Q_OBJECT

public:
    TFVerLog(WindowShell &shell, QWidget *parent = nullptr);
    ~TFVerLog() override;

    struct Page
    {
        LogPage page;
        QWidget *widget = nullptr;
        QDateTimeEdit *from = nullptr;
        QDateTimeEdit *to = nullptr;
        QList<QLineEdit *> filters;
        QPushButton *search = nullptr;
        QTableView *grid = nullptr;
        LogRowsModel *model = nullptr;
        // The statement page's SQL of the current row.
        QPlainTextEdit *memo = nullptr;
    };

    QToolBox *SideBar = nullptr;
    QStackedWidget *PageControl = nullptr;
    const Page &page(LogPage page) const { return mPages.at(static_cast<int>(page)); }
    void showPage(LogPage page);
    // The search button of a page.
    void search(LogPage page);
    // A double click on `row` of the data log.
    void drillDown(int row);

private:
    void buildPage(const LogPageDef &def);
    void showSql(const QModelIndex &current);

    WindowShell &mShell;
    SessionState &mSession;
    QList<Page> mPages;
};
