#include "common/db/LibPq.h"

#include "common/Errors.h"

#include <QLibrary>


namespace {

struct Loaded
{
    LibPq api;
    QString error;
};

Loaded load()
{
    Loaded loaded;
    // Never unloaded (QLibrary's destructor leaves it loaded): connections
    // may be closed by static destructors after this object is gone.
    static QLibrary library(QStringLiteral("pq"), 5);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
#define TALVENOR_LIBPQ_RESOLVE(name)                                                               \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                \
    if (!loaded.api.name && loaded.error.isEmpty())                                                \
        loaded.error = QStringLiteral(#name);
    TALVENOR_LIBPQ_FUNCTIONS(TALVENOR_LIBPQ_RESOLVE)
#undef TALVENOR_LIBPQ_RESOLVE
    return loaded;
}

} // namespace

const LibPq &libPq()
{
    static const Loaded loaded = load();
    if (!loaded.error.isEmpty())
        throw DatabaseError(DbErrorKind::ConnectionFailed,
                            QStringLiteral("Biblioteca cliente do PostgreSQL (libpq.so.5) não disponível: %1")
                                .arg(loaded.error),
                            QStringLiteral("08001"), loaded.error);
    return loaded.api;
}
