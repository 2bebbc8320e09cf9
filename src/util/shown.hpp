// Texts from outside (file names, names, server answers) as they may stand in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/text.hpp"
#include "util/utf8.hpp"

namespace util {

// `text` with its control characters written as escapes ("\n", "\t", "\r", "\x01") and cut to at
// most `maxBytes` bytes (then ending in "..."), without splitting a UTF-8 sequence.
inline std::string Shown(std::string_view text, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const Rune r = DecodeRune(text, i);
        std::string piece;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\t' || c == '\r') {
            piece = c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            piece = "\\x";
            AppendHexByte(piece, c);
        } else {
            piece.assign(text.substr(i, r.size));
        }
        if (out.size() + piece.size() > maxBytes) return out + "...";
        out += piece;
        i += r.size;
    }
    return out;
}

}  // namespace util
