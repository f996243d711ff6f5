// Starts the remote-support program named by the installation settings
// (SupportProgram), from the install root.
//
// Only a plain file name inside the install root is started: a name with a
// folder part or ".." is refused like a missing program, so the setting can
// never point the button at an arbitrary executable.
#pragma once

#include <QString>

class SupportLauncher
{
public:
    static QString failureMessage();
    // The program's path, or empty when the name is not acceptable.
    static QString programPath(const QString &installRoot, const QString &supportProgram);
    // Throws UserError with failureMessage() when it cannot be started.
    static void start(const QString &installRoot, const QString &supportProgram);
};
