/*
 * Loads the PostgreSQL client library at run time on first use and resolves each function the
 * program calls into one LibPq table. The result is kept for the program's life: either the
 * functions or the reason they could not be had. Every later call therefore gets the same table or
 * the same error.
 */
#include "postgres/LibPq.h"

#include <dlfcn.h>

#include <string>

#include "shared/DbError.h"

namespace tessaly {
namespace {

// The name Debian's libpq5 package gives the library (its run-time name, as the linker records it).
constexpr const char* kLibrary = "libpq.so.5";

struct Loaded {
    LibPq functions{};
    std::string failure;
};

template <typename F>
void resolve(void* library, const char* name, F& function, std::string& failure) {
    // Only the first missing function is named; a later miss leaves the first reason in place.
    function = reinterpret_cast<F>(::dlsym(library, name));
    if (!function && failure.empty()) failure = std::string("it has no function ") + name;
}

Loaded load() {
    Loaded l;
    // RTLD_NOW binds every symbol at load, so a broken library fails here and not in mid-query;
    // RTLD_LOCAL keeps its symbols out of other libraries' lookups.
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        l.failure = why ? why : "it was not found";
        return l;
    }
    LibPq& f = l.functions;
#define TESSALY_RESOLVE(name) resolve(library, #name, f.name, l.failure)
    TESSALY_RESOLVE(PQclear);
    TESSALY_RESOLVE(PQconnectdbParams);
    TESSALY_RESOLVE(PQconninfoFree);
    TESSALY_RESOLVE(PQconninfoParse);
    TESSALY_RESOLVE(PQconsumeInput);
    TESSALY_RESOLVE(PQerrorMessage);
    TESSALY_RESOLVE(PQexecParams);
    TESSALY_RESOLVE(PQfinish);
    TESSALY_RESOLVE(PQfname);
    TESSALY_RESOLVE(PQfreemem);
    TESSALY_RESOLVE(PQftype);
    TESSALY_RESOLVE(PQgetisnull);
    TESSALY_RESOLVE(PQgetlength);
    TESSALY_RESOLVE(PQgetvalue);
    TESSALY_RESOLVE(PQnfields);
    TESSALY_RESOLVE(PQnotifies);
    TESSALY_RESOLVE(PQntuples);
    TESSALY_RESOLVE(PQreset);
    TESSALY_RESOLVE(PQresultErrorField);
    TESSALY_RESOLVE(PQresultStatus);
    TESSALY_RESOLVE(PQsocket);
    TESSALY_RESOLVE(PQstatus);
#undef TESSALY_RESOLVE
    // The library stays loaded for the program's life: connections may outlive any one caller.
    return l;
}

}  // namespace

const LibPq& libPq() {
    // Initialised once, even with several threads calling; a failed load is not retried.
    static const Loaded loaded = load();
    if (!loaded.failure.empty())
        throw db::DbError("the PostgreSQL client library " + std::string(kLibrary) + " could not be loaded (" +
                          loaded.failure + "); Debian's package libpq5 installs it.");
    return loaded.functions;
}

}  // namespace tessaly
