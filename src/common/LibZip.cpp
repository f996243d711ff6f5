/*
 * Resolves the entry points listed in TALVENOR_LIBZIP_READ_WRITE_FUNCTIONS from libzip.so.4 once,
 * on the first call, and returns the same table on each later call.
 */
#include "common/LibZip.h"

#include "common/Errors.h"
#include "common/LazyLibrary.h"

const LibZipApi &libZipApi()
{
    static const LazyLibrary<LibZipApi> loaded = openLazyLibrary<LibZipApi>("zip", 4, [](LibZipApi &api, auto resolve) {
#define TALVENOR_LIBZIP_API_RESOLVE(name) TALVENOR_RESOLVE_ENTRY(api, resolve, name)
        TALVENOR_LIBZIP_READ_WRITE_FUNCTIONS(TALVENOR_LIBZIP_API_RESOLVE)
#undef TALVENOR_LIBZIP_API_RESOLVE
    });
    // Unavailability throws on every call, naming the load error or the first missing entry point.
    if (!loaded.error.isEmpty())
        throw UserError(QStringLiteral("Biblioteca de compactação (libzip.so.4) não disponível: %1").arg(loaded.error));
    return loaded.api;
}
