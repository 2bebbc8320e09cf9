#include "config/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "config/os_files.hpp"
#include "i18n/i18n.hpp"
#include "util/printable.hpp"
#include "util/regular_file.hpp"

namespace config {

util::Error OsError(const std::string& operation, const std::string& path, int errnum) {
    return util::OsError(operation, path, errnum);
}

util::Result<std::string> ReadWholeFile(const std::string& path) {
    return util::ReadRegularFile(path, kMaxFileSize);
}

namespace {

constexpr std::size_t kMaxShownPath = 512;
// Opening never follows a symbolic link in the file's place, and never waits (for a FIFO).
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::string Shown(const std::string& path) { return util::Printable(path, kMaxShownPath); }

bool IsPermissionError(int errnum) {
    return errnum == EACCES || errnum == EPERM || errnum == EROFS;
}

// The status of `name` in the place's folder, not following a link; false with errno set when
// it cannot be had.
bool StatusOf(const FilePlace& place, const std::string& name, struct stat& st) {
    return ::fstatat(place.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

util::Error NotRegular(const std::string& path) {
    return util::Error{"read " + Shown(path) + ": not a regular file"};
}

util::Error NotARegularLockFile(const std::string& path) {
    return util::Error{i18n::T(
        "cannot use the lock file %s: it is not a regular file (a symbolic link, a folder or a "
        "device is in its place); remove it and try again",
        Shown(path))};
}

util::Status LockExclusively(int fd, const std::string& path) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return OsError("lock", path, errno);
    }
    return std::nullopt;
}

// ".<file name>.tmp-": the prefix of the temporary files of a replacement, followed by six
// random letters and digits.
std::string TemporaryPrefix(const std::string& name) { return "." + name + ".tmp-"; }
constexpr std::size_t kRandomLetters = 6;

// Creates a new temporary file beside the file: its descriptor and name, or -1 with errno set.
int CreateTemporary(const FilePlace& place, std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryPrefix(place.name);
        for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(random)];
        const int fd = ::openat(place.folder.get(), name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all of `content` from the start of the file; 0 or the error number.
int WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Whether the file `fd` holds exactly `content`; the error number when it cannot be read.
util::Result<bool, int> HoldsExactly(int fd, const std::string& content) {
    std::string back(content.size() + 1, '\0');
    std::size_t done = 0;
    while (done < back.size()) {
        const ssize_t n =
            ::pread(fd, back.data() + done, back.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done == content.size() && back.compare(0, done, content) == 0;
}

// What a replacement by rename came to.
enum class Renamed { Done, Failed, NotPossible };

// Replaces the file by a new one renamed over it (see ReplaceFile). `old` is the status of the
// file being replaced, null for a new file. NotPossible (with nothing left behind) when the
// file has to be written in place instead.
Renamed ReplaceByRename(const FilePlace& place, const std::string& content, mode_t mode,
                        const struct stat* old, util::Status& error) {
    const std::string target = place.Path();
    std::string tmp;
    util::UniqueFd fd(CreateTemporary(place, tmp));
    if (!fd.valid()) {
        const int errnum = errno;
        if (old && IsPermissionError(errnum)) return Renamed::NotPossible;
        error = OsError("create", old ? place.PathOf(tmp) : target, errnum);
        return Renamed::Failed;
    }
    const std::string tmpPath = place.PathOf(tmp);
    auto drop = [&] { ::unlinkat(place.folder.get(), tmp.c_str(), 0); };
    auto fail = [&](const char* op, int errnum) {
        drop();
        error = OsError(op, tmpPath, errnum);
        return Renamed::Failed;
    };

    if (old) {
        // The new file takes the owner and group of the old one, so that a change made by
        // another user (root, through sudo) leaves the file with its owner. A user who may not
        // give it that owner writes in place, which keeps it.
        struct stat mine {};
        if (::fstat(fd.get(), &mine) != 0) return fail("stat", errno);
        if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
            ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            drop();
            return Renamed::NotPossible;
        }
    } else if (auto e = place.GiveFolderOwner(fd.get(), tmp)) {
        drop();
        error = e;
        return Renamed::Failed;
    }
    // Set after the owner: a change of owner may clear some mode bits.
    if (::fchmod(fd.get(), mode) != 0) return fail("chmod", errno);
    if (old) {
        // The attributes (and access control lists) of the old file, or it is written in
        // place, where they stay.
        util::UniqueFd from(
            ::openat(place.folder.get(), place.name.c_str(), O_RDONLY | kOpenFlags));
        struct stat same {};
        if (!from.valid() || ::fstat(from.get(), &same) != 0 || same.st_ino != old->st_ino ||
            same.st_dev != old->st_dev || os::CopyExtendedAttributes(from.get(), fd.get()) != 0 ||
            ::fchmod(fd.get(), mode) != 0) {
            drop();
            return Renamed::NotPossible;
        }
    }
    if (int errnum = WriteAll(fd.get(), content)) return fail("write", errnum);
    if (::fsync(fd.get()) != 0) return fail("sync", errno);
    if (::close(fd.release()) != 0) return fail("close", errno);
    if (::renameat(place.folder.get(), tmp.c_str(), place.folder.get(), place.name.c_str()) != 0) {
        const int errnum = errno;
        drop();
        // A file mounted in its place (EBUSY), or a folder that refuses the rename.
        if (old && (errnum == EBUSY || errnum == EXDEV || IsPermissionError(errnum))) {
            return Renamed::NotPossible;
        }
        error = OsError("rename", target, errnum);
        return Renamed::Failed;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    util::UniqueFd folder(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
    return Renamed::Done;
}

// Holds back the signals that end a run from the terminal or from another process while in
// scope, so that an in-place write is not cut between its steps; one that comes meanwhile acts
// when the scope ends.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set;
        ::sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// Writes `content` over the file `fd` from the start, cuts it to that length (so that a shorter
// text leaves no tail of the longer one) and flushes it to disk: 0, or the error number with
// `op` naming the step that failed.
int Overwrite(int fd, const std::string& content, const char*& op) {
    op = "write";
    if (int errnum = WriteAll(fd, content)) return errnum;
    op = "truncate";
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return errno;
    op = "sync";
    if (::fsync(fd) != 0) return errno;
    return 0;
}

// Rewrites the file `old` in place (see ReplaceFile). When a step fails (a full disk, a limit
// on the file's size), the earlier content is written back.
util::Status WriteInPlace(const FilePlace& place, const std::string& content,
                          const struct stat& old) {
    const std::string target = place.Path();
    util::UniqueFd fd(::openat(place.folder.get(), place.name.c_str(), O_RDWR | kOpenFlags));
    if (!fd.valid()) return OsError("open", target, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return OsError("stat", target, errno);
    if (!S_ISREG(st.st_mode) || st.st_ino != old.st_ino || st.st_dev != old.st_dev) {
        return NotRegular(target);
    }
    auto earlier = util::ReadRegularFd(fd.get(), target, kMaxFileSize);
    if (!earlier) return earlier.error();
    {
        SignalsHeld held;
        const char* op = "";
        if (int errnum = Overwrite(fd.get(), content, op)) {
            util::Error error = OsError(op, target, errnum);
            const char* ignored = "";
            if (Overwrite(fd.get(), *earlier, ignored) == 0) {
                error.message += i18n::T("; the file was put back as it was");
            } else {
                error.message += i18n::T(
                    "; the earlier content could not be put back either, "
                    "so the file may be damaged");
            }
            return error;
        }
    }
    auto same = HoldsExactly(fd.get(), content);
    if (!same) return OsError("read", target, same.error());
    if (!*same) {
        return util::Error{
            i18n::T("write %s: the file does not read back as written (it may be damaged; another "
                    "program may have written it at the same time)",
                    Shown(target))};
    }
    if (::close(fd.release()) != 0) return OsError("close", target, errno);
    return std::nullopt;
}

}  // namespace

namespace {

// Opens the lock file beside the file whose status is `file` (null when there is no file yet),
// creating it when it is missing and this run may. An invalid descriptor, with the reason in
// `cannotCreate`, when there is none and none can be made.
util::Result<util::UniqueFd> OpenLockFile(const FilePlace& place, const struct stat* file,
                                          int& cannotCreate) {
    const std::string lockName = place.name + ".lock";
    const std::string lockPath = place.PathOf(lockName);
    for (int attempt = 0; attempt < 10; ++attempt) {
        util::UniqueFd fd(::openat(place.folder.get(), lockName.c_str(), O_RDWR | kOpenFlags));
        // A lock file the user may only read locks as well.
        if (!fd.valid() && errno == EACCES) {
            fd.reset(::openat(place.folder.get(), lockName.c_str(), O_RDONLY | kOpenFlags));
        }
        bool created = false;
        if (!fd.valid() && errno == ENOENT) {
            if (!place.MayCreate()) {
                cannotCreate = EPERM;
                return util::UniqueFd();
            }
            fd.reset(::openat(place.folder.get(), lockName.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600));
            if (!fd.valid() && errno == EEXIST) continue;  // made by another run just now
            if (!fd.valid() && IsPermissionError(errno)) {
                cannotCreate = errno;
                return util::UniqueFd();
            }
            created = fd.valid();
        }
        if (!fd.valid()) {
            if (errno == ELOOP || errno == EISDIR) return NotARegularLockFile(lockPath);
            return OsError("open", lockPath, errno);
        }
        struct stat lock {};
        if (::fstat(fd.get(), &lock) != 0) return OsError("stat", lockPath, errno);
        if (!S_ISREG(lock.st_mode)) return NotARegularLockFile(lockPath);
        // Made by root, it takes the owner of the file it guards (of the folder while there is
        // no file), so that the owner can take the lock afterwards. Only a lock file this run
        // created: an existing one is never given away.
        if (created && ::geteuid() == 0) {
            if (file == nullptr) {
                if (auto e = place.GiveFolderOwner(fd.get(), lockName)) return *e;
            } else if ((lock.st_uid != file->st_uid || lock.st_gid != file->st_gid) &&
                       ::fchown(fd.get(), file->st_uid, file->st_gid) != 0) {
                return OsError("chown", lockPath, errno);
            }
        }
        return fd;
    }
    return OsError("create", lockPath, EEXIST);
}

// Opens and locks the configuration file itself, which must be a regular file; `st` gets its
// status.
util::Result<util::UniqueFd> LockTheFile(const FilePlace& place, struct stat& st) {
    util::UniqueFd fd(::openat(place.folder.get(), place.name.c_str(), O_RDONLY | kOpenFlags));
    if (!fd.valid()) return OsError("open", place.Path(), errno);
    if (::fstat(fd.get(), &st) != 0) return OsError("stat", place.Path(), errno);
    if (!S_ISREG(st.st_mode)) return NotRegular(place.Path());
    if (auto e = LockExclusively(fd.get(), place.Path())) return *e;
    return fd;
}

}  // namespace

// Every writer must hold the same lock. Writers that find a lock file (or make one) lock it and
// then the configuration file too; writers that can make none lock the configuration file and
// then check that still no lock file is there and that the file they locked is still the
// configuration file. So a writer that found no lock file a moment before another made one
// (root can make one where its user cannot) is still waited for, or starts again.
util::Result<FileLock> FileLock::Acquire(const std::string& path) {
    auto located = Locate(path);
    if (!located) return located.error();
    FilePlace place = std::move(located).value();
    const std::string lockName = place.name + ".lock";

    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat file {};
        const bool fileExists = StatusOf(place, place.name, file);
        if (!fileExists && errno != ENOENT) return OsError("stat", place.Path(), errno);
        if (fileExists && !place.MayChange(file)) return place.NotChanged();

        int cannotCreate = 0;
        auto lockFd = OpenLockFile(place, fileExists ? &file : nullptr, cannotCreate);
        if (!lockFd) return lockFd.error();
        if (lockFd->valid()) {
            if (auto e = LockExclusively(lockFd->get(), place.PathOf(lockName))) return *e;
            util::UniqueFd fileFd;
            if (fileExists) {
                struct stat st {};
                auto locked = LockTheFile(place, st);
                // A file that cannot be opened is left to the read that follows to report.
                if (locked) fileFd = std::move(locked).value();
            }
            return FileLock(std::move(place), std::move(*lockFd), std::move(fileFd), false);
        }

        // No lock file can be made here: the configuration file itself is locked.
        if (!fileExists) {
            if (!place.MayCreate()) return place.NotCreated(place.name);
            return OsError("create", place.Path(), cannotCreate);
        }
        struct stat locked {
        }, now{}, lock{};
        auto fileFd = LockTheFile(place, locked);
        if (!fileFd) return fileFd.error();
        if (!StatusOf(place, lockName, lock) && errno == ENOENT &&
            StatusOf(place, place.name, now) && now.st_ino == locked.st_ino &&
            now.st_dev == locked.st_dev) {
            return FileLock(std::move(place), util::UniqueFd(), std::move(*fileFd), true);
        }
    }
    return OsError("lock", place.Path(), EAGAIN);
}

util::Result<std::string> ReadWholeFile(const FileLock& lock) {
    const FilePlace& place = lock.place();
    util::UniqueFd fd(::openat(place.folder.get(), place.name.c_str(), O_RDONLY | kOpenFlags));
    if (!fd.valid()) return OsError("open", place.Path(), errno);
    return util::ReadRegularFd(fd.get(), place.Path(), kMaxFileSize);
}

util::Status ReplaceFile(const FileLock& lock, const std::string& content, mode_t newMode) {
    const FilePlace& place = lock.place();
    const std::string target = place.Path();
    struct stat old {};
    if (!StatusOf(place, place.name, old)) {
        if (errno != ENOENT) return OsError("stat", target, errno);
        if (!place.MayCreate()) return place.NotCreated(place.name);
        if (lock.OnFile()) return OsError("open", target, ENOENT);
        util::Status error;
        ReplaceByRename(place, content, newMode, nullptr, error);
        return error;
    }
    if (!S_ISREG(old.st_mode)) return NotRegular(target);
    if (!place.MayChange(old)) return place.NotChanged();
    // A file its user may not write (made read-only on purpose) is refused, although the
    // rename below would need only a writable folder.
    if (::faccessat(place.folder.get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
        return OsError("open", target, errno);
    }
    // A new file in its place would leave the other names with the old content.
    if (old.st_nlink > 1) {
        return util::Error{
            i18n::T("cannot change %s: the file has other hard links, which replacing it would "
                    "separate from it; the file is left unchanged (a symbolic link to it can be "
                    "used instead)",
                    target)};
    }
    if (!lock.OnFile()) {
        util::Status error;
        if (ReplaceByRename(place, content, old.st_mode & 07777, &old, error) !=
            Renamed::NotPossible) {
            return error;
        }
    }
    return WriteInPlace(place, content, old);
}

void RemoveStaleTemporaries(const FileLock& lock) {
    const FilePlace& place = lock.place();
    // Temporary files are made only beside a lock file, and removed only where this run may
    // create files.
    if (lock.OnFile() || !place.MayCreate()) return;
    const int fd = ::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    const std::string prefix = TemporaryPrefix(place.name);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kRandomLetters && name.starts_with(prefix)) {
            stale.push_back(name);
        }
    }
    for (const auto& name : stale) ::unlinkat(::dirfd(dir), name.c_str(), 0);
    ::closedir(dir);
}

}  // namespace config
