#include "rest/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "config/file_io.hpp"

namespace rest {

util::Result<std::string> ReadInputFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return config::OsError("open", path, errno);
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return config::OsError("read", path, err);
        }
        if (n == 0) break;
        if (content.size() + static_cast<std::size_t>(n) > kMaxInputFileBytes) {
            ::close(fd);
            return util::Error{"read " + path + ": file is larger than " +
                               std::to_string(kMaxInputFileBytes) + " bytes"};
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace rest
