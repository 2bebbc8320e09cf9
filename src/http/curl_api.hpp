// libcurl, opened at run time on the first request: commands that never talk to a server do not
// pay for loading it and the many libraries it pulls in. Only this module uses it.
#pragma once

// The plain declarations: calls go through the pointers below, not through libcurl's own
// type-checking macros.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include "util/error.hpp"

namespace http::internal {

// The file name of the library opened (its Debian package is libcurl4).
#ifdef __APPLE__
inline constexpr const char* kCurlLibrary = "libcurl.4.dylib";
#else
inline constexpr const char* kCurlLibrary = "libcurl.so.4";
#endif

// The functions of libcurl this module calls, each named as in libcurl without "curl_".
struct CurlApi {
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_free) free;
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_strerror) url_strerror;
};

// The library's functions, opened once per process; the error says why it cannot be used.
util::Result<const CurlApi*> OpenCurl();

}  // namespace http::internal
