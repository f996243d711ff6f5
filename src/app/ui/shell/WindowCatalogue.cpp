#include "app/ui/shell/WindowCatalogue.h"

#include "app/ui/diagnostics/DiagnosticWindows.h"
#include "app/ui/login/TFAlterar_Senha.h"
#include "app/ui/login/TFAutorizacao.h"
#include "app/ui/shell/TFDebug.h"
#include "app/ui/webcam/TFmWebCam.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "designer/ui/DesignerWindows.h"
#include "dialogs/SharedDialogs.h"
#include "engine/ui/EngineWindows.h"
#include "engine/ui/WindowPrompts.h"
#include "modules/ui/ModuleWindows.h"
#include "runners/ui/RunnerWindows.h"
#include "runners/report/ui/ReportWindows.h"

void registerProgramWindows(WindowFactory &factory)
{
    // The password change of a user without the USUARIOS right, shown
    // modally here; the opener keeps the dialog for the session's later uses.
    factory.add(QStringLiteral("TFAlterar_Senha"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        auto *dialog = new TFAlterar_Senha(shell.session());
        dialog->exec();
        return dialog;
    });
    // The photo of the document store: made on first use, kept, shown
    // modally by its creator.
    factory.add(QStringLiteral("TFmWebCam"), [](const OpenRequest &, WindowShell &) -> QObject * {
        SharedDialogs::get<TFmWebCam>().exec();
        return nullptr;
    });
    // The SQL trace of the session's connections, opened from a form
    // window's tools menu (the engine cannot include the shell's window).
    factory.add(QStringLiteral("TFDebug"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        return new TFDebug(shell.session().sqlTrace);
    });
    // Runners, CRM, workflow inbox and the other designers join here with
    // their subsystems.
    registerDiagnosticWindows(factory);
    // The form windows ask a second user's authorization with the login's dialog.
    WindowPrompts::setAuthorizer([](SessionState &session, const QString &formCode) {
        return TFAutorizacao::requestAuthorization(session, formCode);
    });
    registerEngineWindows(factory);
    registerDesignerWindows(factory);
    registerRunnerWindows(factory);
    registerReportWindows(factory);
    registerModuleWindows(factory);
}
