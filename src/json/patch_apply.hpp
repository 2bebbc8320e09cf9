// Applying a JSON Patch of "replace" operations to a JSON document, keeping every value that
// the patch does not touch exactly as it was written.
//
// Departures from RFC 6902: "replace" adds an object member that does not exist yet (its parent
// must exist); only "replace" is supported. The result is compact:
//   - the root object and every object walked through on the way to a replaced value (its
//     parent included) are written afresh: their keys decoded and encoded again
//     ("res\u006furces" becomes "resources"), their members in ascending byte order of the keys;
//   - every other value, from the base document or from an operation, keeps its bytes: member
//     order, number notation ("1.0" stays "1.0"), escapes and bytes that are not UTF-8, with
//     white space outside strings removed;
//   - in all strings "<", ">", "&", U+2028 and U+2029 are written as \u003c, \u003e, \u0026,
//     \u2028 and \u2029.
// Base documents are read as arrays when their very first byte is "[", else as objects.
//
// Nothing here recurses: nesting is handled with explicit stacks, and both inputs are bounded
// in size and nesting depth (kMaxDepth).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace json {

// Larger patches or base documents are refused.
inline constexpr std::size_t kMaxPatchDocumentBytes = 16u << 20;

// The patched document. A replace whose path does not lead to an existing object or array
// fails with "replace operation does not apply: doc is missing path: <pointer>: missing value";
// an array index out of range with "... doc is missing key: <pointer>: missing value".
util::Result<std::string> ApplyPatch(std::string_view patch, std::string_view base);

}  // namespace json
