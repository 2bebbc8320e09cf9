// Pieces of the JSON writer shared by the writer of Values and the writer of Documents.
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace json::detail {

// Appends `s` as a JSON string literal (see Quote).
void AppendQuoted(std::string& out, std::string_view s);

// A line end and `level` indents; nothing in compact mode.
void LineBreak(std::string& out, const EncodeOptions& opts, std::size_t level);

// The quoted key and its separator.
void AppendKey(std::string& out, std::string_view key, const EncodeOptions& opts);

}  // namespace json::detail
