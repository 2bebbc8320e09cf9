// The streamed archive upload: a multipart/form-data body (http/multipart.hpp: one part, field
// "file") that reads the archive from disk while the HTTP client sends it, with a progress bar of
// the bytes read. The boundary is new for every body; the part's file name is the archive's last
// path element. No length is declared: on HTTP/1.1 the body goes with chunked
// transfer coding. The archive is read in chunks of at most 32 KiB straight into the HTTP
// client's buffer, so memory use does not grow with its size.
//
// Exactly the archive's size when it was opened is sent. An archive that ends early, has grown
// or was written to by the time that many bytes are read fails the upload ("read <path>: the
// archive changed while it was being uploaded"), before the closing boundary goes out, so that a
// server never takes a mixed or cut archive for a complete one.
//
// This header is kept light (no HTTP or request headers) so that commands can open the archive
// early without pulling in the upload itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/progress_bar.hpp"
#include "util/unique_fd.hpp"

namespace util {
class Clock;
}

namespace rest {

struct Request;

// The most bytes read from the archive at a time.
inline constexpr std::size_t kUploadChunkSize = 32 * 1024;

// An archive open for reading: a regular file, its path as given, and its size and modification
// time when it was opened. It owns the file, which is closed when it is destroyed.
class ArchiveFile {
  public:
    bool IsOpen() const { return fd_.valid(); }
    int Fd() const { return fd_.get(); }
    const std::string& Path() const { return path_; }
    std::int64_t Size() const { return size_; }
    const timespec& Modified() const { return modified_; }

  private:
    friend util::Result<ArchiveFile> OpenArchive(const std::string& path);
    util::UniqueFd fd_;
    std::string path_;
    std::int64_t size_ = 0;
    timespec modified_{};
};

// Opens the archive at `path` for an upload, without blocking (a FIFO or a device in its place
// cannot hold the run), and checks that it is a regular file. The errors carry the system's
// text: "open app.zip: no such file or directory", "read app.zip: is a directory", "read
// /dev/zero: not a regular file". Commands call it before they create anything on a server, so
// that an archive that cannot be uploaded stops them first, and upload from the file they opened.
util::Result<ArchiveFile> OpenArchive(const std::string& path);

// The upload's payload text as a dry run shows it: {"file":"<path>"}, compact, the path as a
// JSON string.
std::string UploadPayload(const std::string& archivePath);

// The last element of a path ("dir/app.zip" gives "app.zip"; trailing slashes are ignored).
std::string PathBase(std::string_view path);

// Turns `req` into the upload of `archive`: the content type becomes
// "multipart/form-data; boundary=<boundary>", the in-memory body is dropped and the body is
// streamed from the archive as described above. A progress bar with the archive's size as total
// and its file name as description is drawn on `err` at once, laid out for `termWidth` columns
// (util::StdoutColumns() in the program), and advanced as the archive is read. A body that ends
// before the bar is complete (a failed read, a changed archive, an aborted transfer) ends the
// bar's line, so that an error printed next stands on a line of its own.
//
// A read failure while sending becomes the HTTP layer's transport error ("read <path>:
// <reason>" as its cause). The body can be sent once; `err` and `clock` must outlive the
// request. The body reads the archive at offsets of its own (the file's position is not used),
// so that the bodies of a fan-out stream one open archive in turn, each from its start. The body
// lets the archive go when it has been read to its end, or when the last copy of the request is
// gone; the file is closed with its last holder. An archive that is not open is an error.
util::Status AttachArchive(Request& req, std::shared_ptr<const ArchiveFile> archive,
                           std::ostream& err, util::Clock& clock, util::BarOutput output);
util::Status AttachArchive(Request& req, ArchiveFile archive, std::ostream& err, util::Clock& clock,
                           util::BarOutput output);
// The same with a bar laid out for a terminal of a fixed width, redrawn only as bytes move.
util::Status AttachArchive(Request& req, ArchiveFile archive, std::ostream& err, util::Clock& clock,
                           int termWidth);

// OpenArchive, then the above. Fails before anything is drawn, leaving `req` as it was, when the
// archive cannot be opened or is not a regular file.
util::Status AttachArchive(Request& req, const std::string& archivePath, std::ostream& err,
                           util::Clock& clock, util::BarOutput output);
util::Status AttachArchive(Request& req, const std::string& archivePath, std::ostream& err,
                           util::Clock& clock, int termWidth);

}  // namespace rest
