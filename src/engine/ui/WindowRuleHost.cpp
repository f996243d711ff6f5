/*
 * Serves both as the field-rule host and as the user prompts of one form window. Forms and named
 * dialogs go through the window shell and its factory, while product search and packaging use
 * shared dialogs bound to the session. Every modal dialog runs under a RuntimeDesignerHold on the
 * window. Without a shell these paths raise a UserError; without a session they return empty.
 */
#include "engine/ui/WindowRuleHost.h"

#include "dialogs/TFConfirme.h"
#include "common/Errors.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/records/FormCommands.h"
#include "dialogs/SharedDialogs.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/TFConsPro.h"
#include "engine/ui/TFEmbalagem.h"
#include "engine/ui/WindowPrompts.h"

#include <QMessageBox>
#include <QTimer>

void WindowRuleHost::openFormForInsert(const QString &formCode)
{
    if (!mShell)
        throw UserError(WindowFactory::missingMessage(QStringLiteral("TFExecute")));
    FormCommands::openFormForOperation(*mShell, formCode);
}

bool WindowRuleHost::hasWindow(const QString &className) const
{
    return mShell && mShell->factory().has(className);
}

std::unique_ptr<QObject> WindowRuleHost::runDialog(const QString &className, const QString &objectCode)
{
    if (!hasWindow(className))
        throw UserError(WindowFactory::missingMessage(className));
    OpenRequest request = OpenRequest::forWindow(className, {}, OpenRequest::Mode::Detached);
    request.currentObjectCode = objectCode;
    std::unique_ptr<QObject> window(mShell->open(request));
    if (window) {
        const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
        // exec is called by name through the meta-object system, so any object with an invokable
        // exec works. The call blocks until the dialog closes, and the caller then owns the closed
        // window.
        QMetaObject::invokeMethod(window.get(), "exec");
    }
    return window;
}

QVariant WindowRuleHost::searchProduct(const QString &text)
{
    if (!mSession)
        return {};
    TFConsPro &dialog = SharedDialogs::get<TFConsPro>();
    // The shared dialog keeps its state between uses, so its session, search text and previous
    // choice are reset before each exec.
    dialog.attach(*mSession);
    dialog.ProductSearchText = text;
    dialog.ChosenProduct = QVariant();
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    if (dialog.exec() != QDialog::Accepted || !dialog.hasChosenProduct())
        return {};
    return dialog.ChosenProduct;
}

std::optional<PackagingChoice> WindowRuleHost::choosePackaging(const QVariant &barcode)
{
    if (!mSession)
        return std::nullopt;
    // The chooser's current row when it closes is the choice.
    TFEmbalagem &dialog = SharedDialogs::get<TFEmbalagem>();
    dialog.start(*mSession, barcode);
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    dialog.exec();
    return dialog.choice();
}

void WindowRuleHost::giveUpOnCentralServer(bool closeWindow)
{
    // Not from inside the rule: the field being validated belongs to the
    // record that is cancelled.
    if (centralServerGivenUp && mWindow)
        QTimer::singleShot(0, mWindow, [handler = centralServerGivenUp, closeWindow] { handler(closeWindow); });
}

// The rules' dialogs are modal: while one is up the window's designer
// lets every event through to it.

bool WindowRuleHost::confirm(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    return TFConfirme::ask(text, mWindow) == QMessageBox::Yes;
}

UserPrompts::Answer WindowRuleHost::ask(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    // Unlike WindowPrompts::ask, this is a warning box titled "Atenção" with No as its default
    // button.
    return WindowPrompts::answerOf(QMessageBox::warning(mWindow, QStringLiteral("Atenção"), text,
                                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                        QMessageBox::No));
}

AuthorizationResult WindowRuleHost::authorize(const QString &)
{
    // Rules cannot get a second user's authorization here: the call always raises the
    // missing-window error naming TFAutorizacao.
    throw UserError(WindowFactory::missingMessage(QStringLiteral("TFAutorizacao")));
}

void WindowRuleHost::inform(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    QMessageBox::information(mWindow, QStringLiteral("Atenção"), text);
}
