// libzip, opened the first time an archive is written or read (an EDI
// export's compressed file, an imported workbook). It brings a TLS library
// with it, which nothing else at start needs.
#pragma once

#include <zip.h>

#define TALVENOR_LIBZIP_READ_WRITE_FUNCTIONS(X)                                                    \
    X(zip_open)                                                                                    \
    X(zip_fopen)                                                                                   \
    X(zip_fread)                                                                                   \
    X(zip_fclose)                                                                                  \
    X(zip_source_file)                                                                             \
    X(zip_source_free)                                                                             \
    X(zip_file_add)                                                                                \
    X(zip_close)                                                                                   \
    X(zip_discard)                                                                                 \
    X(zip_strerror)                                                                                \
    X(zip_error_init_with_code)                                                                    \
    X(zip_error_strerror)                                                                          \
    X(zip_error_fini)

struct LibZipApi
{
#define TALVENOR_LIBZIP_API_MEMBER(name) decltype(&::name) name = nullptr;
    TALVENOR_LIBZIP_READ_WRITE_FUNCTIONS(TALVENOR_LIBZIP_API_MEMBER)
#undef TALVENOR_LIBZIP_API_MEMBER
};

// The library's entry points, loaded once. Throws UserError naming the
// library when it is missing or lacks one of them.
const LibZipApi &libZipApi();
