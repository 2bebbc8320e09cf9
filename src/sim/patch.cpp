/*
 * Applies a JSON Patch made only of replace operations to an nlohmann::json document.
 * ApplyReplacePatch runs the operations in order on a copy. For each one, ApplyOne checks its
 * members, ParsePointer turns its path into tokens, and Child walks every token but the last. The
 * last token is then written into the parent reached. The copy replaces the document only when
 * every operation succeeded.
 */
#include "sim/patch.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace sim {
namespace {

using nlohmann::json;

// Splits a JSON Pointer into its unescaped reference tokens; nullopt when it is not a pointer.
std::optional<std::vector<std::string>> ParsePointer(std::string_view ptr) {
    // The empty pointer, which names the whole document, is refused here.
    if (ptr.empty() || ptr[0] != '/') return std::nullopt;
    std::vector<std::string> tokens;
    std::string cur;
    // i runs one past the end so that the last token is pushed too: "/a/" gives "a" and "".
    for (std::size_t i = 1; i <= ptr.size(); ++i) {
        if (i == ptr.size() || ptr[i] == '/') {
            tokens.push_back(std::move(cur));
            cur.clear();
        } else if (ptr[i] == '~') {
            // "~0" and "~1" are the only escapes: "/a~1b" gives "a/b", and "/x~2" is refused.
            if (i + 1 >= ptr.size() || (ptr[i + 1] != '0' && ptr[i + 1] != '1')) {
                return std::nullopt;
            }
            cur += ptr[i + 1] == '0' ? '~' : '/';
            ++i;
        } else {
            cur += ptr[i];
        }
    }
    return tokens;
}

// An array index as RFC 6901 writes it: "0" or digits without a leading zero.
std::optional<std::size_t> ParseIndex(const std::string& token) {
    // At most 18 digits keep the value below 10^18; "-", the append token, is refused as a
    // non-digit.
    if (token.empty() || token.size() > 18) return std::nullopt;
    if (token.size() > 1 && token[0] == '0') return std::nullopt;
    std::size_t n = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// The child of `node` named by `token`, or nullptr when there is none.
json* Child(json& node, const std::string& token) {
    if (node.is_object()) {
        auto it = node.find(token);
        return it == node.end() ? nullptr : &*it;
    }
    if (node.is_array()) {
        auto idx = ParseIndex(token);
        // The bound check matters because operator[] on a non-const array grows it for an index
        // past its end.
        if (!idx || *idx >= node.size()) return nullptr;
        return &node[*idx];
    }
    return nullptr;
}

std::optional<std::string> ApplyOne(json& doc, const json& op, std::size_t index) {
    const std::string where = "operation " + std::to_string(index) + ": ";
    if (!op.is_object()) return where + "not an object";
    auto opIt = op.find("op");
    if (opIt == op.end() || !opIt->is_string()) return where + "missing \"op\"";
    // The op is checked before path and value, so an "add" is refused whatever else it holds.
    if (opIt->get<std::string>() != "replace") {
        return where + "unsupported op \"" + opIt->get<std::string>() +
               "\"; only \"replace\" is supported";
    }
    auto pathIt = op.find("path");
    if (pathIt == op.end() || !pathIt->is_string()) return where + "missing \"path\"";
    auto valueIt = op.find("value");
    if (valueIt == op.end()) return where + "missing \"value\"";
    const std::string path = pathIt->get<std::string>();
    auto tokens = ParsePointer(path);
    if (!tokens) return where + "invalid JSON Pointer \"" + path + "\"";

    json* node = &doc;
    for (std::size_t i = 0; i + 1 < tokens->size(); ++i) {
        node = Child(*node, (*tokens)[i]);
        if (!node || !(node->is_object() || node->is_array())) {
            return where + "path \"" + path + "\" does not exist";
        }
    }
    const std::string& last = tokens->back();
    // operator[] creates a missing member, so a replace can add one.
    if (node->is_object()) {
        (*node)[last] = *valueIt;
        return std::nullopt;
    }
    if (node->is_array()) {
        auto idx = ParseIndex(last);
        if (!idx || *idx >= node->size()) return where + "path \"" + path + "\" does not exist";
        (*node)[*idx] = *valueIt;
        return std::nullopt;
    }
    // Reached only when the document itself is neither object nor array, since the walk refuses
    // any other parent.
    return where + "path \"" + path + "\" does not exist";
}

}  // namespace

std::optional<std::string> ApplyReplacePatch(json& doc, const json& patch) {
    if (!patch.is_array()) return std::string("a JSON Patch must be an array of operations");
    // Later operations see what earlier ones wrote.
    json work = doc;
    for (std::size_t i = 0; i < patch.size(); ++i) {
        if (auto err = ApplyOne(work, patch[i], i)) return err;
    }
    doc = std::move(work);
    return std::nullopt;
}

}  // namespace sim
