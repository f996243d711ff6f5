// A shared library opened the first time it is needed instead of at start:
// the PostgreSQL client and libcurl each bring Kerberos, LDAP and two TLS
// stacks, whose relocations would cost more than the rest of the start-up.
#pragma once

#include <QLibrary>
#include <QString>

template <typename Api>
struct LazyLibrary
{
    Api api;
    QString error; // the load error or the first missing entry point; empty when usable
};

// Opens lib<name>.so.<version> and hands `resolveAll` the Api to fill and a
// resolver taking an entry point's name. Called once per Api. The library is
// never unloaded (QLibrary's destructor leaves it loaded): its state
// (connections, global init) may be used by static destructors.
template <typename Api, typename ResolveAll>
LazyLibrary<Api> openLazyLibrary(const char *name, int version, ResolveAll resolveAll)
{
    LazyLibrary<Api> loaded;
    static QLibrary library(QString::fromLatin1(name), version);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    resolveAll(loaded.api, [&](const char *symbol) {
        const QFunctionPointer entry = library.resolve(symbol);
        if (!entry && loaded.error.isEmpty())
            loaded.error = QString::fromLatin1(symbol);
        return entry;
    });
    return loaded;
}

// Fills the member of `api` named as a C entry point, typed as that entry point.
#define TALVENOR_RESOLVE_ENTRY(api, resolve, name)                                                 \
    (api).name = reinterpret_cast<decltype(&::name)>((resolve)(#name));
