/*
 * Loads libcurl on the first call into a function-local static, resolves each listed entry point
 * and runs curl_global_init once on success. A load error is kept and rethrown as a UserError on
 * every call.
 */
#include "common/mail/LibCurl.h"

#include "common/Errors.h"
#include "common/LazyLibrary.h"

const LibCurl &libCurl()
{
    static const LazyLibrary<LibCurl> loaded = [] {
        auto opened = openLazyLibrary<LibCurl>("curl", 4, [](LibCurl &api, auto resolve) {
#define TALVENOR_LIBCURL_RESOLVE(name) TALVENOR_RESOLVE_ENTRY(api, resolve, name)
            TALVENOR_LIBCURL_FUNCTIONS(TALVENOR_LIBCURL_RESOLVE)
#undef TALVENOR_LIBCURL_RESOLVE
        });
        if (opened.error.isEmpty())
            opened.api.curl_global_init(CURL_GLOBAL_DEFAULT);
        return opened;
    }();
    if (!loaded.error.isEmpty())
        throw UserError(QStringLiteral("Biblioteca de envio de e-mail (libcurl.so.4) não disponível: %1").arg(loaded.error));
    return loaded.api;
}
