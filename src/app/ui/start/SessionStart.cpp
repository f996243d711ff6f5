#include "app/ui/start/SessionStart.h"

#include "app/login/PreLoginLog.h"

#include "app/ui/login/LoginMessages.h"
#include "app/ui/login/TFAcesso.h"
#include "app/ui/login/TFAcesso_Web.h"
#include "app/ui/shell/TFMenu.h"
#include "app/ui/start/TalvenorApplication.h"
#include "dialogs/ErrorReporter.h"
#include "dialogs/SharedDialogs.h"
#include "dialogs/TFAlerta.h"
#include "dialogs/TFErro.h"


namespace SessionStart {

void connectErrorHandling(TalvenorApplication &app)
{
    ErrorHandler &handler = app.errorHandler();
    handler.setPresenter([](const QString &message) { SharedDialogs::get<TFErro>().showMessage(message); });
    // Errors of window actions are reported from inside their catch block,
    // so the handler sees the original exception with its kind.
    ErrorReporter::setHandler([&handler](const UserError &error) {
        if (std::current_exception())
            handler.handleCurrentException();
        else
            handler.handle(std::make_exception_ptr(error));
    });
    LoginMessages::error = [&handler](QWidget *, const QString &text) {
        handler.handle(std::make_exception_ptr(UserError(text)));
    };
    LoginMessages::warning = [](QWidget *, const QString &text) {
        SharedDialogs::get<TFAlerta>().showMessage(text);
    };
}

int showLogin(TFMenu &menu, const QStringList &arguments, std::function<bool()> beforeActivation)
{
    SessionState &session = menu.session();
    // The login window lives as long as the main window: its fields are the
    // session's options, and a second login (after a password change) reuses it.
    auto *login = menu.findChild<TFAcesso *>(QStringLiteral("FAcesso"), Qt::FindDirectChildrenOnly);
    if (!login) {
        login = new TFAcesso(session, arguments, &menu);
        login->setObjectName(QStringLiteral("FAcesso"));
        login->setStatusBarFiller([&menu](const QStringList &, const QString &) { menu.fillStatusBar(); });
    }
    if (beforeActivation) {
        // The web login drives the window without showing it.
        if (login->service().webMode()) {
            if (!beforeActivation())
                return 0;
        } else {
            login->activateAfterFirstPaint(std::move(beforeActivation));
        }
    }
    if (login->service().webMode()) {
        // Kept, hidden, as long as the main window once it closes: Xpra hands
        // a closed window back to the screen's root a moment later, and a
        // window destroyed in that moment ends the whole server on an X error.
        auto *web = menu.findChild<TFAcesso_Web *>(QStringLiteral("FAcesso_Web"), Qt::FindDirectChildrenOnly);
        if (!web)
            web = new TFAcesso_Web(*login, &menu);
        web->exec();
    } else {
        login->exec();
    }
    const int result = login->loginResult();
    if (result == 1) {
        for (Connection *c : {session.dados.get(), session.dicionario.get(), session.dadosRemoto.get(),
                              session.dicionarioRemoto.get()}) {
            if (c)
                session.sqlTrace.attach(*c);
        }
        if (auto *app = TalvenorApplication::instance())
            app->errorHandler().setLog(&session.executionLog);
    }
    return result;
}

SessionLogs::SessionLogs(TFMenu &menu)
{
    if (auto *app = TalvenorApplication::instance()) {
        const SessionState &session = menu.session();
        app->errorHandler().setFallbackLog([&session](const QString &message) { PreLoginLog(session).write(message); });
    }
}

SessionLogs::~SessionLogs()
{
    if (auto *app = TalvenorApplication::instance())
        app->errorHandler().detachLogs();
}

} // namespace SessionStart
