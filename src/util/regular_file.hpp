// Whole-file reads of files a user names: only regular files, opened without blocking, bounded
// in size.
#pragma once

#include <cstddef>
#include <string>

#include "util/error.hpp"
#include "util/os_error.hpp"

namespace util {

// The whole content of a regular file (or of the regular file a symbolic link leads to) of at
// most `maxBytes` bytes. The file is opened without blocking, so that a FIFO or a device in its
// place cannot hold the run: anything but a regular file is refused at once. Errors:
// "open <path>: <reason>", "read <path>: is a directory", "read <path>: not a regular file",
// "read <path>: the file is larger than <N> MiB" (or "<N> bytes" for a limit that is no whole
// number of MiB), "read <path>: <reason>".
Result<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);

// The same for a file already opened (for reading, without blocking) as `fd`; `path` names it
// in the errors. The descriptor stays open.
Result<std::string> ReadRegularFd(int fd, const std::string& path, std::size_t maxBytes);

}  // namespace util
