// How the login windows speak to the user.
//
// Until the program's shared dialogs take these over, each is a plain
// message box; tests replace them to read what would have been shown.
#pragma once

#include <QString>

#include <functional>

class QWidget;

struct LoginMessages
{
    using Show = std::function<void(QWidget *parent, const QString &text)>;
    using Ask = std::function<bool(QWidget *parent, const QString &question)>;

    static Show error;
    static Show warning;
    static Show information;
    // OK / Cancel; true for OK.
    static Ask question;

    // Runs `action`; a UserError is shown and false returned.
    static bool guarded(QWidget *parent, const std::function<void()> &action);
};
