// The few file-system calls of the configuration store whose form differs between Linux and
// macOS: looking at one path component without following a symbolic link in its place, opening
// a folder for the *at calls, and copying extended attributes (and with them access control
// lists) from one open file to another.
#pragma once

#include <sys/stat.h>

#include <string>

#include "util/error.hpp"
#include "util/unique_fd.hpp"

namespace config::os {

// One path component, looked at without following a symbolic link in its place.
struct Entry {
    struct stat info {};
    // For a folder: a descriptor to look into it with (openat, mkdirat, renameat ...), which
    // stays on that folder whatever happens to its name afterwards.
    util::UniqueFd folder;
    // For a symbolic link: the text it holds (never empty).
    std::string linkText;
};

// Looks at `name` in the folder `at` (a descriptor of OpenFolder or of an Entry). The error is
// the system's error number.
util::Result<Entry, int> LookAt(int at, const std::string& name);

// Opens the folder `name` ("/", "." or "..") relative to `at` for the *at calls: the
// descriptor, or -1 with errno set.
int OpenFolder(int at, const char* name);

// Gives the folder `fd` (of an Entry) the owner `uid` and group `gid`: 0, or the system's error
// number.
int SetOwner(int fd, uid_t uid, gid_t gid);

// Makes the extended attributes of the open file `to` those of the open file `from`: copies
// each one and removes those `from` does not have (such as an access control list inherited
// from the folder). On Linux POSIX access control lists are extended attributes; on macOS the
// file's access control list is copied too. 0, or the system's error number of the first
// attribute that could not be read, set or removed.
int CopyExtendedAttributes(int from, int to);

}  // namespace config::os
