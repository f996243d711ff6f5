// The fiscal-document robot's stand-in for tests:
// tests/engine/robot/robot_stand_in.py on a loopback port, which records
// every request it reads (headers and form fields) and answers with an XML
// body. It can be stopped and started again on the same port, and told to
// cut the connection of its next requests after reading them.
#pragma once

#include "SourceTree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

class TestRobotServer
{
public:
    explicit TestRobotServer(const QString &folder) : mFolder(folder)
    {
        QDir().mkpath(folder);
        start();
    }
    ~TestRobotServer() { stop(); }

    void start()
    {
        mProcess.start(QStringLiteral("/usr/bin/python3"),
                       {sourceTreePath(QStringLiteral("tests/engine/robot/robot_stand_in.py")),
                        QStringLiteral("--folder"), mFolder, QStringLiteral("--port"), QString::number(mPort)});
        while (mProcess.waitForReadyRead(20000)) {
            const QByteArray line = mProcess.readLine().trimmed();
            if (line.startsWith("READY ")) {
                mPort = line.mid(6).toInt();
                return;
            }
        }
    }

    void stop()
    {
        if (mProcess.state() == QProcess::NotRunning)
            return;
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }

    int port() const { return mPort; }

    // The next `count` requests are read and their connections cut.
    void cutNext(int count)
    {
        QFile f(mFolder + QStringLiteral("/cut"));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(count));
    }

    // Every request read, in order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        QFile f(mFolder + QStringLiteral("/requests.jsonl"));
        if (!f.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                list << QJsonDocument::fromJson(line).object();
        return list;
    }

    // The REGISTRO of every request read, in order.
    QStringList commands() const
    {
        QStringList list;
        for (const QJsonObject &r : requests())
            list << r.value(QStringLiteral("fields")).toObject().value(QStringLiteral("REGISTRO")).toString();
        return list;
    }

    int connections() const
    {
        int most = 0;
        for (const QJsonObject &r : requests())
            most = std::max(most, r.value(QStringLiteral("connection")).toInt());
        return most;
    }

private:
    QString mFolder;
    int mPort = 0;
    QProcess mProcess;
};
