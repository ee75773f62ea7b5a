#pragma once

// libcurl, loaded the first time the updater talks HTTP. Linked at start, it and what it
// pulls in (OpenSSL, GnuTLS, LDAP, SSH and more) took several megabytes and tens of
// milliseconds of every launch, for a check that may never run.

#include "support/error.h"

#include <curl/curl.h>

namespace orvane::http {

struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    // Each transfer runs in a multi handle of its own, so a stop can wake its wait.
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_strerror) multi_strerror;
};

// Loads and initializes libcurl once per process; thread-safe. An error if it is missing.
Result<const CurlLibrary*> curl_library();

} // namespace orvane::http
