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

    // The ExecutionKey of the active window: a top-level window that carries
    // one, else the current MDI child of the main window; "0" otherwise.
    static QString activeExecutionKey();
    // The presenter used until the error window is given.
    static void showInMessageBox(const QString &message);

private:
    ErrorHandler mErrorHandler;
};
