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

#include "util/regular_file.hpp"

namespace config {

util::Error OsError(const std::string& operation, const std::string& path, int errnum) {
    return util::OsError(operation, path, errnum);
}

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

}  // namespace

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
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        // The rename below needs only a writable directory: a file its user may not write (made
        // read-only on purpose) is refused as a write into it would be.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return OsError("open", target, errno);
        }
    } else if (errno != ENOENT) {
        return OsError("stat", target, errno);
    }

    std::string tmpl = (dir / (TemporaryPrefix(target) + "XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd fd(::mkstemp(name.data()));
    if (fd.get() < 0) return OsError("create", tmpl, errno);
    const std::string tmp(name.data());
    auto fail = [&](const char* op, int errnum) {
        ::unlink(tmp.c_str());
        return OsError(op, tmp, errnum);
    };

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
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return std::nullopt;
}

util::Result<FileLock> FileLock::Acquire(const std::string& lockPath) {
    Fd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return OsError("open", lockPath, errno);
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
