/*
 * Answers a form window's questions with modal dialogs, each shown while a RuntimeDesignerHold on
 * that window is in scope. The second-user authorizer is kept in one function-local static that
 * the program fills through setAuthorizer. Each instance owns at most one wait window at a time,
 * which showProgress opens or updates and closeProgress closes.
 */
#include "engine/ui/WindowPrompts.h"

#include "dialogs/SharedDialogs.h"
#include "dialogs/TFAguarde.h"
#include "dialogs/TFConfirme.h"
#include "dialogs/TFMensagem.h"
#include "common/Errors.h"
#include "engine/ui/RuntimeDesigner.h"

#include <QMessageBox>

namespace {

WindowPrompts::Authorizer &authorizerSlot()
{
    // A function-local static exists on first use, whatever the order of static initialisation; it
    // stays empty until setAuthorizer runs.
    static WindowPrompts::Authorizer authorizer;
    return authorizer;
}

} // namespace

void WindowPrompts::setAuthorizer(Authorizer authorizer)
{
    authorizerSlot() = std::move(authorizer);
}

// Every question is a modal dialog: while one is up the window's designer
// lets every event through to it.

bool WindowPrompts::confirm(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    return TFConfirme::ask(text, mWindow) == QMessageBox::Yes;
}

UserPrompts::Answer WindowPrompts::ask(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    return answerOf(QMessageBox::question(mWindow, QStringLiteral("TALVENOR"), text,
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
}

UserPrompts::Answer WindowPrompts::answerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

AuthorizationResult WindowPrompts::authorize(const QString &formCode)
{
    const Authorizer &authorizer = authorizerSlot();
    // With no authorizer installed, a UserError is raised before any hold is taken or any dialog
    // is shown.
    if (!authorizer)
        throw UserError(QStringLiteral("A Autorização por Outro Usuário Não Está Disponível Nesta Instalação..."));
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    return authorizer(mSession, formCode);
}

void WindowPrompts::inform(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    SharedDialogs::get<TFMensagem>().showMessage(text);
}

void WindowPrompts::showProgress(const QString &text)
{
    // WA_DeleteOnClose deletes the wait window when it closes, and the QPointer then reads null.
    // The next showProgress therefore builds a fresh window, while calls before that only change
    // its text.
    if (!mWait) {
        mWait = new TFAguarde(mWindow);
        mWait->setAttribute(Qt::WA_DeleteOnClose);
        mWait->show();
    }
    if (!text.isEmpty())
        mWait->setProgress(text);
}

void WindowPrompts::closeProgress()
{
    if (mWait)
        mWait->close();
}
