/*
 * Escapes outside text for a terminal: Printable decodes the text character by character, keeps
 * what IsPrint accepts, turns other characters into escapes through escapeOf and invalid bytes
 * into "\xNN", and stops before a piece would pass maxBytes.
 */
#include "util/printable.hpp"

#include "util/quote.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

namespace util {

namespace {

// The escape of a character that IsPrint refuses.
std::string escapeOf(char32_t r) {
    switch (r) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    std::string out;
    int digits = 8;
    if (r < 0x100 && (r < 0x20 || r == 0x7F)) {
        out = "\\x";
        digits = 2;
    } else if (r < 0x10000) {
        out = "\\u";
        digits = 4;
    } else {
        out = "\\U";
    }
    for (int i = digits - 1; i >= 0; --i) out += HexChar(static_cast<unsigned>(r >> (4 * i)) & 0xF);
    return out;
}

}  // namespace

std::string Printable(std::string_view text, std::size_t maxBytes) {
    std::string out;
    out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
    std::size_t i = 0;
    while (i < text.size()) {
        Rune r = DecodeRune(text, i);
        std::string piece;
        if (!r.valid) {
            piece = "\\x";
            AppendHexByte(piece, static_cast<unsigned char>(text[i]));
        } else if (IsPrint(r.value)) {
            piece.assign(text.substr(i, r.size));
        } else {
            piece = escapeOf(r.value);
        }
        // A piece is kept or dropped whole, so an escape is never split; example: "ab\n" with
        // maxBytes 3 keeps "ab", the two-byte "\n" escape would make 4, and "[... 1 more bytes]"
        // follows.
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i += r.size;
    }
    if (i < text.size()) {
        out += "[... " + std::to_string(text.size() - i) + " more bytes]";
    }
    return out;
}

}  // namespace util
