// Where a configuration file lives: the folder that holds it, opened once, and its name there.
//
// A path is resolved one component at a time, symbolic links followed by this code rather than
// by the system, so that every later step on the file and on the files beside it (its lock
// file, the temporary file of a replacement) happens in the one folder that was checked,
// whatever happens to the names along the path meanwhile.
//
// Running as root (through sudo, say) with a path through another user's folders, a symbolic
// link that user planted could lead anywhere: to /etc/nologin, which root would create, or to a
// file of root's, which root would overwrite. So, as root, a symbolic link owned by another user
// is followed only to what that user owns: a file or folder is created only in a folder that
// user owns, and a file is changed only when that user owns it. Links owned by root are
// followed as the system would. Other users are bound by their own rights and need no such rule.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "util/error.hpp"
#include "util/unique_fd.hpp"

namespace config {

struct FilePlace {
    // The folder, for the *at calls (openat, renameat ...).
    util::UniqueFd folder;
    struct stat folderInfo {};
    // The folder as reached, for messages: "" for the working folder.
    std::string folderPath;
    // The file's name in the folder: never a symbolic link; the file may not exist yet.
    std::string name;
    // Running as root: the owner of the symbolic links of another user that led here, whether
    // such links of more than one user did, and the first of them (for messages).
    std::optional<uid_t> linkOwner;
    bool linkOwnersDiffer = false;
    std::string link;

    // `fileName` in the folder, as a path for messages.
    std::string PathOf(const std::string& fileName) const;
    std::string Path() const { return PathOf(name); }

    // Whether this run may create a file in the folder, and change the existing file whose
    // status is `file` (the rule above; always true when not reached through another user's
    // symbolic link).
    bool MayCreate() const;
    bool MayChange(const struct stat& file) const;
    // The errors of a refusal of either.
    util::Error NotCreated(const std::string& fileName) const;
    util::Error NotChanged() const;

    // Running as root, gives the file `fd`, just created in the folder, the owner and group of
    // the folder, so that what root makes in a user's folder stays usable by that user. Does
    // nothing for other users.
    util::Status GiveFolderOwner(int fd, const std::string& fileName) const;
};

// The place of the file `path` (which need not exist; the folder must). Errors:
// "open <path>: <reason>" (a missing folder, a loop of links ...).
util::Result<FilePlace> Locate(const std::string& path);

// Creates the folder `path` and its missing parents with `mode` (before the umask); as root,
// each takes the owner and group of the folder it is created in. Errors: "mkdir <folder>:
// <reason>", "open <path>: <reason>", or a refusal (the rule above).
util::Status MakeFolders(const std::string& path, mode_t mode);

}  // namespace config
