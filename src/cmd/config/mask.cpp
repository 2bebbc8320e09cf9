#include "cmd/config/config_cmd.hpp"
#include "util/text.hpp"

namespace configcmd {

std::string MaskKey(const std::string& key) {
    auto chars = util::SplitChars(key);
    std::string out;
    if (chars.size() <= 8) return std::string(chars.size(), '*');
    out.append(chars.size() - 4, '*');
    for (std::size_t i = chars.size() - 4; i < chars.size(); ++i) out += chars[i];
    return out;
}

}  // namespace configcmd
