// Marks every statement run while it lives (in this thread) as secret: the
// SQL log and the SQL trace show neither its text nor its values. For code
// that handles passwords and keys: the login, the password change.
#pragma once

class SecretStatementScope
{
public:
    SecretStatementScope();
    ~SecretStatementScope();
    SecretStatementScope(const SecretStatementScope &) = delete;
    SecretStatementScope &operator=(const SecretStatementScope &) = delete;

    static bool isActive();
};
