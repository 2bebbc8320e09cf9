/*
 * Turns a name into the emulator's stored form, writing one output character per input character.
 */
#include "sim/names.hpp"

#include "util/text.hpp"

namespace sim {

std::string NormalizeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::string_view ch : util::SplitChars(name)) {
        // A multi-byte piece gets '\0', which is then written as '-'.
        char c = ch.size() == 1 ? ch[0] : '\0';
        c = util::AsciiLower(c);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            out += c;
        } else {
            out += '-';
        }
    }
    return out;
}

}  // namespace sim
