// The check of an archive before a command creates anything on a server for it.
#pragma once

#include <string>

#include "util/error.hpp"

namespace cmdcommon {

// Whether the archive at `path` can be uploaded: it opens for reading (without waiting on a
// FIFO that has no writer) and is a regular file. The error is the one the upload gives for
// such a path ("open game.zip: no such file or directory", "read dir: is a directory"), so that
// a mistyped path ends the run before the application or version it is meant for is created.
util::Status CheckArchive(const std::string& path);

}  // namespace cmdcommon
