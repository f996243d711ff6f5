// A real SMTP server for tests: aiosmtpd started from
// tests/common/mail/smtp_server.py on a free loopback port, with AUTH for one
// user, STARTTLS when given a certificate (makeCertificate makes one for
// localhost), and a mail folder where each message it accepts is a JSON file.
// Further arguments (the certificate's, or --maildir DIR and --mbox FILE to
// have each message delivered into a local mailbox) go to the script as given.
#pragma once

#include "SourceTree.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class TestMailServer
{
public:
    TestMailServer(const QString &folder, const QString &user, const QString &password,
                   const QStringList &arguments)
    {
        QDir().mkpath(folder);
        mFolder = folder;
        // The server's own warnings and session traces, kept for a failure's reading.
        mProcess.setStandardErrorFile(folder + QStringLiteral(".log"));
        mProcess.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{sourceTreePath(QStringLiteral("tests/common/mail/smtp_server.py")),
                                   QStringLiteral("--mail-dir"), folder, QStringLiteral("--user"), user,
                                   QStringLiteral("--password"), password}
                           + arguments);
        while (mProcess.waitForReadyRead(20000)) {
            const QByteArray line = mProcess.readLine().trimmed();
            if (line.startsWith("READY ")) {
                mPort = line.mid(6).toInt();
                break;
            }
        }
    }
    ~TestMailServer()
    {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
        mProcess.waitForFinished();
    }
    TestMailServer(const TestMailServer &) = delete;
    TestMailServer &operator=(const TestMailServer &) = delete;

    // A self-signed certificate for localhost and 127.0.0.1; false when
    // openssl failed.
    static bool makeCertificate(const QString &keyFile, const QString &certFile)
    {
        QProcess openssl;
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile,
                       QStringLiteral("-out"), certFile, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    }

    int port() const { return mPort; }
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> out;
        for (const QString &name : QDir(mFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile f(QDir(mFolder).filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out.append(QJsonDocument::fromJson(f.readAll()).object());
        }
        return out;
    }

private:
    QProcess mProcess;
    QString mFolder;
    int mPort = 0;
};
