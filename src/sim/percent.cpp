/*
 * Undoes %XX escapes byte by byte, copying every other byte as it is; a decoded byte may be any
 * value, "/" included.
 */
#include "sim/percent.hpp"

#include "util/text.hpp"

namespace sim {

std::string PercentDecode(std::string_view s, bool* broken) {
    if (broken) *broken = false;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = util::HexDigit(s[i + 1]), lo = util::HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        // "%zz", or a "%4" at the end, is copied literally and flagged.
        if (s[i] == '%' && broken) *broken = true;
        out += s[i];
    }
    return out;
}

}  // namespace sim
