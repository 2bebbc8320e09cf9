// An output stream over a file descriptor that notices failed writes.
//
// The process's standard output goes through it so that
//   - every output operation reaches the descriptor when it ends (the stream is unit-buffered),
//     so status lines show in a pipe or a log file as they are printed, not at exit;
//   - a failed write (a full disk, a closed pipe, a closed descriptor) is remembered with its
//     errno; later output is dropped, and the run can report the failure and end with status 1
//     instead of leaving truncated output behind a successful exit.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>

namespace util {

class FdOutBuf : public std::streambuf {
  public:
    explicit FdOutBuf(int fd);
    ~FdOutBuf() override;
    FdOutBuf(const FdOutBuf&) = delete;
    FdOutBuf& operator=(const FdOutBuf&) = delete;

    // The errno of the first failed write; 0 while every write has succeeded.
    int WriteError() const { return error_; }

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool flushBuffer();
    bool writeAll(const char* data, std::size_t size);

    int fd_;
    int error_ = 0;
    std::array<char, 64 * 1024> buf_{};
};

class FdOStream : public std::ostream {
  public:
    explicit FdOStream(int fd);
    int WriteError() const { return buf_.WriteError(); }

  private:
    FdOutBuf buf_;
};

// The text of a failed write on standard output, for the "Error: " line; empty when `out` is
// not an FdOStream or has not failed. Flushes `out` first.
std::string StdoutWriteFailure(std::ostream& out);

// Whether output to `out` has failed (a write error, or the stream's failure state).
bool OutputFailed(std::ostream& out);

}  // namespace util
