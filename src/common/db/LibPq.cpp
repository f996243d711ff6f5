/*
 * Loads the PostgreSQL client library on first use and hands out its resolved entry points,
 * turning a failed load into a connection error.
 */
#include "common/db/LibPq.h"

#include "common/Errors.h"
#include "common/LazyLibrary.h"

const LibPq &libPq()
{
    // A function-local static, so the library is opened once and a failure stays recorded: every
    // later call throws again.
    static const LazyLibrary<LibPq> loaded = openLazyLibrary<LibPq>("pq", 5, [](LibPq &api, auto resolve) {
#define TALVENOR_LIBPQ_RESOLVE(name) TALVENOR_RESOLVE_ENTRY(api, resolve, name)
        TALVENOR_LIBPQ_FUNCTIONS(TALVENOR_LIBPQ_RESOLVE)
#undef TALVENOR_LIBPQ_RESOLVE
    });
    if (!loaded.error.isEmpty())
        throw DatabaseError(DbErrorKind::ConnectionFailed,
                            QStringLiteral("Biblioteca cliente do PostgreSQL (libpq.so.5) não disponível: %1")
                                .arg(loaded.error),
                            QStringLiteral("08001"), loaded.error);
    return loaded.api;
}
