// The document tree that every file format is read into and written from.
//
// A configuration file holds a mapping of settings whose values may be any structure (mappings,
// lists, text, numbers, booleans, null). The tree keeps mapping members in insertion order, so
// a writer emits them in the order the program put them in: the store sorts settings by key,
// and server records written by this run keep their field order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace config {

using Tree = nlohmann::ordered_json;

// Deepest nesting any reader accepts; keeps every recursive walk over a tree shallow.
inline constexpr int kMaxDepth = 200;

// The text form of a scalar: text as is, integers in decimal, other numbers in their shortest
// form that reads back as the same number (1000, 1.5, -0, 1e+300; NaN, +Inf, -Inf), booleans as
// true/false, null as the empty text. Used where a setting expected as text holds another
// scalar.
std::string ScalarText(const Tree& v);

// A copy of `v` in which the members of every mapping are in ascending key order.
Tree SortedKeys(const Tree& v);

// The lower-case form of an ASCII key.
std::string Lower(std::string_view s);

// Where a reader stopped: line and column, both counted from 1 (columns in bytes).
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The position of byte `offset` of `text`.
TextPosition PositionOf(std::string_view text, std::size_t offset);

// The error of a reader: "line L, column C: <kind>". Readers name the kind of error only and
// never quote the file's text, which may hold access keys.
util::Error ReaderError(TextPosition at, std::string_view kind);

// Parses JSON text into a tree, refusing nesting deeper than kMaxDepth and a key given twice in
// one object. Errors are reader errors with positions counted from `origin`, the position of the
// text's first byte in its file. Given `where`, fills it with the places of the scalars (see
// Located in formats.hpp), their offsets counted from `base`, the offset of the text's first
// byte in its file.
util::Result<Tree> ParseJsonText(std::string_view text, TextPosition origin = {},
                                 Tree* where = nullptr, std::size_t base = 0);

}  // namespace config
