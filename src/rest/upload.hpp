// The streamed archive upload: a multipart/form-data body (one part, field "file") that reads
// the archive from disk while the HTTP client sends it, with a progress bar of the bytes read.
//
// The body is, CRLF being a carriage return and a line feed:
//   "--" boundary CRLF
//   "Content-Disposition: form-data; name=\"file\"; filename=\"" name "\"" CRLF
//   "Content-Type: application/octet-stream" CRLF
//   CRLF
//   the archive's bytes
//   CRLF "--" boundary "--" CRLF
// The boundary is 60 lowercase hexadecimal digits from 30 bytes of the operating system's secure
// random source, new for every body. The name is the archive's last path element with every
// backslash and double quote preceded by a backslash. No length is declared: on HTTP/1.1 the body
// goes with chunked transfer coding. The archive is read in chunks of at most 32 KiB straight
// into the HTTP client's buffer, so memory use does not grow with its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "http/http.hpp"
#include "rest/rest.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"

namespace rest {

// The most bytes read from the archive at a time.
inline constexpr std::size_t kUploadChunkSize = 32 * 1024;

// The upload's payload text as a dry run shows it: {"file":"<path>"}, compact, the path as a
// JSON string.
std::string UploadPayload(const std::string& archivePath);

// The last element of a path ("dir/app.zip" gives "app.zip"; trailing slashes are ignored).
std::string PathBase(std::string_view path);

// A fresh boundary: 60 lowercase hexadecimal digits from 30 secure random bytes.
util::Result<std::string> NewBoundary();

// The bytes before the archive's bytes, and after them.
std::string MultipartHead(std::string_view boundary, std::string_view fileName);
std::string MultipartTail(std::string_view boundary);

// Opens the archive and turns `req` into its upload: the content type becomes
// "multipart/form-data; boundary=<boundary>", the in-memory body is dropped and the body is
// streamed from the archive as described above. A progress bar with the archive's size as total
// and its file name as description is drawn on `err` at once, laid out for `termWidth` columns
// (util::StdoutColumns() in the program), and advanced as the archive is read.
//
// Fails before anything is drawn when the archive cannot be opened or is not a regular file,
// with the system's text: "open app.zip: no such file or directory". A read failure while
// sending becomes the HTTP layer's transport error ("read <path>: <reason>" as its cause).
//
// The body can be sent once; `err` and `clock` must outlive the request. The archive is closed
// when it has been read to its end, or when the last copy of the request is gone.
util::Status AttachArchive(Request& req, const std::string& archivePath, std::ostream& err,
                           util::Clock& clock, int termWidth);

}  // namespace rest
