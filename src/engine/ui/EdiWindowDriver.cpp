#include "engine/ui/EdiWindowDriver.h"

#include "common/Errors.h"
#include "common/session/OpenRequest.h"
#include "common/session/SessionState.h"
#include "common/session/WindowShell.h"
#include "engine/edi/EdiWindowServices.h"
#include "engine/form/FormSession.h"
#include "engine/records/RecordOperations.h"
#include "engine/ui/TFEDI_Transf.h"
#include "engine/ui/TFExecute.h"

#include <utility>

EdiWindowDriver::EdiWindowDriver(WindowShell &shell, std::function<void(const QString &)> echo)
    : mShell(shell), mEcho(std::move(echo))
{
}

TFExecute *EdiWindowDriver::find(const QString &formulario)
{
    return qobject_cast<TFExecute *>(mShell.FindChildByName(QStringLiteral("FORM_") + formulario.toUpper()));
}

bool EdiWindowDriver::isOpen(const QString &formulario)
{
    return find(formulario) != nullptr;
}

bool EdiWindowDriver::hasPendingOperation(const QString &formulario)
{
    const TFExecute *window = find(formulario);
    return window && window->session().operationPending();
}

TFExecute &EdiWindowDriver::findOrOpen(const QString &formulario, const QString &importFile)
{
    if (TFExecute *window = find(formulario))
        return *window;
    OpenRequest request = OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), formulario);
    request.ediImportFile = importFile;
    auto *window = qobject_cast<TFExecute *>(mShell.open(request));
    if (!window)
        throw UserError(QStringLiteral("Formulário %1 Não Pôde Ser Aberto pelo Agente de EDI").arg(formulario));
    return *window;
}

void EdiWindowDriver::press(TFExecute &window, const std::function<void()> &work)
{
    TFEDI_Transf *transfer = window.EDITransf();
    transfer->setUnattended(true, mShell.session().settings.ediAgentAttempts);
    window.edi().agentEcho = mEcho;
    // Nobody answers a question while the agent drives the window.
    auto asked = std::exchange(window.edi().askParameter, nullptr);
    struct Reset
    {
        TFExecute &window;
        std::function<std::optional<QString>(const QString &)> asked;
        ~Reset()
        {
            window.edi().agentEcho = nullptr;
            window.edi().askParameter = std::move(asked);
            window.EDITransf()->setUnattended(false, 0);
        }
    } reset{window, std::move(asked)};
    window.records().insert();
    try {
        // Both buttons want a stored record ("Primeiramente confirme o
        // registro..."), which a user gets by confirming it: a window that
        // numbers its key at the save has its new record stored first, as
        // the import stores a master being typed. Nobody is there to fill a
        // required field: such a window stops the pass with its message.
        Dataset &master = window.session().model().masterDataSet();
        const QVariant key = window.session().model().masterKeyValue();
        if (master.state() == DatasetState::Insert && (key.isNull() || key.toString().trimmed().isEmpty()))
            window.records().commitMasterHeader(&master);
        work();
        window.savePipeline().run();
    } catch (...) {
        // The window must not stay in an operation nobody will end: the next
        // pass would skip it for ever.
        try {
            if (window.session().operationPending())
                window.records().cancelConfirmed();
        } catch (const std::exception &) {
        }
        throw;
    }
}

void EdiWindowDriver::exportOn(const QString &formulario)
{
    TFExecute &window = findOrOpen(formulario, {});
    press(window, [&] { window.edi().generate(*window.EDITransf()); });
}

void EdiWindowDriver::importOn(const QString &formulario, const QString &file)
{
    TFExecute &window = findOrOpen(formulario, file);
    window.edi().ediImportFile = file;
    press(window, [&] { window.edi().receive(*window.EDITransf()); });
}
