// The dashboard window: a page of charts and gauges, one per filled slot
// of the dashboard's panels, built at creation, from the refresh button
// and every N minutes.
//
// Promises:
// - Each build makes a fresh page and shows it only when every statement
//   succeeded: a failure (logged; the message + " Log SQL:" + the row)
//   leaves the previous page. The timer stands still while a build runs
//   and while its error is shown.
// - "Agendar" switches the refresh off, then on at N x 60000 ms for a
//   positive whole N; an empty box leaves it off; any other text is
//   refused with a message, the refresh off.
// - Nothing is written to disk: the page lives in the window alone.
#pragma once

#include "common/dictionary/AnalysisDef.h"
#include "common/session/OpenRequest.h"
#include "runners/RunnerSession.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QScrollArea;
class QTimer;
class WindowShell;

class TFExecute_Painel : public QWidget
{
    Q_OBJECT

public:
    static TFExecute_Painel *create(SessionState &session, const OpenRequest &request, WindowShell *shell,
                                    QWidget *parent = nullptr);
    ~TFExecute_Painel() override;

    RunnerSession &session() const { return *mSession; }
    // Builds the page; throws UserError, the shown page kept.
    void BuildPanelPage();
    // "Agendar"; throws UserError for a box that is not a positive whole
    // number (the refresh then off).
    void AgendarClick();
    // The shown page (null before the first good build).
    QWidget *page() const { return mPage; }

    QAction *RefreshButton = nullptr;
    QAction *AgendarButton = nullptr;
    QAction *CloseButton = nullptr;
    QLineEdit *Edit1 = nullptr;
    QTimer *Timer1 = nullptr;
    QScrollArea *Scroll = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TFExecute_Painel(std::unique_ptr<RunnerSession> session, QWidget *parent);
    void buildGuarded();

    std::unique_ptr<RunnerSession> mSession;
    QWidget *mPage = nullptr;
};
