// libcurl, opened the first time a message is sent. The library brings
// Kerberos, LDAP and two TLS stacks with it; a program that never mails
// must not load them at start, as the PostgreSQL client is not.
#pragma once

// The type-checking macros would take the members below for calls of
// libcurl's own functions.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#define TALVENOR_LIBCURL_FUNCTIONS(X)                                                              \
    X(curl_global_init)                                                                            \
    X(curl_easy_init)                                                                              \
    X(curl_easy_reset)                                                                             \
    X(curl_easy_setopt)                                                                            \
    X(curl_easy_perform)                                                                           \
    X(curl_easy_cleanup)                                                                           \
    X(curl_easy_strerror)                                                                          \
    X(curl_easy_getinfo)                                                                           \
    X(curl_easy_escape)                                                                            \
    X(curl_free)                                                                                   \
    X(curl_slist_append)                                                                           \
    X(curl_slist_free_all)                                                                         \
    X(curl_multi_init)                                                                             \
    X(curl_multi_cleanup)                                                                          \
    X(curl_multi_add_handle)                                                                       \
    X(curl_multi_remove_handle)                                                                    \
    X(curl_multi_perform)                                                                          \
    X(curl_multi_fdset)                                                                            \
    X(curl_multi_timeout)                                                                          \
    X(curl_multi_wait)                                                                             \
    X(curl_multi_info_read)                                                                        \
    X(curl_mime_init)                                                                              \
    X(curl_mime_free)                                                                              \
    X(curl_mime_addpart)                                                                           \
    X(curl_mime_data)                                                                              \
    X(curl_mime_filedata)                                                                          \
    X(curl_mime_filename)                                                                          \
    X(curl_mime_type)                                                                              \
    X(curl_mime_encoder)

struct LibCurl
{
#define TALVENOR_LIBCURL_MEMBER(name) decltype(&::name) name = nullptr;
    TALVENOR_LIBCURL_FUNCTIONS(TALVENOR_LIBCURL_MEMBER)
#undef TALVENOR_LIBCURL_MEMBER
};

// The library's entry points, loaded and initialised once. Throws UserError
// naming the library when it is missing or lacks one of them.
const LibCurl &libCurl();
