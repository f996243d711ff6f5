/*
 * Resolves every entry point listed in TALVENOR_LIBXLSXWRITER_FUNCTIONS from libxlsxwriter.so.4 on
 * the first call, and returns that same table on every call after it.
 */
#include "common/LibXlsxWriter.h"

#include "common/Errors.h"
#include "common/LazyLibrary.h"

const LibXlsxWriter &libXlsxWriter()
{
    static const LazyLibrary<LibXlsxWriter> loaded =
        openLazyLibrary<LibXlsxWriter>("xlsxwriter", 4, [](LibXlsxWriter &api, auto resolve) {
#define TALVENOR_LIBXLSXWRITER_RESOLVE(name) TALVENOR_RESOLVE_ENTRY(api, resolve, name)
            TALVENOR_LIBXLSXWRITER_FUNCTIONS(TALVENOR_LIBXLSXWRITER_RESOLVE)
#undef TALVENOR_LIBXLSXWRITER_RESOLVE
        });
    // The outcome is kept, so a load error or a missing entry point throws again on every call,
    // not only the first.
    if (!loaded.error.isEmpty())
        throw UserError(
            QStringLiteral("Biblioteca de planilhas (libxlsxwriter.so.4) não disponível: %1").arg(loaded.error));
    return loaded.api;
}
