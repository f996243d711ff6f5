#include "common/mail/LibCurl.h"

#include "common/Errors.h"

#include <QLibrary>

namespace {

struct Loaded
{
    LibCurl api;
    QString error;
};

Loaded load()
{
    Loaded loaded;
    // Never unloaded: its global state lives as long as the program.
    static QLibrary library(QStringLiteral("curl"), 4);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
#define TALVENOR_LIBCURL_RESOLVE(name)                                                             \
    loaded.api.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                \
    if (!loaded.api.name && loaded.error.isEmpty())                                                \
        loaded.error = QStringLiteral(#name);
    TALVENOR_LIBCURL_FUNCTIONS(TALVENOR_LIBCURL_RESOLVE)
#undef TALVENOR_LIBCURL_RESOLVE
    if (loaded.error.isEmpty())
        loaded.api.curl_global_init(CURL_GLOBAL_DEFAULT);
    return loaded;
}

} // namespace

const LibCurl &libCurl()
{
    static const Loaded loaded = load();
    if (!loaded.error.isEmpty())
        throw UserError(QStringLiteral("Biblioteca de envio de e-mail (libcurl.so.4) não disponível: %1").arg(loaded.error));
    return loaded.api;
}
