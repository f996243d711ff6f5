// What of a statement may reach the SQL log and the SQL trace.
//
// A statement's text is replaced by "CONTEUDO CRYPTOGRAFADO" when its
// upper-cased form names HASHBYTES, DECRYPT or ENCRYPT, and also when it
// is secret: it carries the installation's password salt (in its text or
// in a bound value), a parameter named for a password, or the caller marked
// it (a flag, or SecretStatementScope around it). Hashing is done in C++
// now, so the keyword rule alone would let password statements through.
// The bound values of a secret statement are never logged: an error text
// that quotes them has them replaced as well.
#pragma once

#include "common/db/SqlParams.h"

class SqlRedaction
{
public:
    static const QString &maskedText();

    explicit SqlRedaction(QString passwordSalt = {}) : mSalt(std::move(passwordSalt)) {}

    // The keyword rule alone, on the text.
    static bool namesEncryption(const QString &sql);
    // A parameter or field named for a password ("SENHA", "PASSWORD").
    static bool namesPassword(const QString &name);

    bool isSecret(const QString &sql, const SqlParams &params, bool markedSecret) const;
    bool mustMask(const QString &sql, const SqlParams &params, bool markedSecret) const;
    // The text the log and the trace show.
    QString loggedText(const QString &sql, const SqlParams &params, bool markedSecret) const;
    // `message` with every bound value of `params` (and the salt) that it
    // quotes replaced; meant for the errors of secret statements.
    QString scrubbed(const QString &message, const SqlParams &params) const;

private:
    QString mSalt;
};
