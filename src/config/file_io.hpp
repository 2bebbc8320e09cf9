// File operations of the configuration store: whole-file reads, crash-safe replacement, and the
// advisory lock that serialises registry changes between processes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "util/error.hpp"

namespace config {

// "<operation> <path>: <system error text>", the form of every file error of the store.
util::Error OsError(const std::string& operation, const std::string& path, int errnum);

// The largest configuration file that is read: a registry is a few kilobytes, and parsing a
// file costs many times its size in memory.
inline constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

// The whole content of a regular file (or of the regular file a symbolic link leads to) of at
// most kMaxFileSize bytes. Anything else (a FIFO, a device, a folder) is refused at once and
// never waited for.
util::Result<std::string> ReadWholeFile(const std::string& path);

// Replaces the file at `path` with `content` so that readers, and a later run after a crash at
// any moment, see either the old or the new content, never a part: the content goes to a
// temporary file in the same directory, is flushed to disk and renamed over the file. When
// `path` is a symbolic link, the file it points to is replaced and the link stays. An existing
// file keeps its owner, group and permission bits (the new file gets them before the rename;
// when it cannot, the change fails); a new one gets `newMode`. Left alone, with an error: an
// existing file that the running user may not write (the system's "permission denied"), a
// file with other hard links (a new file would separate them), a file in a folder the user may
// not write (the error says that the folder must be writable).
util::Status ReplaceFile(const std::string& path, const std::string& content, mode_t newMode);

// Removes the temporary files that ReplaceFile left beside `path` when a run was killed between
// creating and renaming one. Only safe while holding the file's lock, which every writer takes.
void RemoveStaleTemporaries(const std::string& path);

// The path a write of `path` lands on: symbolic links followed.
std::string ResolvedPath(const std::string& path);

// An exclusive advisory lock (flock) on a lock file, held until destruction. The kernel drops
// it when the process ends, however it ends.
class FileLock {
  public:
    // Locks `lockPath`, the lock file of the configuration file `guarded` (created when missing;
    // made by root, it takes the owner and group of `guarded`). In a folder the user may not
    // write, the error says that the folder must be writable.
    static util::Result<FileLock> Acquire(const std::string& lockPath, const std::string& guarded);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace config
