/*
 * Implements the unit-buffered standard-output stream: FdOutBuf collects output in a 64 KiB array
 * and hands it to write(2), and FdOStream owns one FdOutBuf and installs it as its buffer. The
 * first failed write stores its errno in error_, and from then on writeAll refuses everything, so
 * later output is dropped. StdoutWriteFailure and OutputFailed read that errno back for the run's
 * final report.
 */
#include "util/fd_stream.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/os_error.hpp"

namespace util {

FdOutBuf::FdOutBuf(int fd) : fd_(fd) { setp(buf_.data(), buf_.data() + buf_.size()); }

FdOutBuf::~FdOutBuf() { (void)flushBuffer(); }

// Loops because write(2) may take fewer bytes than asked; EINTR retries the same bytes, and any
// other error is kept as error_.
bool FdOutBuf::writeAll(const char* data, std::size_t size) {
    if (error_ != 0) return false;  // output after a failure is dropped
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FdOutBuf::flushBuffer() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before writing, so a failed write still empties the buffer and those
    // bytes are never retried.
    setp(buf_.data(), buf_.data() + buf_.size());
    return size == 0 || writeAll(buf_.data(), size);
}

FdOutBuf::int_type FdOutBuf::overflow(int_type ch) {
    if (!flushBuffer()) return traits_type::eof();
    // An eof argument means only a flush was requested, so nothing is stored after it.
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

std::streamsize FdOutBuf::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    if (size <= room) {
        std::memcpy(pptr(), s, size);
        pbump(static_cast<int>(size));
        return n;
    }
    // A large block goes out directly after what is buffered.
    if (!flushBuffer() || !writeAll(s, size)) return 0;
    return n;
}

int FdOutBuf::sync() { return flushBuffer() ? 0 : -1; }

// The buffer member is constructed after the std::ostream base, so the base starts with no buffer
// and gets it through rdbuf once buf_ exists.
FdOStream::FdOStream(int fd) : std::ostream(nullptr), buf_(fd) {
    rdbuf(&buf_);
    setf(std::ios::unitbuf);
}

std::string StdoutWriteFailure(std::ostream& out) {
    // Flushing first makes a failure of still-buffered bytes visible in WriteError before it is
    // read.
    out.flush();
    auto* stream = dynamic_cast<FdOStream*>(&out);
    if (stream == nullptr || stream->WriteError() == 0) return "";
    return OsError("write", "standard output", stream->WriteError()).message;
}

bool OutputFailed(std::ostream& out) {
    auto* stream = dynamic_cast<FdOStream*>(&out);
    if (stream != nullptr && stream->WriteError() != 0) return true;
    return out.bad();
}

}  // namespace util
