/*
 * Loads libcurl at run time with dlopen and resolves the functions the mail sender needs into a
 * CurlFunctions table. LoadCurlLibrary does one load and lookup and reports the first failure in
 * words. Curl wraps it in a process-wide call_once, also runs curl_global_init, and keeps both the
 * table and the failure text for every later caller on any thread.
 */
#include "notify/curl_library.h"

#include <dlfcn.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Writes *function only when the symbol is found; dlerror gives the loader's reason for this
// lookup.
template<typename Function>
bool lookUp(void *library, const char *name, Function *function, QString *why)
{
    void *address = dlsym(library, name);
    if (!address) {
        if (why)
            *why = u"the mail library lacks %1: %2"_s.arg(QString::fromLatin1(name), QString::fromLocal8Bit(dlerror()));
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

} // namespace

bool LoadCurlLibrary(const char *fileName, CurlFunctions *functions, QString *why)
{
    // RTLD_NOW resolves libcurl's own dependencies at load time, so a broken install fails here
    // rather than at the first mail; RTLD_LOCAL keeps its symbols out of the global namespace.
    void *library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (why)
            *why = u"the mail library %1 cannot be loaded: %2 (on Debian it comes with the package libcurl4)"_s.arg(
                QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(dlerror()));
        return false;
    }
    // Filled as a local copy so that *functions stays untouched when any lookup fails.
    CurlFunctions found{};
    // The chain of && stops at the first missing function, so *why names that one only.
    const bool complete = lookUp(library, "curl_global_init", &found.globalInit, why)
        && lookUp(library, "curl_easy_init", &found.easyInit, why)
        && lookUp(library, "curl_easy_setopt", &found.easySetopt, why)
        && lookUp(library, "curl_easy_cleanup", &found.easyCleanup, why)
        && lookUp(library, "curl_easy_strerror", &found.easyStrerror, why)
        && lookUp(library, "curl_multi_init", &found.multiInit, why)
        && lookUp(library, "curl_multi_add_handle", &found.multiAddHandle, why)
        && lookUp(library, "curl_multi_remove_handle", &found.multiRemoveHandle, why)
        && lookUp(library, "curl_multi_perform", &found.multiPerform, why)
        && lookUp(library, "curl_multi_poll", &found.multiPoll, why)
        && lookUp(library, "curl_multi_wakeup", &found.multiWakeup, why)
        && lookUp(library, "curl_multi_info_read", &found.multiInfoRead, why)
        && lookUp(library, "curl_multi_cleanup", &found.multiCleanup, why)
        && lookUp(library, "curl_slist_append", &found.slistAppend, why)
        && lookUp(library, "curl_slist_free_all", &found.slistFreeAll, why);
    if (!complete) {
        // The handle is released only on failure; on success it is never closed, which keeps the
        // function pointers valid.
        dlclose(library);
        return false;
    }
    *functions = found;
    return true;
}

const CurlFunctions *Curl(QString *why)
{
    static CurlFunctions functions{};
    static QString failure;
    static bool loaded = false;
    static std::once_flag once;
    // Concurrent first callers wait for this one attempt, and its result, success or failure, is
    // never retried.
    std::call_once(once, [] {
        loaded = LoadCurlLibrary(CurlLibraryName, &functions, &failure);
        // curl_global_init must run before any other curl call; if it fails, the library counts as
        // not loaded even though it stays mapped.
        if (loaded && functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            loaded = false;
            failure = u"the mail library could not start"_s;
        }
    });
    // The stored reason is copied out on every failing call.
    if (!loaded && why)
        *why = failure;
    return loaded ? &functions : nullptr;
}
