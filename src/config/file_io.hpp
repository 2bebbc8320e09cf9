// File operations of the configuration store: whole-file reads, the advisory lock that
// serialises registry changes between processes, and the replacement of the file's content.
//
// Files are found through config::Locate (file_place.hpp), so that the lock, the read and the
// write of one change all happen in the one folder that was checked, and, as root, nothing is
// created or changed through another user's symbolic link beyond what that user owns.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "config/file_place.hpp"
#include "util/error.hpp"
#include "util/unique_fd.hpp"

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

// An exclusive advisory lock (flock) that every change of a configuration file takes, held
// until destruction; the kernel drops it when the process ends, however it ends.
//
// The lock is taken on the lock file beside the configuration file ("<name>.lock", created
// when missing), and then on the configuration file itself. Only where the lock file cannot be
// created (a folder the user may not write, so that no writer can create it) is the
// configuration file alone locked; it must then be written in place (ReplaceFile does). The lock
// file is opened without following a symbolic link and without blocking, and must be a regular
// file. Made by root, it takes the owner and group of the configuration file (of its folder while
// there is none), so that the owner can still take the lock; a lock file this run did not create
// never changes owner.
class FileLock {
  public:
    static util::Result<FileLock> Acquire(const std::string& path);
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() = default;

    // Where the locked configuration file lives.
    const FilePlace& place() const { return place_; }
    // Whether the configuration file itself is locked (there is no lock file).
    bool OnFile() const { return onFile_; }

  private:
    FileLock(FilePlace place, util::UniqueFd lockFile, util::UniqueFd file, bool onFile)
        : place_(std::move(place)),
          lockFile_(std::move(lockFile)),
          file_(std::move(file)),
          onFile_(onFile) {}
    FilePlace place_;
    util::UniqueFd lockFile_;  // the lock file, when there is one
    util::UniqueFd file_;      // the configuration file, when it exists
    bool onFile_ = false;
};

// The whole content of the locked file, as ReadWholeFile reads it.
util::Result<std::string> ReadWholeFile(const FileLock& lock);

// Writes `content` as the locked file's whole content.
//
// Where it can, it replaces the file so that readers, and a later run after a crash at any
// moment, see either the old or the new content, never a part: the content goes to a temporary
// file in the same folder, which gets the old file's owner, group, permission bits and extended
// attributes (access control lists included), is flushed to disk and renamed over the file.
// Where that cannot be done (the file is locked itself; the folder may not be written; the
// owner, group or an attribute cannot be given to a new file; the file cannot be renamed over,
// as a file mounted in its place), it writes the file in place: rewrites it from the start,
// cuts it to the new length and flushes it to disk, so that it keeps all of these by itself,
// but a crash in the middle of the write can leave a damaged file. Either way the file is read
// back before the write counts as done. A new file gets `newMode` and, made by root, the owner
// and group of its folder.
//
// Left alone, with an error: an existing file that the running user may not write (the
// system's "permission denied"), a file with other hard links (a new file would separate them),
// anything but a regular file.
util::Status ReplaceFile(const FileLock& lock, const std::string& content, mode_t newMode);

// Removes the temporary files that ReplaceFile left beside the locked file when a run was
// killed between creating and renaming one.
void RemoveStaleTemporaries(const FileLock& lock);

}  // namespace config
