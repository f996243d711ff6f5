// Where a form's direct print goes: a printer device under /dev, a file
// under the install root (a name with a dot or a folder, or a path), or a
// print queue (a plain name) that receives the text raw through `lp`.
// Anything else is refused before a line is written.
//
// Promises: a target never escapes its place (no "..", no absolute path
// outside the install root, no device outside /dev); a queue's name is
// handed to `lp` as one argument, never through a shell. A Windows path
// under "C:\QMZ" names the same place under the install root.
#pragma once

#include <QStringList>

class DirectPrintTarget
{
public:
    enum class Kind { Device, File, Queue };

    // Throws UserError naming the target when it is none of the allowed ones.
    static DirectPrintTarget resolve(const QString &name, const QString &installRoot);

    Kind kind() const { return mKind; }
    // The device or file written (Device, File); the queue's name (Queue).
    const QString &target() const { return mTarget; }
    // What `lp` is run with for a queue.
    QStringList lpArguments() const;

    // Writes each line ended by CR LF, as printers expect; a file is made
    // anew. Throws UserError with the system's reason when it fails.
    void write(const QStringList &lines) const;

private:
    Kind mKind = Kind::File;
    QString mTarget;
};
