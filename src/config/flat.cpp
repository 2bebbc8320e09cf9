/*
 * Converts a settings tree into flat key-path entries and back, and splits dotted keys. Flatten
 * walks the tree depth first. Unflatten first builds a trie of Node from the entries, refusing
 * conflicts as it inserts. Build then turns each node into a mapping or a list and, when asked,
 * into a matching tree of value places. Node::entry points into the caller's entries vector, so
 * the trie must not outlive the Unflatten call.
 */
#include "config/flat.hpp"

#include <map>
#include <memory>
#include <optional>

#include "config/formats.hpp"

namespace config {
namespace {

// path works as a shared stack: each level pushes its key before recursing and pops it afterwards,
// so path always holds the keys that lead to v. Empty mappings and lists push nothing and leave no
// entry.
void FlattenInto(const Tree& v, std::vector<std::string>& path, std::vector<FlatEntry>& out) {
    if (v.is_object()) {
        for (const auto& [key, member] : v.items()) {
            path.push_back(key);
            FlattenInto(member, path, out);
            path.pop_back();
        }
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            path.push_back(std::to_string(i));
            FlattenInto(v[i], path, out);
            path.pop_back();
        }
    } else if (!v.is_null()) {
        out.push_back({path, ScalarText(v), {}});
    }
}

// A node is either a value (value and entry set) or a group (children set), never both, as
// Unflatten enforces.
struct Node {
    const FlatEntry* entry = nullptr;  // the entry of a value
    std::optional<std::string> value;
    std::map<std::string, std::unique_ptr<Node>> children;
    std::vector<std::string> order;  // children in order of first appearance
};

// A canonical list index: "0", or digits without a leading zero.
std::optional<std::size_t> Index(const std::string& key) {
    // At most nine digits keeps n below 10^9, so it cannot overflow. "01" and "" stay mapping
    // keys.
    if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
    std::size_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// The tree of a node; with `where`, also the places of its values.
Tree Build(const Node& node, Tree* where) {
    if (node.value) {
        if (where) {
            *where =
                Tree::array({Place(node.entry->offset, node.entry->length, node.entry->value)});
        }
        return *node.value;
    }
    // A group becomes a list only when every key is a canonical index. The order a, 0 makes the
    // whole node a mapping. The map sorts the indexes and packs them: keys 2 and 0 give a
    // two-element list, [value of 0, value of 2].
    std::map<std::size_t, const Node*> indexed;
    for (const auto& key : node.order) {
        auto index = Index(key);
        if (!index) {
            Tree out = Tree::object();
            if (where) *where = Tree::object();
            for (const auto& k : node.order) {
                out[k] = Build(*node.children.at(k), where ? &(*where)[k] : nullptr);
            }
            return out;
        }
        indexed[*index] = node.children.at(key).get();
    }
    Tree out = Tree::array();
    if (where) *where = Tree::array();
    for (const auto& [index, child] : indexed) {
        Tree* place = nullptr;
        if (where) {
            where->push_back(nullptr);
            place = &where->back();
        }
        out.push_back(Build(*child, place));
    }
    return out;
}

}  // namespace

std::vector<FlatEntry> Flatten(const Tree& doc) {
    std::vector<FlatEntry> out;
    std::vector<std::string> path;
    FlattenInto(doc, path, out);
    return out;
}

util::Result<Tree> Unflatten(const std::vector<FlatEntry>& entries, Tree* where) {
    Node root;
    for (const auto& entry : entries) {
        if (entry.path.size() > static_cast<std::size_t>(kMaxDepth)) {
            return ReaderError(
                entry.at, "a key is nested deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        Node* node = &root;
        for (std::size_t i = 0; i < entry.path.size(); ++i) {
            // Reaching a value before the path ends means an earlier entry made this prefix a
            // leaf, as in a = 1 followed by a.b = 2.
            if (node->value) {
                return ReaderError(entry.at, "a key is both a value and a group of values");
            }
            auto& child = node->children[entry.path[i]];
            if (!child) {
                child = std::make_unique<Node>();
                node->order.push_back(entry.path[i]);
            }
            node = child.get();
        }
        if (!node->children.empty()) {
            return ReaderError(entry.at, "a key is both a value and a group of values");
        }
        if (node->value) return ReaderError(entry.at, "a key is given twice");
        node->value = entry.value;
        node->entry = &entry;
    }
    // The top level is always a mapping: root is not passed to Build, so top-level keys 0 and 1
    // stay mapping keys.
    Tree doc = Tree::object();
    if (where) *where = Tree::object();
    for (const auto& key : root.order) {
        doc[key] = Build(*root.children.at(key), where ? &(*where)[key] : nullptr);
    }
    return doc;
}

// Every dot splits, so "a..b" gives a, "", b, and an empty text gives one empty key.
std::vector<std::string> SplitDots(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto dot = s.find('.', start);
        out.emplace_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

}  // namespace config
