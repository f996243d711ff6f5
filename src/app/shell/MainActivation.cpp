/*
 * Runs the main window's post-login steps at most once per login serial and ignores activations
 * that arrive while the steps are running. activate filters on the login result and the serial,
 * records the serial, and sets mRunning. A local guard clears mRunning on every way out. Each step
 * except the dashboard goes through runStep. runStep drops SilentAbort and passes a UserError to
 * report, so one failing step never stops the steps after it.
 */
#include "app/shell/MainActivation.h"

void MainActivation::runStep(const std::function<void()> &step)
{
    // An unset step is skipped, so a caller may leave out any step it does not need.
    if (!step)
        return;
    try {
        step();
    } catch (const SilentAbort &) {
    } catch (const UserError &e) {
        if (mSteps.report)
            mSteps.report(e);
    }
}

void MainActivation::activate(int loginResult, int loginSerial)
{
    if (mRunning)
        return;
    if (loginResult == Cancelled) {
        if (mSteps.close)
            mSteps.close();
        return;
    }
    // An activation with a serial that is already done returns here. For example, when a dialog
    // closes after login 3's steps have run, the main window is reactivated with serial 3 again,
    // and nothing runs.
    if (loginResult != LoggedIn || loginSerial == mDoneSerial)
        return;
    mDoneSerial = loginSerial;
    mRunning = true;
    // The destructor clears mRunning even when an exception escapes a step, so a later login's
    // activation is not blocked forever.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{mRunning};

    if (!mRemindersCreated) {
        mRemindersCreated = true;
        runStep(mSteps.createReminders);
    }
    runStep(mSteps.size);
    runStep(mSteps.ediAgent);
    runStep(mSteps.emailAgent);
    runStep(mSteps.autoForm);
    if (!mFavouritesLoaded) {
        mFavouritesLoaded = true;
        runStep(mSteps.favourites);
    }
    // The dashboard bypasses runStep: any std::exception it throws is dropped instead of reported.
    if (mSteps.dashboard) {
        try {
            mSteps.dashboard();
        } catch (const std::exception &) {
        }
    }
}

bool MainActivation::isWholeNumber(const QString &text)
{
    bool ok = false;
    // trimmed() lets surrounding spaces pass: " 12 " is accepted as 12. "0", "-3", "1.5" and ""
    // are all refused.
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0;
}

std::optional<QSize> MainActivation::windowSize(const QString &width, const QString &height)
{
    if (width.trimmed().isEmpty() && height.trimmed().isEmpty())
        return std::nullopt;
    if (!isWholeNumber(width) || !isWholeNumber(height))
        throw UserError(QStringLiteral("A largura e a altura da janela devem ser números inteiros..."));
    // Both texts are trimmed again before conversion, because isWholeNumber only checked them. For
    // example, width " 800" and height "600" give QSize(800, 600).
    return QSize(width.trimmed().toInt(), height.trimmed().toInt());
}

int MainActivation::agentIntervalMinutes(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 1;
    if (!isWholeNumber(text))
        throw UserError(QStringLiteral("O intervalo do agente deve ser um número inteiro de minutos..."));
    // A valid text is converted again here, because isWholeNumber returns only a yes or no. An
    // empty text was already answered as 1 above.
    return text.trimmed().toInt();
}

QStringList MainActivation::ediAgentLines(int minutes)
{
    return {QStringLiteral("AGENTE DE EDI INICIADO..."), QString(),
            QStringLiteral("Intervalo Programado: ") + QString::number(minutes) + QStringLiteral(" Minutos"),
            QString(), QString()};
}

QStringList MainActivation::emailAgentLines(int minutes)
{
    return {QStringLiteral("AGENTE DE E-MAIL INICIADO..."), QString(),
            QStringLiteral("Intervalo de Verificação: ") + QString::number(minutes) + QStringLiteral(" Minutos"),
            QString(), QString()};
}
