// The multipart/form-data body of a one-file upload (one part, field "file"). Its bytes are,
// CRLF being a carriage return and a line feed:
//   "--" boundary CRLF
//   "Content-Disposition: form-data; name=\"file\"; filename=\"" name "\"" CRLF
//   "Content-Type: application/octet-stream" CRLF
//   CRLF
//   the file's bytes
//   CRLF "--" boundary "--" CRLF
// The name has every backslash and double quote preceded by a backslash, and every control
// character (U+0000 to U+001F, U+007F) percent-encoded ("%0A"; RFC 7578 section 4.2), so that
// no name can end the header line. Every other byte, "%" included, is sent as it is: the
// receiver reads the quoted text as the name and decodes nothing.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace http {

// A fresh boundary: 60 lowercase hexadecimal digits from 30 bytes of the operating system's
// secure random source.
util::Result<std::string> NewBoundary();

// The bytes before the file's bytes, and after them.
std::string MultipartHead(std::string_view boundary, std::string_view fileName);
std::string MultipartTail(std::string_view boundary);

}  // namespace http
