// The names an FTP server lists, as the EDI robot takes them: matched
// against the settings' mask on our side and checked before anything is
// downloaded under them.
#pragma once

#include <QString>
#include <QStringList>

namespace EdiRemoteNames {

// A name that may become a local file name in the return folder: not
// empty, no "/" or "\", no "..", no control character.
bool isSafe(const QString &name);

// The names matching `mask` ("*" and "?" wildcards, any letter case, "*.*"
// matching every name as the Windows masks did), sorted by name.
QStringList matching(const QStringList &names, const QString &mask);

} // namespace EdiRemoteNames
