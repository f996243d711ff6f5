#include "engine/ui/EngineWindows.h"

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/autofill/OpticsOrderFill.h"
#include "engine/ui/FormInputHandler.h"
#include "engine/ui/GridWindows.h"
#include "engine/ui/ProductWindows.h"
#include "engine/ui/TFConsulta.h"
#include "engine/ui/TFExecute.h"
#include "engine/ui/TFIntegracoes.h"
#include "engine/ui/TFLer_Receita.h"
#include "common/session/SessionState.h"
#include "dialogs/SharedDialogs.h"

void registerEngineWindows(WindowFactory &factory)
{
    registerGridWindows(AutoFillRegistry::standard());
    OpticsOrderFill::registerWith(AutoFillRegistry::standard());
    registerProductWindows(factory, AutoFillRegistry::standard());
    factory.add(QStringLiteral("TFExecute"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFExecute *window = TFExecute::create(shell.session(), request);
        window->setShell(&shell);
        // The report printed after a save opens by its class name, so the
        // engine needs nothing of the report runner but its registration.
        window->savePipeline().services().printAfterSave =
            [&shell](const QString &reportCode, const QString &keyField, const QString &key) {
                shell.open(SavePipeline::printRequest(reportCode, keyField, key));
            };
        shell.addWindowEntry(window, window->windowTitle());
        return window;
    });
    // The integration viewer: one window kept for the program's run, set to
    // the request's record and shown modally.
    factory.add(QStringLiteral("TFIntegracoes"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFIntegracoes &window = TFIntegracoes::instance(shell.session());
        window.IntegrationTable = request.integrationTable;
        window.IntegrationFormNumId = request.integrationFormNumId;
        window.IntegrationTableNumId = request.integrationTableNumId;
        window.IntegrationRecordKey = request.integrationRecordKey;
        window.hide();
        window.show();
        return &window;
    });
    // Handed back to the opener, which shows it modally and reads its
    // SelectedKey: the table is the request's object, "S" in the first
    // parameter picks several rows.
    factory.add(QStringLiteral("TFConsulta"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        auto *finder = new TFConsulta(shell.session());
        try {
            finder->start(request.currentObjectCode, {}, request.paramValue(1) == QLatin1String("S"));
        } catch (...) {
            delete finder;
            throw;
        }
        return finder;
    });
    // The company registry, kept from first use: shown modally here on the
    // request's tax number, so no opener ever frees it.
    factory.add(QStringLiteral("TFLer_Receita"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFLer_Receita &dialog = SharedDialogs::get<TFLer_Receita>();
        dialog.setSettings(shell.session().settings);
        dialog.EdtCNPJ->setText(request.currentObjectCode);
        dialog.exec();
        return nullptr;
    });
}
