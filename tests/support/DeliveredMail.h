// Mail that arrived for real: the test SMTP server (smtp_server.py) started
// with a Maildir folder and an mbox file it delivers every accepted message
// into through Python's mailbox module. send() goes through the program's
// own SMTP sender; sendRaw() hands prepared bytes (encoded words in other
// charsets, a display name for the sender) to the same server through
// Python's smtplib. mailboxBytes() is each message as Python's mailbox
// module reads it back.
#pragma once

#include "SourceTree.h"
#include "TestMailServer.h"

#include "common/mail/SmtpSender.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <memory>

class DeliveredMail
{
public:
    explicit DeliveredMail(const QString &folder)
        : mMaildir(QDir(folder).filePath(QStringLiteral("Maildir"))),
          mMbox(QDir(folder).filePath(QStringLiteral("caixa.mbox")))
    {
        mServer = std::make_unique<TestMailServer>(QDir(folder).filePath(QStringLiteral("json")), QString(), QString(),
                                                   QStringList{QStringLiteral("--maildir"), mMaildir,
                                                               QStringLiteral("--mbox"), mMbox});
    }

    bool isRunning() const { return mServer->port() > 0; }
    QString maildir() const { return mMaildir; }
    QString mbox() const { return mMbox; }

    void send(const QString &from, const QString &to, const QString &subject, const QString &body) const
    {
        SmtpAccount account = SmtpAccount::fromServerText(QStringLiteral("localhost:%1").arg(mServer->port()), {}, {});
        SmtpSender(SmtpSettings{{QStringLiteral("localhost")}, {}}).send(account, MailMessage{from, to, subject, body, {}, {}});
    }

    // True when the server accepted the message.
    bool sendRaw(const QString &from, const QString &to, const QByteArray &message) const
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import smtplib, sys\n"
                                "s = smtplib.SMTP('127.0.0.1', int(sys.argv[1]))\n"
                                "s.sendmail(sys.argv[2], [sys.argv[3]], sys.stdin.buffer.read())\n"
                                "s.quit()\n"),
                 QString::number(mServer->port()), from, to});
        p.write(message);
        p.closeWriteChannel();
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    // Every message of `path` (the Maildir or the mbox) as Python's mailbox
    // module returns it, sorted by their bytes.
    static QList<QByteArray> mailboxBytes(const QString &path, bool isMaildir)
    {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import base64, json, mailbox, sys\n"
                                "box = mailbox.Maildir(sys.argv[1], create=False) if sys.argv[2] == 'maildir' "
                                "else mailbox.mbox(sys.argv[1], create=False)\n"
                                "print(json.dumps([base64.b64encode(box.get_bytes(k)).decode() for k in box.keys()]))\n"),
                 path, isMaildir ? QStringLiteral("maildir") : QStringLiteral("mbox")});
        QList<QByteArray> out;
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return out;
        for (const QJsonValue &v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
            out << QByteArray::fromBase64(v.toString().toLatin1());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    QString mMaildir;
    QString mMbox;
    std::unique_ptr<TestMailServer> mServer;
};
