#include "json/patch_apply.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "util/utf8.hpp"

namespace json {

namespace {

using i18n::T;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Valid JSON without white space outside strings, with "<", ">", "&", U+2028 and U+2029 escaped
// in strings. Every other byte and escape stays as written, bytes that are not UTF-8 included:
// a value the patch does not touch reaches the server as its author wrote it.
std::string compact(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    bool inString = false;
    for (std::size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (!inString) {
            if (!isBlank(c)) out += c;
            if (c == '"') inString = true;
            ++i;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out.append(in.substr(i, 2));
            i += 2;
        } else if (c == '"') {
            inString = false;
            out += c;
            ++i;
        } else if (c == '<' || c == '>' || c == '&') {
            out += c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026";
            ++i;
        } else if (u >= 0x80) {
            const util::Rune r = util::DecodeRune(in, i);
            const std::size_t size = r.valid ? r.size : 1;
            if (r.valid && (r.value == 0x2028 || r.value == 0x2029)) {
                out += r.value == 0x2028 ? "\\u2028" : "\\u2029";
            } else {
                out.append(in.substr(i, size));
            }
            i += size;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// In compact JSON: the index after the string literal starting at s[i].
std::size_t skipString(std::string_view s, std::size_t i) {
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    return s.size();
}

// In compact JSON: the index after the value starting at s[i].
std::size_t skipValue(std::string_view s, std::size_t i) {
    if (i >= s.size()) return i;
    if (s[i] == '"') return skipString(s, i);
    if (s[i] == '{' || s[i] == '[') {
        std::size_t depth = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                i = skipString(s, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++i;
            if (depth == 0) return i;
        }
        return i;
    }
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i;
}

// The text of a JSON string literal, or nothing when `literal` is not one.
std::optional<std::string> decodeString(std::string_view literal) {
    auto v = json::Decode(literal);
    if (!v.ok() || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A document being patched: values the patch walks through are opened into members or
// elements; every other value stays a view of its compact text. An opened object is written
// afresh: its keys decoded and encoded again (so "res\u006furces" is written "resources"),
// its members in key order.
class Tree {
  public:
    enum class Kind { Raw, Object, Array };
    struct Member {
        std::string key;  // decoded
        std::size_t child;
    };
    struct Node {
        Kind kind = Kind::Raw;
        std::string_view raw;
        std::vector<Member> members;
        std::vector<std::size_t> elements;
    };

    std::size_t Add(std::string_view raw) {
        nodes_.push_back(Node{Kind::Raw, raw, {}, {}});
        return nodes_.size() - 1;
    }
    Node& At(std::size_t i) { return nodes_[i]; }

    // Opens a raw object or array into its parts; false for any other value.
    bool Open(std::size_t idx) {
        if (nodes_[idx].kind != Kind::Raw) return true;
        const std::string_view s = nodes_[idx].raw;
        if (s.empty() || (s[0] != '{' && s[0] != '[')) return false;
        const bool object = s[0] == '{';
        std::vector<Member> members;
        std::vector<std::size_t> elements;
        std::size_t i = 1;
        if (s.size() > 1 && s[1] != '}' && s[1] != ']') {
            while (i < s.size()) {
                if (object) {
                    const std::size_t keyStart = i;
                    i = skipString(s, i);
                    const std::string_view keyRaw = s.substr(keyStart, i - keyStart);
                    ++i;  // ':'
                    const std::size_t valueStart = i;
                    i = skipValue(s, i);
                    const std::size_t child = Add(s.substr(valueStart, i - valueStart));
                    std::string key = decodeString(keyRaw).value_or(std::string());
                    auto same = std::find_if(members.begin(), members.end(),
                                             [&](const Member& m) { return m.key == key; });
                    if (same != members.end()) {
                        same->child = child;  // the last one counts
                    } else {
                        members.push_back(Member{std::move(key), child});
                    }
                } else {
                    const std::size_t valueStart = i;
                    i = skipValue(s, i);
                    elements.push_back(Add(s.substr(valueStart, i - valueStart)));
                }
                if (i >= s.size() || s[i] != ',') break;
                ++i;
            }
        }
        Node& n = nodes_[idx];
        n.kind = object ? Kind::Object : Kind::Array;
        n.members = std::move(members);
        n.elements = std::move(elements);
        return true;
    }

    void AddMember(std::size_t idx, const std::string& key, std::size_t child) {
        nodes_[idx].members.push_back(Member{key, child});
    }

    Member* FindMember(std::size_t idx, std::string_view key) {
        for (Member& m : nodes_[idx].members) {
            if (m.key == key) return &m;
        }
        return nullptr;
    }

    // Writes the value at `root`: opened objects with their keys encoded again and sorted,
    // everything else as it stands.
    std::string Write(std::size_t root) const {
        struct Frame {
            std::size_t node;
            std::size_t next = 0;
            std::vector<std::size_t> order;  // members of an object, in key order
        };
        std::string out;
        std::vector<Frame> stack;
        auto open = [&](std::size_t idx) {
            const Node& n = nodes_[idx];
            if (n.kind == Kind::Raw) {
                out += n.raw;
                return;
            }
            Frame f{idx, 0, {}};
            if (n.kind == Kind::Object) {
                out += '{';
                f.order.resize(n.members.size());
                for (std::size_t k = 0; k < f.order.size(); ++k) f.order[k] = k;
                std::sort(f.order.begin(), f.order.end(), [&](std::size_t a, std::size_t b) {
                    return n.members[a].key < n.members[b].key;
                });
            } else {
                out += '[';
            }
            stack.push_back(std::move(f));
        };
        open(root);
        while (!stack.empty()) {
            Frame& f = stack.back();
            const Node& n = nodes_[f.node];
            const bool object = n.kind == Kind::Object;
            const std::size_t count = object ? n.members.size() : n.elements.size();
            if (f.next == count) {
                out += object ? '}' : ']';
                stack.pop_back();
                continue;
            }
            if (f.next > 0) out += ',';
            const std::size_t k = f.next++;
            std::size_t child;
            if (object) {
                const Member& m = n.members[f.order[k]];
                out += json::Quote(m.key);
                out += ':';
                child = m.child;
            } else {
                child = n.elements[k];
            }
            open(child);  // may grow the stack; `f` is not used after this
        }
        return out;
    }

  private:
    std::vector<Node> nodes_;
};

// The segments of a JSON Pointer ("/a~1b/c" gives "a/b" and "c"); nothing for a text that is
// not a pointer to a member (empty, or without the leading "/").
std::optional<std::vector<std::string>> splitPointer(std::string_view pointer) {
    if (pointer.empty() || pointer[0] != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (true) {
        const std::size_t slash = pointer.find('/', start);
        std::string_view raw = pointer.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        std::string seg;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '1' || raw[i + 1] == '0')) {
                seg += raw[i + 1] == '1' ? '/' : '~';
                ++i;
            } else {
                seg += raw[i];
            }
        }
        segments.push_back(std::move(seg));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return segments;
}

// A decimal array index without sign or leading zeros, below `size`.
std::optional<std::size_t> arrayIndex(std::string_view seg, std::size_t size) {
    if (seg.empty() || seg.size() > 18 || (seg.size() > 1 && seg[0] == '0')) return std::nullopt;
    std::size_t v = 0;
    for (char c : seg) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    if (v >= size) return std::nullopt;
    return v;
}

util::Error missingPath(const std::string& pointer) {
    return util::Error{T("replace operation does not apply: doc is missing path: %s", pointer) +
                       ": " + T("missing value")};
}

util::Error missingKey(const std::string& pointer) {
    return util::Error{T("replace operation does not apply: doc is missing key: %s", pointer) +
                       ": " + T("missing value")};
}

// Replaces the value at `pointer` by the view `value`.
util::Status replace(Tree& tree, std::size_t root, const std::string& pointer,
                     std::string_view value) {
    auto segments = splitPointer(pointer);
    if (!segments) return missingPath(pointer);
    std::size_t cur = root;
    for (std::size_t s = 0; s + 1 < segments->size(); ++s) {
        const std::string& seg = (*segments)[s];
        Tree::Node& n = tree.At(cur);
        std::size_t child;
        if (n.kind == Tree::Kind::Object) {
            Tree::Member* m = tree.FindMember(cur, seg);
            if (!m) return missingPath(pointer);
            child = m->child;
        } else {
            auto idx = arrayIndex(seg, n.elements.size());
            if (!idx) return missingPath(pointer);
            child = n.elements[*idx];
        }
        if (!tree.Open(child)) return missingPath(pointer);  // null, or not a container
        cur = child;
    }
    const std::string& last = segments->back();
    const std::size_t replacement = tree.Add(value);
    Tree::Node& n = tree.At(cur);
    if (n.kind == Tree::Kind::Array) {
        auto idx = arrayIndex(last, n.elements.size());
        if (!idx) return missingKey(pointer);
        n.elements[*idx] = replacement;
        return {};
    }
    if (Tree::Member* m = tree.FindMember(cur, last)) {
        m->child = replacement;
    } else {
        tree.AddMember(cur, last, replacement);
    }
    return {};
}

struct Operation {
    std::string path;
    std::string_view value;  // compact text, a view of the compacted patch
};

util::Result<std::vector<Operation>> readOperations(Tree& tree, std::string_view compactPatch) {
    std::vector<Operation> ops;
    const std::size_t root = tree.Add(compactPatch);
    if (!tree.Open(root) || tree.At(root).kind != Tree::Kind::Array) {
        return util::Error{T("the JSON patch is not a list of operations")};
    }
    const std::vector<std::size_t> elements = tree.At(root).elements;
    for (std::size_t el : elements) {
        if (!tree.Open(el) || tree.At(el).kind != Tree::Kind::Object) {
            return util::Error{T("the JSON patch is not a list of operations")};
        }
        std::optional<std::string> op, path;
        std::optional<std::string_view> value;
        for (const Tree::Member& m : tree.At(el).members) {
            if (m.key == "op") op = decodeString(tree.At(m.child).raw);
            if (m.key == "path") path = decodeString(tree.At(m.child).raw);
            if (m.key == "value") value = tree.At(m.child).raw;
        }
        if (!op || *op != "replace") {
            return util::Error{T("unsupported JSON patch operation: %s", op.value_or(""))};
        }
        if (!path) return util::Error{T("a JSON patch operation has no path")};
        if (!value) return missingPath(*path);
        ops.push_back(Operation{std::move(*path), *value});
    }
    return ops;
}

}  // namespace

util::Result<std::string> ApplyPatch(std::string_view patch, std::string_view base) {
    // A byte order mark is no part of the document; the writer below must not see it.
    base = json::StripBOM(base);
    if (patch.size() > kMaxPatchDocumentBytes || base.size() > kMaxPatchDocumentBytes) {
        return util::Error{
            T("the JSON document is larger than %s bytes", std::to_string(kMaxPatchDocumentBytes))};
    }
    auto patchValue = json::Decode(patch);
    if (!patchValue.ok()) return patchValue.error();
    if (base.empty()) return util::Error{T("the JSON document to patch is empty")};
    auto baseValue = json::Decode(base);
    if (!baseValue.ok()) return baseValue.error();
    const bool wantArray = base[0] == '[';
    if (!wantArray && !baseValue->is_object()) {
        return util::Error{T("the JSON document to patch is not an object")};
    }

    // Both texts outlive the tree, whose raw values are views into them.
    const std::string compactPatch = compact(patch);
    const std::string compactBase = compact(base);
    Tree tree;
    auto ops = readOperations(tree, compactPatch);
    if (!ops.ok()) return ops.error();

    const std::size_t root = tree.Add(compactBase);
    // The decoder took the document; should its text still not open as a container, no
    // operation could land in it, and a request without them must not go out.
    if (!tree.Open(root)) return util::Error{T("the JSON document to patch cannot be read")};
    for (const Operation& op : *ops) {
        if (auto err = replace(tree, root, op.path, op.value)) {
            if (!wantArray) return *err;
            return util::Error{err->message + " (" +
                               T("the document is a JSON array, not an object") + ")"};
        }
    }
    return tree.Write(root);
}

}  // namespace json
