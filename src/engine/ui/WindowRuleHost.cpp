#include "engine/ui/WindowRuleHost.h"

#include "app/ui/dialogs/TFConfirme.h"
#include "common/Errors.h"
#include "common/session/WindowFactory.h"
#include "common/session/WindowShell.h"
#include "engine/ui/RuntimeDesigner.h"
#include "engine/ui/WindowPrompts.h"

#include <QMessageBox>

void WindowRuleHost::openFormForInsert(const QString &formCode)
{
    if (!mShell)
        throw UserError(WindowFactory::missingMessage(QStringLiteral("TFExecute")));
    QObject *window = mShell->open(OpenRequest::forObject(QStringLiteral("TFExecute"), QStringLiteral("FORM_"), formCode));
    // The form window starts its insert when it offers one.
    if (window && window->metaObject()->indexOfMethod("BtnIncluirClick()") >= 0)
        QMetaObject::invokeMethod(window, "BtnIncluirClick");
}

QVariant WindowRuleHost::searchProduct(const QString &text)
{
    const QString dialog = QStringLiteral("TFConsPro");
    if (!mShell || !mShell->factory().has(dialog)) {
        // The rule goes on without a product; the user learns why.
        inform(WindowFactory::missingMessage(dialog));
        return {};
    }
    OpenRequest request = OpenRequest::forWindow(dialog, {}, OpenRequest::Mode::Detached);
    request.currentObjectCode = text;
    std::unique_ptr<QObject> window(mShell->open(request));
    if (!window)
        return {};
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    QMetaObject::invokeMethod(window.get(), "exec");
    return window->property("PRODUTO");
}

// The rules' dialogs are modal: while one is up the window's designer
// lets every event through to it.

bool WindowRuleHost::confirm(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    return TFConfirme::ask(text) == QMessageBox::Yes;
}

UserPrompts::Answer WindowRuleHost::ask(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    return WindowPrompts::answerOf(QMessageBox::warning(mWindow, QStringLiteral("Atenção"), text,
                                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                        QMessageBox::No));
}

AuthorizationResult WindowRuleHost::authorize(const QString &)
{
    throw UserError(WindowFactory::missingMessage(QStringLiteral("TFAutorizacao")));
}

void WindowRuleHost::inform(const QString &text)
{
    const RuntimeDesignerHold hold(RuntimeDesigner::of(mWindow));
    QMessageBox::information(mWindow, QStringLiteral("Atenção"), text);
}
