// The named databases of an installation and how a session's connections
// reach them.
#pragma once

#include "common/db/Connection.h"

namespace NamedDatabases {

inline const QString kConfig = QStringLiteral("QMZ_CONFIG");
inline const QString kLogData = QStringLiteral("QMZ_LOG_DADOS");
inline const QString kLogDictionary = QStringLiteral("QMZ_LOG_DICIONARIO");
inline const QString kLocalDictionary = QStringLiteral("QMZ_LOCAL_DICIONARIO");

// Every session connection reaches the log databases and the local
// dictionary by name, and the other database of its environment.
ConnectionParams dataConnection(const ServerAddress &server, const QString &data, const QString &dictionary);
ConnectionParams dictionaryConnection(const ServerAddress &server, const QString &data, const QString &dictionary);
ConnectionParams configConnection(const ServerAddress &server);

} // namespace NamedDatabases
