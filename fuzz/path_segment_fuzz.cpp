// Percent-encoding of path segments: the result holds only unreserved characters and %XX
// escapes with upper-case digits, is never "." or ".." (which would address another path), and
// decodes back to the name. Endpoints built from names keep their fixed number of segments; an
// empty name is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "rest/endpoints.hpp"
#include "util/error.hpp"

namespace {

bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int UpperHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes `seg`, failing on anything but unreserved characters and well-formed escapes.
std::string Decode(std::string_view seg) {
    std::string out;
    for (std::size_t i = 0; i < seg.size(); ++i) {
        if (Unreserved(seg[i])) {
            out += seg[i];
            continue;
        }
        fuzz::Check(seg[i] == '%', "a reserved character is left unescaped", seg);
        fuzz::Check(i + 2 < seg.size(), "a truncated escape", seg);
        const int hi = UpperHex(seg[i + 1]);
        const int lo = UpperHex(seg[i + 2]);
        fuzz::Check(hi >= 0 && lo >= 0, "an escape that is not %XX with upper-case digits", seg);
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::size_t Segments(std::string_view path) {
    std::size_t n = 1;
    for (char c : path) n += c == '/';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string seg = rest::endpoints::PathSegment(name);
    fuzz::Check(seg != "." && seg != "..", "a segment addresses the same or the parent path", seg);
    fuzz::Check(Decode(seg) == name, "the segment does not decode to the name", seg);

    // "v1/application/<name>" and "v1/application/<name>/v1/versions/<name>". An empty name,
    // which would leave the path addressing the whole collection, is refused.
    const util::Result<std::string> app = rest::endpoints::Application(name);
    const util::Result<std::string> version = rest::endpoints::Version(name, name);
    fuzz::Check(app.ok() == !name.empty(), "an empty name made a path, or another was refused",
                seg);
    fuzz::Check(version.ok() == !name.empty(),
                "an empty name made a version path, or another was refused", seg);
    if (app.ok()) fuzz::Check(Segments(*app) == 3, "application path", seg);
    if (version.ok()) fuzz::Check(Segments(*version) == 6, "version path", seg);
    return 0;
}
