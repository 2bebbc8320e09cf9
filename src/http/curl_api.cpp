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
#define VRX_CURL_FIND(name) \
    if (missing == nullptr && !find(lib, "curl_" #name, o.api.name)) missing = "curl_" #name;
    VRX_CURL_FUNCTIONS(VRX_CURL_FIND)
#undef VRX_CURL_FIND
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
