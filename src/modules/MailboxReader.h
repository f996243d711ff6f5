// Reads the messages of a standard mailbox for the CRM to file: a Maildir
// folder, an mbox file or single message files (.eml), parsed with GMime.
//
// Promises:
// - A message's bytes are exactly those the mailbox holds for it: a
//   Maildir or .eml file whole, an mbox message from the line after its
//   "From " line to the blank line that ends it, split as Python's mailbox
//   module and the usual mail readers split it (a quoted ">From " stays).
// - Subjects, names and addresses come decoded (RFC 2047 encoded words in
//   any charset iconv knows; raw 8-bit headers read as UTF-8, else as
//   Windows-1252); dates in local time.
// - A mailbox that cannot be read throws a UserError naming it; a message
//   that does not parse is still listed, with its reason, so the others go
//   on.
#pragma once

#include "modules/CrmService.h"

#include <QList>
#include <QString>
#include <QStringList>

struct MailboxMessage
{
    // The file the message was read from, and its place in an mbox (0 for
    // a file holding one message).
    QString source;
    int index = 0;
    CrmMailMessage mail;
    // Why the message could not be read; empty when it was.
    QString error;

    bool isValid() const { return error.isEmpty(); }
    // How a message is named to the user: its subject, else its file.
    QString name() const;
};

class MailboxReader
{
public:
    // Every message of `path`: a Maildir folder (its "new" and "cur"
    // messages), an mbox file, or one message file. Oldest first.
    static QList<MailboxMessage> read(const QString &path);
    // Each file one message (.eml files chosen by the user). Oldest first.
    static QList<MailboxMessage> readFiles(const QStringList &files);

    // One message's headers; throws UserError when the bytes are no mail
    // message.
    static CrmMailMessage parse(const QByteArray &bytes);
    // The bytes of each message of an mbox.
    static QList<QByteArray> splitMbox(const QByteArray &mbox);
};
