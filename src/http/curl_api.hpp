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

// The functions of libcurl this module calls, each named as in libcurl without "curl_": the one
// list from which both the table below and its lookup are made.
#define VRX_CURL_FUNCTIONS(X) \
    X(easy_cleanup)           \
    X(easy_getinfo)           \
    X(easy_init)              \
    X(easy_setopt)            \
    X(easy_strerror)          \
    X(free)                   \
    X(global_init)            \
    X(multi_add_handle)       \
    X(multi_cleanup)          \
    X(multi_fdset)            \
    X(multi_info_read)        \
    X(multi_init)             \
    X(multi_perform)          \
    X(multi_poll)             \
    X(multi_remove_handle)    \
    X(multi_strerror)         \
    X(share_init)             \
    X(share_setopt)           \
    X(slist_append)           \
    X(slist_free_all)         \
    X(url)                    \
    X(url_cleanup)            \
    X(url_get)                \
    X(url_set)                \
    X(url_strerror)

// The functions of libcurl, each a member named as in the list above.
struct CurlApi {
#define VRX_CURL_MEMBER(name) decltype(&::curl_##name) name;
    VRX_CURL_FUNCTIONS(VRX_CURL_MEMBER)
#undef VRX_CURL_MEMBER
};

// The library's functions, opened once per process; the error says why it cannot be used.
util::Result<const CurlApi*> OpenCurl();

}  // namespace http::internal
