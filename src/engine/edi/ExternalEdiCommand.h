// The converter program an import layout names: "EXECUTAR=<command
// line>;ARQUIVO=<file>;" in the layout's ARQUIVO.
//
// Promises: the command line is split into a program and its arguments
// (double quotes group words) and started without a shell, so pipes,
// redirections, variables and globbing in it are plain text handed to the
// program. The program must lie under the install root and the file under
// the EDI folder (the path helper's rules); anything else is refused before
// anything starts. The program's output goes to the log; it is waited for
// while `idle` keeps the caller's window live, and ended by `cancelled` or
// the time-out. The file is handed back for import whenever it exists, also
// after a failure, as converters have always been used; a command that
// cannot start, fails or is ended sets the error flag.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace ExternalEdiCommand {

struct Command
{
    QString program;
    QStringList arguments;
    // The text after "ARQUIVO=", empty when the layout names none.
    QString file;
};

// Nothing when the text holds no "EXECUTAR=".
std::optional<Command> parse(const QString &arquivo);
// Words of a command line; "..." groups blanks into one word.
QStringList splitCommandLine(const QString &line);

struct Outcome
{
    // The file to import (resolved), empty when there is none.
    QString fileToImport;
    QStringList log;
    bool error = false;
};

struct Limits
{
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};
    std::function<bool()> cancelled;
    // Called while waiting, for the caller's event loop.
    std::function<void()> idle;
};

Outcome run(const Command &command, const QString &installRoot, const QString &ediFolder, const Limits &limits);

} // namespace ExternalEdiCommand
