// The form window's questions asked with the shared dialogs: TFConfirme for
// Yes/No, a Yes/No/Cancel box, TFMensagem for a message, and the second
// user's authorization through the dialog the program installs with
// setAuthorizer() (the login dialogs live above the engine, which reaches
// them only through this hook).
#pragma once

#include "engine/form/UserPrompts.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class QWidget;
class TFAguarde;
class SessionState;

class WindowPrompts final : public UserPrompts
{
public:
    // A Yes/No/Cancel box's button as the engine's answer; a closed box cancels.
    static Answer answerOf(QMessageBox::StandardButton button);

    using Authorizer = std::function<AuthorizationResult(SessionState &session, const QString &formCode)>;
    // Installed once by the program at start.
    static void setAuthorizer(Authorizer authorizer);

    WindowPrompts(SessionState &session, QWidget *window) : mSession(session), mWindow(window) {}

    bool confirm(const QString &text) override;
    Answer ask(const QString &text) override;
    AuthorizationResult authorize(const QString &formCode) override;
    void inform(const QString &text) override;
    void showProgress(const QString &text) override;
    void closeProgress() override;

private:
    SessionState &mSession;
    QWidget *mWindow;
    // The wait window of the step running now; gone with the window.
    QPointer<TFAguarde> mWait;
};
