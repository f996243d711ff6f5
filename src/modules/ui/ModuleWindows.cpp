#include "modules/ui/ModuleWindows.h"

#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "common/Errors.h"
#include "common/dataset/Dataset.h"
#include "common/db/Connection.h"
#include "engine/autofill/AutoFillRegistry.h"
#include "engine/form/FormSession.h"
#include "common/session/SessionState.h"
#include "dialogs/SharedDialogs.h"
#include "modules/ui/TFAcoes_CRM.h"
#include "modules/ui/TFConciliacao_Bancaria.h"
#include "modules/ui/TFCRM.h"
#include "modules/ui/TFGED.h"
#include "modules/ui/TFLembretes.h"
#include "modules/ui/TFNovo_Gantt.h"
#include "modules/ui/TFOtica.h"
#include "modules/ui/TFProjetos.h"
#include "modules/ui/TFWorkflw.h"

namespace {

// The deposit form the installation names (PARAMETROS), or the default.
qint64 reconciliationDepositForm(Connection &connection)
{
    try {
        const QVariant form = connection.selectGuarded(
            QStringLiteral("SELECT FORMULARIO_DEPOSITO_LOJA FROM PARAMETROS ORDER BY REGISTRO")).value(0, 0);
        if (!form.isNull() && form.toLongLong() > 0)
            return form.toLongLong();
    } catch (const UserError &) {
    }
    return BankReconciliation::DefaultDepositForm;
}

} // namespace

void registerModuleWindows(WindowFactory &factory)
{
    // Over the opening form window's connection (sharedConnection) and the
    // movement in the slot "MOVIMENTO_BANCARIO"; shown modally here, its
    // writes left to that window's transaction.
    factory.add(QStringLiteral("TFConciliacao_Bancaria"), [](const OpenRequest &request, WindowShell &) -> QObject * {
        if (!request.sharedConnection)
            throw UserError(QStringLiteral("A Conciliação Bancária Precisa da Conexão do Formulário que a Abre"));
        QString movement;
        for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
            if (request.paramName(slot).compare(QLatin1String("MOVIMENTO_BANCARIO"), Qt::CaseInsensitive) == 0)
                movement = request.paramValue(slot);
        }
        if (movement.trimmed().isEmpty())
            throw UserError(QStringLiteral("Informe o Movimento Bancário da Conciliação..."));
        Connection &connection = *request.sharedConnection;
        TFConciliacao_Bancaria &dialog = SharedDialogs::get<TFConciliacao_Bancaria>();
        dialog.openFor(connection, movement, reconciliationDepositForm(connection));
        struct Close
        {
            TFConciliacao_Bancaria &dialog;
            ~Close() { dialog.closeLists(); }
        } close{dialog};
        dialog.exec();
        return nullptr;
    });
    // The auto-fill keyword of a bank movement's field: the movement is the
    // master's first field.
    AutoFillRegistry::standard().add(QStringLiteral("CONSULTA_CONCILIACAO"), [](AutoFillContext &context) {
        OpenRequest request = OpenRequest::forWindow(QStringLiteral("TFConciliacao_Bancaria"), QString(),
                                                     OpenRequest::Mode::Detached);
        if (!context.shell || !context.form || !context.master)
            throw UserError(WindowFactory::missingMessage(QStringLiteral("TFConciliacao_Bancaria")));
        request.sharedConnection = &context.form->connection();
        request.setParamName(1, QStringLiteral("MOVIMENTO_BANCARIO"));
        request.setParamValue(1, context.master->field(0).asString());
        context.shell->open(request);
    });

    // The openers (a record's documents button, a query's "GED" column)
    // name the record in the request's slots and get nothing back: the
    // dialog is shown modally here and kept for the next opening.
    factory.add(QStringLiteral("TFGED"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        TFGED &dialog = SharedDialogs::get<TFGED>();
        dialog.openFor(request, shell);
        struct Close
        {
            TFGED &dialog;
            ~Close() { dialog.closeList(); }
        } close{dialog};
        dialog.exec();
        return nullptr;
    });
    // Made once by the main window and kept; its reminders button shows it.
    factory.add(QStringLiteral("TFLembretes"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        return new TFLembretes(shell.session());
    });
    // The optical order line: its fields come in the request by name, the
    // company in the slot named "EMPRESA", the form window's connection as
    // the shared one. The dialog is shown modally here and kept; what it
    // hands back is the returned object's "OpticsResult" and "fields",
    // which the opener owns.
    factory.add(QStringLiteral("TFOtica"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        QVariant company;
        for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
            if (request.paramName(slot).compare(QLatin1String("EMPRESA"), Qt::CaseInsensitive) == 0)
                company = request.paramValue(slot);
        }
        SessionState &session = shell.session();
        Connection &connection = request.sharedConnection ? *request.sharedConnection : *session.dados;
        TFOtica &dialog = SharedDialogs::get<TFOtica>();
        dialog.start(session, connection, request.recordFields, company);
        dialog.exec();
        auto *answer = new QObject;
        answer->setProperty("OpticsResult", dialog.OpticsResult);
        answer->setProperty("fields", dialog.OpticsResult == 1 ? dialog.fields() : QVariantMap());
        return answer;
    });
    // One CRM window, found again by its name "FCRM".
    factory.add(QStringLiteral("TFCRM"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        return new TFCRM(shell.session(), shell);
    });
    // The CRM makes its own action dialog; this one is for a caller that
    // asks for it (Detached) and shows it.
    factory.add(QStringLiteral("TFAcoes_CRM"), [](const OpenRequest &, WindowShell &) -> QObject * {
        return new TFAcoes_CRM(SharedDialogs::owner());
    });
    factory.add(QStringLiteral("TFProjetos"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        return new TFProjetos(shell.session(), shell);
    });
    // The workflow inbox, opened from the group bar.
    factory.add(QStringLiteral("TFWorkflw"), [](const OpenRequest &, WindowShell &shell) -> QObject * {
        return new TFWorkflw(shell.session(), shell);
    });
    // A project's lists, read-only: the project comes in the slot named
    // "PROJETO"; shown modally here, nothing is handed back.
    factory.add(QStringLiteral("TFNovo_Gantt"), [](const OpenRequest &request, WindowShell &shell) -> QObject * {
        qint64 project = 0;
        for (int slot = 1; slot <= OpenRequest::kParamSlots; ++slot) {
            if (request.paramName(slot).compare(QLatin1String("PROJETO"), Qt::CaseInsensitive) == 0)
                project = request.paramValue(slot).toLongLong();
        }
        if (project <= 0)
            throw UserError(QStringLiteral("Informe o Projeto do Gráfico de Gantt..."));
        TFNovo_Gantt chart(SharedDialogs::owner());
        chart.BuildProjectGantt(*shell.session().dados, project);
        chart.exec();
        return nullptr;
    });
}
