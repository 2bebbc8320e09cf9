#include "http/multipart.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "util/text.hpp"

namespace http {

namespace {

// Quotes a file name for the Content-Disposition header: a backslash before every backslash and
// double quote, and control characters, which would break the header line, percent-encoded.
// A "%" stays as it is: the receiver takes the quoted text as the name and decodes nothing, so
// "50%off.zip" must arrive as those bytes.
std::string EscapeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += '%';
            util::AppendHexByte(out, byte, /*upper=*/true);
            continue;
        }
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

util::Result<std::string> NewBoundary() {
    unsigned char bytes[30];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string reason = std::strerror(errno);
            return util::Error{"getrandom: " + reason};
        }
        got += static_cast<std::size_t>(n);
    }
    std::string out;
    out.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        util::AppendHexByte(out, static_cast<unsigned char>(b));
    }
    return out;
}

std::string MultipartHead(std::string_view boundary, std::string_view fileName) {
    std::string out = "--";
    out += boundary;
    out += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    out += EscapeFileName(fileName);
    out += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    return out;
}

std::string MultipartTail(std::string_view boundary) {
    std::string out = "\r\n--";
    out += boundary;
    out += "--\r\n";
    return out;
}

}  // namespace http
