// The PostgreSQL client library, opened the first time the program talks to
// a server. libpq brings Kerberos, LDAP and two TLS stacks with it, whose
// relocations cost more than the rest of the start-up together; a shop on
// the embedded database never needs them, so they are not linked.
#pragma once

#include <libpq-fe.h>

// Lists every libpq function the program calls, as an X-macro: each user defines X and expands the
// list, once into the members of LibPq below and once into the lookups in libPq(). Adding a
// function here is the whole change, since its member and its lookup both follow from this line.
// Each line but the last must end with a backslash, or the list stops early. A name that
// libpq-fe.h does not declare fails to compile, because the member's type is taken from that
// declaration.
#define TALVENOR_LIBPQ_FUNCTIONS(X)                                                                \
    X(PQbackendPID)                                                                                \
    X(PQcancel)                                                                                    \
    X(PQclear)                                                                                     \
    X(PQcmdStatus)                                                                                 \
    X(PQcmdTuples)                                                                                 \
    X(PQconnectdbParams)                                                                           \
    X(PQconsumeInput)                                                                              \
    X(PQenterPipelineMode)                                                                         \
    X(PQerrorMessage)                                                                              \
    X(PQexec)                                                                                      \
    X(PQexecParams)                                                                                \
    X(PQexecPrepared)                                                                              \
    X(PQexitPipelineMode)                                                                          \
    X(PQfinish)                                                                                    \
    X(PQfmod)                                                                                      \
    X(PQfname)                                                                                     \
    X(PQfreeCancel)                                                                                \
    X(PQfreemem)                                                                                   \
    X(PQftable)                                                                                    \
    X(PQftablecol)                                                                                 \
    X(PQftype)                                                                                     \
    X(PQgetCancel)                                                                                 \
    X(PQgetResult)                                                                                 \
    X(PQgetisnull)                                                                                 \
    X(PQgetlength)                                                                                 \
    X(PQgetvalue)                                                                                  \
    X(PQisBusy)                                                                                    \
    X(PQnfields)                                                                                   \
    X(PQntuples)                                                                                   \
    X(PQpipelineSync)                                                                              \
    X(PQprepare)                                                                                   \
    X(PQputCopyData)                                                                               \
    X(PQputCopyEnd)                                                                                \
    X(PQresultErrorField)                                                                          \
    X(PQresultErrorMessage)                                                                        \
    X(PQresultStatus)                                                                              \
    X(PQsendFlushRequest)                                                                          \
    X(PQsendPrepare)                                                                               \
    X(PQsendQueryParams)                                                                           \
    X(PQsendQueryPrepared)                                                                         \
    X(PQsetNoticeProcessor)                                                                        \
    X(PQsocket)                                                                                    \
    X(PQstatus)                                                                                    \
    X(PQtransactionStatus)                                                                         \
    X(PQunescapeBytea)

// Holds one function pointer per listed entry, each typed exactly as libpq-fe.h declares the
// function, so a call through it checks its arguments as a direct call would. Only the instance
// that libPq() returns has its pointers filled by the loader; any other LibPq holds nulls.
struct LibPq
{
// decltype(&::name) takes the type from the header's global declaration. The member keeps the
// function's own name, so calls read pq().PQclear(r) much like direct calls. Each member starts
// null, so an entry the loader never set is null rather than garbage.
#define TALVENOR_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    TALVENOR_LIBPQ_FUNCTIONS(TALVENOR_LIBPQ_MEMBER)
#undef TALVENOR_LIBPQ_MEMBER
};

// The library's entry points, loaded once. Throws DatabaseError
// (ConnectionFailed) naming the library when it is missing or lacks one of
// them, so a machine without the client gets a message, not a crash.
const LibPq &libPq();
