#include "config/os_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#ifdef __APPLE__
#include <copyfile.h>
#else
#include <sys/xattr.h>
#endif

namespace config::os {

namespace {

// The text of a symbolic link from the `n` bytes that readlink(at) put into `buffer` (-1 with
// errno set when it failed), or the error number.
util::Result<std::string, int> LinkText(const char* buffer, ssize_t n) {
    if (n < 0) return errno;
    if (n >= PATH_MAX) return ENAMETOOLONG;
    if (n == 0) return ENOENT;
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

#ifdef __APPLE__

// macOS cannot open a symbolic link itself for reading it, so the entry is looked at by name
// and looked at again afterwards: a component exchanged in between is an error, never followed.
util::Result<Entry, int> LookAt(int at, const std::string& name) {
    Entry entry;
    if (::fstatat(at, name.c_str(), &entry.info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    struct stat again {};
    if (S_ISLNK(entry.info.st_mode)) {
        char buffer[PATH_MAX];
        auto text = LinkText(buffer, ::readlinkat(at, name.c_str(), buffer, sizeof buffer));
        if (!text) return text.error();
        if (::fstatat(at, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        entry.linkText = std::move(text).value();
    } else if (S_ISDIR(entry.info.st_mode)) {
#ifdef O_SEARCH
        const int access = O_SEARCH;
#else
        const int access = O_RDONLY;
#endif
        entry.folder.reset(
            ::openat(at, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.folder.valid() || ::fstat(entry.folder.get(), &again) != 0) return errno;
    } else {
        return entry;
    }
    if (again.st_dev != entry.info.st_dev || again.st_ino != entry.info.st_ino ||
        again.st_uid != entry.info.st_uid) {
        return EAGAIN;
    }
    return entry;
}

int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int SetOwner(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid) == 0 ? 0 : errno; }

int CopyExtendedAttributes(int from, int to) {
    if (::fcopyfile(from, to, nullptr, COPYFILE_XATTR | COPYFILE_ACL) != 0) return errno;
    return 0;
}

#else

// O_PATH opens the component itself, whatever it is: its status, its link text and the folder
// to go on from all come from that one object.
util::Result<Entry, int> LookAt(int at, const std::string& name) {
    util::UniqueFd fd(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return errno;
    Entry entry;
    if (::fstat(fd.get(), &entry.info) != 0) return errno;
    if (S_ISLNK(entry.info.st_mode)) {
        char buffer[PATH_MAX];
        auto text = LinkText(buffer, ::readlinkat(fd.get(), "", buffer, sizeof buffer));
        if (!text) return text.error();
        entry.linkText = std::move(text).value();
    } else if (S_ISDIR(entry.info.st_mode)) {
        entry.folder = std::move(fd);
    }
    return entry;
}

int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A descriptor opened with O_PATH takes no fchown: the folder is named by the descriptor alone.
int SetOwner(int fd, uid_t uid, gid_t gid) {
    return ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH) == 0 ? 0 : errno;
}

namespace {

// The largest list of names and the largest value the kernel keeps for one file.
constexpr std::size_t kMaxAttributes = 65536;

// The names of the extended attributes of `fd`, or the error number.
util::Result<std::vector<std::string>, int> AttributeNames(int fd) {
    std::vector<char> list(kMaxAttributes);
    const ssize_t n = ::flistxattr(fd, list.data(), list.size());
    if (n < 0) {
        if (errno == ENOTSUP) return std::vector<std::string>{};  // the file system keeps none
        return errno;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        const std::size_t len = ::strnlen(list.data() + at, static_cast<std::size_t>(n) - at);
        if (len > 0) names.emplace_back(list.data() + at, len);
        at += len + 1;
    }
    return names;
}

}  // namespace

int CopyExtendedAttributes(int from, int to) {
    auto names = AttributeNames(from);
    if (!names) return names.error();
    std::vector<char> value(kMaxAttributes);
    for (const auto& name : *names) {
        const ssize_t n = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (n < 0) {
            if (errno == ENODATA) continue;  // removed since it was listed
            return errno;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) != 0) {
            return errno;
        }
    }
    auto present = AttributeNames(to);
    if (!present) return present.error();
    const std::set<std::string> kept(names->begin(), names->end());
    for (const auto& name : *present) {
        if (!kept.count(name) && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
            return errno;
        }
    }
    return 0;
}

#endif

}  // namespace config::os
