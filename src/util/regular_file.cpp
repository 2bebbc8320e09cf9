/*
 * Reads a whole regular file into a string under a byte limit, either by path or from a descriptor
 * already open. ReadRegularFile opens the path and hands the descriptor to ReadRegularFd.
 * ReadRegularFd checks the file's type and size with fstat, then reads in 64 KiB chunks until end
 * of file. It checks the limit again after each chunk. Every failure comes back as an Error that
 * names the path.
 */
#include "util/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "util/printable.hpp"
#include "util/unique_fd.hpp"

namespace util {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The longest file name a message shows.
constexpr std::size_t kMaxShownPath = 512;

// 2097152 gives "2 MiB"; 1000000 gives "1000000 bytes".
std::string limitText(std::size_t maxBytes) {
    if (maxBytes % kMiB == 0) return std::to_string(maxBytes / kMiB) + " MiB";
    return std::to_string(maxBytes) + " bytes";
}

}  // namespace

Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    // UniqueFd closes the descriptor when this function returns, whichever way it returns.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return OsError("open", path, errno);
    return ReadRegularFd(fd.get(), path, maxBytes);
}

Result<std::string> ReadRegularFd(int fd, const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return OsError("stat", path, errno);
    if (S_ISDIR(st.st_mode)) return OsError("read", path, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        return Error{"read " + Printable(path, kMaxShownPath) + ": not a regular file"};
    }
    const auto tooLarge = [&] {
        return Error{"read " + Printable(path, kMaxShownPath) + ": the file is larger than " +
                     limitText(maxBytes)};
    };
    // A file already over the limit is refused before any byte is read. The reserve below trusts
    // st_size only after this check.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return tooLarge();
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried, not reported.
            if (errno == EINTR) continue;
            return OsError("read", path, errno);
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
        // This catches a file that grew after fstat. The content may pass the limit by up to one
        // buffer before it is refused.
        if (content.size() > maxBytes) return tooLarge();  // it grew while being read
    }
}

}  // namespace util
