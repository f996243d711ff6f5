// The application object: the global exception handler sits in its event
// dispatch, because an exception must not cross Qt's event loop. Every
// event handler, slot and timer runs inside notify(), so whatever it throws
// ends in the ErrorHandler: logged with the active window's ExecutionKey
// and shown modally, or nothing at all for a silent abort.
#pragma once

#include "common/log/ErrorHandler.h"

#include <QApplication>

class TalvenorApplication : public QApplication
{
    Q_OBJECT

public:
    TalvenorApplication(int &argc, char **argv);

    static TalvenorApplication *instance();

    bool notify(QObject *receiver, QEvent *event) override;

    ErrorHandler &errorHandler() { return mErrorHandler; }

    // Runs `work` with the global handler around it, for work that starts
    // outside the event dispatch (start-up, a callback of a library). Returns
    // whether it finished; without this application object the error goes on.
    template <typename Work>
    static bool guard(Work &&work)
    {
        if (TalvenorApplication *app = instance())
            return app->mErrorHandler.run(std::forward<Work>(work));
        work();
        return true;
    }

    // The ExecutionKey of the active window: a top-level window that carries
    // one, else the current MDI child of the main window; "0" otherwise.
    static QString activeExecutionKey();
    // The presenter used until the error window is given.
    static void showInMessageBox(const QString &message);

private:
    ErrorHandler mErrorHandler;
};
