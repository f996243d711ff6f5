/*
 * Message functions for the login windows, each a replaceable std::function that defaults to a
 * QMessageBox titled "TALVENOR", plus a wrapper that turns thrown errors into shown messages.
 */
#include "app/ui/login/LoginMessages.h"

#include "common/Errors.h"

#include <QMessageBox>

LoginMessages::Show LoginMessages::error = [](QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, QStringLiteral("TALVENOR"), text);
};
LoginMessages::Show LoginMessages::warning = [](QWidget *parent, const QString &text) {
    QMessageBox::warning(parent, QStringLiteral("TALVENOR"), text);
};
LoginMessages::Show LoginMessages::information = [](QWidget *parent, const QString &text) {
    QMessageBox::information(parent, QStringLiteral("TALVENOR"), text);
};
// Only the OK button counts as yes; Cancel or closing the box gives false.
LoginMessages::Ask LoginMessages::question = [](QWidget *parent, const QString &text) {
    return QMessageBox::question(parent, QStringLiteral("TALVENOR"), text, QMessageBox::Ok | QMessageBox::Cancel)
           == QMessageBox::Ok;
};

// Routes the message through the error member, so a replaced error function also receives it. A
// SilentAbort ends the action with false and no message. Any other exception type is not caught
// here and passes on to the caller.
bool LoginMessages::guarded(QWidget *parent, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const UserError &e) {
        error(parent, e.message());
        return false;
    }
}
