// Sends one mail message through an SMTP server.
//
// Promises:
// - The connection is encrypted with STARTTLS before anything else is
//   said, unless the installation names the server as allowed in plain
//   text; a server that offers no STARTTLS is refused. Certificates are
//   verified against the system's store and, when the settings name one,
//   an extra CA file.
// - Sender and recipient are single addresses without line breaks or
//   separators, so nothing can be added to the message's headers; the
//   subject is encoded, never pasted into a header raw.
// - The password is handed to libcurl alone: it is never logged, shown or
//   left in an error text.
// - Every failure is a UserError in Portuguese; connecting gives up after
//   the account's time-out (10 seconds unless set).
#pragma once

#include <QString>
#include <QStringList>

struct SmtpAccount
{
    QString host;
    int port = 25;
    QString user;
    QString password;
    int connectTimeoutMs = 10000;

    // "host[:port]" as the user's mail server column holds it; port 25 when
    // none is given. Throws UserError for a text that is not a server.
    static SmtpAccount fromServerText(const QString &text, const QString &user, const QString &password);
};

struct SmtpSettings
{
    // Servers (host names, compared without case) that may run without TLS.
    QStringList plainServers;
    // Trusted besides the system's certificates; empty for none.
    QString caFile;
};

struct MailMessage
{
    QString from;
    QString to;
    QString subject;
    QString body;
    // A file to attach (empty for none) and the name the recipient sees.
    QString attachmentPath;
    QString attachmentName;
};

class SmtpSender
{
public:
    explicit SmtpSender(SmtpSettings settings) : mSettings(std::move(settings)) {}

    // Throws UserError when the message is refused or cannot be sent.
    void send(const SmtpAccount &account, const MailMessage &message) const;

    static bool isValidAddress(const QString &address);

private:
    SmtpSettings mSettings;
};
