#include <algorithm>

#include "cmd/config/config_cmd.hpp"
#include "config/config.hpp"
#include "config/file_io.hpp"
#include "config/secrets.hpp"
#include "config/store.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace configcmd {
namespace {

// `text` in double quotes, with the backslash escapes of `format` for what needs one.
std::string DoubleQuoted(config::Format format, const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (const char* e = util::ShortEscape(ch)) {
            out += e;
        } else if (c < 0x20 || c == 0x7f) {
            // The line formats know \xNN; the others \u00NN.
            const bool lineFormat =
                format == config::Format::Ini || format == config::Format::Dotenv;
            out += lineFormat ? "\\x" : "\\u00";
            util::AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

bool HasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
}

// `shown` spelled the way `spelled` (the value as the file writes it) is: plain stays plain,
// quotes stay quotes of the same kind where they can hold the text; other forms (heredocs,
// block scalars, multi-line strings) become a double-quoted text.
std::string SpelledLike(config::Format format, std::string_view spelled, const std::string& shown) {
    const char first = spelled.empty() ? '\0' : spelled.front();
    const bool multiLine = spelled.substr(0, 3) == "\"\"\"" || spelled.substr(0, 3) == "'''";
    if (first == '\'' && !multiLine && !HasControl(shown)) {
        if (format == config::Format::Yaml) return "'" + util::ReplaceAll(shown, "'", "''") + "'";
        if (shown.find('\'') == std::string::npos && !HasControl(shown)) return "'" + shown + "'";
        return DoubleQuoted(format, shown);
    }
    const bool plain = first != '"' && first != '\'' && first != '<' && first != '|' &&
                       first != '>' && !spelled.empty();
    if (plain && !HasControl(shown)) return shown;
    return DoubleQuoted(format, shown);
}

}  // namespace

util::Result<std::string> MaskedConfigText(config::Format format, const std::string& text) {
    auto located = config::ReadLocated(format, text);
    if (!located) return util::Error{"While parsing config: " + located.error().message};
    struct Change {
        std::size_t offset, length;
        std::string text;
        bool key;
    };
    std::vector<Change> changes;
    for (const auto& place : config::SecretPlaces(*located)) {
        const bool key = place.kind == config::SecretPlace::Kind::AccessKey;
        const std::string shown = key ? MaskKey(place.text) : RedactAddress(place.text);
        if (!key && shown == place.text) continue;  // an address without a password
        // Showing the file with a secret in clear is no option: without its place, nothing.
        if (!place.found || place.offset > text.size() ||
            place.length > text.size() - place.offset) {
            return util::Error{i18n::T(
                "cannot show the file: the place of a secret in it was not found for sure")};
        }
        const std::string_view spelled(text.data() + place.offset, place.length);
        changes.push_back({place.offset, place.length, SpelledLike(format, spelled, shown), key});
    }
    // A value reached twice (a YAML alias) is changed once, as a key when it is one.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.key > b.key;
    });
    std::string out;
    std::size_t done = 0;
    for (const auto& change : changes) {
        if (change.offset < done) {
            if (change.offset + change.length <= done) continue;  // the same value again
            return util::Error{i18n::T(
                "cannot show the file: the place of a secret in it was not found for sure")};
        }
        out.append(text, done, change.offset - done);
        out += change.text;
        done = change.offset + change.length;
    }
    out.append(text, done, std::string::npos);
    return out;
}

std::unique_ptr<cli::Command> NewCmdConfigView(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "view";
    // The descriptions of this command are fixed texts.
    cmd->shortDesc = "View details of registered VRX servers";
    cmd->longDesc =
        "View the details of registered VRX servers.\nTo view the details of the default server, "
        "run the command without any additional flags:\n\tvrx-client config view";
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        const auto& cfg = RunConfig(env);
        const std::string content = util::ValueOrFail(config::ReadWholeFile(cfg.FilePath()));
        const config::Format format = cfg.store ? cfg.store->FileFormat() : config::Format::Yaml;
        self.Out() << FileText(util::ValueOrFail(MaskedConfigText(format, content))) << "\n";
    };
    return cmd;
}

}  // namespace configcmd
