// The archive of a compressed EDI export: every file of the run in one zip,
// made with libzip, opened the first time an archive is made.
//
// Promises: the archive is written under a temporary name beside its
// target and takes its name only when complete, so a failed or cancelled
// archive leaves nothing under that name (an older archive stays as it
// was). Entries take the files' bare names.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace EdiZip {

// Throws UserError naming the archive when it cannot be made; `added` is
// called after each file, and `cancelled` stops adding (no archive then).
void write(const QString &zipPath, const QStringList &files, const std::function<void(int)> &added = {},
           const std::function<bool()> &cancelled = {});

} // namespace EdiZip
