// Whole-file reads of the documents a user points the tool at (JSON files, name files,
// cloud-platform parameters), bounded in size.
#pragma once

#include <cstddef>
#include <string>

#include "util/error.hpp"

namespace rest {

// Files larger than this are refused rather than read into memory.
inline constexpr std::size_t kMaxInputFileBytes = 64u << 20;

// The whole content of `path`. Errors: "open <path>: <reason>", "read <path>: <reason>",
// "read <path>: file is larger than 67108864 bytes".
util::Result<std::string> ReadInputFile(const std::string& path);

}  // namespace rest
