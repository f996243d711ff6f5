// What a writer puts in a file: for shells and fakes that stand in for a
// receiver of files (the browser of web mode) and keep what they were given.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Runs `write` on a file named `fileName` in a folder of its own and returns
// the file's bytes (empty when nothing was written); the folder goes away.
inline QByteArray writtenBytes(const QString &fileName, const std::function<void(const QString &path)> &write)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    write(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
