// Flat forms of a settings tree, for formats that hold only keys and texts (ini, properties).
//
// Every scalar of the tree is one entry: the path of keys that leads to it (list positions as
// decimal indexes) and its text. So the server list becomes entries such as
// servers / 0 / name = "prod". Null values and empty lists or mappings have no entry: a missing
// setting decodes like a null one, and the server list defaults to empty. Reading back, a
// mapping whose keys are all the indexes 0, 1, 2, ... becomes a list in index order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/tree.hpp"
#include "util/error.hpp"

namespace config {

struct FlatEntry {
    std::vector<std::string> path;
    std::string value;
    TextPosition at;  // where a reader found the entry, for its errors
    // The bytes of the file that spell the value (see Located in formats.hpp).
    std::size_t offset = 0;
    std::size_t length = 0;
};

std::vector<FlatEntry> Flatten(const Tree& doc);

// Rebuilds a tree; given `where`, also the places of its values. A path that is both a value and
// a parent of other values, and a path given twice, are errors (at the position of the entry
// that shows the conflict): a later value would silently replace the earlier one.
util::Result<Tree> Unflatten(const std::vector<FlatEntry>& entries, Tree* where = nullptr);

// A dotted key ("servers.0.name") as its path of keys.
std::vector<std::string> SplitDots(std::string_view s);

}  // namespace config
