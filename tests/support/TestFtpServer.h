// A real FTP server for tests: pyftpdlib started from
// tests/engine/ftp_server.py on a free loopback port, serving one folder for
// one user, with the faults a test asks for (dropped downloads, refused
// deletes and renames) and a log of the names files were stored under.
#pragma once

#include "SourceTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

// The faults a test server shows: the first N downloads dropped with the
// connection, the first N deletes or renames refused.
struct TestFtpFaults
{
    int droppedDownloads = 0;
    int refusedDeletes = 0;
    int refusedRenames = 0;
};

class TestFtpServer
{
public:
    using Faults = TestFtpFaults;

    TestFtpServer(const QString &root, const QString &user, const QString &password, Faults faults = {})
        : mRoot(root), mEvents(root + QStringLiteral(".events"))
    {
        QDir().mkpath(root);
        QFile::remove(mEvents);
        mProcess.setStandardErrorFile(root + QStringLiteral(".log"));
        mProcess.start(QStringLiteral("/usr/bin/python3"),
                       {sourceTreePath(QStringLiteral("tests/engine/ftp_server.py")), root, QStringLiteral("--user"), user,
                        QStringLiteral("--password"), password, QStringLiteral("--events"), mEvents,
                        QStringLiteral("--drop-downloads"), QString::number(faults.droppedDownloads),
                        QStringLiteral("--refuse-deletes"), QString::number(faults.refusedDeletes),
                        QStringLiteral("--refuse-renames"), QString::number(faults.refusedRenames)});
        while (mProcess.waitForReadyRead(20000)) {
            const QByteArray line = mProcess.readLine().trimmed();
            if (line.startsWith("READY ")) {
                mPort = line.mid(6).toInt();
                break;
            }
        }
    }
    ~TestFtpServer()
    {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
        mProcess.waitForFinished();
    }
    TestFtpServer(const TestFtpServer &) = delete;
    TestFtpServer &operator=(const TestFtpServer &) = delete;

    int port() const { return mPort; }
    // "127.0.0.1:<port>", as a robot row names its host.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(mPort); }
    const QString &root() const { return mRoot; }
    // "LOGIN user", "STOR name", "DELE name", "RNTO name", "DROP name" in the
    // order they came.
    QStringList events() const
    {
        QFile f(mEvents);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess mProcess;
    QString mRoot;
    QString mEvents;
    int mPort = 0;
};
