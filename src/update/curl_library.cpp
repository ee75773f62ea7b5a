/*
 * Binds the libcurl functions used for HTTP transfers, initializes the library and shares one
 * table for the process. A failed load or initialization is kept and returned to later callers
 * too.
 */
#include "update/curl_library.h"

#include "support/shared_library.h"

namespace orvane::http {

namespace {

Result<CurlLibrary> load() {
    const auto library = TRY(SharedLibrary::open("libcurl.so.4"));
    CurlLibrary curl{};
    ORVANE_BIND(library, curl, easy_init, curl_easy_init);
    ORVANE_BIND(library, curl, easy_setopt, curl_easy_setopt);
    ORVANE_BIND(library, curl, easy_perform, curl_easy_perform);
    ORVANE_BIND(library, curl, easy_getinfo, curl_easy_getinfo);
    ORVANE_BIND(library, curl, easy_cleanup, curl_easy_cleanup);
    ORVANE_BIND(library, curl, easy_strerror, curl_easy_strerror);
    ORVANE_BIND(library, curl, slist_append, curl_slist_append);
    ORVANE_BIND(library, curl, slist_free_all, curl_slist_free_all);
    // Left out of the table because it runs just once, inside the one-time load, before callers
    // can get at easy_init.
    const auto global_init = TRY(library.function<decltype(&curl_global_init)>("curl_global_init"));
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return make_error("failed to set up the HTTP client");
    return curl;
}

} // namespace

Result<const CurlLibrary*> curl_library() {
    return loaded_once<CurlLibrary, &load>();
}

} // namespace orvane::http
