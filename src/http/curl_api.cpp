#include "http/curl_api.hpp"

#include <dlfcn.h>

#include <string>

namespace http::internal {

namespace {

struct Opened {
    CurlApi api{};
    std::string error;  // empty when every function was found
};

template <class Fn>
bool find(void* lib, const char* name, Fn& fn) {
    void* p = ::dlsym(lib, name);
    fn = reinterpret_cast<Fn>(p);
    return p != nullptr;
}

Opened open() {
    Opened o;
    // Lazy binding: the libraries libcurl pulls in resolve only the functions a request calls,
    // as they would when linked at start, instead of every symbol up front. The functions this
    // module needs are looked up below, so a library that lacks one is refused here.
    void* lib = ::dlopen(kCurlLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* why = ::dlerror();
        o.error = std::string("cannot load the HTTP library ") + kCurlLibrary + ": " +
                  (why != nullptr ? why : "unknown error");
        return o;
    }
    // The library stays loaded for the life of the process.
    const char* missing = nullptr;
    if (missing == nullptr && !find(lib, "curl_easy_cleanup", o.api.easy_cleanup))
        missing = "curl_easy_cleanup";
    if (missing == nullptr && !find(lib, "curl_easy_getinfo", o.api.easy_getinfo))
        missing = "curl_easy_getinfo";
    if (missing == nullptr && !find(lib, "curl_easy_init", o.api.easy_init))
        missing = "curl_easy_init";
    if (missing == nullptr && !find(lib, "curl_easy_setopt", o.api.easy_setopt))
        missing = "curl_easy_setopt";
    if (missing == nullptr && !find(lib, "curl_easy_strerror", o.api.easy_strerror))
        missing = "curl_easy_strerror";
    if (missing == nullptr && !find(lib, "curl_free", o.api.free)) missing = "curl_free";
    if (missing == nullptr && !find(lib, "curl_global_init", o.api.global_init))
        missing = "curl_global_init";
    if (missing == nullptr && !find(lib, "curl_multi_add_handle", o.api.multi_add_handle))
        missing = "curl_multi_add_handle";
    if (missing == nullptr && !find(lib, "curl_multi_cleanup", o.api.multi_cleanup))
        missing = "curl_multi_cleanup";
    if (missing == nullptr && !find(lib, "curl_multi_info_read", o.api.multi_info_read))
        missing = "curl_multi_info_read";
    if (missing == nullptr && !find(lib, "curl_multi_init", o.api.multi_init))
        missing = "curl_multi_init";
    if (missing == nullptr && !find(lib, "curl_multi_perform", o.api.multi_perform))
        missing = "curl_multi_perform";
    if (missing == nullptr && !find(lib, "curl_multi_poll", o.api.multi_poll))
        missing = "curl_multi_poll";
    if (missing == nullptr && !find(lib, "curl_multi_remove_handle", o.api.multi_remove_handle))
        missing = "curl_multi_remove_handle";
    if (missing == nullptr && !find(lib, "curl_multi_strerror", o.api.multi_strerror))
        missing = "curl_multi_strerror";
    if (missing == nullptr && !find(lib, "curl_share_init", o.api.share_init))
        missing = "curl_share_init";
    if (missing == nullptr && !find(lib, "curl_share_setopt", o.api.share_setopt))
        missing = "curl_share_setopt";
    if (missing == nullptr && !find(lib, "curl_slist_append", o.api.slist_append))
        missing = "curl_slist_append";
    if (missing == nullptr && !find(lib, "curl_slist_free_all", o.api.slist_free_all))
        missing = "curl_slist_free_all";
    if (missing == nullptr && !find(lib, "curl_url", o.api.url)) missing = "curl_url";
    if (missing == nullptr && !find(lib, "curl_url_cleanup", o.api.url_cleanup))
        missing = "curl_url_cleanup";
    if (missing == nullptr && !find(lib, "curl_url_get", o.api.url_get)) missing = "curl_url_get";
    if (missing == nullptr && !find(lib, "curl_url_set", o.api.url_set)) missing = "curl_url_set";
    if (missing == nullptr && !find(lib, "curl_url_strerror", o.api.url_strerror))
        missing = "curl_url_strerror";
    if (missing != nullptr) {
        o.error = std::string("the HTTP library ") + kCurlLibrary + " lacks " + missing;
    }
    return o;
}

}  // namespace

util::Result<const CurlApi*> OpenCurl() {
    static const Opened opened = open();  // thread-safe, once
    if (!opened.error.empty()) return util::Error{opened.error};
    return &opened.api;
}

}  // namespace http::internal
