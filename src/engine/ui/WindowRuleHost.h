// The form window's answers to its field rules: questions and messages in
// the system's dialogs, forms opened through the window shell, the
// engine's own product search and package chooser (shared dialogs, kept
// from first use), and the dialogs of other parts through the window
// factory, which names a window that is not there yet instead of doing
// nothing.
#pragma once

#include "engine/form/UserPrompts.h"
#include "engine/rules/FieldRuleHost.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class SessionState;
class WindowShell;

class WindowRuleHost final : public FieldRuleHost, public UserPrompts
{
public:
    WindowRuleHost(QWidget *window, SessionState *session) : mWindow(window), mSession(session) {}

    void setShell(WindowShell *shell) { mShell = shell; }
    WindowShell *shell() const { return mShell; }

    // --- FieldRuleHost ---
    UserPrompts &prompts() override { return *this; }
    void openFormForInsert(const QString &formCode) override;
    // The product picked in TFConsPro opened on `text`; NULL when the user
    // picked none (Esc leaves the line as it was).
    QVariant searchProduct(const QString &text) override;
    std::optional<PackagingChoice> choosePackaging(const QVariant &barcode) override;
    void giveUpOnCentralServer(bool closeWindow) override;
    // What the window does when its user gives up on the central server
    // (see FieldRuleHost); called once the rule has returned.
    std::function<void(bool closeWindow)> centralServerGivenUp;

    // Opens the dialog `className` through the window factory with
    // `objectCode` as its request's object, shows it modally and hands it
    // back closed, or nullptr when its creator showed it itself. Raises
    // "A janela ... ainda não está disponível..." when no such window is
    // registered.
    std::unique_ptr<QObject> runDialog(const QString &className, const QString &objectCode = {});
    bool hasWindow(const QString &className) const;

    // --- UserPrompts ---
    bool confirm(const QString &text) override;
    Answer ask(const QString &text) override;
    AuthorizationResult authorize(const QString &formCode) override;
    void inform(const QString &text) override;

private:
    QPointer<QWidget> mWindow;
    SessionState *mSession = nullptr;
    WindowShell *mShell = nullptr;
};
