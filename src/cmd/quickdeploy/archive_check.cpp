/*
 * Opens and stats a path to make sure it is a regular file before anything is created, and reports
 * failures in the same form as the upload.
 */
#include "cmd/quickdeploy/archive_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/file_io.hpp"

namespace cmdcommon {

util::Status CheckArchive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return config::OsError("open", path, errno);
    struct stat st {};
    const int statResult = ::fstat(fd, &st);
    // errno is saved before close, because close may overwrite it.
    const int statErrno = errno;
    ::close(fd);
    if (statResult != 0) return config::OsError("stat", path, statErrno);
    if (S_ISDIR(st.st_mode)) return config::OsError("read", path, EISDIR);
    if (!S_ISREG(st.st_mode)) return util::Error{"read " + path + ": not a regular file"};
    return std::nullopt;
}

}  // namespace cmdcommon
