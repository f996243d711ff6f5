// A message mailed from the session user's own account: the server of the
// user row's POP column ("host[:port]"), its EMAIL as login and sender and
// its SENHA_EMAIL as password, one PDF attached.
#pragma once

#include "common/mail/SmtpSender.h"

class CurrentUser;

namespace UserMail {

// The body of a record's document mailed from a business window.
QString recordBody();
// The body of a report mailed from the report window.
QString reportBody();

// Throws UserError when the user row names no mail server or address.
SmtpAccount account(const CurrentUser &user);
MailMessage message(const CurrentUser &user, const QString &to, const QString &subject, const QString &body,
                    const QString &pdfPath);

} // namespace UserMail
