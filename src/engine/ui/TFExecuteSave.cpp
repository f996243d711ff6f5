// The save services of the form window that stand on the session: the final
// save with its fiscal files, the fiscal robot's commands sent after the
// commit, and what a failed attempt undoes outside the window's transaction.

#include "engine/ui/TFExecute.h"

#include "common/session/SessionState.h"
#include "common/Errors.h"
#include "engine/edi/EdiWindowServices.h"
#include "engine/records/CentralReplicator.h"
#include "engine/records/FinalSave.h"
#include "engine/records/NfeRobotCall.h"
#include "engine/records/RecordOperations.h"
#include "engine/records/SavePipeline.h"
#include "engine/slips/BankSlips.h"
#include "engine/ui/BankSlipPdf.h"
#include "engine/ui/WindowPrompts.h"

#include <QDir>

#include <exception>

void TFExecute::buildSaveServices()
{
    mFinalSave = std::make_unique<FinalSave>(*mRecords);
    if (mSessionState)
        mFinalSave->setFiscalFolder(
            QDir(mSessionState->installRoot).absoluteFilePath(mSessionState->settings.fiscalFolder));
    mBankSlips = std::make_unique<BankSlips>(*mSession, *mSessionState);
    mBankSlips->services().paint = &BankSlipPdf::write;
    mBankSlips->services().openFile = [this](const QString &path) { mDocuments->services().openFile(path); };
    mFinalSave->loadBankSlips = [this](const RowSet &rows) { mBankSlips->load(rows); };
    mDocuments->services().printBankSlips = [this] { mBankSlips->print(); };
    mEdi->bankRemittance = [this] { mBankSlips->writeRemittance(); };
    mEdi->bankReturn = [this] { mBankSlips->readReturn(); };
    SaveServices &services = mSave->services();
    services.finalSave = [this](const QString &text) { return mFinalSave->run(text); };
    mReplicator = std::make_unique<CentralReplicator>(*mRecords);
    services.replicate = [this] { mReplicator->replicate(); };
    services.rolledBack = [this] {
        mFinalSave->rolledBack();
        mBankSlips->rolledBack();
        mReplicator->rolledBack();
        mPrompts->closeProgress();
    };
    // The central commit follows the local one, before the outbox rows are
    // handed on; a central server that did not answer is told with the
    // record saved, after the rest.
    services.committed = [this, handOn = services.committed](const QStringList &rows) {
        std::exception_ptr central;
        try {
            mReplicator->committed();
        } catch (...) {
            central = std::current_exception();
        }
        if (handOn)
            handOn(rows);
        if (central)
            std::rethrow_exception(central);
    };
    services.closeWaitWindow = [this] { mPrompts->closeProgress(); };
    // The save's commands go at once, after the older ones still pending
    // for the same robot; one that could not go is told with the record
    // saved, and waits for the drainer.
    services.callRobot = [this] {
        const QStringList rows = mFinalSave->robotRows();
        if (rows.isEmpty() || !mSessionState || !mSessionState->outbox)
            return;
        const QString failed =
            NfeRobotCall::failureMessage(mSessionState->outbox->sendNow(rows, NfeRobotCall::saveWaitMs()));
        if (!failed.isEmpty())
            throw UserError(failed);
    };
}
