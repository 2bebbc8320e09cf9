// Finding the end of a run of plain text inside a JSON string, eight bytes at a time: the
// reader and the writer of strings spend most of their time on such runs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace json::detail {

// The index of the first byte at or after `i` that is below 0x20, from 0x80 up, or one of
// `Stops` (which must be ASCII); or an index from which fewer than eight bytes remain, where the
// caller goes on byte by byte. Each step flags the high bit of every such byte in a word: a
// subtraction can only borrow out of a flagged byte, so the lowest flag is always exact.
template <unsigned char... Stops>
std::size_t PlainRunEnd(std::string_view s, std::size_t i) {
    static_assert(((Stops < 0x80) && ...), "stop bytes are ASCII");
    if constexpr (std::endian::native != std::endian::little) {
        return i;
    } else {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHigh = 0x8080808080808080u;
        while (s.size() - i >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s.data() + i, sizeof x);
            std::uint64_t flags = x | ((x - kOnes * 0x20) & ~x);  // >= 0x80, < 0x20
            ((flags |= ((x ^ (kOnes * Stops)) - kOnes) & ~(x ^ (kOnes * Stops))), ...);
            flags &= kHigh;
            if (flags != 0) return i + static_cast<std::size_t>(std::countr_zero(flags) / 8);
            i += 8;
        }
        return i;
    }
}

}  // namespace json::detail
