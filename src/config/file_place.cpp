#include "config/file_place.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "config/os_files.hpp"
#include "i18n/i18n.hpp"
#include "util/os_error.hpp"
#include "util/printable.hpp"

namespace config {

namespace {

// As the system: at most 40 symbolic links on the way, paths of at most PATH_MAX bytes.
constexpr int kMaxLinks = 40;
constexpr std::size_t kMaxShownPath = 512;

bool RunsAsRoot() { return ::geteuid() == 0; }

std::string Shown(const std::string& path) { return util::Printable(path, kMaxShownPath); }

// Puts the components of `path` in front of `todo`, in order; empty ones and "." are dropped.
void PushFront(std::deque<std::string>& todo, const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The text of the folder above `folder` (a path as FilePlace::folderPath holds it).
std::string ParentText(const std::string& folder) {
    if (folder == "/") return folder;
    if (folder.empty()) return "..";
    if (folder == ".." || folder.ends_with("/..")) return folder + "/..";
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// Moves `place` to the folder `name` ("/" or "..") relative to its folder.
util::Status Enter(FilePlace& place, const char* name, const std::string& path) {
    util::UniqueFd next(os::OpenFolder(place.folder.valid() ? place.folder.get() : AT_FDCWD, name));
    if (!next.valid() || ::fstat(next.get(), &place.folderInfo) != 0) {
        return util::OsError("open", path, errno);
    }
    place.folder = std::move(next);
    place.folderPath = std::string(name) == "/" ? "/" : ParentText(place.folderPath);
    return std::nullopt;
}

// Resolves `path`: to the folder holding its last component (Locate), or, with `makeMode`, to
// the folder it names, created where missing (MakeFolders).
util::Result<FilePlace> Walk(const std::string& path, std::optional<mode_t> makeMode) {
    if (path.empty()) return util::OsError("open", path, ENOENT);
    if (path.size() >= PATH_MAX) return util::OsError("open", path, ENAMETOOLONG);
    FilePlace place;
    if (auto e = Enter(place, path[0] == '/' ? "/" : ".", path)) return *e;
    if (path[0] != '/') place.folderPath.clear();

    std::deque<std::string> todo;
    PushFront(todo, path);
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        const bool last = todo.empty() && !makeMode;
        if (part == "..") {
            if (last) return util::OsError("open", path, EISDIR);
            if (auto e = Enter(place, "..", path)) return *e;
            continue;
        }
        auto entry = os::LookAt(place.folder.get(), part);
        if (!entry && entry.error() == ENOENT && last) {
            place.name = part;  // a file still to be created
            return place;
        }
        if (!entry && entry.error() == ENOENT && makeMode) {
            if (!place.MayCreate()) return place.NotCreated(part);
            const bool made = ::mkdirat(place.folder.get(), part.c_str(), *makeMode) == 0;
            if (!made && errno != EEXIST) {
                return util::OsError("mkdir", place.PathOf(part), errno);
            }
            entry = os::LookAt(place.folder.get(), part);
            // Only a folder this run made changes owner (one another run made at the same
            // moment is left as it is), and through the descriptor of what was looked at, so
            // that nothing put in its place meanwhile changes owner instead.
            if (made && entry && entry->folder.valid() && entry->info.st_uid == ::geteuid() &&
                RunsAsRoot() &&
                (entry->info.st_uid != place.folderInfo.st_uid ||
                 entry->info.st_gid != place.folderInfo.st_gid)) {
                if (int err = os::SetOwner(entry->folder.get(), place.folderInfo.st_uid,
                                           place.folderInfo.st_gid)) {
                    return util::OsError("chown", place.PathOf(part), err);
                }
                entry->info.st_uid = place.folderInfo.st_uid;
                entry->info.st_gid = place.folderInfo.st_gid;
            }
        }
        if (!entry) return util::OsError("open", path, entry.error());

        if (!entry->linkText.empty()) {
            if (++links > kMaxLinks) return util::OsError("open", path, ELOOP);
            const uid_t owner = entry->info.st_uid;
            if (RunsAsRoot() && owner != 0) {
                if (place.linkOwner && *place.linkOwner != owner) place.linkOwnersDiffer = true;
                if (!place.linkOwner) {
                    place.linkOwner = owner;
                    place.link = place.PathOf(part);
                }
            }
            if (entry->linkText[0] == '/') {
                if (auto e = Enter(place, "/", path)) return *e;
            }
            PushFront(todo, entry->linkText);
            // The last component, a link to "/" or ".": the path names a folder.
            if (todo.empty() && !makeMode) return util::OsError("open", path, EISDIR);
            continue;
        }
        if (last) {
            place.name = part;
            return place;
        }
        if (!entry->folder.valid()) return util::OsError("open", path, ENOTDIR);
        place.folder = std::move(entry->folder);
        place.folderInfo = entry->info;
        place.folderPath = place.PathOf(part);
    }
    if (makeMode) return place;
    return util::OsError("open", path, EISDIR);  // the path names a folder ("a/..", "/")
}

}  // namespace

std::string FilePlace::PathOf(const std::string& fileName) const {
    if (folderPath.empty()) return fileName;
    if (folderPath == "/") return "/" + fileName;
    return folderPath + "/" + fileName;
}

bool FilePlace::MayCreate() const {
    return !linkOwner || (!linkOwnersDiffer && folderInfo.st_uid == *linkOwner);
}

bool FilePlace::MayChange(const struct stat& file) const {
    return !linkOwner || (!linkOwnersDiffer && file.st_uid == *linkOwner);
}

util::Error FilePlace::NotCreated(const std::string& fileName) const {
    return util::Error{
        i18n::T("refusing to create %s: running as root, nothing is created through the symbolic "
                "link %s of another user in a folder that user does not own",
                Shown(PathOf(fileName)), Shown(link))};
}

util::Error FilePlace::NotChanged() const {
    return util::Error{
        i18n::T("refusing to change %s: running as root, no file is changed through the symbolic "
                "link %s of another user unless that user owns the file",
                Shown(Path()), Shown(link))};
}

util::Status FilePlace::GiveFolderOwner(int fd, const std::string& fileName) const {
    if (!RunsAsRoot()) return std::nullopt;
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return util::OsError("stat", PathOf(fileName), errno);
    if (mine.st_uid == folderInfo.st_uid && mine.st_gid == folderInfo.st_gid) return std::nullopt;
    if (::fchown(fd, folderInfo.st_uid, folderInfo.st_gid) != 0) {
        return util::OsError("chown", PathOf(fileName), errno);
    }
    return std::nullopt;
}

util::Result<FilePlace> Locate(const std::string& path) { return Walk(path, std::nullopt); }

util::Status MakeFolders(const std::string& path, mode_t mode) {
    auto place = Walk(path, mode);
    if (!place) return place.error();
    return std::nullopt;
}

}  // namespace config
