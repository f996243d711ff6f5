// libxlsxwriter, opened the first time a spreadsheet is written. It brings
// a zip library and a TLS library with it, whose loading costs the start
// more than anything else the login does not need.
#pragma once

#include <xlsxwriter.h>

#define TALVENOR_LIBXLSXWRITER_FUNCTIONS(X)                                                        \
    X(workbook_new)                                                                                \
    X(workbook_new_opt)                                                                            \
    X(workbook_add_worksheet)                                                                      \
    X(workbook_add_format)                                                                         \
    X(workbook_close)                                                                              \
    X(format_set_bold)                                                                             \
    X(format_set_num_format)                                                                       \
    X(worksheet_write_string)                                                                      \
    X(worksheet_write_number)                                                                      \
    X(worksheet_write_datetime)                                                                    \
    X(worksheet_write_boolean)                                                                     \
    X(lxw_strerror)

struct LibXlsxWriter
{
#define TALVENOR_LIBXLSXWRITER_MEMBER(name) decltype(&::name) name = nullptr;
    TALVENOR_LIBXLSXWRITER_FUNCTIONS(TALVENOR_LIBXLSXWRITER_MEMBER)
#undef TALVENOR_LIBXLSXWRITER_MEMBER
};

// The library's entry points, loaded once. Throws UserError naming the
// library when it is missing or lacks one of them.
const LibXlsxWriter &libXlsxWriter();
