// JSON values as the tool reads them from servers and files, and the one writer of all JSON the
// tool prints.
//
// Decoding is iterative and depth-limited: a document nested deeper than 10,000 levels is not
// JSON. Numbers decode as double-precision values, invalid UTF-8 inside strings becomes U+FFFD,
// objects keep their keys in ascending byte order. Encoding is iterative too, so neither reading,
// writing nor destroying a hostile value can exhaust the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace json {

// A decoded JSON value. Objects are ordered by key (ascending byte order).
using Value = nlohmann::json;

inline constexpr int kMaxDepth = 10000;

// `text` without a leading UTF-8 byte order mark (EF BB BF), which some editors write at the start
// of a file. Only one mark is taken away; JSON text has no place for a second one.
std::string_view StripBOM(std::string_view text);

// Decodes exactly one JSON document (surrounding white space allowed, and a byte order mark
// before it). Errors carry a message naming what was wrong and where.
util::Result<Value> Decode(std::string_view text);

// The member `name` of an object: matched exactly, or else without regard to ASCII letter case
// (the first such member in key order). Null when absent or when `object` is not an object.
const Value* MemberFold(const Value& object, std::string_view name);

struct EncodeOptions {
    std::string indent = "\t";  // one per nesting level; empty writes compact JSON
};

// Encodes `v`; objects with their members in key order, arrays in order. With an indent, every
// member or element of a non-empty container stands on its own line; "{}" and "[]" otherwise.
std::string Encode(const Value& v, const EncodeOptions& opts = {});
// Appends the encoding of `v` as if it stood at nesting level `depth` (for embedding a value
// inside a record written by hand).
void EncodeTo(std::string& out, const Value& v, int depth, const EncodeOptions& opts = {});

// A JSON string literal: JSON's escapes, plus "<", ">", "&" as \u003c, \u003e, \u0026 and
// U+2028, U+2029 as \u2028, \u2029; bytes that are not valid UTF-8 become U+FFFD.
std::string Quote(std::string_view s);

// The shortest text that reads back as `x`: plain decimal for 1e-6 <= |x| < 1e21, else exponent
// form ("1e+21", "1e-07" is written "1e-7"). NaN and the infinities, which JSON cannot hold and
// decoding never produces, are written "null".
std::string FormatNumber(double x);

// Takes the output written so far (for example to pass it on to a stream) and may empty `out`.
using Flush = std::function<void(std::string& out)>;

// A JSON text read only to be written again: a compact index of where each value starts, built
// in a few allocations, instead of a tree of Values. It is the quick path for printing large
// reply bodies. It reads strict, well-formed JSON only; what needs the lenient rules of Decode
// (invalid UTF-8, escaped lone surrogates, numbers beyond double range) or what Decode rejects
// is refused, so that a caller falls back to Decode and the printed bytes never differ.
class Document {
  public:
    // Indexes `text` (after a byte order mark, as Decode reads it), which must outlive the
    // document; absent when the text is refused.
    static std::optional<Document> Read(std::string_view text);

    // True when the document is the literal null.
    bool IsNull() const;

    // Appends exactly what EncodeTo(out, *Decode(text), depth, opts) appends. When `flush` is
    // given, it is called whenever `out` has grown past a block, so that the whole output never
    // needs to be held at once.
    void EncodeTo(std::string& out, int depth, const EncodeOptions& opts = {},
                  const Flush& flush = nullptr) const;

  private:
    // One value: where it starts in the text and, for a container, the index of the first node
    // after its content; for a string, the length of its content and whether it has escapes;
    // for a number, the length of its text.
    struct Node {
        std::uint32_t at;
        std::uint32_t aux;
    };
    friend class DocumentReader;
    friend class DocumentWriter;

    std::string_view text_;
    std::vector<Node> nodes_;
};

// Writes an object whose members come in an order fixed by the program (records), at nesting
// level `depth`, in the same layout as Encode.
class ObjectWriter {
  public:
    ObjectWriter(std::string& out, int depth, const EncodeOptions& opts = {});
    void Member(std::string_view key, const Value& v);
    void MemberRaw(std::string_view key, std::string_view encoded);  // already-encoded value
    // Starts a member whose value the caller writes next (at depth()+1); used for nesting.
    void BeginMember(std::string_view key);
    int depth() const { return depth_; }
    void End();  // writes the closing brace ("{}" when no member was written)

  private:
    std::string& out_;
    int depth_;
    EncodeOptions opts_;
    bool any_ = false;
};

}  // namespace json
