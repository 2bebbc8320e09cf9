#include "config/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "i18n/i18n.hpp"
#include "util/regular_file.hpp"
#include "util/unique_fd.hpp"

namespace config {

util::Error OsError(const std::string& operation, const std::string& path, int errnum) {
    return util::OsError(operation, path, errnum);
}

util::Result<std::string> ReadWholeFile(const std::string& path) {
    return util::ReadRegularFile(path, kMaxFileSize);
}

std::string ResolvedPath(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    // Follow the chain of links by hand, so that a link to a file not yet created resolves too.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec) break;
        fs::path target = fs::read_symlink(current, ec);
        if (ec) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

namespace {
// ".<file name>.tmp-" in the directory of the file: the prefix of its temporary files.
std::string TemporaryPrefix(const std::string& target) {
    return "." + std::filesystem::path(target).filename().string() + ".tmp-";
}

std::string DirectoryOf(const std::string& path) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// Whether the running user may create and remove files in `dir`.
bool DirectoryWritable(const std::string& dir) {
    return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsPermissionError(int errnum) {
    return errnum == EACCES || errnum == EPERM || errnum == EROFS;
}

// A change needs two new files beside the configuration (the lock file and the complete new
// text that replaces the old one), so a folder the user may not write fails every change. Said
// in those terms rather than as the failure of a file the user never made.
util::Error FolderNotWritable(const std::string& file, const std::string& dir) {
    return util::Error{
        i18n::T("cannot change %s: its folder %s must be writable, for the lock file and the safe "
                "replacement of the file",
                file, dir)};
}
}  // namespace

void RemoveStaleTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string target = ResolvedPath(path);
    const std::string prefix = TemporaryPrefix(target);
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0) {
            ::unlink(it->path().c_str());
        }
    }
}

util::Status ReplaceFile(const std::string& path, const std::string& content, mode_t newMode) {
    namespace fs = std::filesystem;
    const std::string target = ResolvedPath(path);
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) dir = ".";

    mode_t mode = newMode;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        mode = st.st_mode & 07777;
        // The rename below needs only a writable directory: a file its user may not write (made
        // read-only on purpose) is refused as a write into it would be.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return OsError("open", target, errno);
        }
        // A new file in its place would leave the other names with the old content.
        if (st.st_nlink > 1) {
            return util::Error{i18n::T(
                "cannot change %s: the file has other hard links, which replacing it would "
                "separate from it; the file is left unchanged (a symbolic link to it can be "
                "used instead)",
                target)};
        }
    } else if (errno != ENOENT) {
        return OsError("stat", target, errno);
    }

    std::string tmpl = (dir / (TemporaryPrefix(target) + "XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    util::UniqueFd fd(::mkstemp(name.data()));
    if (fd.get() < 0) {
        const int errnum = errno;
        if (IsPermissionError(errnum)) return FolderNotWritable(path, dir.string());
        return OsError("create", tmpl, errnum);
    }
    const std::string tmp(name.data());
    auto fail = [&](const char* op, int errnum) {
        ::unlink(tmp.c_str());
        return OsError(op, tmp, errnum);
    };

    // The new file takes the owner and group of the old one before it replaces it, so that a
    // change made by another user (root, through sudo) leaves the file with its owner. A user
    // who may not give it that owner may not take the file over either: the change fails.
    if (exists) {
        struct stat mine {};
        if (::fstat(fd.get(), &mine) != 0) return fail("stat", errno);
        if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
            ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            const int errnum = errno;
            ::unlink(tmp.c_str());
            return util::Error{i18n::T(
                "cannot change %s: the new file cannot be given the owner and group of the old "
                "one (%s); the file is left unchanged",
                target, OsError("chown", target, errnum).message)};
        }
    }
    // Set after the owner: a change of owner may clear some mode bits.
    if (::fchmod(fd.get(), mode) != 0) return fail("chmod", errno);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail("sync", errno);
    if (::close(fd.release()) != 0) return fail("close", errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int errnum = errno;
        ::unlink(tmp.c_str());
        return OsError("rename", target, errnum);
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    util::UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return std::nullopt;
}

util::Result<FileLock> FileLock::Acquire(const std::string& lockPath, const std::string& guarded) {
    int raw = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (raw < 0 && IsPermissionError(errno)) {
        const std::string dir = DirectoryOf(lockPath);
        if (!DirectoryWritable(dir)) return FolderNotWritable(guarded, dir);
        // An existing lock file the user may only read locks as well.
        raw = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (raw < 0) return OsError("open", lockPath, errno);
    util::UniqueFd fd(raw);
    // A lock file made by another user (root, through sudo) takes the owner and group of the
    // file it guards, or of its folder while there is no file yet, so that the owner can still
    // take the lock afterwards.
    struct stat lock {
    }, owner{};
    const std::string target = ResolvedPath(guarded);
    if (::fstat(fd.get(), &lock) == 0 &&
        (::stat(target.c_str(), &owner) == 0 || ::stat(DirectoryOf(target).c_str(), &owner) == 0) &&
        (lock.st_uid != owner.st_uid || lock.st_gid != owner.st_gid) && ::geteuid() == 0) {
        if (::fchown(fd.get(), owner.st_uid, owner.st_gid) != 0) {
            return OsError("chown", lockPath, errno);
        }
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return OsError("lock", lockPath, errno);
    }
    return FileLock(fd.release());
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace config
