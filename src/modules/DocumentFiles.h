// How a stored document reaches the user's desktop: the file name it is
// written under, the file written, and what may be opened at all.
//
// Promises:
// - A document is written only into the folder given (the user's own), under
//   its base name: the stored name stripped of every folder ("\" and "/"
//   alike); an empty, "." or ".." name is refused by name.
// - The file written is the document's content alone, readable and writable
//   by its owner, never executable.
// - A file the desktop would run as a program (an executable or a launcher,
//   by its content and name) is named in a refusal instead of being opened.
// - Only http and https addresses are opened; anything else is refused.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class DocumentFiles
{
public:
    // Throws UserError naming `stored` when no usable name remains.
    static QString baseName(const QString &stored);
    // Writes `content` as `folder`/baseName(stored), replacing an older file
    // of that name; returns its path. Throws UserError with the system's
    // reason.
    static QString write(const QString &folder, const QString &stored, const QByteArray &content);
    // Throws UserError when the file at `path` is a program or a launcher.
    static void requireOpenable(const QString &path);
    // The address to open; throws UserError unless it is http or https.
    static QUrl webAddress(const QString &stored);

    DocumentFiles() = delete;
};
