/*
 * Binds libcurl's functions into a table of pointers and runs curl's global setup, both on the
 * first request for the table. Callers share that one table through a pointer that stays valid for
 * the process. The outcome is kept whether good or bad, so after a failure later calls return the
 * same error without another attempt.
 */
#include "update/curl_library.h"

#include "support/shared_library.h"

namespace orvane::http {

namespace {

Result<CurlLibrary> load() {
    // Letting `library` go out of scope does not close the handle, so the addresses copied below
    // stay valid.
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
    ORVANE_BIND(library, curl, multi_init, curl_multi_init);
    ORVANE_BIND(library, curl, multi_add_handle, curl_multi_add_handle);
    ORVANE_BIND(library, curl, multi_remove_handle, curl_multi_remove_handle);
    ORVANE_BIND(library, curl, multi_perform, curl_multi_perform);
    ORVANE_BIND(library, curl, multi_poll, curl_multi_poll);
    ORVANE_BIND(library, curl, multi_wakeup, curl_multi_wakeup);
    ORVANE_BIND(library, curl, multi_info_read, curl_multi_info_read);
    ORVANE_BIND(library, curl, multi_cleanup, curl_multi_cleanup);
    ORVANE_BIND(library, curl, multi_strerror, curl_multi_strerror);
    // Left out of the table because it is called just here, before the table is handed out and any
    // caller can use curl.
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
