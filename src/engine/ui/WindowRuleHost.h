// The form window's answers to its field rules: questions and messages in
// the system's dialogs, forms opened through the window shell, and the
// dialogs of other parts of the engine through the window factory, which
// names a window that is not there yet instead of doing nothing.
#pragma once

#include "engine/UserPrompts.h"
#include "engine/rules/FieldRuleHost.h"

#include <QPointer>
#include <QWidget>

class WindowShell;

class WindowRuleHost final : public FieldRuleHost, public UserPrompts
{
public:
    explicit WindowRuleHost(QWidget *window) : mWindow(window) {}

    void setShell(WindowShell *shell) { mShell = shell; }
    WindowShell *shell() const { return mShell; }

    // --- FieldRuleHost ---
    UserPrompts &prompts() override { return *this; }
    void openFormForInsert(const QString &formCode) override;
    QVariant searchProduct(const QString &text) override;
    // The package chooser is not here yet: the product's own prices apply.
    std::optional<PackagingChoice> choosePackaging(const QVariant &) override { return std::nullopt; }

    // --- UserPrompts ---
    bool confirm(const QString &text) override;
    Answer ask(const QString &text) override;
    AuthorizationResult authorize(const QString &formCode) override;
    void inform(const QString &text) override;

private:
    QPointer<QWidget> mWindow;
    WindowShell *mShell = nullptr;
};
