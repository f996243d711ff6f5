// File names that come from the dictionary or from a final-save result were
// written for the Windows program: "C:\QMZ\NFE\35123.xml", "EDI\pedido.txt".
// DataPath reads them on this machine and keeps every file the program writes
// or reads on their behalf inside the folder the caller allows, so a name in
// a row can never reach /etc or another user's files.
#pragma once

#include <QString>

namespace DataPath {

// Backslashes read as separators; a leading "C:\QMZ\" (any case) read as
// `installRoot`; any other name relative to `folder`. The result must lie
// inside `folder` once "..", "." and symbolic links are resolved, or a
// UserError naming the path is thrown. Parts of the path that do not exist
// yet are allowed (the caller creates them).
QString resolve(const QString &name, const QString &folder, const QString &installRoot);

} // namespace DataPath
